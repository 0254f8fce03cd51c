#ifndef ORBSIEVE_DYNAMICS_MOID_BOUNDS_H
#define ORBSIEVE_DYNAMICS_MOID_BOUNDS_H

// Lower bounds on the distance from a point to the planet's orbit, with which the fast MOID
// search (moid_fast.cpp) leaves out samples that cannot change its result, and a lower bound on
// the MOID of a whole orbit, with which a run passes over objects far from the planet's orbit
// before it searches their MOID. The derivations are in moid_bounds.cpp.

#include <algorithm>
#include <cmath>

#include "dynamics/exact_moid.h"
#include "dynamics/moid_fast.h"

namespace orbsieve {

/// Describes the planet's orbit of a search as an ellipse with the Sun at a focus, in the terms
/// the bounds below take.
///
/// Given:
///   search  MoidSearch  uses planet (e_p, argper_p), a_p, and the cosines and sines of the
///                       planet's node and inclination
/// Returned:
///   search  MoidSearch  p_axis, q_axis, w_axis (perifocal unit vectors in ecliptic
///                       components), centre_offset, semi_major, semi_minor (au) and their
///                       inverses, ellipse_beta and ellipse_mean_square (au^2)
/// Notes:
///   Meant for make_moid_search, on a search whose a_p and e_p are in the fast range.
void describe_planet_ellipse(MoidSearch& search);

/// Bound 1, squared: the distance from a point of the planet's plane to the ellipse is at
/// least B |phi - 1|, with phi = sqrt((x/A)^2 + (y/B)^2).
///
/// Given:
///   search  MoidSearch  the planet's ellipse (describe_planet_ellipse)
///   x, y    double      the point, from the ellipse's centre along its major and minor axes (au)
/// Returned:
///   (function value)  double  (B (phi - 1))^2 (au^2)
/// Notes:
///   Close to the exact squared distance near the ellipse; low by up to a factor (B/A)^2 far
///   from it. No rounding margin is taken off.
inline double norm_bound2(const MoidSearch& search, double x, double y) {
  const double gx = x * search.inv_semi_major;
  const double gy = y * search.inv_semi_minor;
  const double b = search.semi_minor * (std::sqrt(gx * gx + gy * gy) - 1.0);
  return b * b;
}

/// Bound 2, squared: the least of the squared distance's expansion in the eccentric anomaly.
///
/// Given:
///   search  MoidSearch  the planet's ellipse (describe_planet_ellipse)
///   x, y    double      the point, from the ellipse's centre along its major and minor axes (au)
/// Returned:
///   (function value)  double  a lower bound on the squared distance to the ellipse (au^2), less
///                             a rounding margin; negative when the bound gives nothing
/// Notes:
///   Exact for a circle, and within about beta^2 / alpha of the exact minimum otherwise
///   (moid_bounds.cpp).
inline double series_bound2(const MoidSearch& search, double x, double y) {
  const double ax = search.semi_major * x;
  const double by = search.semi_minor * y;
  const double half_alpha2 = ax * ax + by * by;
  const double inv = 1.0 / half_alpha2;
  const double alpha = 2.0 * std::sqrt(half_alpha2);
  const double c2 = (ax * ax - by * by) * inv;
  const double s2 = 2.0 * ax * by * inv;
  const double beta = search.ellipse_beta;
  const double alpha_reduced = alpha - 4.0 * beta * std::max(c2, 0.0);
  if (!(alpha_reduced > 0.0)) return -1.0;
  const double c0 = x * x + y * y + search.ellipse_mean_square;
  // C0 - alpha cancels, so the rounding margin is taken relative to C0 + alpha.
  return c0 - alpha + beta * c2 - 2.0 * beta * beta * s2 * s2 / alpha_reduced -
         MoidSearch::rounding_error * (c0 + alpha);
}

/// Lower bound on the distance from a point to the planet's orbit, the point given in the
/// planet's perifocal frame.
///
/// Given:
///   search         MoidSearch  the planet's ellipse (describe_planet_ellipse)
///   xi, eta, zeta  double      the point: toward the planet's perihelion, 90 deg ahead of it
///                              in the plane, and along the orbit's normal, from the Sun (au)
/// Returned:
///   (function value)  double  sqrt(zeta^2 + d'^2) (au), d' the larger of bounds 1 and 2
inline double bound_in_planet_frame(const MoidSearch& search, double xi, double eta, double zeta) {
  const double x = xi + search.centre_offset;
  return std::sqrt(zeta * zeta +
                   std::max(norm_bound2(search, x, eta), series_bound2(search, x, eta)));
}

/// Whether an object's orbit provably stays farther than reach_au from the planet's orbit, from
/// the distances to the Sun and the heights above the planet's plane alone: a few square roots
/// and no search.
///
/// Given:
///   planet      ExactMoidPlanet  the planet's orbit (make_exact_moid_planet)
///   argper_deg  double  object's argument of perihelion (deg)
///   node_deg    double  object's longitude of the ascending node (deg)
///   incl_deg    double  object's inclination (deg)
///   e           double  object's eccentricity, 0 <= e < 1
///   a_au        double  object's semimajor axis (au), a_au > 0
///   reach_au    double  the distance that matters (au), the upper end of a MOID window
/// Returned:
///   (function value)  bool  true: every point of the object's orbit lies farther than reach_au
///                           from every point of the planet's, so the exact MOID (as exact_moid
///                           gives it, certified or not, and to its tolerance) is above reach_au;
///                           false: it may not be
/// Notes:
/// 1) The object's orbit is formed as exact_moid forms it (angles times OrbitConstants::deg).
/// 2) Two bounds (moid_bounds.cpp): the gap between the ranges of distance from the Sun,
///    [q, Q] and [q_p, Q_p]; and, where those ranges come within reach_au of each other, the
///    distance in the meridian half-plane from the object's points, at their least height
///    above the planet's plane, to the segment [q_p, Q_p] of the planet's distances.
/// 3) Rigorous with rounding: true only when the bound exceeds reach_au by 1e-9 au plus 1e-12
///    of the distances, far more than the rounding of the bound and exact_moid's tolerance.
/// 4) Bad input (an invalid planet, e outside 0 <= e < 1, a_au not above 0, a value not
///    finite, reach_au not finite) gives false.
bool moid_proven_above(const ExactMoidPlanet& planet, double argper_deg, double node_deg,
                       double incl_deg, double e, double a_au, double reach_au);

}  // namespace orbsieve

#endif
