#ifndef ORBSIEVE_DYNAMICS_MOID_FAST_H
#define ORBSIEVE_DYNAMICS_MOID_FAST_H

#include <array>
#include <cstdint>

#include "dynamics/planets.h"

namespace orbsieve {

/// What one taba_fast call did; overwritten by each call that is given one.
struct MoidFastStats {
  bool literal = false;               ///< the whole call was handed to taba (inputs out of range)
  bool all_dropped = false;           ///< answered 99 at once: every first scan must drop
  bool no_sample_in_bounds = false;   ///< answered 99 at once: no sample can meet the bounds
  std::int64_t candidates = 0;        ///< samples on the arcs that may meet the radius bounds
  std::int64_t skipped_far = 0;       ///< candidates that the distance bound showed to be idle
  std::int64_t estimates = 0;         ///< distance bounds estimated from the tables
  std::int64_t radius_exact = 0;      ///< candidates put outside the bounds by the exact radius
  std::int64_t samples_searched = 0;  ///< samples searched probe by probe, as taba does
  std::int64_t samples_dropped = 0;   ///< of those, dropped
  std::int64_t probes = 0;            ///< probe distances computed
};

/// Everything the MOID search needs that is fixed for a run: the planet, the step count, the
/// MOID window's upper end, and what follows from them alone.
///
/// Built once per run by make_moid_search and read-only afterwards; taba_fast reads it. The
/// members are the search's internals; they are public so that it stays a plain record, with
/// its tables inside it, that needs no allocation.
struct MoidSearch {
  /// Largest step count the fast search tabulates: the largest N of the planet table. A run
  /// with more steps is handed to taba call by call.
  static constexpr std::int32_t max_table_steps = 5000;

  /// Margins of the tabulated estimates (their derivation is in moid_fast.cpp): a bound on the
  /// difference between a sample's argument of latitude and its tabulated angle (rad), and a
  /// relative bound on the rounding in one position or distance.
  static constexpr double angle_error = 1e-7;
  static constexpr double rounding_error = 1e-12;

  // The run, as taba receives it.
  PlanetOrbit planet;
  std::int32_t steps = 0;
  double moid_max = 0;
  double a_p = 0;
  bool fast = false;  ///< false: every call goes to taba

  // The fixed quantities of the search, computed exactly as taba computes them.
  double h = 0;
  double r_lower = 0;
  double r_upper = 0;
  double drop_distance = 0;
  double p_p = 0;
  double cos_node_p = 0, sin_node_p = 0, cos_incl_p = 0, sin_incl_p = 0;
  std::int64_t scan_cap = 0;
  bool all_dropped = false;  ///< drop distance below half the span of any first scan

  // The planet's orbit as an ellipse, for the distance bound: perifocal unit vectors (ecliptic
  // components), the centre's offset from the Sun along P, the semi-axes and the distances.
  std::array<double, 3> p_axis{}, q_axis{}, w_axis{};
  double centre_offset = 0;
  double semi_major = 0;
  double semi_minor = 0;
  double inv_semi_major = 0;
  double inv_semi_minor = 0;
  double ellipse_beta = 0;         // (A^2 - B^2) / 2
  double ellipse_mean_square = 0;  // (A^2 + B^2) / 2
  double perihelion_p = 0;
  double aphelion_p = 0;

  // cos and sin of twopi + k h, k = 0 .. steps - 1: the argument of latitude of sample k.
  std::array<double, max_table_steps> cos_u{};
  std::array<double, max_table_steps> sin_u{};
};

/// Prepares the fast MOID search for a run.
///
/// Given:
///   planet    PlanetOrbit  uses e_p, i_p, node_p, argper_p (rad), as taba does
///   steps     int32        N, samples per revolution of the object's orbit (as for taba)
///   moid_max  double       upper end of the MOID window (au), as for taba
///   a_p       double       planet's semimajor axis (au), as for taba
/// Returned:
///   (function value)  MoidSearch  the run's fixed quantities
/// Notes:
/// 1) Any arguments are accepted. With steps outside 1 .. max_table_steps, a non-finite
///    moid_max, or a planet orbit outside the fast range (a_p outside 1e-6 .. 1e6 au, e_p
///    outside 0 .. 1, non-finite angles), every taba_fast call is handed to taba unchanged.
/// 2) The object is large (two tables of max_table_steps doubles) and holds no pointers;
///    build it once and pass it by reference.
MoidSearch make_moid_search(const PlanetOrbit& planet, std::int32_t steps, double moid_max,
                            double a_p);

/// The MOID search of taba, with the same result to the bit, found with less work.
///
/// Given:
///   search      MoidSearch  the run's fixed quantities (make_moid_search)
///   argper_deg  double      object's argument of perihelion (deg)
///   node_deg    double      object's longitude of the ascending node (deg)
///   incl_deg    double      object's inclination (deg)
///   e           double      object's eccentricity
///   a           double      object's semimajor axis (au)
/// Returned:
///   stats       MoidFastStats  (second form only) what the call did
///   (function value)  double   exactly taba(planet, steps, moid_max, a_p, argper_deg, node_deg,
///                              incl_deg, e, a) for the search's run
/// Notes:
/// 1) taba's result is the least best distance over the samples it searches and does not drop
///    (99 when there is none), so it does not depend on the order of the samples, and a sample
///    that can neither lower it nor survive its first scan may be left out. Every sample that
///    is searched here is searched exactly as taba searches it (same cosines and sines of the
///    same arguments, same operations in the same order, same scans, same cap), so the result
///    is taba's to the bit, not merely at the printed precision.
/// 2) Work saved: the cosines and sines of the object's node and inclination and of the
///    planet's are taken once per call or run, and cos u and sin u once per position (the same
///    values taba takes repeatedly); only the arcs of the orbit that can meet the radius
///    bounds are visited; a sample, or a whole gap of samples between two estimated ones, is
///    skipped when a lower bound on its distance to the planet's whole orbit exceeds the
///    least result found so far (or the drop distance).
///    The estimates behind the last two choices come from tabulated cosines and carry error
///    margins (see moid_fast.cpp); near a margin the exact value decides.
/// 3) Calls with 0 <= e < 1, 1e-6 <= a <= 1e6 au, angles within +-3600 deg, all finite, take
///    the fast path; any other call is handed to taba itself (stats.literal is then true).
/// 4) Pure: no I/O, no allocation, no state kept between calls.
double taba_fast(const MoidSearch& search, double argper_deg, double node_deg, double incl_deg,
                 double e, double a);

/// As above, also returning what the call did in stats.
double taba_fast(const MoidSearch& search, double argper_deg, double node_deg, double incl_deg,
                 double e, double a, MoidFastStats& stats);

/// The MOID window's decision of taba, with taba's MOID whenever it lies in the window: what
/// the selection needs, found with less work than taba_fast where the window is narrow.
///
/// Given:
///   search      MoidSearch  the run's fixed quantities; the window's upper end is
///                           search.moid_max, as in taba
///   moid_min    double      the window's lower end (au)
///   argper_deg, node_deg, incl_deg, e, a   as for taba_fast
/// Returned:
///   stats       MoidFastStats  (second form only) what the call did
///   (function value)  double   v with moid_min <= v <= search.moid_max exactly when taba's
///                              MOID m lies in that window, and then v is m to the bit
/// Notes:
/// 1) Outside the window v is not always m: samples whose distance bound exceeds moid_max
///    are left out even when nothing lower has been found, so an m above moid_max may come
///    back as a larger value or as 99; and the search ends as soon as its result falls below
///    moid_min, returning that result (m is no larger). Either way v lies on m's side.
/// 2) A NaN moid_min, or one above moid_max, leaves every v outside the window, as for m.
/// 3) Calls outside the fast range go to taba, as for taba_fast. Pure, as taba_fast.
double taba_window(const MoidSearch& search, double moid_min, double argper_deg, double node_deg,
                   double incl_deg, double e, double a);

/// As above, also returning what the call did in stats.
double taba_window(const MoidSearch& search, double moid_min, double argper_deg, double node_deg,
                   double incl_deg, double e, double a, MoidFastStats& stats);

/// Lower bound on the distance from a point to the search's planet orbit.
///
/// Given:
///   search   MoidSearch  the run (its planet orbit as an ellipse with the Sun at a focus)
///   x, y, z  double      heliocentric ecliptic position (au)
/// Returned:
///   (function value)  double  sqrt(z'^2 + d'^2) (au), where z' is the height above the
///                             planet's plane and d' a lower bound on the distance from the
///                             point's projection to the orbit within the plane
/// Notes:
///   No point of the orbit is nearer than the value, up to a rounding of about 1e-15 of the
///   distances involved; for a circular orbit it is the distance itself, and otherwise it is
///   within a_p^2 e_p^4 / distance of it. The two in-plane bounds it takes the larger of are
///   derived in moid_bounds.cpp. Meaningful only when search.fast is true.
double planet_orbit_distance_bound(const MoidSearch& search, double x, double y, double z);

/// f after n more samples: the value taba's loop reaches from f by n repeated additions of h,
/// found with one multiplication for each run of additions within one binade.
///
/// Given:
///   f  double  the current true anomaly (rad)
///   h  double  the step (rad), positive
///   n  int64   the number of additions, 0 or more
/// Returned:
///   (function value)  double  the same double as n times f = f + h
/// Notes:
///   Within a binade [2^m, 2^(m+1)) every sum is rounded to the same grid, so each addition
///   adds the same rounded step and n of them add n times it exactly. A step that is a tie on
///   the grid, a sum leaving the binade, and negative or non-finite f are done one addition at
///   a time.
double advance_anomaly(double f, double h, std::int64_t n);

}  // namespace orbsieve

#endif
