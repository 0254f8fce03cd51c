#ifndef ORBSIEVE_DYNAMICS_EXACT_MOID_BETWEEN_H
#define ORBSIEVE_DYNAMICS_EXACT_MOID_BETWEEN_H

// The exact MOID between two orbits, neither of them a planet: the search of exact_moid.h with
// the orbits in the order that suits it, so that the MOID of a pair is one value, to the bit,
// whichever orbit is named first.

#include <limits>

#include "dynamics/exact_moid.h"

namespace orbsieve {

/// One orbit of a pair: angles in degrees, e >= 0, and its size, the semimajor axis of an
/// ellipse (au) or, with by_q, the perihelion distance of any conic (au).
struct PairOrbit {
  double argper_deg = 0;  ///< argument of perihelion (deg)
  double node_deg = 0;    ///< longitude of the ascending node (deg)
  double incl_deg = 0;    ///< inclination (deg)
  double e = 0;           ///< eccentricity: an ellipse below 1, a parabola at 1, a hyperbola above
  double size_au = 0;     ///< a (au), or q (au) when by_q
  bool by_q = false;      ///< size_au is q, and the orbit is searched from it (exact_moid_conic)
};

/// The orbit's record as the search's second orbit (the place of the planet): an ellipse's,
/// with a = size_au, or q / (1 - e) by q; the angles times OrbitConstants::deg.
/// Returned: valid = false unless the orbit is an ellipse with finite elements
/// (make_exact_moid_planet).
ExactMoidPlanet pair_orbit_record(const PairOrbit& orbit);

/// Whether the search takes `two` as its second orbit, and `one` as the orbit it walks.
///
/// Returned: true when only `two` is an ellipse (0 <= e < 1, size above 0), or both are and
///   `two` is not the more needle-like of them: its e is the lower, or, at equal e, it comes
///   first in (q, inclination, node, argument of perihelion, by a before by q). false
///   otherwise, also when neither is an ellipse.
/// Notes:
/// 1) The rule is a strict order on the orbits, so that the pair (one, two) and the pair
///    (two, one) give the same search: the same result, to the bit, in either order.
/// 2) Why: against an eccentric second orbit, every point of the first that lies within the
///    reach of that orbit's evolute (near its axis) may have two nearest points on it, and the
///    search's bounds there cover only short arcs, which shrink as the second orbit's
///    semimajor axis grows. A near-parabolic comet taken second against an inner planet's
///    orbit took up to 62,178 evaluations of the cap of 65,536; taken first, some tens.
bool search_takes_two_second(const PairOrbit& one, const PairOrbit& two);

/// Exact MOID between two orbits, at least one of them an ellipse.
///
/// Given:
///   one, two    PairOrbit  the orbits; each by a (an ellipse) or by q (any conic)
///   ceiling_au  double     as for exact_moid with a ceiling: NaN or +inf for none
/// Returned:
///   (function value)  ExactMoidResult  the MOID and its status as exact_moid or
///                     exact_moid_conic give them (tolerance from the second orbit's aphelion
///                     distance), with object_anomaly the true anomaly of `one`'s closest point
///                     and planet_anomaly that of `two`'s, in either order of the search
/// Notes:
/// 1) The orbit that search_takes_two_second does not take second is walked: by exact_moid
///    from a, or by exact_moid_conic from q; the other, an ellipse, stands as the planet
///    (pair_orbit_record).
/// 2) exact_moid_between(one, two) and exact_moid_between(two, one) give the same MOID to the
///    bit, with the anomalies exchanged.
/// 3) Neither orbit an ellipse, or bad elements: moid_au NaN, certified false, evaluations 0.
/// 4) Pure: no I/O, no allocation; about 36 KB of stack.
ExactMoidResult exact_moid_between(const PairOrbit& one, const PairOrbit& two,
                                   double ceiling_au = std::numeric_limits<double>::infinity());

/// exact_moid_between with the record of `two` made once by the caller (pair_orbit_record),
/// for many orbits against one: the same result, to the bit.
ExactMoidResult exact_moid_between(const PairOrbit& one, const PairOrbit& two,
                                   const ExactMoidPlanet& two_record, double ceiling_au);

}  // namespace orbsieve

#endif
