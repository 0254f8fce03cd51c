/*
 * Computes the minimum distance between two orbits by turning it into a function of one variable.
 * For each point of the object's orbit, that function is the squared height above the planet's
 * plane plus the squared in-plane distance to the planet ellipse, which ellipse_distance2 finds
 * exactly. The function is tabulated in eccentric anomaly, true anomaly or a signed distance from
 * the Sun. Every local minimum of the table is narrowed by golden section, and the lowest value
 * seen wins. speed_per_anomaly and bend_per_anomaly supply the derivative maxima that
 * resolution_bound needs to turn a known exact MOID into the largest excess allowed for a sampled
 * search.
 */
#include "testing/exact_moid_reference.h"

#include <array>
#include <cmath>
#include <cstddef>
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

// The three vectors are the columns of the usual node, inclination, argument-of-perihelion
// rotation (angles in radians). Both orbits go through the same function, so both land in one
// ecliptic frame.
Frame frame_of(double argper, double node, double incl) {
  const double co = std::cos(argper), so = std::sin(argper);
  const double cn = std::cos(node), sn = std::sin(node);
  const double ci = std::cos(incl), si = std::sin(incl);
  return {{co * cn - so * sn * ci, co * sn + so * cn * ci, so * si},
          {-so * cn - co * sn * ci, -so * sn + co * cn * ci, co * si},
          {sn * si, -cn * si, ci}};
}

Frame frame_of(const Ellipse& o) { return frame_of(o.argper, o.node, o.incl); }

// Root of the ellipse's Lagrange-multiplier equation by bisection (Eberly's GetRoot).
double multiplier_root(double r0, double z0, double z1, double g) {
  const double n0 = r0 * z0;
  double s0 = z1 - 1.0;
  double s1 = g < 0.0 ? 0.0 : std::hypot(n0, z1) - 1.0;
  double s = 0.0;
  for (int i = 0; i < 1200; ++i) {
    s = 0.5 * (s0 + s1);
    // The midpoint has reached one end, so no double lies strictly between the ends and the root
    // is pinned to the last bit.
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

double distance2_of(const Vec3& pos, const PlanetShape& planet);

// Squared distance from the object's point at eccentric anomaly big_e to the planet ellipse.
double distance2_at(const Ellipse& o, const Frame& of, const PlanetShape& planet, double big_e) {
  // Perifocal position from the eccentric anomaly: x = a(cos E - e), y = b sin E, with b = a
  // sqrt(1 - e^2). It is then rotated into the ecliptic by the object's frame.
  const double x_pf = o.a * (std::cos(big_e) - o.e);
  const double y_pf = o.a * std::sqrt(1.0 - o.e * o.e) * std::sin(big_e);
  const Vec3 pos{x_pf * of.p[0] + y_pf * of.q[0], x_pf * of.p[1] + y_pf * of.q[1],
                 x_pf * of.p[2] + y_pf * of.q[2]};
  return distance2_of(pos, planet);
}

// Squared distance from a heliocentric point to the planet ellipse.
double distance2_of(const Vec3& pos, const PlanetShape& planet) {
  // Coordinates centred on the planet ellipse's centre, which lies a_p e_p behind the focus.
  const double along = dot(pos, planet.frame.p) + planet.centre_offset;
  const double across = dot(pos, planet.frame.q);
  const double height = dot(pos, planet.frame.w);
  // The ellipse is symmetric about both of its axes, so folding the point into the first quadrant
  // leaves the distance unchanged. This also meets ellipse_distance2's need for non-negative
  // coordinates. semi_major >= semi_minor gives its e0 >= e1.
  return square(height) + ellipse_distance2(planet.semi_major, planet.semi_minor, std::fabs(along),
                                            std::fabs(across));
}

// The least value of g over [lo, hi]: a table of n steps (n points when periodic, the last
// step wrapping to lo; n + 1 otherwise), every local minimum of it refined by golden section
// on the bracket of its two neighbours to a width of 1e-14 of the span. Returns {g, x}.
template <class F>
std::array<double, 2> table_minimum(const F& g, double lo, double hi, std::int32_t n,
                                    bool periodic) {
  const double step = (hi - lo) / static_cast<double>(n);
  const auto count = static_cast<std::size_t>(periodic ? n : n + 1);
  std::vector<double> table(count);
  for (std::size_t k = 0; k < count; ++k) table[k] = g(lo + step * static_cast<double>(k));
  std::array<double, 2> best{INFINITY, lo};
  const double inv_phi = (std::sqrt(5.0) - 1.0) / 2.0;
  const double width = 1e-14 * (hi - lo);
  for (std::size_t k = 0; k < count; ++k) {
    const bool first = k == 0, last = k + 1 == count;
    // An end of a non-periodic table has only one neighbour; the missing one counts as infinite.
    // So an end point that is lower than its inner neighbour is still refined, on the one-sided
    // bracket [at, at + step].
    const double prev = first && !periodic ? INFINITY : table[(k + count - 1) % count];
    const double next = last && !periodic ? INFINITY : table[(k + 1) % count];
    // The test uses strict inequalities, so every point of a flat run counts as a minimum and is
    // refined.
    if (table[k] > prev || table[k] > next) continue;
    const double at = lo + step * static_cast<double>(k);
    double a = periodic || !first ? at - step : at;
    double b = periodic || !last ? at + step : at;
    double x1 = b - inv_phi * (b - a);
    double x2 = a + inv_phi * (b - a);
    double g1 = g(x1);
    double g2 = g(x2);
    // Each pass keeps one old probe and evaluates one new one, shrinking the bracket by inv_phi.
    // Since 0.618^300 is about 1e-63, the width test always ends the loop first.
    for (int it = 0; it < 300 && b - a > width; ++it) {
      if (g1 <= g2) {
        b = x2;
        x2 = x1;
        g2 = g1;
        x1 = b - inv_phi * (b - a);
        g1 = g(x1);
      } else {
        a = x1;
        x1 = x2;
        g1 = g2;
        x2 = a + inv_phi * (b - a);
        g2 = g(x2);
      }
    }
    // The refined probes may fail to beat the table point, as on a one-sided bracket at a table
    // end, so all three points compete.
    for (const std::array<double, 2>& c :
         {std::array<double, 2>{table[k], at}, std::array<double, 2>{g1, x1},
          std::array<double, 2>{g2, x2}}) {
      if (c[0] < best[0]) best = c;
    }
  }
  return best;
}

}  // namespace

Ellipse object_ellipse(double argper_deg, double node_deg, double incl_deg, double e, double a) {
  constexpr double deg = OrbitConstants::deg;
  return {a, e, argper_deg * deg, node_deg * deg, incl_deg * deg};
}

Ellipse planet_ellipse(const PlanetOrbit& planet) {
  return {planet.a_p, planet.e_p, planet.argper_p, planet.node_p, planet.i_p};
}

Conic object_conic(double argper_deg, double node_deg, double incl_deg, double e, double q) {
  constexpr double deg = OrbitConstants::deg;
  return {q, e, argper_deg * deg, node_deg * deg, incl_deg * deg};
}

ExactMoid exact_moid(const Conic& object, const Ellipse& planet, std::int32_t grid) {
  const double pi = std::acos(-1.0);
  const double q = object.q;
  const double e = object.e;
  const Frame of = frame_of(object.argper, object.node, object.incl);
  const PlanetShape shape{frame_of(planet), planet.a,
                          planet.a * std::sqrt(1.0 - planet.e * planet.e), planet.a * planet.e};
  const auto distance2 = [&](double f, double r) {
    const double x = r * std::cos(f);
    const double y = r * std::sin(f);
    return distance2_of(
        {x * of.p[0] + y * of.q[0], x * of.p[1] + y * of.q[1], x * of.p[2] + y * of.q[2]}, shape);
  };
  // The true anomaly at r = q + |s| on the side of s; rho_q = Q - q for an ellipse.
  const double rho_q = e < 1.0 ? 2.0 * e * q / (1.0 - e) : INFINITY;
  // This solves r = q(1+e)/(1+e cos f) for f with r = q + rho. Worked case: a parabola with q = 1
  // and rho = 1 gives den = 2 and f = 2 atan(1) = pi/2, and then r = 2/(1 + 0) = 2. For an
  // ellipse, den = (1-e)(rho_q - rho); fmax clamps it to 0 at aphelion, where f becomes pi.
  const auto anomaly = [&](double s) {
    const double rho = std::fabs(s);
    const double den =
        e < 1.0 ? (1.0 - e) * std::fmax(0.0, rho_q - rho) : 2.0 * e * q + (e - 1.0) * rho;
    const double f = 2.0 * std::atan2(std::sqrt((1.0 + e) * rho), std::sqrt(den));
    return s < 0.0 ? -f : f;
  };
  const auto by_distance = [&](double s) { return distance2(anomaly(s), q + std::fabs(s)); };
  const auto by_anomaly = [&](double f) {
    return distance2(f, q * (1.0 + e) / (1.0 + e * std::cos(f)));
  };

  // d0 is the distance from perihelion to the planet's orbit. Any point with r > Q_p + d0 is
  // farther than d0 from every planet point, so reach bounds the search. Because d0 >= q - Q_p,
  // reach - q >= 1e-3 and span stays positive.
  const double d0 = std::sqrt(distance2(0.0, q));
  const double reach = (planet.a * (1.0 + planet.e) + d0) * 1.001 + 1e-3;
  // A nearly circular ellipse that lies wholly within reach is tabulated over a full turn of true
  // anomaly. remainder brings the anomaly into [-pi, pi].
  if (e < 0.5 && q * (1.0 + e) / (1.0 - e) <= reach) {
    const std::array<double, 2> best = table_minimum(by_anomaly, 0.0, 2.0 * pi, grid, true);
    return {std::sqrt(best[0]), std::remainder(best[1], 2.0 * pi)};
  }
  // An ellipse whose aphelion is within reach runs from aphelion to aphelion (s = -rho_q ..
  // rho_q). Any other conic stops at r = reach on both sides of perihelion.
  const double span = e < 1.0 && q + rho_q <= reach ? rho_q : reach - q;
  const std::array<double, 2> best = table_minimum(by_distance, -span, span, grid, false);
  return {std::sqrt(best[0]), anomaly(best[1])};
}

// Squared distance on each axis case. Inside the open quadrant it bisects for the Lagrange
// multiplier s, and the nearest point is (r0 y0/(s+r0), y1/(s+1)). On the minor axis the nearest
// point is the co-vertex (0, e1). On the major axis it lies off-axis while e0 y0 < e0^2 - e1^2,
// and otherwise at the vertex (e0, 0). For the centre of a non-circular ellipse this gives e1^2.
// For a circle, denom0 = 0, so the vertex branch gives (y0 - e0)^2.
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
  // |dX/df|^2 = r^2 + (dr/df)^2 with r = p/(1 + e cos f), which simplifies to p^2 (1 + 2e cos f +
  // e^2)/(1 + e cos f)^4.
  return p * std::sqrt(1.0 + 2.0 * orbit.e * std::cos(f) + orbit.e * orbit.e) / (denom * denom);
}

double bend_per_anomaly(const Ellipse& orbit, double f) {
  const double p = orbit.a * (1.0 - orbit.e * orbit.e);
  const double r = p / (1.0 + orbit.e * std::cos(f));
  // dr/df = p e sin f/(1 + e cos f)^2, written here as r^2 e sin f / p. r2 is its derivative
  // again.
  const double r1 = r * r * orbit.e * std::sin(f) / p;
  const double r2 = 2.0 * r1 * r1 / r + r * r * orbit.e * std::cos(f) / p;
  // X = r (cos f, sin f) in the orbit plane; X'' = (r'' - r) radial + 2 r' transverse.
  return std::sqrt(square(r2 - r) + 4.0 * r1 * r1);
}

double resolution_bound(const Ellipse& object, const Ellipse& planet, std::int32_t steps,
                        const ExactMoid& exact) {
  const double two_pi = 2.0 * std::acos(-1.0);
  const double h = OrbitConstants::twopi / static_cast<double>(steps);
  // da uses the exact 2*pi from acos together with OrbitConstants::twopi, so the extra gap across
  // the sample wrap enters the bound.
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
  // speed_per_anomaly at f = pi gives a(1-e^2)(1-e)/(1-e)^2 = a(1+e), the aphelion distance.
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
  // The table is periodic in E, so index 0 takes index n-1 as its left neighbour. Its bracket
  // starts at -step, which g accepts because it is periodic.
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

PairMoid exact_moid_between(const Ellipse& one, const Ellipse& two, std::int32_t grid) {
  PairMoid out;
  // Tries grid, 10 grid and 100 grid, so at most three rounds. If the two directions never agree
  // within 1e-10 au, the results of the finest grid are returned.
  for (std::int32_t g = grid; g <= 100 * grid; g *= 10) {
    out.one_over_two = exact_moid(one, two, g).distance;
    out.two_over_one = exact_moid(two, one, g).distance;
    out.distance = std::fmin(out.one_over_two, out.two_over_one);
    out.grid = g;
    if (std::fabs(out.one_over_two - out.two_over_one) <= 1e-10) break;
  }
  return out;
}

}  // namespace orbsieve::exact
