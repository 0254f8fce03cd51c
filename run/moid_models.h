#ifndef ORBSIEVE_RUN_MOID_MODELS_H
#define ORBSIEVE_RUN_MOID_MODELS_H

// The MOIDs of the command-line run beside the sampled search's: the exact MOID with the planet
// table's orbit, and the exact MOID with the planet's own osculating orbit at each object's
// epoch (--moid-model exact and epoch; the table's moid_exact_au and moid_epoch_au).

#include <atomic>
#include <cstdint>
#include <limits>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "catalogue/orbit_record.h"
#include "dynamics/conic.h"
#include "dynamics/planets.h"
#include "dynamics/exact_moid.h"
#include "dynamics/moid_fast.h"
#include "dynamics/solar_system.h"
#include "dynamics/selection.h"
#include "reports/csv_table.h"

namespace orbsieve {

/// Which MOID the MOID window tests.
enum class MoidModelKind { sampled, exact, epoch };

/// The exact MOID with the planet table's orbit (the orbit the sampled search uses).
class TableExactMoid final : public MoidModel {
 public:
  explicit TableExactMoid(const PlanetOrbit& planet)
      : planet_(make_exact_moid_planet(planet, planet.a_p)) {}
  /// The exact MOID (au); NaN for an orbit that has none (e >= 1, a <= 0, not a number).
  double value(const OrbitRecord& record) const;
  /// As `value`, but an orbit whose distances from the Sun alone keep it farther than moid_max
  /// from the planet's gets that lower bound instead (the window rejects it either way).
  double moid(const OrbitRecord& record, double moid_min, double moid_max) const override;
  /// Whether cheap bounds show the exact MOID to lie above reach_au (moid_proven_above).
  bool proven_above(const OrbitRecord& record, double reach_au) const;
  /// The same for a comet's conic.
  double value(const ConicOrbit& orbit) const;
  double moid(const ConicOrbit& orbit, double moid_max) const;

 private:
  ExactMoidPlanet planet_;
};

/// The exact MOID with the planet's heliocentric osculating orbit at the object's epoch (its
/// packed epoch, a TT date). The planet's orbit is computed once per distinct epoch, with one
/// integration of the solar system walked on from epoch to epoch (planet_orbit_at). Safe to
/// call from several threads: a thread that meets a new epoch computes it under a lock, while
/// the others go on with the epochs known.
class EpochExactMoid final : public MoidModel {
 public:
  /// Given: planet_number, 1..8; table, the planet table's orbit of that planet.
  EpochExactMoid(std::int32_t planet_number, const PlanetOrbit& table)
      : planet_number_(planet_number), table_(table) {}
  /// The exact MOID (au); NaN when the epoch lies outside the planet model's span (or the
  /// orbit has no exact MOID).
  double value(const OrbitRecord& record) const;
  /// As `value`, with the same lower-bound shortcut as TableExactMoid::moid, and for the Earth
  /// one more: an object whose exact MOID with the table's orbit lies more than
  /// earth_epoch_orbit_offset_au above moid_max is outside the window with its epoch orbit too,
  /// so the Earth's orbit at its epoch (a costly series) is not computed for it. Counts the
  /// objects whose epoch lies outside the model's span.
  double moid(const OrbitRecord& record, double moid_min, double moid_max) const override;
  /// Whether the planet model covers the object's epoch.
  bool covers(const OrbitRecord& record) const { return orbit_at(record).ok; }
  /// The same for a comet's conic, with the planet's orbit at its epoch (T when none is given).
  double value(const ConicOrbit& orbit) const;
  double moid(const ConicOrbit& orbit, double moid_max) const;
  bool covers(const ConicOrbit& orbit) const { return orbit_at(orbit).ok; }
  /// Objects given to `moid` whose epoch lay outside the model's span.
  std::int64_t outside_span() const { return outside_span_.load(); }

 private:
  struct Epoch {
    bool ok = false;
    ExactMoidPlanet orbit;
  };

 public:
  /// The epoch that proven_above met last, kept by its caller: one per thread.
  struct LastEpoch {
    std::uint64_t key = ~std::uint64_t{0};
    const Epoch* epoch = nullptr;
  };
  /// Whether cheap bounds show the MOID with the planet's orbit at the object's epoch to lie
  /// above moid_max (moid_proven_above); false when they do not, and for an epoch outside the
  /// model's span (which `moid` counts). For the Earth, whose orbit at an epoch is costly, the
  /// table's orbit first, by earth_epoch_orbit_offset_au more, and the orbit at the epoch only
  /// when it is known already; for the other planets the orbit at the epoch, computed if need
  /// be. Uses `last` to find the epoch of the object before at once.
  bool proven_above(const OrbitRecord& record, double moid_max, LastEpoch& last) const;

 private:
  const Epoch& orbit_at(const OrbitRecord& record) const;
  const Epoch* known_orbit(std::uint64_t key) const;
  const Epoch& orbit_at(const ConicOrbit& orbit) const;
  const Epoch& orbit_at(std::uint64_t key, double epoch_jd) const;

  std::int32_t planet_number_;
  TableExactMoid table_;
  // The run's integration of the solar system, used under integration_mutex_ only, which is
  // held while a new epoch's orbit is computed (so each is computed once).
  mutable std::mutex integration_mutex_;
  mutable SolarSystem system_;
  // The run's epochs so far, by packed epoch: a catalogue holds few distinct ones.
  // Found under the mutex; an epoch's entry never changes once made.
  mutable std::mutex epochs_mutex_;
  mutable std::unordered_map<std::uint64_t, Epoch> epochs_;
  mutable std::atomic<std::int64_t> outside_span_ = 0;
};

/// What the command-line run computes beside the sampled MOID.
struct MoidOptions {
  MoidModelKind window = MoidModelKind::sampled;  ///< --moid-model
  bool table = false;  ///< --csv: the sampled, table and epoch MOIDs of each selected object
  bool window_given = false;  ///< --moid-model was given (a comet catalogue refuses sampled)
};

/// The MOID window's first test, on the selection's own thread, before an object is batched:
/// an object whose orbit cheap rigorous bounds show to stay farther than moid_max from the
/// planet's fails the window there (its MOID is +inf, above any window that can reject it);
/// any other is passed on to the window decided later (RunMoids::decide_window), with the
/// window's lower end as its MOID, inside the window whenever the window holds anything.
/// Each rejection holds for the exact MOID, so the selection is the one decide_window alone
/// makes. For the selection's thread only: it keeps the last epoch it met.
class WindowScreen final : public MoidModel {
 public:
  /// Given: the model that decides the window, one of the two (the other null).
  WindowScreen(const TableExactMoid* table, const EpochExactMoid* epoch)
      : table_(table), epoch_(epoch) {}
  double moid(const OrbitRecord& record, double moid_min, double moid_max) const override;

 private:
  const TableExactMoid* table_;
  const EpochExactMoid* epoch_;
  mutable EpochExactMoid::LastEpoch last_;
};

/// The run's MOID models: the one the MOID window tests, and those of the table.
///
/// With an exact model, the selection's other windows are tested first, then the MOID window's
/// cheap bounds (WindowScreen), and the MOID window is decided afterwards by decide_window.
/// decide_window and table_moids may be called from any number of threads at once.
class RunMoids {
 public:
  /// Given: options; planet, the chosen planet's table orbit (null: none, and nothing is
  /// computed); planet_number, 1..8; search, the run's fast sampled search for that planet;
  /// moid_min and moid_max, the MOID window (au).
  RunMoids(const MoidOptions& options, const PlanetOrbit* planet, std::int32_t planet_number,
           const MoidSearch* search, double moid_min, double moid_max);
  /// The model that the selection's MOID window tests: null for the sampled search; with an
  /// exact model, a WindowScreen, the window being decided by decide_window for the objects it
  /// passes on.
  const MoidModel* window() const { return window_ == nullptr ? nullptr : &*screen_; }
  /// Whether the MOID window is decided by decide_window, after the selection.
  bool decides_window_later() const { return window_ != nullptr; }
  /// The MOID window of an object that passed every other window: stores the model's MOID in
  /// derived.moid and returns whether it lies inside [moid_min, moid_max]. A window open at
  /// both ends (no MOID window: minus and plus the largest double) passes every object, as the
  /// sampled search's window does; one without a MOID (NaN) then gets the sampled search's
  /// "no MOID" (MoidSearchConstants::no_moid) in derived.moid, which the reports print.
  bool decide_window(const OrbitRecord& record, DerivedElements& derived);
  /// Whether table_moids computes anything (the table is asked for and a planet is chosen).
  bool computes_table() const { return options_.table && table_exact_.has_value(); }
  /// The table's MOIDs of a selected object (all NaN without a planet or without the table).
  TableMoids table_moids(const OrbitRecord& record, const DerivedElements& derived);
  /// The same for a comet that passed every other window; the sampled search is not defined
  /// for comets and never decides.
  bool decide_window(const ConicOrbit& orbit, DerivedElements& derived);
  /// The table's MOIDs of a selected comet: the sampled one is NaN.
  TableMoids table_moids(const ConicOrbit& orbit, const DerivedElements& derived);
  /// Objects whose epoch MOID could not be computed because their epoch lies outside the
  /// planet model's span (those the epoch window rejected, and those of the table).
  std::int64_t epochs_outside_span() const;

 private:
  MoidOptions options_;
  const MoidSearch* search_ = nullptr;
  double moid_min_ = 0, moid_max_ = 0;
  // Whether an object whose model's MOID is derived.moid passes the window (an open window
  // stores the "no MOID" 99 in place of a NaN).
  bool passes(DerivedElements& derived) const;
  bool window_open() const {
    return moid_min_ <= std::numeric_limits<double>::lowest() &&
           moid_max_ >= std::numeric_limits<double>::max();
  }
  std::optional<TableExactMoid> table_exact_;
  // The epoch MOIDs of the window and of the table, each with the epochs it met.
  std::optional<EpochExactMoid> epoch_window_;
  std::optional<EpochExactMoid> epoch_table_;
  const MoidModel* window_ = nullptr;
  std::optional<WindowScreen> screen_;
  std::atomic<std::int64_t> table_outside_span_ = 0;
};

}  // namespace orbsieve

#endif
