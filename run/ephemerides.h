#ifndef ORBSIEVE_RUN_EPHEMERIDES_H
#define ORBSIEVE_RUN_EPHEMERIDES_H

// The ephemerides of a run with a time (--at): each selected object's place, distances and
// magnitude at that time seen from the run's site, by two-body motion or integrated under the
// planets from its epoch, and the sky windows on them.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "catalogue/comet_record.h"
#include "catalogue/orbit_record.h"
#include "dynamics/conic.h"
#include "dynamics/ephemeris.h"
#include "dynamics/small_body.h"
#include "dynamics/solar_system.h"
#include "reports/csv_table.h"
#include "run/observing.h"

namespace orbsieve {

/// The observer of a run: the time and the site. Returned: the observer, or (in `error`) one
/// line without "orbsieve: " saying why there is none: a time outside 1900-2100 (the span of
/// the Earth's series), a site that cannot be placed.
struct RunObserver {
  Observer observer;
  std::string error;
};
RunObserver run_observer(double jd_utc, const SiteOption& site);

/// One object's orbit and magnitude law, as the ephemerides take it.
struct EphemerisObject {
  ConicOrbit orbit;
  MagnitudeModel magnitude;
};

/// An asteroid line's conic (asteroid_conic) with the H, G law (a blank G: 0.15).
EphemerisObject ephemeris_object(const OrbitRecord& record);
/// A comet line's conic (comet_orbit) with the comet law and the line's H and G.
EphemerisObject ephemeris_object(const CometRecord& record);

/// The planets' table of the nbody model over the dates asked for so far, rebuilt wider (a
/// year, or half the span already needed, beyond the dates) when a date falls outside it.
/// Thread-safe; the integration's positions do not depend on the table's span, only on the
/// dates (PlanetTable's grid is fixed).
class GrowingPlanetTable {
 public:
  /// A table that covers both dates (TDB JD); null when one lies outside 1800-2200 (the span
  /// of the planets' integration) or is not finite.
  std::shared_ptr<const PlanetTable> covering(double first_jd_tdb, double last_jd_tdb);

 private:
  std::mutex mutex_;
  std::unique_ptr<SolarSystem> system_;
  std::shared_ptr<const PlanetTable> table_;
};

/// The ephemerides of one run. Thread-safe: the worker threads share one.
class RunEphemerides {
 public:
  /// Given: observer (from run_observer, status ok); model; windows, the sky windows; planets,
  /// the nbody model's table, which may be shared by the ephemerides of several times (null:
  /// one of its own).
  RunEphemerides(const Observer& observer, EphemerisModelKind model, const SkyWindows& windows,
                 std::shared_ptr<GrowingPlanetTable> planets = nullptr);

  /// Whether the observer is at a site: the altitude, azimuth and airmass exist.
  bool topocentric() const { return observer_.topocentric; }

  /// The object's ephemeris at the run's time; every value NaN when it cannot be computed
  /// (counted by failures): the orbit is not one, the epoch lies outside 1800-2200 (the span
  /// of the planets' integration, nbody only), or the integration failed.
  /// Method: twobody, twobody_ephemeris; nbody, the conic's state at its epoch
  /// (conic_state) integrated to the time (propagate_small_body, the planets' table grown to
  /// the epochs met), then observe.
  CsvEphemeris compute(const EphemerisObject& object);

  /// Whether the ephemeris lies inside every sky window (a window fails a NaN value).
  bool passes(const CsvEphemeris& e) const;

  /// Objects whose ephemeris could not be computed.
  std::int64_t failures() const { return failures_.load(); }
  /// Of those, objects whose epoch lies outside the planets' integration (nbody).
  std::int64_t epochs_outside_span() const { return outside_span_.load(); }

 private:
  const Observer observer_;
  const EphemerisModelKind model_;
  const SkyWindows windows_;
  const std::shared_ptr<GrowingPlanetTable> planets_;
  std::atomic<std::int64_t> failures_{0};
  std::atomic<std::int64_t> outside_span_{0};
};

}  // namespace orbsieve

#endif
