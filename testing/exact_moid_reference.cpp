#include "testing/exact_moid_reference.h"

#include <array>
#include <cmath>
#include <vector>

#include "dynamics/constants.h"

namespace orbsieve::exact {
namespace {

using Vec3 = std::array<double, 3>;

double dot(const Vec3& u, const Vec3& v) { return u[0] * v[0] + u[1] * v[1] + u[2] * v[2]; }

// Unit vectors of an orbit's own frame in ecliptic coordinates: toward perihelion, 90 degrees
// ahead of it in the direction of motion, and along the orbit normal.
struct Frame {
  Vec3 p, q, w;
};

Frame frame_of(const Ellipse& o) {
  const double co = std::cos(o.argper), so = std::sin(o.argper);
  const double cn = std::cos(o.node), sn = std::sin(o.node);
  const double ci = std::cos(o.incl), si = std::sin(o.incl);
  return {{co * cn - so * sn * ci, co * sn + so * cn * ci, so * si},
          {-so * cn - co * sn * ci, -so * sn + co * cn * ci, co * si},
          {sn * si, -cn * si, ci}};
}

// Root of the ellipse's Lagrange-multiplier equation by bisection (Eberly's GetRoot).
double multiplier_root(double r0, double z0, double z1, double g) {
  const double n0 = r0 * z0;
  double s0 = z1 - 1.0;
  double s1 = g < 0.0 ? 0.0 : std::hypot(n0, z1) - 1.0;
  double s = 0.0;
  for (int i = 0; i < 1200; ++i) {
    s = 0.5 * (s0 + s1);
    if (s == s0 || s == s1) break;
    const double ratio0 = n0 / (s + r0);
    const double ratio1 = z1 / (s + 1.0);
    const double gs = ratio0 * ratio0 + ratio1 * ratio1 - 1.0;
    if (gs > 0.0) {
      s0 = s;
    } else if (gs < 0.0) {
      s1 = s;
    } else {
      break;
    }
  }
  return s;
}

double square(double x) { return x * x; }

// Everything about the planet that the distance function needs.
struct PlanetShape {
  Frame frame;
  double semi_major, semi_minor, centre_offset;
};

// Squared distance from the object's point at eccentric anomaly big_e to the planet ellipse.
double distance2_at(const Ellipse& o, const Frame& of, const PlanetShape& planet, double big_e) {
  const double x_pf = o.a * (std::cos(big_e) - o.e);
  const double y_pf = o.a * std::sqrt(1.0 - o.e * o.e) * std::sin(big_e);
  const Vec3 pos{x_pf * of.p[0] + y_pf * of.q[0], x_pf * of.p[1] + y_pf * of.q[1],
                 x_pf * of.p[2] + y_pf * of.q[2]};
  // Coordinates centred on the planet ellipse's centre, which lies a_p e_p behind the focus.
  const double along = dot(pos, planet.frame.p) + planet.centre_offset;
  const double across = dot(pos, planet.frame.q);
  const double height = dot(pos, planet.frame.w);
  return square(height) + ellipse_distance2(planet.semi_major, planet.semi_minor, std::fabs(along),
                                            std::fabs(across));
}

}  // namespace

Ellipse object_ellipse(double argper_deg, double node_deg, double incl_deg, double e, double a) {
  constexpr double deg = OrbitConstants::deg;
  return {a, e, argper_deg * deg, node_deg * deg, incl_deg * deg};
}

Ellipse planet_ellipse(const PlanetOrbit& planet) {
  return {planet.a_p, planet.e_p, planet.argper_p, planet.node_p, planet.i_p};
}

double ellipse_distance2(double e0, double e1, double y0, double y1) {
  if (y1 > 0.0) {
    if (y0 > 0.0) {
      const double z0 = y0 / e0;
      const double z1 = y1 / e1;
      const double g = z0 * z0 + z1 * z1 - 1.0;
      if (g == 0.0) return 0.0;
      const double r0 = square(e0 / e1);
      const double s = multiplier_root(r0, z0, z1, g);
      const double x0 = r0 * y0 / (s + r0);
      const double x1 = y1 / (s + 1.0);
      return square(x0 - y0) + square(x1 - y1);
    }
    return square(y1 - e1);
  }
  const double numer0 = e0 * y0;
  const double denom0 = e0 * e0 - e1 * e1;
  if (numer0 < denom0) {
    const double xde0 = numer0 / denom0;
    const double x0 = e0 * xde0;
    const double x1 = e1 * std::sqrt(1.0 - xde0 * xde0);
    return square(x0 - y0) + square(x1);
  }
  return square(y0 - e0);
}

double speed_per_anomaly(const Ellipse& orbit, double f) {
  const double p = orbit.a * (1.0 - orbit.e * orbit.e);
  const double denom = 1.0 + orbit.e * std::cos(f);
  return p * std::sqrt(1.0 + 2.0 * orbit.e * std::cos(f) + orbit.e * orbit.e) / (denom * denom);
}

double bend_per_anomaly(const Ellipse& orbit, double f) {
  const double p = orbit.a * (1.0 - orbit.e * orbit.e);
  const double r = p / (1.0 + orbit.e * std::cos(f));
  const double r1 = r * r * orbit.e * std::sin(f) / p;
  const double r2 = 2.0 * r1 * r1 / r + r * r * orbit.e * std::cos(f) / p;
  // X = r (cos f, sin f) in the orbit plane; X'' = (r'' - r) radial + 2 r' transverse.
  return std::sqrt(square(r2 - r) + 4.0 * r1 * r1);
}

double resolution_bound(const Ellipse& object, const Ellipse& planet, std::int32_t steps,
                        const ExactMoid& exact) {
  const double two_pi = 2.0 * std::acos(-1.0);
  const double h = OrbitConstants::twopi / static_cast<double>(steps);
  const double da = 0.5 * (h + (two_pi - OrbitConstants::twopi));
  const double db = 0.5 * h;
  double v_o = 0.0;
  double k_o = 0.0;
  for (int j = -8; j <= 8; ++j) {
    const double f = exact.object_anomaly + da * static_cast<double>(j) / 8.0;
    v_o = std::fmax(v_o, speed_per_anomaly(object, f));
    k_o = std::fmax(k_o, bend_per_anomaly(object, f));
  }
  v_o *= 1.001;
  k_o *= 1.001;
  double k_p = 0.0;
  for (int j = 0; j < 3600; ++j) {
    k_p = std::fmax(k_p, bend_per_anomaly(planet, two_pi * static_cast<double>(j) / 3600.0));
  }
  k_p *= 1.001;
  const double v_p = planet.a * (1.0 + planet.e);
  const double d = exact.distance;
  const double m1 = std::sqrt(d * d + d * k_o * da * da + square(v_o * da));
  const double best = std::sqrt(m1 * m1 + m1 * k_p * db * db + square(v_p * db));
  return best - d + 1e-9;
}

ExactMoid exact_moid(const Ellipse& object, const Ellipse& planet, std::int32_t grid) {
  const double two_pi = 2.0 * std::acos(-1.0);
  const Frame of = frame_of(object);
  const PlanetShape shape{frame_of(planet), planet.a,
                          planet.a * std::sqrt(1.0 - planet.e * planet.e), planet.a * planet.e};
  auto g = [&](double big_e) { return distance2_at(object, of, shape, big_e); };

  const auto n = static_cast<std::size_t>(grid);
  const double step = two_pi / static_cast<double>(grid);
  std::vector<double> table(n);
  for (std::size_t k = 0; k < n; ++k) table[k] = g(step * static_cast<double>(k));

  double best2 = INFINITY;
  double best_e = 0.0;
  const double inv_phi = (std::sqrt(5.0) - 1.0) / 2.0;
  for (std::size_t k = 0; k < n; ++k) {
    const double prev = table[(k + n - 1) % n];
    const double next = table[(k + 1) % n];
    if (table[k] > prev || table[k] > next) continue;
    // Golden-section search on [E_{k-1}, E_{k+1}], which holds the table's local minimum.
    double lo = step * (static_cast<double>(k) - 1.0);
    double hi = step * (static_cast<double>(k) + 1.0);
    double x1 = hi - inv_phi * (hi - lo);
    double x2 = lo + inv_phi * (hi - lo);
    double g1 = g(x1);
    double g2 = g(x2);
    for (int it = 0; it < 200 && hi - lo > 1e-13; ++it) {
      if (g1 <= g2) {
        hi = x2;
        x2 = x1;
        g2 = g1;
        x1 = hi - inv_phi * (hi - lo);
        g1 = g(x1);
      } else {
        lo = x1;
        x1 = x2;
        g1 = g2;
        x2 = lo + inv_phi * (hi - lo);
        g2 = g(x2);
      }
    }
    // Keep the best point seen, the table's own included.
    const double candidates[3][2] = {{table[k], step * static_cast<double>(k)}, {g1, x1}, {g2, x2}};
    for (const auto& c : candidates) {
      if (c[0] < best2) {
        best2 = c[0];
        best_e = c[1];
      }
    }
  }
  // True anomaly from the eccentric anomaly.
  const double f = 2.0 * std::atan2(std::sqrt(1.0 + object.e) * std::sin(0.5 * best_e),
                                    std::sqrt(1.0 - object.e) * std::cos(0.5 * best_e));
  return {std::sqrt(best2), f};
}

}  // namespace orbsieve::exact
