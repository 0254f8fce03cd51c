#include "dynamics/moid_bounds.h"

#include <cmath>

namespace orbsieve {

// Lower bounds on the distance from a point to the planet's orbit.
//
// The point is taken in the planet's perifocal frame (xi toward perihelion, eta 90 deg ahead in
// the plane, zeta along the normal). In the plane, with x, y the point's coordinates from the
// ellipse's centre and A >= B its semi-axes, two lower bounds on the distance to the ellipse, of
// which the larger is taken:
// 1) phi = sqrt((x/A)^2 + (y/B)^2) is a norm that is 1 on the ellipse and changes by at most
//    1/B per au, so the point is at least B |phi - 1| from it. Close to the exact distance for
//    small distances; low by up to a factor B/A for large ones.
// 2) The squared distance to the ellipse point of eccentric anomaly E is
//    D(E) = C0 - alpha cos(E - E0) + beta cos 2E, with C0 = x^2 + y^2 + (A^2 + B^2)/2,
//    alpha = 2 sqrt((A x)^2 + (B y)^2), tan E0 = B y / (A x), beta = (A^2 - B^2)/2. With
//    E = E0 + t and u = 1 - cos t (0..2), cos 2t = 1 - 4u + 2u^2, |sin 2t| <= 2 sqrt(2u), and
//    2 u^2 <= 4u, so D >= C0 - alpha + beta c2 + alpha' u - 2 sqrt(2) beta |s2| sqrt(u) with
//    c2 = cos 2E0, s2 = sin 2E0, alpha' = alpha - 4 beta max(c2, 0); minimising over sqrt(u):
//    D >= C0 - alpha + beta c2 - 2 beta^2 s2^2 / alpha' when alpha' > 0. Exact for a circle,
//    and within about beta^2 / alpha of the exact minimum otherwise. C0 - alpha cancels, so a
//    rounding margin of C0 times rounding_error is taken off.
// In space the height above the plane adds in quadrature.

void describe_planet_ellipse(MoidSearch& search) {
  const PlanetOrbit& planet = search.planet;
  const double a_p = search.a_p;
  const double e_p = planet.e_p;
  // Perifocal unit vectors from the same cosines and sines as the probes'.
  const double cw = std::cos(planet.argper_p);
  const double sw = std::sin(planet.argper_p);
  const double cn = search.cos_node_p;
  const double sn = search.sin_node_p;
  const double ci = search.cos_incl_p;
  const double si = search.sin_incl_p;
  search.p_axis = {cw * cn - sw * sn * ci, cw * sn + sw * cn * ci, sw * si};
  search.q_axis = {-sw * cn - cw * sn * ci, -sw * sn + cw * cn * ci, cw * si};
  search.w_axis = {sn * si, -cn * si, ci};
  search.semi_major = a_p;
  search.semi_minor = a_p * std::sqrt(1.0 - e_p * e_p);
  search.centre_offset = a_p * e_p;
  search.inv_semi_major = 1.0 / search.semi_major;
  search.inv_semi_minor = 1.0 / search.semi_minor;
  search.ellipse_beta = 0.5 * (a_p * e_p) * (a_p * e_p);
  search.ellipse_mean_square =
      0.5 * (search.semi_major * search.semi_major + search.semi_minor * search.semi_minor);
}

double planet_orbit_distance_bound(const MoidSearch& search, double x, double y, double z) {
  auto along = [&](const std::array<double, 3>& axis) {
    return x * axis[0] + y * axis[1] + z * axis[2];
  };
  return bound_in_planet_frame(search, along(search.p_axis), along(search.q_axis),
                               along(search.w_axis));
}

}  // namespace orbsieve
