#include "run/moid_models.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "catalogue/pacjd.h"
#include "dynamics/constants.h"
#include "dynamics/exact_moid.h"
#include "dynamics/moid_bounds.h"
#include "dynamics/planet_epoch.h"

namespace orbsieve {
namespace {

// A lower bound on the MOID from the distances to the Sun alone: no point of one orbit is
// nearer a point of the other than their distances from the Sun differ, so the MOID is at
// least the gap between the ranges [q, Q] of the two orbits.
double radial_gap(const ExactMoidPlanet& p, double e, double a) {
  const double q = a * (1.0 - e);
  const double aphel = a * (1.0 + e);
  return std::max({0.0, q - p.aphelion, p.a_p * (1.0 - p.e_p) - aphel});
}

double exact(const ExactMoidPlanet& planet, const OrbitRecord& r) {
  return exact_moid(planet, r.arg_perihelion, r.node, r.inclination, r.eccentricity,
                    r.semimajor_axis)
      .moid_au;
}

// The gap must clear moid_max by more than the rounding of q and Q to be a proof.
constexpr double gap_margin_au = 1e-9;

// The exact MOID when it is at most moid_max; above it, a value above moid_max that may be
// any such value (the gap of the ranges from the Sun, or a distance the search met before it
// proved that no point comes within `ceiling`).
double bounded_moid(const ExactMoidPlanet& planet, const OrbitRecord& r, double ceiling) {
  const double gap = radial_gap(planet, r.eccentricity, r.semimajor_axis);
  if (gap > ceiling) return gap;
  return exact_moid(planet, r.arg_perihelion, r.node, r.inclination, r.eccentricity,
                    r.semimajor_axis, ceiling)
      .moid_au;
}

// The exact MOID of a conic, below `ceiling` (infinity: none): the one place a comet's exact
// MOID is computed, from q for every conic.
double conic_moid(const ExactMoidPlanet& planet, const ConicOrbit& o, double ceiling) {
  if (!o.is_orbit) return NAN;
  return exact_moid_conic(planet, o.argper_deg, o.node_deg, o.incl_deg, o.e, o.q_au, ceiling)
      .moid_au;
}

// As bounded_moid, for a conic: Q is +infinity for an open orbit, which has no upper gap.
double bounded_conic_moid(const ExactMoidPlanet& planet, const ConicOrbit& o, double ceiling) {
  const double gap = std::max({0.0, o.q_au - planet.aphelion,
                               planet.a_p * (1.0 - planet.e_p) - o.aphelion_au});
  if (gap > ceiling) return gap;
  return conic_moid(planet, o, ceiling);
}

// The five packed-epoch characters as one key.
std::uint64_t epoch_key(const OrbitRecord& r) {
  const auto byte = [](int c) { return static_cast<std::uint64_t>(static_cast<unsigned char>(c)); };
  return byte(r.epoch_century) << 32 | static_cast<std::uint64_t>(r.epoch_year_tens & 0xff) << 24 |
         static_cast<std::uint64_t>(r.epoch_year_units & 0xff) << 16 | byte(r.epoch_month) << 8 |
         byte(r.epoch_day);
}

}  // namespace

double TableExactMoid::value(const OrbitRecord& r) const { return exact(planet_, r); }

double TableExactMoid::moid(const OrbitRecord& r, double, double moid_max) const {
  return bounded_moid(planet_, r, moid_max + gap_margin_au);
}

bool TableExactMoid::proven_above(const OrbitRecord& r, double reach_au) const {
  return moid_proven_above(planet_, r.arg_perihelion, r.node, r.inclination, r.eccentricity,
                           r.semimajor_axis, reach_au);
}

double TableExactMoid::value(const ConicOrbit& o) const {
  return conic_moid(planet_, o, INFINITY);
}

double TableExactMoid::moid(const ConicOrbit& o, double moid_max) const {
  return bounded_conic_moid(planet_, o, moid_max + gap_margin_au);
}

const EpochExactMoid::Epoch& EpochExactMoid::orbit_at(const OrbitRecord& r) const {
  return orbit_at(epoch_key(r), pacjd(r.epoch_century, r.epoch_year_tens, r.epoch_year_units,
                                      r.epoch_month, r.epoch_day));
}

// A comet's epoch is keyed by its Julian Date's bits, far above every packed epoch's key.
const EpochExactMoid::Epoch& EpochExactMoid::orbit_at(const ConicOrbit& o) const {
  return orbit_at(std::bit_cast<std::uint64_t>(o.epoch_jd), o.epoch_jd);
}

const EpochExactMoid::Epoch& EpochExactMoid::orbit_at(std::uint64_t key, double jd) const {
  if (const Epoch* known = known_orbit(key)) return *known;
  // A new epoch: computed under the integration's lock, unless a thread that held it first
  // made it meanwhile. Threads that need only known epochs go on meanwhile.
  std::lock_guard integration(integration_mutex_);
  if (const Epoch* known = known_orbit(key)) return *known;
  Epoch epoch;
  PlanetOrbit orbit;
  epoch.ok = planet_orbit_at(planet_number_, jd, system_, orbit) == PlanetEpochStatus::ok;
  if (epoch.ok) epoch.orbit = make_exact_moid_planet(orbit, orbit.a_p);
  std::lock_guard lock(epochs_mutex_);
  return epochs_.emplace(key, epoch).first->second;
}

const EpochExactMoid::Epoch* EpochExactMoid::known_orbit(std::uint64_t key) const {
  std::lock_guard lock(epochs_mutex_);
  const auto it = epochs_.find(key);
  return it == epochs_.end() ? nullptr : &it->second;
}

bool EpochExactMoid::proven_above(const OrbitRecord& r, double moid_max, LastEpoch& last) const {
  const bool earth = planet_number_ == 3;
  // Beyond the table's Earth by more than the epoch orbits' offset from it: beyond them all.
  if (earth && table_.proven_above(r, moid_max + earth_epoch_orbit_offset_au)) return true;
  const std::uint64_t key = epoch_key(r);
  if (key != last.key) {
    const Epoch* epoch = earth ? known_orbit(key) : &orbit_at(r);
    if (epoch == nullptr) return false;
    last = {key, epoch};
  }
  if (!last.epoch->ok) return false;
  return moid_proven_above(last.epoch->orbit, r.arg_perihelion, r.node, r.inclination,
                           r.eccentricity, r.semimajor_axis, moid_max);
}

double EpochExactMoid::value(const OrbitRecord& r) const {
  const Epoch& epoch = orbit_at(r);
  if (!epoch.ok) return NAN;
  return exact(epoch.orbit, r);
}

double EpochExactMoid::moid(const OrbitRecord& r, double moid_min, double moid_max) const {
  if (planet_number_ == 3) {
    const double table = table_.moid(r, moid_min, moid_max + earth_epoch_orbit_offset_au);
    if (table > moid_max + earth_epoch_orbit_offset_au + gap_margin_au) return table;
  }
  const Epoch& epoch = orbit_at(r);
  if (!epoch.ok) {
    ++outside_span_;
    return NAN;
  }
  return bounded_moid(epoch.orbit, r, moid_max + gap_margin_au);
}

double EpochExactMoid::value(const ConicOrbit& o) const {
  const Epoch& epoch = orbit_at(o);
  if (!epoch.ok) return NAN;
  return conic_moid(epoch.orbit, o, INFINITY);
}

double EpochExactMoid::moid(const ConicOrbit& o, double moid_max) const {
  if (planet_number_ == 3) {
    const double table = table_.moid(o, moid_max + earth_epoch_orbit_offset_au);
    if (table > moid_max + earth_epoch_orbit_offset_au + gap_margin_au) return table;
  }
  const Epoch& epoch = orbit_at(o);
  if (!epoch.ok) {
    ++outside_span_;
    return NAN;
  }
  return bounded_conic_moid(epoch.orbit, o, moid_max + gap_margin_au);
}

RunMoids::RunMoids(const MoidOptions& options, const PlanetOrbit* planet,
                   std::int32_t planet_number, const MoidSearch* search, double moid_min,
                   double moid_max)
    : options_(options), search_(search), moid_min_(moid_min), moid_max_(moid_max) {
  if (planet == nullptr) return;
  if (options.table || options.window == MoidModelKind::exact) table_exact_.emplace(*planet);
  if (options.table) epoch_table_.emplace(planet_number, *planet);
  if (options.window == MoidModelKind::exact) {
    window_ = &*table_exact_;
    screen_.emplace(&*table_exact_, nullptr);
  }
  if (options.window == MoidModelKind::epoch) {
    window_ = &epoch_window_.emplace(planet_number, *planet);
    screen_.emplace(nullptr, &*epoch_window_);
  }
}

double WindowScreen::moid(const OrbitRecord& r, double moid_min, double moid_max) const {
  const bool outside = epoch_ != nullptr ? epoch_->proven_above(r, moid_max, last_)
                                         : table_->proven_above(r, moid_max);
  return outside ? std::numeric_limits<double>::infinity() : moid_min;
}

bool RunMoids::decide_window(const OrbitRecord& r, DerivedElements& derived) {
  derived.moid = window_->moid(r, moid_min_, moid_max_);
  return passes(derived);
}

bool RunMoids::passes(DerivedElements& derived) const {
  if (!window_open()) return moid_min_ <= derived.moid && derived.moid <= moid_max_;
  // The reports print the sampled search's "no MOID" for an object that has none.
  if (std::isnan(derived.moid)) derived.moid = MoidSearchConstants::no_moid;
  return true;
}

TableMoids RunMoids::table_moids(const OrbitRecord& r, const DerivedElements& derived) {
  TableMoids moids;
  if (!computes_table()) return moids;
  // The sampled search's MOID: the window's own when it tested it (taba_window gives taba's
  // value to the bit for a selected object), else the fast search's, equal to taba's.
  moids.sampled_au = window_ == nullptr
                         ? derived.moid
                         : taba_fast(*search_, r.arg_perihelion, r.node, r.inclination,
                                     r.eccentricity, r.semimajor_axis);
  const bool window_exact = options_.window == MoidModelKind::exact;
  const bool window_epoch = options_.window == MoidModelKind::epoch;
  // The window's MOID, unless it is the "no MOID" that an open window prints for none (NaN).
  const bool known = derived.moid != MoidSearchConstants::no_moid;
  moids.exact_au = window_exact && known ? derived.moid : table_exact_->value(r);
  // A selected object passed the epoch window, so its epoch lies inside the model's span
  // (unless the window is open: its MOID is then NaN).
  moids.epoch_au = window_epoch && known ? derived.moid : epoch_table_->value(r);
  if (!window_epoch && !epoch_table_->covers(r)) ++table_outside_span_;
  return moids;
}

bool RunMoids::decide_window(const ConicOrbit& o, DerivedElements& derived) {
  derived.moid = options_.window == MoidModelKind::epoch ? epoch_window_->moid(o, moid_max_)
                                                         : table_exact_->moid(o, moid_max_);
  return passes(derived);
}

TableMoids RunMoids::table_moids(const ConicOrbit& o, const DerivedElements& derived) {
  TableMoids moids;
  if (!computes_table()) return moids;
  const bool window_exact = options_.window == MoidModelKind::exact;
  const bool window_epoch = options_.window == MoidModelKind::epoch;
  const bool known = derived.moid != MoidSearchConstants::no_moid;
  moids.exact_au = window_exact && known ? derived.moid : table_exact_->value(o);
  moids.epoch_au = window_epoch && known ? derived.moid : epoch_table_->value(o);
  if (!window_epoch && !epoch_table_->covers(o)) ++table_outside_span_;
  return moids;
}

std::int64_t RunMoids::epochs_outside_span() const {
  return table_outside_span_.load() + (epoch_window_ ? epoch_window_->outside_span() : 0);
}

}  // namespace orbsieve
