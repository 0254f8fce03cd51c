#ifndef ORBSIEVE_DYNAMICS_SMALL_BODY_H
#define ORBSIEVE_DYNAMICS_SMALL_BODY_H

// The integrated motion of one small body: a massless object moved by the Sun and the nine
// planetary system barycentres of the solar system integration (solar_system.h), from the
// state at its epoch to any time of the run.
//
// A run builds one PlanetTable over the interval of dates it needs, then moves each object
// with propagate_small_body; the table is read-only afterwards, so any number of objects and
// threads share it.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "dynamics/solar_system.h"

namespace orbsieve {

/// Outcome of the small-body queries.
enum class SmallBodyStatus {
  ok,            ///< the result was computed
  bad_input,     ///< a state or date not finite, the object at the Sun's centre, an empty or
                 ///< reversed interval, a tolerance not positive
  outside_span,  ///< a date outside the planet table (or, building it, outside the solar
                 ///< system integration's span)
  failed,        ///< the integration could not go on: the object fell into the Sun or a
                 ///< planet, or the step count ran past its limit
};

/// The nine system barycentres' heliocentric positions over an interval of dates, as a dense
/// table the integration reads at every force evaluation without touching SolarSystem.
///
/// Method: nodes every PlanetTable::step_days on the grid J2000 + k * step (the grid does not
/// depend on the interval, so an object's result does not depend on the other objects' epochs
/// that set the interval). At each node the table holds each body's heliocentric position,
/// velocity and acceleration (SolarSystem's states; the accelerations from Newtonian gravity of
/// the ten bodies), and between two nodes the quintic Hermite polynomial through them. Against
/// SolarSystem between the nodes: within 1e-11 au for every body (small_body_test; Mercury's is
/// the largest).
///
/// Cost: one SolarSystem query a node, about 24 us each (optimised build), plus SolarSystem's
/// walk from J2000 to the interval: about 17 ms a year of interval once the walk is there
/// (bench/small_body_bench). Memory: 1,296 bytes a node, 0.95 MB a year of interval; the
/// table allocates.
class PlanetTable {
 public:
  /// Spacing of the nodes (days): Mercury's motion needs it.
  static constexpr double step_days = 0.5;

  /// An empty table: it covers no date, and status() is bad_input.
  PlanetTable() = default;

  /// The table over [first_jd_tdb, last_jd_tdb] (Julian Dates, TDB; a TT date may stand for
  /// it), widened outward to the grid's nodes. first == last is allowed (a run whose epochs
  /// and time are all one date).
  /// status() afterwards:
  ///   ok            the table covers at least [first_jd_tdb, last_jd_tdb]
  ///   bad_input     a date not finite, or first_jd_tdb > last_jd_tdb; the table is empty
  ///   outside_span  an end outside SolarSystem's span (solar_system_span_days of J2000);
  ///                 the table is empty
  /// The solar system is queried (its walk moves on), never kept.
  PlanetTable(SolarSystem& system, double first_jd_tdb, double last_jd_tdb);

  SmallBodyStatus status() const { return status_; }

  /// The dates the table covers (the nodes at its ends); NaN for an empty table.
  double first_jd_tdb() const;
  double last_jd_tdb() const;
  /// Whether jd_tdb lies within [first_jd_tdb(), last_jd_tdb()] (false for NaN).
  bool covers(double jd_tdb) const;

  /// Heliocentric positions (au, ICRF equatorial axes) of the nine system barycentres at
  /// jd_tdb: pos[b - 1] is body b (1 Mercury .. 9 Pluto, 3 the Earth-Moon barycentre).
  /// Status: ok, or outside_span when the table does not cover jd_tdb (pos unchanged).
  SmallBodyStatus positions(double jd_tdb, double pos[solar_system_bodies - 1][3]) const;

  /// The same at the date base_jd_tdb + days, the two kept apart: a Julian Date holds time
  /// only to 4e-10 day (the Earth moves 7e-12 au in that), while days from a base keep the
  /// precision close encounters need. Status: ok, or outside_span when the date is not covered.
  SmallBodyStatus positions(double base_jd_tdb, double days,
                            double pos[solar_system_bodies - 1][3]) const;

  /// Bytes the table holds.
  std::size_t bytes() const { return coefficients_.size() * sizeof(double); }

 private:
  // Quintic coefficients of each interval: [interval][body 0..8][axis 0..2][power 0..5], in
  // the interval's local time u = (t - node) / step_days in [0, 1].
  std::vector<double> coefficients_;
  std::int64_t first_node_ = 0;  // first node's index on the grid J2000 + k * step_days
  std::int64_t intervals_ = 0;
  SmallBodyStatus status_ = SmallBodyStatus::bad_input;
};

/// The forces and the step control of propagate_small_body.
struct SmallBodyModel {
  /// The nine barycentres pull the object (false: the Sun alone, for checks against Kepler).
  bool planets = true;
  /// The Sun's first post-Newtonian (Schwarzschild) term, as the solar system integration
  /// has it for the planets.
  bool sun_relativity = true;
  /// Step control (dimensionless): each step's highest-order term of the acceleration, relative
  /// to the acceleration, is kept near this. Smaller is more accurate and costs more steps;
  /// the default leaves real NEAs' and comets' positions within about 1e-12 au of the
  /// converged result over 200 days (small_body_test).
  double tolerance = 1e-8;
};

/// Counts of one propagation, for tests and benchmarks.
struct SmallBodyStats {
  std::int64_t steps = 0;        ///< steps accepted
  std::int64_t rejected = 0;     ///< steps tried and redone shorter
  std::int64_t evaluations = 0;  ///< force evaluations
};

/// Moves a massless object from its state at epoch_jd_tdb to jd_tdb (forward or backward)
/// under the Sun (the solar system integration's GM, solar_system_gm(0), not k^2), the pull of
/// the nine barycentres (Newtonian, their positions from the table, with the indirect term of
/// the heliocentric frame: the Sun's acceleration by the nine), and the Sun's Schwarzschild
/// term mu / (c^2 r^3) ((4 mu / r - v^2) r + 4 (r.v) v). No non-gravitational forces, no
/// asteroid perturbers.
///
/// Method: Gauss-Radau collocation of order 15 on the second-order equation (eight nodes a
/// step, the step's first one its start), solved by predictor-corrector iteration, with the
/// step size set from the size of the acceleration's highest-order term, so steps shorten by
/// themselves near a planet or the Sun (down to a hundredth of the time the object takes to
/// cross its distance from the nearest body's centre, or 0.001 day if that is shorter: below
/// that the term is rounding noise). Deterministic: the same input gives the same bits on any
/// thread and whatever else the table serves; no fused multiply-add.
///
/// Accuracy (small_body_test, small_body_slow_test): against an integration written apart
/// with the same forces and planets, 1,030 real NEAs and comets over 200 days forward and
/// backward, 28 of them passing within 0.05 au of a planet, agree within 1e-12 au, and halving
/// the steps moves none by more than 1e-12 au; Apophis through its 2029 passage at 0.00027 au
/// from the Earth-Moon barycentre, within 1e-11 au.
///
/// Given:
///   planets        a table covering both dates (status() ok)
///   pv             heliocentric state at the epoch, ICRF equatorial axes: pv[0] position (au),
///                  pv[1] velocity (au/day)
///   epoch_jd_tdb   the state's date (Julian Date, TDB)
///   jd_tdb         the date wanted (Julian Date, TDB); equal to the epoch returns pv itself
///   model          forces and tolerance (the defaults are the program's)
/// Returned:
///   out            heliocentric state at jd_tdb, same axes and units (may alias pv)
///   stats          if not null, the propagation's counts (filled whatever the status)
/// Status:
///   ok            out holds the state
///   bad_input     pv or a date not finite, |pv[0]| == 0, or model.tolerance not > 0
///                 (checked first); out unchanged
///   outside_span  the table does not cover the epoch or jd_tdb; out unchanged
///   failed        the object came within 1e-8 au of a body's centre, the state stopped
///                 being finite, the steps shrank below 1e-9 day, or more than 1,000,000
///                 steps were needed; out unchanged
/// Cost (optimised build, bench/small_body_bench, CPU time on a machine loaded 10-12 on two
/// cores): a near-Earth asteroid 11 us for 30 days from its epoch, 45 us for 100, 85 us for
/// 200 (230 force evaluations for 100 days); a comet 23, 40 and 69 us. More for close
/// approaches and perihelia near the Sun.
/// Thread-safe: reads only the table.
SmallBodyStatus propagate_small_body(const PlanetTable& planets, const double pv[2][3],
                                     double epoch_jd_tdb, double jd_tdb, double out[2][3],
                                     const SmallBodyModel& model = {},
                                     SmallBodyStats* stats = nullptr);

}  // namespace orbsieve

#endif
