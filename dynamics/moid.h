#ifndef ORBSIEVE_DYNAMICS_MOID_H
#define ORBSIEVE_DYNAMICS_MOID_H

#include <cstdint>

#include "dynamics/planets.h"

namespace orbsieve {

/// What one taba call did; overwritten by each call that is given one.
struct MoidSearchStats {
  std::int64_t samples = 0;           ///< samples of the object's orbit taken (N, or 0 when N < 1)
  std::int64_t samples_searched = 0;  ///< samples within the radius bounds
  std::int64_t samples_dropped = 0;   ///< searched samples with a probe beyond 50*moid_max
  std::int64_t scans = 0;             ///< scans of 20 probes, all samples together
  std::int64_t moves_forward = 0;     ///< scans that followed a scan whose mark was 20
  std::int64_t moves_back = 0;        ///< scans that followed a scan whose mark was 1
  std::int64_t probes = 0;            ///< probe distances computed, all samples together
  std::int64_t longest_search = 0;    ///< most scans spent on one sample
  std::int64_t samples_capped = 0;    ///< samples whose scans stopped at the one-turn cap (Notes)
};

/// Minimum orbit intersection distance (MOID) between an object's orbit and a planet's, by a
/// sampled search that is never refined below its step.
///
/// Given:
///   planet      PlanetOrbit  uses e_p, i_p, node_p, argper_p (rad); a_p and steps are NOT read
///                            from here but passed below
///   steps       int32   N, samples per revolution of the object's orbit; also the probe step
///   moid_max    double  upper end of the MOID window (au); widens the radius bounds by
///                       3*moid_max and sets the drop distance 50*moid_max
///   a_p         double  planet's semimajor axis (au)
///   argper_deg  double  object's argument of perihelion (deg)
///   node_deg    double  object's longitude of the ascending node (deg)
///   incl_deg    double  object's inclination (deg)
///   e           double  object's eccentricity
///   a           double  object's semimajor axis (au)
/// Returned:
///   stats       MoidSearchStats  (second form only) counts of samples, scans and probes
///   (function value)  double  the MOID (au), at most 99; exactly 99 when no sample was searched
///                             to the end
/// Notes:
/// 1) The object's orbit is sampled at N true anomalies h = twopi/N apart, starting at its
///    ascending node. A sample farther than 3*moid_max outside the planet's perihelion ..
///    aphelion range is skipped (both bounds inclusive). For every other sample the planet's
///    orbit is probed in scans of 20 true anomalies h apart, seeded at the sample's ecliptic
///    longitude; a scan whose last (first) probe is the closest so far is followed by one moved
///    18 steps forward (back). A probe farther than 50*moid_max from its sample drops the
///    sample. The result is the smallest probe distance of any sample not dropped.
/// 2) Every distance that reaches the result is a true distance between a point of each orbit,
///    so for e < 1 the result is never below the exact MOID. For e > 1 the conic formula also
///    yields points with negative r and points of the other branch, which are not on the
///    object's path; the result then has no such guarantee. e = 1 gives 99.
/// 3) N < 1, moid_max < 0 and moid_max = 0 (unless a probe lands exactly on its sample) give 99.
///    So does any moid_max whose drop distance is below about 9*h*q_p: the first probe of a
///    sample lies 9 steps from the longitude-matched point, so even a sample on the planet's
///    orbit is dropped (for planet 3, moid_max below about 0.0011 au).
/// 4) Termination. Each sample costs at most N/18 + 3 scans: once a sample's scans have moved
///    more than a full turn around the planet's orbit, the search of that sample stops with the
///    best distance found. Without that cap the scans could run forever when the distance from
///    the sample to the planet's orbit is the same all round it to the last bit, for example
///    a_p = 0 or a_p tiny, where every probe ties with the best and marks the last probe. For
///    the eight table planets the cap is never reached (see moid.cpp for why), so the results
///    are those of the uncapped search. NaN and infinite inputs also end: a NaN distance fails
///    every comparison, so it neither drops the sample nor sets the mark, and its sample ends
///    after one scan with best = 99.
/// 5) Pure: no I/O, no allocation, no state kept between calls. Every cosine and sine is
///    evaluated as the position formulas name it, so this form is the reference that any faster
///    form must match at the printed precision.
double taba(const PlanetOrbit& planet, std::int32_t steps, double moid_max, double a_p,
            double argper_deg, double node_deg, double incl_deg, double e, double a);

/// As above, also returning the counts of the work done in stats.
double taba(const PlanetOrbit& planet, std::int32_t steps, double moid_max, double a_p,
            double argper_deg, double node_deg, double incl_deg, double e, double a,
            MoidSearchStats& stats);

}  // namespace orbsieve

#endif
