#include "dynamics/moid_bounds.h"

#include <algorithm>
#include <cmath>

#include "dynamics/constants.h"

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


// A lower bound on the MOID of a whole orbit (moid_proven_above).
//
// A point P of the object's orbit at distance r from the Sun and height z above the planet's
// plane, and a point X of the planet's orbit, at a distance |X| in [q_p, Q_p] from the Sun in
// that plane: with rho = sqrt(r^2 - z^2) the distance of P's projection on the plane,
//   |P - X|^2 = z^2 + |P' - X|^2 >= z^2 + (rho - |X|)^2,
// which is the squared distance, in the meridian half-plane (rho, |z|), from P's image
// r (cos beta, sin beta), sin beta = |z| / r, to the point |X| of the axis. So P is at least as
// far from the planet's orbit as its image is from the segment [q_p, Q_p] of the axis; and at a
// given r that distance grows with beta (the squared distance to a point x0 > 0 of the axis is
// r^2 + x0^2 - 2 r x0 cos beta).
//
// Points whose r lies outside [q_p - t, Q_p + t] are farther than t by the radial term alone.
// The rest of the orbit, r in [r_first, r_last], is cut into slices of equal width in r. As r
// grows from q to Q with the true anomaly f on [0, pi] (and on [0, -pi]), a slice is two arcs of
// f, between the anomalies of its end radii. On them z / r = A cos f + B sin f, with A and B the
// components of the object's perifocal unit vectors along the planet's orbit normal: a
// sinusoid, which on an arc shorter than pi has its least magnitude at an end unless it changes
// sign (then 0), since its magnitude is concave between zeros. With sin beta at least that
// least value s, the slice's images lie in the sector {r in [r_j, r_j+1], beta >= asin s}, whose
// nearest points to the axis segment are on its edge beta = asin s: two segments, apart (the
// edge lies above the axis, or on it when s = 0), whose distance is the least of the four
// distances from an end of one to the other.
//
// Rounding. The anomalies of the slices' ends are computed (their cosines from r, clamped), and
// each arc runs between the computed values that its neighbours share, so the arcs cover the
// whole orbit; the radius at a computed anomaly differs from the slice's end by the rounding of
// p / (1 + e c), a few ulps of p, whatever e is. Heights and distances carry a few ulps of r.
// The bound must exceed the reach by 1e-9 au plus 1e-12 of the distances, which covers all of
// it and exact_moid's tolerance (1e-10 au + 1e-13 of the distances) with room to spare.

namespace {

// Slices of the band of distances from the Sun.
constexpr int band_slices = 8;

// Distance from the point (x, y) of the half-plane to the segment [lo, hi] of its axis.
double to_axis_segment(double x, double y, double lo, double hi) {
  const double gap = std::max({0.0, lo - x, x - hi});
  return std::sqrt(y * y + gap * gap);
}

// Distance from the point (x, 0) to the segment {t (c, s) : t in [t1, t2]}.
double to_edge(double x, double c, double s, double t1, double t2) {
  const double t = std::clamp(x * c, t1, t2);
  const double dx = x - t * c;
  const double dy = t * s;
  return std::sqrt(dx * dx + dy * dy);
}

// Least magnitude of a sinusoid over an arc shorter than pi, from its values at the ends.
double least_on_arc(double first, double last) {
  if (!(first * last > 0.0)) return 0.0;
  return std::min(std::fabs(first), std::fabs(last));
}

}  // namespace

bool moid_proven_above(const ExactMoidPlanet& planet, double argper_deg, double node_deg,
                       double incl_deg, double e, double a_au, double reach_au) {
  if (!planet.valid || !(e >= 0.0 && e < 1.0) || !(a_au > 0.0) || !std::isfinite(a_au) ||
      !std::isfinite(argper_deg) || !std::isfinite(node_deg) || !std::isfinite(incl_deg) ||
      !std::isfinite(reach_au)) {
    return false;
  }
  const double q = a_au * (1.0 - e);
  const double aphel = a_au * (1.0 + e);
  const double q_p = planet.a_p * (1.0 - planet.e_p);
  const double aphel_p = planet.aphelion;
  const double target = reach_au + 1e-9 + 1e-12 * (std::fabs(reach_au) + aphel_p + q);

  // The gap between the ranges of distance from the Sun.
  if (q - aphel_p > target || q_p - aphel > target) return true;
  // A circle always crosses the planet's plane: nothing more to show.
  if (e == 0.0) return false;

  // The band of the orbit within the target's reach of the planet's distances.
  const double r_first = std::max(q, q_p - target);
  const double r_last = std::min(aphel, aphel_p + target);
  if (!(r_first <= r_last)) return false;

  // Heights over r: z / r = A cos f + B sin f.
  constexpr double deg = OrbitConstants::deg;
  const double co = std::cos(argper_deg * deg), so = std::sin(argper_deg * deg);
  const double cn = std::cos(node_deg * deg), sn = std::sin(node_deg * deg);
  const double ci = std::cos(incl_deg * deg), si = std::sin(incl_deg * deg);
  const std::array<double, 3>& w = planet.w_axis;
  const double big_a =
      (co * cn - so * sn * ci) * w[0] + (co * sn + so * cn * ci) * w[1] + so * si * w[2];
  const double big_b =
      (-so * cn - co * sn * ci) * w[0] + (-so * sn + co * cn * ci) * w[1] + co * si * w[2];

  // The anomaly of each slice end, on [0, pi], by its cosine; the ends of the orbit exactly.
  const double p = q * (1.0 + e);
  double radius[band_slices + 1];
  double upper[band_slices + 1];  // z / r at +f
  double lower[band_slices + 1];  // z / r at -f
  for (int k = 0; k <= band_slices; ++k) {
    const double r = k == band_slices ? r_last : r_first + (r_last - r_first) * k / band_slices;
    double c;
    if (k == 0 && r_first <= q) {
      c = 1.0;
    } else if (k == band_slices && r_last >= aphel) {
      c = -1.0;
    } else {
      c = std::clamp((p / r - 1.0) / e, -1.0, 1.0);
    }
    const double s = std::sqrt(std::max(0.0, 1.0 - c * c));
    radius[k] = r;
    upper[k] = big_a * c + big_b * s;
    lower[k] = big_a * c - big_b * s;
  }

  // Each slice, at its least height, against the planet's segment of distances.
  for (int j = 0; j < band_slices; ++j) {
    const double sin_beta = std::min(1.0, std::min(least_on_arc(upper[j], upper[j + 1]),
                                                   least_on_arc(lower[j], lower[j + 1])));
    const double cos_beta = std::sqrt(1.0 - sin_beta * sin_beta);
    const double t1 = radius[j];
    const double t2 = radius[j + 1];
    const double bound = std::min(
        {to_axis_segment(t1 * cos_beta, t1 * sin_beta, q_p, aphel_p),
         to_axis_segment(t2 * cos_beta, t2 * sin_beta, q_p, aphel_p),
         to_edge(q_p, cos_beta, sin_beta, t1, t2), to_edge(aphel_p, cos_beta, sin_beta, t1, t2)});
    if (!(bound > target)) return false;
  }
  return true;
}

}  // namespace orbsieve
