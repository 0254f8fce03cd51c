/*
 * Prepares what a run with a time needs for its ephemerides. run_observer turns a time and a site
 * option into an Observer, or into a one-line refusal. Each ephemeris_object overload turns an
 * asteroid or comet record into a conic and a magnitude law. RunEphemerides::compute chooses
 * two-body motion or integration under the planets, taking planet tables from a GrowingPlanetTable
 * that is guarded by a mutex, and counts failures in atomics so that worker threads can share one
 * instance. passes then tests the values compute returned against the sky windows.
 */
#include "run/ephemerides.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "dynamics/constants.h"

namespace orbsieve {
namespace {


CsvEphemeris table_values(const Ephemeris& e) {
  CsvEphemeris v;
  // A failed ephemeris comes back with CsvEphemeris's default values and never with a partial
  // fill; the tests expect those defaults to be NaN in ra_deg and x_au.
  if (e.status != EphemerisStatus::ok) return v;
  v.ra_deg = e.ra_deg;
  v.dec_deg = e.dec_deg;
  v.delta_au = e.delta_au;
  v.r_au = e.r_au;
  v.phase_deg = e.phase_deg;
  v.elong_deg = e.elong_deg;
  v.v_mag = e.v_mag;
  v.rate_arcsec_min = e.rate_arcsec_min;
  v.pa_deg = e.pa_deg;
  v.alt_deg = e.alt_deg;
  v.az_deg = e.az_deg;
  v.airmass = e.airmass;
  v.x_au = e.x_au;
  v.y_au = e.y_au;
  v.z_au = e.z_au;
  return v;
}

}  // namespace

RunObserver run_observer(double jd_utc, const SiteOption& option) {
  RunObserver result;
  ObserverSite site;
  // Stays true for the geocentre, which keeps a default-built site; only the parallax and geodetic
  // kinds can fail to place one.
  bool placed = true;
  switch (option.kind) {
    case SiteOption::Kind::geocentre:
      break;
    case SiteOption::Kind::parallax:
      placed = site_from_parallax(option.east_longitude_deg, option.rho_cos_phi,
                                  option.rho_sin_phi, site);
      break;
    case SiteOption::Kind::geodetic:
      placed = site_from_geodetic(option.east_longitude_deg, option.latitude_deg,
                                  option.height_m, site);
      break;
  }
  if (!placed) {
    // Names the site by its code when the option has one, otherwise by the LON,LAT,HEIGHT form.
    result.error = "--site " + (option.code.empty() ? std::string("LON,LAT,HEIGHT") : option.code) +
                   ": the site cannot be placed on the Earth";
    return result;
  }
  result.observer = observer_at(jd_utc, site);
  // The site was accepted, so a status that is not ok here comes from the time alone.
  if (result.observer.status != EphemerisStatus::ok) {
    result.error =
        "--at: give a time from 1900 to 2100 (the span of the Earth's positions the ephemerides "
        "use)";
  }
  return result;
}

EphemerisObject ephemeris_object(const OrbitRecord& record) {
  EphemerisObject o;
  o.orbit = asteroid_conic(record);
  o.magnitude.law = MagnitudeModel::Law::asteroid;
  // Asteroid H and G come through h_value and g_value, while the comet overload below takes the
  // record's own fields unchanged.
  o.magnitude.h = h_value(record);
  o.magnitude.g = g_value(record);
  return o;
}

EphemerisObject ephemeris_object(const CometRecord& record) {
  EphemerisObject o;
  o.orbit = comet_orbit(record);
  o.magnitude.law = MagnitudeModel::Law::comet;
  o.magnitude.h = record.h_mag;
  o.magnitude.g = record.g_slope;
  return o;
}

// Several RunEphemerides may share one table so that planet tables are built once; when none is
// given, this instance makes its own.
RunEphemerides::RunEphemerides(const Observer& observer, EphemerisModelKind model,
                               const SkyWindows& windows,
                               std::shared_ptr<GrowingPlanetTable> planets)
    : observer_(observer),
      model_(model),
      windows_(windows),
      planets_(planets ? std::move(planets) : std::make_shared<GrowingPlanetTable>()) {}

std::shared_ptr<const PlanetTable> GrowingPlanetTable::covering(double first_jd_tdb,
                                                                double last_jd_tdb) {
  // The whole lookup is done under the lock, so a thread can rebuild table_ without another thread
  // reading it halfway.
  std::lock_guard lock(mutex_);
  if (table_ && table_->covers(first_jd_tdb) && table_->covers(last_jd_tdb)) return table_;
  // Written as a negated comparison so that a NaN or infinite date fails the test and yields null.
  if (!(std::abs(first_jd_tdb - j2000_jd) <= solar_system_span_days) ||
      !(std::abs(last_jd_tdb - j2000_jd) <= solar_system_span_days)) {
    return nullptr;
  }
  double first = std::min(first_jd_tdb, last_jd_tdb);
  double last = std::max(first_jd_tdb, last_jd_tdb);
  if (table_) {
    first = std::min(first, table_->first_jd_tdb());
    last = std::max(last, table_->last_jd_tdb());
  }
  // Widened on both sides, so that a catalogue's scattered epochs rebuild the table a few
  // times only.
  const double margin = std::max(365.25, 0.5 * (last - first));
  // Example with no table yet: an epoch of 2460760.5 and a time of 2460800.5 span 40 days, so the
  // margin is max(365.25, 20) = 365.25 and the table covers 2460395.25 to 2461165.75, clipped to
  // the integration's span.
  first = std::max(first - margin, j2000_jd - solar_system_span_days);
  last = std::min(last + margin, j2000_jd + solar_system_span_days);
  // The SolarSystem is made on the first build and reused by every later rebuild.
  if (!system_) system_ = std::make_unique<SolarSystem>();
  auto table = std::make_shared<const PlanetTable>(*system_, first, last);
  // A failed build leaves the previous table in place; callers still holding older tables keep
  // them alive through their shared pointers.
  if (table->status() != SmallBodyStatus::ok) return nullptr;
  table_ = std::move(table);
  return table_;
}

CsvEphemeris RunEphemerides::compute(const EphemerisObject& object) {
  Ephemeris e;
  // Two-body motion needs no planet table, so no date limit applies here beyond what
  // twobody_ephemeris enforces.
  if (model_ == EphemerisModelKind::twobody) {
    e = twobody_ephemeris(object.orbit, object.magnitude, observer_);
  } else if (object.orbit.is_orbit) {
    double pv[2][3];
    const double epoch = object.orbit.epoch_jd;
    if (conic_state(object.orbit, epoch, pv) == EphemerisStatus::ok) {
      const std::shared_ptr<const PlanetTable> table =
          planets_->covering(epoch, observer_.jd_tdb);
      if (!table) {
        // A null table means the epoch or the time lies outside the integration; e stays not ok,
        // so the object is counted by both counters.
        outside_span_.fetch_add(1);
      } else if (propagate_small_body(*table, pv, epoch, observer_.jd_tdb, pv) ==
                 SmallBodyStatus::ok) {
        e = observe(pv, object.magnitude, observer_);
      }
    }
  }
  // Counts every cause, including the outside-span cases, so epochs_outside_span is always at most
  // failures.
  if (e.status != EphemerisStatus::ok) failures_.fetch_add(1);
  return table_values(e);
}

bool RunEphemerides::passes(const CsvEphemeris& e) const {
  // Only these six values have windows; ra, r, phase, az and airmass are never tested.
  return windows_.passes(SkyWindow::v_mag, e.v_mag) &&
         windows_.passes(SkyWindow::elong, e.elong_deg) &&
         windows_.passes(SkyWindow::dec, e.dec_deg) &&
         windows_.passes(SkyWindow::delta, e.delta_au) &&
         windows_.passes(SkyWindow::rate, e.rate_arcsec_min) &&
         windows_.passes(SkyWindow::alt, e.alt_deg);
}

}  // namespace orbsieve
