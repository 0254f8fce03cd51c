#ifndef ORBSIEVE_DYNAMICS_EXACT_MOID_BOUNDS_H
#define ORBSIEVE_DYNAMICS_EXACT_MOID_BOUNDS_H

// The rigorous lower bounds of the exact MOID's search (exact_moid.cpp) on an arc of the
// object's orbit, for any orbit of exact_moid_orbit.h.
//
// Notation. Both orbits are written in the planet's perifocal frame with the origin at the
// centre of the planet's ellipse: the planet's point at eccentric anomaly v is
// P(v) = (A cos v, B sin v, 0), the object's point at parameter u is X(u). The squared
// distance is g(u, v) = |W|^2 with W = X(u) - P(v), and D(u)^2 = h(u) = min over v of g(u, v).
// Two lower bounds serve on an arc [u_m, u_m + s] (or [u_m - s, u_m]) from a sample at u_m:
//
// First order. D(u) >= D(u_m) - |X(u) - X(u_m)| >= D(u_m) - s max|X'|.
//
// Second order, along the valley. Let lambda = -g_uv / g_vv, the slope of the nearest planet
// anomaly v*(u), and vh(u) = v_m + lambda (u - u_m), the line that follows it. For fixed u,
// psi(v) = g(u, v) = C0 + gamma cos 2v - R cos(v - theta), with R = 2 |(A x, B y)|, has exactly
// one local minimum when R > sqrt(20) gamma: psi' is monotone where |cos(v - theta)| >
// 4 gamma / R and cannot vanish elsewhere, so v*(u) is the only place where psi' turns from
// negative to positive. If psi'' >= m_vv > 0 on [vh - J, vh + J] and J > |psi'(vh)| / m_vv,
// the minimum lies in that window, and
//     h(u) >= g(u, vh(u)) - psi'(vh(u))^2 / (2 m_vv).
// Along the line, G(x) = g(u_m + x, vh) = g + h' x + h'' x^2 / 2 + R3 with h' = g_u + lambda g_v
// and h'' = g_uu - g_uv^2 / g_vv, and psi'(vh) = g_v + rem, because d/dx g_v vanishes along the
// line. R3 and rem are bounded in two ways, and the smaller bound serves:
//   - locally: with W(t) the difference vector along the segment, G''' = 2 W'''.W + 6 W''.W',
//     and |W'|, |W''|, |W'''| follow from their values at the sample plus the change of X and
//     P over the arc (X''' = kappa X', X'''' = kappa X'', |P^(k)| <= A);
//   - for a whole ellipse, from the Fourier coefficients of g (harmonics (1,0), (2,0), (0,1),
//     (0,2), (1,1), (1,-1)): the k-th derivative along (1, lambda) is at most
//     sum |c_jk| |j + k lambda|^k, which is what makes nearly concentric coplanar orbits cheap.
// Without a single nearest point (R <= 5 gamma somewhere on the arc, as near the axis of an
// eccentric planet, whose evolute reaches far from it), the premise is replaced: psi'' >= m_vv
// over the whole box [v_m - dv, v_m + dv] (dv = |lambda| s + J) already gives psi >=
// g(u, vh) - psi'(vh)^2 / (2 m_vv) there, and the rest of the planet's orbit is shown to stay
// at least sqrt(g_out) - s max|X'| from every point of the arc, where g_out bounds psi at the
// sample outside a basin around v_m that the box is widened to span (other_branch).
// Both bounds are polynomials in x with nonnegative coefficients, R3 of degree 3 and above and
// rem of degree 2 and above, so on [0, s] each is at most (x / s)^2 times its value at s: the
// lower bound on the arc is a quadratic in x whose minimum is taken in closed form.
//
// Every quantity carries a rounding allowance (e0, e1, e2 for the quadratic's coefficients).

#include <cmath>
#include <limits>
#include <numbers>

#include "dynamics/ellipse_nearest.h"
#include "dynamics/exact_moid.h"
#include "dynamics/exact_moid_orbit.h"

namespace orbsieve::exact_moid_detail {

// One evaluated point of the object's orbit. Trivially constructible: the search keeps arrays of
// them, and its evaluate sets every member.
struct Sample {
  double u, cu, su;   // parameter, and the orbit's cos and sin of it (exact_moid_orbit.h)
  double g, d;        // squared distance (au^2) and distance (au) to the planet's orbit
  double d_low;       // lower bound on the distance, rounding included (au)
  double d1;          // h'(u)
  double curv;        // h''(u)
  double lambda;      // dv*/du
  double gv_abs;      // |dg/dv| at the nearest point, plus its rounding allowance
  double gvv;         // d2g/dv2 at the nearest point
  double inv_gvv;     // 1 / gvv (0 when gvv is not positive)
  double cv, sv;      // cos and sin of the planet's eccentric anomaly at the nearest point
  double r_half;      // |(A x, B y)| = R / 2
  double speed;       // >= |X'| here
  double e0, e1, e2;  // rounding allowances of g, h' and h''
  // For the valley bound, worked out by prepare when first needed: X' - lambda P' and
  // X'' - lambda^2 P'' and their sizes, |X'.P|, the Fourier sums along (1, lambda), and the arc
  // length beyond which the bound is not tried.
  Vec3 rel1_vec, rel2_vec;
  double xp_dot_p;
  mutable double rel1, rel2, f3, f2, reach;
  // Where the planet's nearest point need not be the only local minimum, the valley bound also
  // needs the rest of the planet's orbit to stay away (other_branch): the half-width of the
  // basin around the nearest anomaly that the valley's box always spans, and a lower bound on
  // the squared distance from this point to the planet's points outside it (au^2).
  mutable double basin, g_out;
  mutable bool prepared;
  mutable bool out_done;
  bool model;   // the valley bound may be used from here
  bool unique;  // R > 5 gamma here: the planet's nearest point is the only local minimum
};

// Bound on |X'| over [u - tau, u + tau].
template <class Orbit>
double speed_bound(const Orbit& o, const Sample& m, double tau) {
  return o.speed_bound(m.u, m.cu, m.su, tau);
}

// Bound on |X''| over [u - tau, u + tau].
template <class Orbit>
double accel_bound(const Orbit& o, const Sample& m, double tau) {
  return o.accel_bound(m.u, m.cu, m.su, tau);
}

// The rest of the planet's orbit seen from a sample, once (see Sample). The basin is where
// psi'' keeps at least 0.6 of its value at the sample by the rates of change that
// valley_covers uses (taken without the arc). Outside it, psi(v) = |X - P(v)|^2 =
// C0 + gamma cos 2v - 2 (A x cos v + B y sin v) is bounded below piece by piece: its third
// derivative is at most 8 gamma + R in size, so on [c - h, c + h] psi is at least its Taylor
// quadratic at c less (8 gamma + R) h^3 / 6, and the quadratic's least value there is taken in
// closed form. The rest of the turn is cut into 24 pieces, and a piece whose bound falls short
// of the goal is halved, 256 pieces at most; the least bound of the pieces kept, less its
// rounding, is g_out. The goal lies three quarters of the way from g up to the least value
// sampled (the basin's edges included): psi is nowhere below g, the nearest point's.
template <class Orbit>
void other_branch(const Orbit& o, const ExactMoidPlanet& planet, const Sample& m) {
  if (m.out_done) return;
  m.out_done = true;
  m.basin = 0.0;
  m.g_out = 0.0;
  if (!(m.gvv > 0.0) || !std::isfinite(m.gvv)) return;
  const double a_ = planet.a_p;
  const double b_ = planet.semi_minor;
  const double gamma_ = planet.gamma;
  const double q1 = 2.0 * (3.0 * gamma_ + 0.5 * m.gv_abs);
  const double q2 = 2.0 * a_ * (a_ + m.d);
  const double keep = 0.4 * m.gvv;
  const double basin = lesser(0.5, 2.0 * keep / (q1 + std::sqrt(q1 * q1 + 4.0 * q2 * keep)));
  if (!(basin > 0.0)) return;
  m.basin = basin;

  constexpr int kPieces = 24;
  constexpr int kMaxPieces = 256;
  constexpr int kStack = 64;
  // The sample's point from the centre of the planet's ellipse, as the search formed it.
  const OrbitPoint pt = o.point(m.u, m.cu, m.su);
  const double x = planet.centre_offset + pt.xo * o.p.x + pt.yo * o.qv.x;
  const double y = pt.xo * o.p.y + pt.yo * o.qv.y;
  const double z = pt.xo * o.p.z + pt.yo * o.qv.z;
  const double z2 = z * z;
  const double ax = a_ * x, by = b_ * y;
  const double two_gamma = 2.0 * gamma_;
  const double m3 = (8.0 * gamma_ + 2.0 * m.r_half) * (1.0 + 1e-12) / 6.0;
  const double size = std::fabs(x) + std::fabs(y) + std::fabs(z) + a_ + b_;
  const double rounding = 256.0 * kEps * size * size;
  struct Piece {
    double c, s, h, psi, lb;
  };
  // psi and its first two derivatives at (cos v, sin v) = (c, s), and the piece's lower bound.
  const auto at = [&](double c, double s, double h) {
    const double wx = x - a_ * c;
    const double wy = y - b_ * s;
    const double psi = wx * wx + wy * wy + z2;
    const double d1 = 2.0 * (ax * s - by * c) - 2.0 * two_gamma * s * c;
    const double d2 = 2.0 * (ax * c + by * s) - 2.0 * two_gamma * (c - s) * (c + s);
    double least = lesser(psi - d1 * h, psi + d1 * h) + 0.5 * d2 * h * h;
    if (d2 > 0.0 && std::fabs(d1) < d2 * h) least = psi - 0.5 * d1 * d1 / d2;
    least -= m3 * h * h * h;
    if (h > 0.0) {
      // The arc lies within its sagitta of its chord from P(v - h) to P(v + h): along the unit
      // normal n of the chord, (P - P(v - h)).n vanishes at both ends and its second derivative
      // is -P.n, at most A |n_x| + B |n_y| in size, so it is at most (2 h)^2 / 8 of that. A
      // bound in the distance, which holds far better than the Taylor one along the flat sides
      // of a very eccentric orbit.
      double cl = c, sl = s, cr = c, sr = s;
      rotate(cl, sl, -h);
      rotate(cr, sr, h);
      const double x1 = a_ * cl, y1 = b_ * sl;
      const double tx = a_ * cr - x1, ty = b_ * sr - y1;
      const double len2 = tx * tx + ty * ty;
      if (len2 > 0.0) {
        const double len = std::sqrt(len2);
        const double along = lesser(len2, greater(0.0, (x - x1) * tx + (y - y1) * ty));
        const double fx = x - x1 - along * tx / len2, fy = y - y1 - along * ty / len2;
        const double sag = 0.5 * h * h * (a_ * std::fabs(ty) + b_ * std::fabs(tx)) / len;
        const double planar = std::sqrt(fx * fx + fy * fy) * (1.0 - 8.0 * kEps) - sag;
        if (planar > 0.0) least = greater(least, z2 + planar * planar);
      }
    }
    return Piece{c, s, h, psi, least};
  };
  Piece stack[kStack];
  int top = 0;
  const double h0 = (std::numbers::pi - basin) / kPieces;
  double sampled = std::numeric_limits<double>::infinity();
  for (const double side : {-basin, basin}) {
    double c = m.cv, s = m.sv;
    rotate(c, s, side);
    sampled = lesser(sampled, at(c, s, 0.0).psi);
  }
  double c = m.cv, s = m.sv;
  rotate(c, s, basin + h0);
  for (int k = 0; k < kPieces; ++k) {
    stack[top++] = at(c, s, h0);
    sampled = lesser(sampled, stack[top - 1].psi);
    rotate(c, s, 2.0 * h0);
  }
  const double goal = sampled > m.g ? m.g + 0.75 * (sampled - m.g) : 0.81 * sampled;
  int pieces = kPieces;
  double least = std::numeric_limits<double>::infinity();
  while (top > 0) {
    const Piece p = stack[--top];
    if (p.lb >= goal || pieces + 2 > kMaxPieces || top + 2 > kStack) {
      least = lesser(least, p.lb);
      continue;
    }
    const double h = 0.5 * p.h;
    double cl = p.c, sl = p.s, cr = p.c, sr = p.s;
    rotate(cl, sl, -h);
    rotate(cr, sr, h);
    stack[top++] = at(cl, sl, h);
    stack[top++] = at(cr, sr, h);
    pieces += 2;
  }
  m.g_out = greater(0.0, least - rounding);
}

// The valley bound's data at a sample (see Sample), once.
template <class Orbit>
void prepare(const Orbit& o, const ExactMoidPlanet& planet, const Sample& m) {
  if (m.prepared) return;
  m.prepared = true;
  const double a_ = planet.a_p;
  const double gamma_ = planet.gamma;
  m.rel1 = std::sqrt(dot(m.rel1_vec, m.rel1_vec));
  m.rel2 = std::sqrt(dot(m.rel2_vec, m.rel2_vec));
  const double l = m.lambda;
  const double lam = std::fabs(l);
  const double l2 = l * l;
  if (o.fourier) {
    const double plus = std::fabs(1.0 + l);
    const double minus = std::fabs(1.0 - l);
    m.f3 = o.c10 + 8.0 * o.c20 + lam * l2 * (o.c01 + 8.0 * o.c02) + cube(plus) * o.c11 +
           cube(minus) * o.c1m;
    m.f2 = l2 * (o.c01 + 8.0 * o.c02) + plus * plus * o.c11 + minus * minus * o.c1m;
  } else {
    m.f3 = std::numeric_limits<double>::infinity();
    m.f2 = std::numeric_limits<double>::infinity();
  }

  // The valley bound holds only while psi'' stays positive over the window. With the rates of
  // change of g_vv that valley_covers uses, taken at the sample and without the window, psi''
  // falls to a tenth of its value here at about s = reach, the root of q2 s^2 + q1 s =
  // 0.9 g_vv. Longer arcs are split, not tried.
  m.reach = 0.0;
  if (!m.model) return;
  const double m1 = speed_bound(o, m, 0.0);
  const double m2 = accel_bound(o, m, 0.0);
  // Without a single nearest point the box spans the basin, which takes 0.4 g_vv of its own.
  if (!m.unique) other_branch(o, planet, m);
  const double target = (m.unique ? 0.9 : 0.5) * m.gvv;
  const double q1 = 2.0 * m.xp_dot_p + lam * (6.0 * gamma_ + m.gv_abs);
  const double q2 = 2.0 * a_ * (m2 + lam * (2.0 * m1 + a_ * lam + m.d * lam));
  m.reach = 2.0 * target / (q1 + std::sqrt(q1 * q1 + 4.0 * q2 * target));
}

// The valley bound on [u_m, u_m + side * tau] (see the head of this file): whether h stays at
// or above g_target there, with the rounding allowances when rounding is set.
template <class Orbit>
bool valley_covers(const Orbit& o, const ExactMoidPlanet& planet, const Sample& m, double side,
                   double tau, double g_target, bool rounding) {
  if (!m.model || !(tau > 0.0)) return false;
  if (!m.prepared) prepare(o, planet, m);
  const double a_ = planet.a_p;
  const double gamma_ = planet.gamma;
  const double s = tau;
  const double m1 = speed_bound(o, m, s);

  // Premise: a single nearest planet point for every u of the arc, R(u) > 5 gamma. R / 2 falls
  // by at most A |X(u) - X(u_m)|; for a whole ellipse its square, a trigonometric polynomial of
  // degree 2 in u, changes by at most v1 min(2, tau) + v2 min(2, 2 tau).
  const double bound = 2.5 * gamma_ / (1.0 - 1e-12);
  bool single = m.r_half - a_ * m1 * s > bound;
  if (!single && o.fourier) {
    const double r_sq = m.r_half * m.r_half - o.v1 * lesser(2.0, s) - o.v2 * lesser(2.0, 2.0 * s);
    single = r_sq > bound * bound && r_sq > 0.0;
  }
  // Otherwise (an eccentric planet, whose orbit's evolute reaches far from its axis, even
  // beyond the orbit when e_p^2 > 1/2) psi may have another local minimum, at the sample
  // itself when it is not unique there. Then the bound below holds for the box
  // [v_m - dv, v_m + dv] alone, over which psi is shown convex, and the box is widened to the
  // basin, beyond which no point of the planet's orbit comes within sqrt(g_out) of the sample:
  // within sqrt(g_out) - s max|X'| of any point of the arc. That must not fall below the
  // target.
  double box = 0.0;
  if (!single) {
    // From a point with a single nearest point the arc is split instead, as it always was:
    // against a planet of the table the rest of the orbit is never worth bounding.
    if (m.unique) return false;
    other_branch(o, planet, m);
    const double d_out = std::sqrt(m.g_out) * (1.0 - 4.0 * kEps) - m1 * s * (1.0 + 4.0 * kEps);
    if (!(d_out >= std::sqrt(g_target) * (1.0 + 4.0 * kEps))) return false;
    box = m.basin;
  }

  const double m2 = accel_bound(o, m, s);
  const double lam = std::fabs(m.lambda);
  const double l2 = lam * lam;
  // X''' - lambda^3 P''' = kappa (X' - lambda P') + (kappa lambda + lambda^3) P', |P'| <= A.
  const double rel3 = o.kappa_abs() * m.rel1 + lam * std::fabs(o.kappa() + l2) * a_;
  const double speed = m.speed;
  // Local bounds along the line (u_m + x, v_m + lambda x), 0 <= x <= s: the sizes of W'', W''',
  // W' and W on the segment, then of G''' and of the second derivative of g_v.
  const double s2 = s * s;
  const double s3 = s2 * s;
  const double w2 = m.rel2 * s2 + (o.kappa_abs() * m1 + lam * l2 * a_) * s3;
  const double w3 = rel3 * s3 + (o.kappa_abs() * m2 + l2 * l2 * a_) * s2 * s2;
  const double w1 = m.rel1 * s + w2;
  const double w0 = m.d + m.rel1 * s + 0.5 * w2;
  // The same from the Fourier sums; the smaller bound serves.
  const double r3 = lesser((w3 * w0 + 3.0 * w2 * w1) / 3.0, m.f3 * s3 / 6.0) * (1.0 + 1e-12);
  const double rem =
      lesser(a_ * (w2 + 2.0 * w1 * lam * s + w0 * l2 * s2), 0.5 * m.f2 * s2) * (1.0 + 1e-12);

  // The window [vh - J, vh + J] and the least psi'' on it: g_vv at the sample less its largest
  // change over the box, from d(g_vv)/du = 2 X'.P and d(g_vv)/dv = 2 (W.P' - 3 P'.P), with
  // |P'.P| <= gamma and W.P' = -g_v / 2 at the sample.
  const double gv_abs = m.gv_abs;
  double window = 3.0 * (gv_abs + rem) * m.inv_gvv;
  double m_vv = 0.0;
  double inv_mvv = 0.0;
  bool held = false;
  for (int it = 0; it < 3 && window <= 0.5; ++it) {
    const double dv = greater(lam * s + window, box);
    const double du_rate = 2.0 * (m.xp_dot_p + a_ * (m2 * s + speed * dv));
    const double dv_rate =
        2.0 * (3.0 * gamma_ + 0.5 * gv_abs + a_ * (m1 * s + a_ * dv) + a_ * m.d * dv);
    m_vv = (m.gvv - du_rate * s - dv_rate * dv) * (1.0 - 1e-12);
    if (!(m_vv > 0.0)) return false;
    inv_mvv = 1.0 / m_vv;
    const double need = 2.0 * (gv_abs + rem) * inv_mvv;
    if (need <= window) {
      held = true;
      break;
    }
    window = 1.5 * need;
  }
  if (!held) return false;

  // h(u_m + side x) >= c0 + c1 x + c2 x^2 on [0, s].
  const double inv_s2 = 1.0 / s2;
  const double on = rounding ? 1.0 : 0.0;
  const double c0 = m.g - 0.5 * gv_abs * gv_abs * inv_mvv - on * m.e0;
  const double c1 = side * m.d1 - on * m.e1;
  const double c2 =
      0.5 * m.curv - (r3 + (gv_abs * rem + 0.5 * rem * rem) * inv_mvv) * inv_s2 - on * m.e2;
  double low = lesser(c0, c0 + c1 * s + c2 * s2);
  // The quadratic's least value inside [0, s], if its vertex -c1 / (2 c2) lies there.
  if (c2 > 0.0 && c1 < 0.0 && -c1 < 2.0 * c2 * s) low = c0 - c1 * c1 / (4.0 * c2);
  const double slack = on * 8.0 * kEps * (std::fabs(c0) + std::fabs(c1) * s + std::fabs(c2) * s2);
  return low - slack >= g_target;
}

}  // namespace orbsieve::exact_moid_detail

#endif
