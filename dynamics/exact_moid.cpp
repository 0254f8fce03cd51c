#include "dynamics/exact_moid.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <numbers>

#include "dynamics/constants.h"

// Notation. Both orbits are written in the planet's perifocal frame with the origin at the
// centre of the planet's ellipse: the planet's point at eccentric anomaly v is
// P(v) = (A cos v, B sin v, 0), the object's point at eccentric anomaly u is X(u). The squared
// distance is g(u, v) = |W|^2 with W = X(u) - P(v), and D(u)^2 = h(u) = min over v of g(u, v).
//
// The search evaluates h at points u_m (samples), each with its nearest planet anomaly v_m,
// and shows, arc by arc, that h stays at or above the target T = (least distance - tol)^2.
// Given a ceiling, T is the lesser of that and the square of the ceiling's target, a little
// above the ceiling; T only falls, so every arc shown earlier holds for the last T, and when
// that is still the ceiling's, no point of the object's orbit is within the ceiling.
// Two lower bounds serve on an arc [u_m, u_m + s] (or [u_m - s, u_m]):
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
//     P over the arc (X''' = -X', X'''' = -X'', |P^(k)| <= A);
//   - from the Fourier coefficients of g (harmonics (1,0), (2,0), (0,1), (0,2), (1,1), (1,-1)):
//     the k-th derivative along (1, lambda) is at most sum |c_jk| |j + k lambda|^k, which is
//     what makes nearly concentric coplanar orbits cheap.
// Both bounds are polynomials in x with nonnegative coefficients, R3 of degree 3 and above and
// rem of degree 2 and above, so on [0, s] each is at most (x / s)^2 times its value at s: the
// lower bound on the arc is a quadratic in x whose minimum is taken in closed form.
//
// Every quantity carries a rounding allowance (e0, e1, e2 for the quadratic's coefficients).

namespace orbsieve {
namespace {

constexpr double kEps = std::numeric_limits<double>::epsilon();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// The grid spans the exact full turn: the exact MOID is geometry only, unlike taba's sampling.
constexpr double kTurn = 2.0 * std::numbers::pi;

constexpr int kMaxPoints = 64;             // samples kept from the grid and the refinement
constexpr int kMaxDepth = 64;              // pending right ends while an arc is subdivided
constexpr std::int32_t kBudget = 1 << 16;  // distance evaluations per call
constexpr int kNewtonSteps = 40;           // per refined minimum
constexpr double kMaxA = 1e15;             // largest object semimajor axis accepted (au)

struct Vec3 {
  double x, y, z;
};

double dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double square(double x) { return x * x; }
double cube(double x) { return x * x * x; }
// Smaller and larger of two numbers that are never NaN (no call into the library).
double lesser(double a, double b) { return a < b ? a : b; }
double greater(double a, double b) { return a > b ? a : b; }

// The object's orbit as the search reads it.
struct ObjectShape {
  double a = 0, b = 0, q = 0;
  double a2mb2 = 0;  // a^2 - b^2
  double amb = 0;    // a - b
  double b2 = 0;     // b^2
  Vec3 p{}, qv{};    // perifocal unit vectors in the planet's frame
  // Fourier amplitudes of g for the harmonics (1,0), (2,0), (0,1), (0,2), (1,1), (1,-1).
  double c10 = 0, c20 = 0, c01 = 0, c02 = 0, c11 = 0, c1m = 0;
  // Fourier amplitudes of |(A x, B y)|^2 in u: first and second harmonic.
  double v1 = 0, v2 = 0;
};

// One evaluated point of the object's orbit. Trivially constructible: the search keeps arrays of
// them, and evaluate sets every member.
struct Sample {
  double u, cu, su;   // eccentric anomaly (rad), its cosine and sine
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
  double e0, e1, e2;  // rounding allowances of g, h' and h''
  // For the valley bound, worked out by prepare when first needed: X' - lambda P' and
  // X'' - lambda^2 P'' and their sizes, |X'.P|, the Fourier sums along (1, lambda), and the arc
  // length beyond which the bound is not tried.
  Vec3 rel1_vec, rel2_vec;
  double xp_dot_p;
  mutable double rel1, rel2, f3, f2, reach;
  mutable bool prepared;
  bool model;  // the valley bound may be used from here
};

// Rotates (c, s) by the angle delta.
void rotate(double& c, double& s, double delta) {
  double cd, sd;
  const double t = delta * delta;
  if (std::fabs(delta) <= 1e-3) {
    // Taylor series; the first terms left out are below 1e-17 and 2e-21.
    sd = delta * (1.0 + t * (-1.0 / 6.0));
    cd = 1.0 + t * (-0.5 + t * (1.0 / 24.0));
  } else if (std::fabs(delta) <= 0.3) {
    // Taylor series, exact to rounding for |delta| <= 0.3 (the first term left out is below
    // 3e-17), with the coefficients as products so that no division is done.
    sd = delta *
         (1.0 + t * (-1.0 / 6.0 +
                     t * (1.0 / 120.0 +
                          t * (-1.0 / 5040.0 + t * (1.0 / 362880.0 + t * (-1.0 / 39916800.0))))));
    cd = 1.0 +
         t * (-0.5 + t * (1.0 / 24.0 + t * (-1.0 / 720.0 +
                                            t * (1.0 / 40320.0 + t * (-1.0 / 3628800.0 +
                                                                      t * (1.0 / 479001600.0))))));
  } else {
    cd = std::cos(delta);
    sd = std::sin(delta);
  }
  const double c2 = c * cd - s * sd;
  s = s * cd + c * sd;
  c = c2;
}

class Search {
 public:
  // d_ceiling and g_ceiling: the ceiling's target (au) and its square (au^2), kInf for none.
  Search(const ExactMoidPlanet& planet, const ObjectShape& object, double d_ceiling,
         double g_ceiling)
      : o_(object),
        planet_(planet),
        a_(planet.a_p),
        b_(planet.semi_minor),
        gamma_(planet.gamma),
        c_off_(planet.centre_offset),
        d_ceiling_(d_ceiling),
        g_ceiling_(g_ceiling) {}

  ExactMoidResult run();

 private:
  void evaluate(double u, Sample& m) { evaluate(u, std::cos(u), std::sin(u), m); }
  void evaluate(double u, double cu, double su, Sample& m);
  double nearest(double x, double y, double& c, double& s) const;
  void note(const Sample& m);
  bool aim(double d, double& d_target, double& g_target) const;
  double speed_bound(const Sample& m, double tau) const;
  double accel_bound(const Sample& m, double tau) const;
  bool valley_covers(const Sample& m, double side, double tau, double g_target,
                     bool rounding) const;
  bool covered(const Sample& l, const Sample& r, bool strict) const;
  double split_point(const Sample& l, const Sample& r) const;
  void prepare(const Sample& m) const;
  static double hermite_minimum(const Sample& l, const Sample& r);
  void refine(const Sample* l, const Sample* r);
  void certify(const Sample* left_end, const Sample* right_end);

  // The closest points found so far.
  struct Best {
    double d, cu, su, cv, sv;
  };

  const ObjectShape& o_;
  const ExactMoidPlanet& planet_;
  const double a_, b_, gamma_, c_off_;
  Best best_{kInf, 1.0, 0.0, 1.0, 0.0};
  // Targets: the least distance less the tolerance of the certificate (au), and its square or
  // 0 when it is not positive (au^2); the same with the tolerance of the refinement, which
  // decides whether a bracketed minimum is refined to rounding.
  double d_target_ = kInf, g_target_ = kInf;
  double d_strict_ = kInf, g_strict_ = kInf;
  // The ceiling's target, a little above the ceiling (au), and its square (au^2); kInf for no
  // ceiling. While it is below the least distance less a tolerance it takes that target's
  // place, and the flags say so.
  const double d_ceiling_, g_ceiling_;
  bool target_at_ceiling_ = false, strict_at_ceiling_ = false;
  std::int32_t evaluations_ = 0;
  bool certified_ = true;
  // The grid and the refined points, never moved once evaluated; and the points made while an
  // arc is subdivided, each held until it is neither a pending right end nor the left end.
  Sample pool_[kMaxPoints];
  int pool_size_ = 0;
  Sample slots_[kMaxDepth + 1];
  int free_[kMaxDepth + 1];
  int n_free_ = 0;
};

// Nearest point of the planet's ellipse to the in-plane point (x, y), as (cos v, sin v).
// Returns |(A x, B y)|.
double Search::nearest(double x, double y, double& c, double& s) const {
  const double ax = a_ * x;
  const double by = b_ * y;
  const double r_half = std::sqrt(ax * ax + by * by);
  const double two_gamma = 2.0 * gamma_;
  if (r_half > 10.0 * gamma_ && r_half > 0.0) {
    // Halley's method on psi'(v) from v = theta: psi has a single minimum, within
    // asin(2 gamma / R) of theta, and is convex there. At theta itself, with (C, S) = (A x, B y)
    // and r = |(C, S)|, psi'/2 = -2 gamma C S / r^2, psi''/2 = r - 2 gamma (C^2 - S^2) / r^2 and
    // psi'''/2 = 8 gamma C S / r^2, so the first step needs no normalised (cos, sin).
    const double big_f = r_half * r_half * r_half - two_gamma * (ax * ax - by * by);
    const double cs = ax * by;
    double delta = two_gamma * cs * big_f / (big_f * big_f + 8.0 * gamma_ * gamma_ * cs * cs);
    const double inv = 1.0 / r_half;
    c = ax * inv;
    s = by * inv;
    for (int it = 0; it < 8; ++it) {
      rotate(c, s, delta);
      // Halley's step leaves an error of about |delta|^3 / 6 here, at most about 1e-12 rad once
      // |delta| <= 2e-4; the bounds take what is left from g_v.
      if (std::fabs(delta) <= 2e-4) {
        // One step of 1/sqrt(n) near n = 1 keeps (c, s) on the unit circle.
        const double k = 1.5 - 0.5 * (c * c + s * s);
        c *= k;
        s *= k;
        return r_half;
      }
      const double f1 = s * (ax - two_gamma * c) - by * c;              // psi' / 2
      const double f2 = ax * c + by * s - two_gamma * (c * c - s * s);  // psi'' / 2
      const double f3 = by * c - ax * s + 4.0 * two_gamma * s * c;      // psi''' / 2
      delta = -2.0 * f1 * f2 / (2.0 * f2 * f2 - f1 * f3);
    }
  }
  // Near the planet's axis, or if Halley's method on the angle did not settle: the Lagrange
  // multiplier t of the nearest-point problem. The nearest point is
  // (A^2 x / (t + A^2), B^2 y / (t + B^2)), where t is the unique root above -B^2 of
  // G(t) = (A x / (t + A^2))^2 + (B y / (t + B^2))^2 - 1, convex and decreasing there.
  const double x0 = std::fabs(x);
  const double y0 = std::fabs(y);
  const double a2 = a_ * a_;
  const double b2 = b_ * b_;
  if (y0 == 0.0) {
    // On the major axis: the vertex, or the symmetric pair inside the evolute.
    if (a_ * x0 >= two_gamma || two_gamma == 0.0) {
      c = x < 0.0 ? -1.0 : 1.0;
      s = 0.0;
    } else {
      c = a_ * x / two_gamma;
      s = std::sqrt(std::fmax(0.0, 1.0 - c * c));
    }
    return r_half;
  }
  if (x0 == 0.0) {
    c = 0.0;
    s = y < 0.0 ? -1.0 : 1.0;
    return r_half;
  }
  const double ax0 = a_ * x0;
  const double by0 = b_ * y0;
  double t_lo = b_ * y0 - b2;  // G(t_lo) >= 0
  double t = std::fmax(t_lo, r_half - 0.5 * (a2 + b2));
  for (int it = 0; it < 200; ++it) {
    const double ea = t + a2;
    const double eb = t + b2;
    const double fa = ax0 / ea;
    const double fb = by0 / eb;
    const double big_g = fa * fa + fb * fb - 1.0;
    if (big_g == 0.0) break;
    if (big_g > 0.0) t_lo = std::fmax(t_lo, t);
    const double slope = 2.0 * (fa * fa / ea + fb * fb / eb);  // -G'(t)
    double t_new = t + big_g / slope;
    if (!(t_new >= t_lo)) t_new = t_lo;  // from the right of the root: back to the left bound
    if (std::fabs(t_new - t) <= 4.0 * kEps * (std::fabs(t) + a2)) {
      t = t_new;
      break;
    }
    t = t_new;
  }
  c = a_ * x / (t + a2);
  s = b_ * y / (t + b2);
  const double n = std::sqrt(c * c + s * s);
  c /= n;
  s /= n;
  return r_half;
}

void Search::evaluate(double u, double cu, double su, Sample& m) {
  ++evaluations_;
  m.u = u;
  m.cu = cu;
  m.su = su;
  const ObjectShape& o = o_;
  // The object's point: a (cos u - e) = q - a (1 - cos u), with 1 - cos u taken without
  // cancellation, so that orbits with e near 1 keep their perihelion to rounding.
  const double omc = cu > 0.0 ? su * su / (1.0 + cu) : 1.0 - cu;
  const double xo = o.q - o.a * omc;
  const double yo = o.b * su;
  const Vec3 x{c_off_ + xo * o.p.x + yo * o.qv.x, xo * o.p.y + yo * o.qv.y,
               xo * o.p.z + yo * o.qv.z};
  const double dxo = -o.a * su;
  const double dyo = o.b * cu;
  const Vec3 xp{dxo * o.p.x + dyo * o.qv.x, dxo * o.p.y + dyo * o.qv.y, dxo * o.p.z + dyo * o.qv.z};
  // X'' = -(a cos u, b sin u) in the object's perifocal frame.
  const double ddxo = -o.a * cu;
  const double ddyo = -o.b * su;
  const Vec3 xpp{ddxo * o.p.x + ddyo * o.qv.x, ddxo * o.p.y + ddyo * o.qv.y,
                 ddxo * o.p.z + ddyo * o.qv.z};

  m.r_half = nearest(x.x, x.y, m.cv, m.sv);
  const Vec3 pp{a_ * m.cv, b_ * m.sv, 0.0};   // P(v)
  const Vec3 pd{-a_ * m.sv, b_ * m.cv, 0.0};  // P'(v); P'' = -P
  const Vec3 w{x.x - pp.x, x.y - pp.y, x.z};
  m.g = dot(w, w);
  m.d = std::sqrt(m.g);
  const double gu = 2.0 * dot(w, xp);
  const double guu = 2.0 * (dot(xp, xp) + dot(w, xpp));
  const double gv = -2.0 * dot(w, pd);
  m.gvv = 2.0 * (dot(pd, pd) + dot(w, pp));
  const double guv = -2.0 * dot(xp, pd);
  m.inv_gvv = m.gvv > 0.0 ? 1.0 / m.gvv : 0.0;
  if (m.gvv > 0.0) {
    m.lambda = -guv * m.inv_gvv;
    m.curv = guu + m.lambda * guv;
    m.d1 = gu + m.lambda * gv;
  } else {
    m.lambda = 0.0;
    m.curv = guu;
    m.d1 = gu;
  }

  // Rounding allowances. Positions carry an absolute error of a few units of kEps times the
  // sizes they are formed from; every derived quantity is bounded from that.
  const double size = std::fabs(xo) + o.a * omc + o.q + std::fabs(yo) + a_ + c_off_;
  const double e_w = 8.0 * kEps * size;
  const double speed = o.a * std::fabs(su) + o.b * std::fabs(cu);  // >= |X'|
  const double accel = o.a * std::fabs(cu) + o.b * std::fabs(su);  // >= |X''|
  const double lam = std::fabs(m.lambda);
  m.e0 = 2.0 * m.d * e_w + e_w * e_w + 8.0 * kEps * m.g;
  m.e1 = 4.0 * (e_w + 4.0 * kEps * m.d) * (speed + lam * a_) + 8.0 * kEps * std::fabs(m.d1) +
         4.0 * kEps * lam * std::fabs(gv);
  m.e2 = 8.0 * e_w * (accel + a_) +
         32.0 * kEps *
             (std::fabs(guu) + std::fabs(m.lambda * guv) + speed * speed + (m.d + e_w) * accel);
  m.gv_abs = std::fabs(gv) + 4.0 * a_ * e_w + 8.0 * kEps * a_ * m.d + 4.0 * kEps * std::fabs(guv);

  // Lower bound on the distance itself. The nearest point is the global one to within its
  // last Newton step; the residual slope g_v bounds what that step could still gain, and
  // sqrt(g - gain) >= d - gain / d.
  const double gain = 2.0 * m.gv_abs * m.gv_abs * m.inv_gvv;
  if (gain <= kEps * m.g) {
    m.d_low = greater(0.0, m.d * (1.0 - kEps) - 2.0 * e_w);  // gain / d <= kEps d
  } else {
    m.d_low = m.d > 0.0 && gain < m.g ? greater(0.0, m.d - gain / m.d - 2.0 * e_w) : 0.0;
  }

  m.model = m.gvv > 0.0 && m.r_half > 2.5 * gamma_ * (1.0 + 1e-9) && m.r_half > 0.0 &&
            std::isfinite(m.curv) && std::isfinite(m.d1);
  const double l = m.lambda;
  const double l2 = l * l;
  m.rel1_vec = {xp.x - l * pd.x, xp.y - l * pd.y, xp.z};
  m.rel2_vec = {xpp.x + l2 * pp.x, xpp.y + l2 * pp.y, xpp.z};
  m.xp_dot_p = std::fabs(dot(xp, pp));
  m.prepared = false;
}

// The valley bound's data at a sample (see Sample), once.
void Search::prepare(const Sample& m) const {
  if (m.prepared) return;
  m.prepared = true;
  m.rel1 = std::sqrt(dot(m.rel1_vec, m.rel1_vec));
  m.rel2 = std::sqrt(dot(m.rel2_vec, m.rel2_vec));
  const ObjectShape& o = o_;
  const double l = m.lambda;
  const double lam = std::fabs(l);
  const double l2 = l * l;
  const double plus = std::fabs(1.0 + l);
  const double minus = std::fabs(1.0 - l);
  m.f3 = o.c10 + 8.0 * o.c20 + lam * l2 * (o.c01 + 8.0 * o.c02) + cube(plus) * o.c11 +
         cube(minus) * o.c1m;
  m.f2 = l2 * (o.c01 + 8.0 * o.c02) + plus * plus * o.c11 + minus * minus * o.c1m;

  // The valley bound holds only while psi'' stays positive over the window. With the rates of
  // change of g_vv that valley_covers uses, taken at the sample and without the window, psi''
  // falls to a tenth of its value here at about s = reach, the root of q2 s^2 + q1 s =
  // 0.9 g_vv. Longer arcs are split, not tried.
  m.reach = 0.0;
  if (!m.model) return;
  const double m1 = speed_bound(m, 0.0);
  const double m2 = accel_bound(m, 0.0);
  const double target = 0.9 * m.gvv;
  const double q1 = 2.0 * m.xp_dot_p + lam * (6.0 * gamma_ + m.gv_abs);
  const double q2 = 2.0 * a_ * (m2 + lam * (2.0 * m1 + a_ * lam + m.d * lam));
  m.reach = 2.0 * target / (q1 + std::sqrt(q1 * q1 + 4.0 * q2 * target));
}

void Search::note(const Sample& m) {
  if (!(m.d < best_.d)) return;
  best_ = {m.d, m.cu, m.su, m.cv, m.sv};
  const double scale = m.d + planet_.aphelion;
  target_at_ceiling_ = aim(m.d - (1e-10 + 1e-13 * scale), d_target_, g_target_);
  strict_at_ceiling_ = aim(m.d - 1e-13 * scale, d_strict_, g_strict_);
}

// Sets a target from the least distance less a tolerance, d (au), or from the ceiling when
// that is lower; returns whether the ceiling was taken. Both only ever fall, so an arc shown to
// stay above an earlier target stays above a later one.
bool Search::aim(double d, double& d_target, double& g_target) const {
  if (d_ceiling_ < d) {
    d_target = d_ceiling_;
    g_target = g_ceiling_;
    return true;
  }
  d_target = d;
  g_target = d > 0.0 ? d * d : 0.0;
  return false;
}

// Bound on |X'| over [u - tau, u + tau]. |X'| = sqrt(b^2 + (a^2 - b^2) sin^2 u), convex in
// |sin u| and so below its chord b + (a - b) |sin u|; |sin| grows by at most tau.
double Search::speed_bound(const Sample& m, double tau) const {
  return o_.b + o_.amb * lesser(1.0, std::fabs(m.su) + tau);
}

// Bound on |X''| over [u - tau, u + tau], likewise with |cos u|.
double Search::accel_bound(const Sample& m, double tau) const {
  return o_.b + o_.amb * lesser(1.0, std::fabs(m.cu) + tau);
}

// The valley bound on [u_m, u_m + side * tau] (see the head of this file).
bool Search::valley_covers(const Sample& m, double side, double tau, double g_target,
                           bool rounding) const {
  if (!m.model || !(tau > 0.0)) return false;
  prepare(m);
  const double s = tau;
  const double m1 = speed_bound(m, s);

  // Premise: a single nearest planet point for every u of the arc, R(u) > 5 gamma. R / 2 falls
  // by at most A |X(u) - X(u_m)|; its square, a trigonometric polynomial of degree 2 in u,
  // changes by at most v1 min(2, tau) + v2 min(2, 2 tau).
  const double bound = 2.5 * gamma_ / (1.0 - 1e-12);
  if (!(m.r_half - a_ * m1 * s > bound)) {
    const double r_sq = m.r_half * m.r_half - o_.v1 * lesser(2.0, s) - o_.v2 * lesser(2.0, 2.0 * s);
    if (!(r_sq > bound * bound) || !(r_sq > 0.0)) return false;
  }

  const double m2 = accel_bound(m, s);
  const double lam = std::fabs(m.lambda);
  const double l2 = lam * lam;
  // |X' - lambda^3 P'| <= |X' - lambda P'| + |lambda - lambda^3| |P'|, |X'| <= a |sin u| + b |cos
  // u|.
  const double rel3 = m.rel1 + lam * std::fabs(1.0 - l2) * a_;
  const double speed = o_.a * std::fabs(m.su) + o_.b * std::fabs(m.cu);
  // Local bounds along the line (u_m + x, v_m + lambda x), 0 <= x <= s: the sizes of W'', W''',
  // W' and W on the segment, then of G''' and of the second derivative of g_v.
  const double s2 = s * s;
  const double s3 = s2 * s;
  const double w2 = m.rel2 * s2 + (m1 + lam * l2 * a_) * s3;
  const double w3 = rel3 * s3 + (m2 + l2 * l2 * a_) * s2 * s2;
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
    const double dv = lam * s + window;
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

// Whether the arc between two samples is shown to hold no point below the target: the
// certificate's (least distance less the tolerance, rounding allowed for), or when strict the
// refinement's (least distance less 1e-13 of the distances, rounding left out: this only
// decides whether a minimum is worth refining, and rounding must not make it refine noise).
// The first-order bound reaches a distance from each end that any split can use; the valley
// bound is tried from each end over what the other end's first-order bound leaves, then from
// both ends, meeting where each has the same share of the arc length it can take.
bool Search::covered(const Sample& l, const Sample& r, bool strict) const {
  const double d_target = strict ? d_strict_ : d_target_;
  const double g_target = strict ? g_strict_ : g_target_;
  if (!(g_target > 0.0)) return true;
  const double w = r.u - l.u;
  const double reach_l =
      ((strict ? l.d : l.d_low) - d_target) / (speed_bound(l, w) * (1.0 + 4.0 * kEps));
  const double reach_r =
      ((strict ? r.d : r.d_low) - d_target) / (speed_bound(r, w) * (1.0 + 4.0 * kEps));
  const double fo_l = greater(0.0, reach_l);
  const double fo_r = greater(0.0, reach_r);
  if (fo_l + fo_r >= w) return true;
  prepare(l);
  prepare(r);
  const double cap_l = lesser(l.reach, w);
  const double cap_r = lesser(r.reach, w);
  if (greater(fo_l, cap_l) + greater(fo_r, cap_r) < w) return false;
  const bool rounding = !strict;
  const double need_l = w - fo_r;
  if (need_l <= cap_l && valley_covers(l, 1.0, need_l, g_target, rounding)) return true;
  const double need_r = w - fo_l;
  if (need_r <= cap_r && valley_covers(r, -1.0, need_r, g_target, rounding)) return true;
  if (cap_l + cap_r < w) return false;
  const double split = w * cap_l / (cap_l + cap_r);
  return valley_covers(l, 1.0, split, g_target, rounding) &&
         valley_covers(r, -1.0, w - split, g_target, rounding);
}

// Where to split an arc that could not be covered: a Newton step toward a minimum that the
// arc brackets, kept off its ends, or the middle.
double Search::split_point(const Sample& l, const Sample& r) const {
  const double w = r.u - l.u;
  if (l.d1 < 0.0 && r.d1 > 0.0) {
    const Sample& x = l.g <= r.g ? l : r;
    if (x.curv > 0.0) {
      const double u = x.u - x.d1 / x.curv;
      return lesser(r.u - w / 16.0, greater(l.u + w / 16.0, u));
    }
  }
  return l.u + 0.5 * w;
}

// The minimum of the cubic that matches h and h' at both ends of a bracket with h'(l) < 0 <
// h'(r): the root of its derivative (a quadratic in t = (u - u_l) / w) where it turns upward.
// The middle when that root is not found inside.
double Search::hermite_minimum(const Sample& l, const Sample& r) {
  const double w = r.u - l.u;
  const double m0 = w * l.d1;
  const double m1 = w * r.d1;
  const double qa = 6.0 * (l.g - r.g) + 3.0 * (m0 + m1);
  const double qb = 6.0 * (r.g - l.g) - 4.0 * m0 - 2.0 * m1;
  const double qc = m0;
  double t = 0.5;
  if (std::fabs(qa) <= 1e-12 * (std::fabs(qb) + std::fabs(qc))) {
    if (qb > 0.0) t = -qc / qb;
  } else {
    const double disc = qb * qb - 4.0 * qa * qc;
    if (disc >= 0.0) t = (-qb + std::sqrt(disc)) / (2.0 * qa);
  }
  if (!(t > 0.0 && t < 1.0)) t = 0.5;
  return l.u + t * w;
}

// Newton's method on h' inside a bracket with h'(l) < 0 <= h'(r); the points it evaluates join
// the pool while there is room.
void Search::refine(const Sample* l, const Sample* r) {
  const Sample* x = nullptr;  // the latest point; none yet: start from the cubic's minimum
  for (int it = 0; it < kNewtonSteps && evaluations_ < kBudget && pool_size_ < kMaxPoints; ++it) {
    double u = x == nullptr    ? hermite_minimum(*l, *r)
               : x->curv > 0.0 ? x->u - x->d1 / x->curv
                               : 0.5 * (l->u + r->u);
    if (!(u > l->u && u < r->u)) u = 0.5 * (l->u + r->u);
    if (!(u > l->u && u < r->u)) break;  // the bracket is down to adjacent doubles
    Sample& s = pool_[pool_size_++];
    evaluate(u, s);
    note(s);
    if (s.d1 < 0.0) {
      l = &s;
    } else {
      r = &s;
    }
    x = &s;
    // A minimum that the ceiling's target covers is left as it is: the certificate needs no
    // more of it.
    if (strict_at_ceiling_ && covered(*l, *r, true)) break;
    // Stop when a further Newton step could lower the distance by less than 1e-14 of the
    // distances involved (a tenth of the refinement's tolerance).
    const double tol = 1e-14 * (s.d + planet_.aphelion);
    if (s.curv > 0.0 && s.d1 * s.d1 <= 2.0 * s.curv * tol * (2.0 * s.d + tol)) break;
  }
}

// Covers the arc between two samples, splitting it depth first where needed. An arc that
// brackets a minimum must also meet the refinement's target, so that a minimum first found
// here is refined as those of the grid are.
void Search::certify(const Sample* left_end, const Sample* right_end) {
  // Pending right ends, and the slot each holds (-1: the given right end, held elsewhere).
  const Sample* stack[kMaxDepth];
  int held[kMaxDepth];
  int top = 0;
  stack[top] = right_end;
  held[top++] = -1;
  const Sample* left = left_end;
  int left_slot = -1;
  while (top > 0) {
    const Sample* right = stack[top - 1];
    const bool shown = covered(*left, *right, false);
    const bool done =
        shown && (!(left->d1 < 0.0 && right->d1 > 0.0) || covered(*left, *right, true));
    const double w = right->u - left->u;
    const bool capped =
        evaluations_ >= kBudget || top == kMaxDepth || !(w > 4.0 * kEps * (1.0 + right->u));
    if (done || capped) {
      // A capped arc that the bounds did not cover leaves the result uncertified; one that only
      // missed the refinement's target does not.
      if (!shown) certified_ = false;
      // The left end's slot is free once the right end takes its place.
      if (left_slot >= 0) free_[n_free_++] = left_slot;
      --top;
      left = stack[top];
      left_slot = held[top];
      continue;
    }
    const int slot = free_[--n_free_];
    evaluate(split_point(*left, *right), slots_[slot]);
    note(slots_[slot]);
    stack[top] = &slots_[slot];
    held[top++] = slot;
  }
  if (left_slot >= 0) free_[n_free_++] = left_slot;
}

ExactMoidResult Search::run() {
  constexpr int grid = ExactMoidPlanet::grid;
  for (int k = 0; k < grid; ++k) {
    const auto index = static_cast<std::size_t>(k);
    evaluate(kTurn * k / grid, planet_.grid_cos[index], planet_.grid_sin[index], pool_[k]);
    note(pool_[k]);
  }
  pool_size_ = grid;

  // Refine the bracketed minima, the lowest first, unless the arc is shown to stay above the
  // least distance so far less the refinement's tolerance (1e-13 of the distances).
  int cand[grid];
  double key[grid];
  int n_cand = 0;
  for (int i = 0; i < grid; ++i) {
    const int j = (i + 1) % grid;
    if (pool_[i].d1 < 0.0 && pool_[j].d1 >= 0.0) {
      const double k = lesser(pool_[i].g, pool_[j].g);
      int pos = n_cand++;
      while (pos > 0 && key[pos - 1] > k) {
        cand[pos] = cand[pos - 1];
        key[pos] = key[pos - 1];
        --pos;
      }
      cand[pos] = i;
      key[pos] = k;
    }
  }
  for (int c = 0; c < n_cand; ++c) {
    const int i = cand[c];
    if (i + 1 == grid) {
      Sample r = pool_[0];
      r.u += kTurn;
      if (!covered(pool_[i], r, true)) refine(&pool_[i], &r);
    } else if (!covered(pool_[i], pool_[i + 1], true)) {
      refine(&pool_[i], &pool_[i + 1]);
    }
  }

  // Certify every arc between consecutive points in order of u, the last one closing the turn.
  int order[kMaxPoints];
  const int n = pool_size_;
  for (int k = 0; k < n; ++k) {
    int pos = k;
    while (pos > 0 && pool_[order[pos - 1]].u > pool_[k].u) {
      order[pos] = order[pos - 1];
      --pos;
    }
    order[pos] = k;
  }
  n_free_ = kMaxDepth + 1;
  for (int k = 0; k < n_free_; ++k) free_[k] = k;
  for (int i = 0; i + 1 < n; ++i) certify(&pool_[order[i]], &pool_[order[i + 1]]);
  Sample closing = pool_[order[0]];
  closing.u += kTurn;
  certify(&pool_[order[n - 1]], &closing);

  ExactMoidResult out;
  out.moid_au = best_.d;
  // True anomalies from the perifocal coordinates of the closest points.
  const double omc = best_.cu > 0.0 ? best_.su * best_.su / (1.0 + best_.cu) : 1.0 - best_.cu;
  out.object_anomaly = std::atan2(o_.b * best_.su, o_.q - o_.a * omc);
  out.planet_anomaly = std::atan2(b_ * best_.sv, a_ * best_.cv - c_off_);
  out.certified = certified_;
  out.evaluations = evaluations_;
  out.above_ceiling = certified_ && target_at_ceiling_;
  return out;
}

struct Frame {
  Vec3 p, q, w;
};

Frame frame_of(double argper, double node, double incl) {
  const double co = std::cos(argper), so = std::sin(argper);
  const double cn = std::cos(node), sn = std::sin(node);
  const double ci = std::cos(incl), si = std::sin(incl);
  return {{co * cn - so * sn * ci, co * sn + so * cn * ci, so * si},
          {-so * cn - co * sn * ci, -so * sn + co * cn * ci, co * si},
          {sn * si, -cn * si, ci}};
}

}  // namespace

ExactMoidPlanet make_exact_moid_planet(const PlanetOrbit& planet, double a_p) {
  ExactMoidPlanet out;
  const double e_p = planet.e_p;
  if (!(std::isfinite(a_p) && a_p > 0.0 && e_p >= 0.0 && e_p < 1.0 && std::isfinite(planet.i_p) &&
        std::isfinite(planet.node_p) && std::isfinite(planet.argper_p))) {
    return out;
  }
  out.valid = true;
  out.a_p = a_p;
  out.e_p = e_p;
  out.semi_minor = a_p * std::sqrt((1.0 - e_p) * (1.0 + e_p));
  out.gamma = 0.5 * (a_p - out.semi_minor) * (a_p + out.semi_minor);
  out.centre_offset = a_p * e_p;
  out.aphelion = a_p * (1.0 + e_p);
  const Frame f = frame_of(planet.argper_p, planet.node_p, planet.i_p);
  out.p_axis = {f.p.x, f.p.y, f.p.z};
  out.q_axis = {f.q.x, f.q.y, f.q.z};
  out.w_axis = {f.w.x, f.w.y, f.w.z};
  for (std::size_t k = 0; k < out.grid_cos.size(); ++k) {
    const double u = kTurn * static_cast<double>(k) / ExactMoidPlanet::grid;
    out.grid_cos[k] = std::cos(u);
    out.grid_sin[k] = std::sin(u);
  }
  return out;
}

ExactMoidResult exact_moid(const ExactMoidPlanet& planet, double argper_deg, double node_deg,
                           double incl_deg, double e, double a_au) {
  return exact_moid(planet, argper_deg, node_deg, incl_deg, e, a_au, kInf);
}

ExactMoidResult exact_moid(const ExactMoidPlanet& planet, double argper_deg, double node_deg,
                           double incl_deg, double e, double a_au, double ceiling_au) {
  if (!planet.valid || !(e >= 0.0 && e < 1.0) || !(a_au > 0.0 && a_au <= kMaxA) ||
      !std::isfinite(argper_deg) || !std::isfinite(node_deg) || !std::isfinite(incl_deg)) {
    return {kNaN, kNaN, kNaN, false, 0, false};
  }
  // The ceiling's target lies above the ceiling by 1e-13 of the distances, so that an arc shown
  // to stay above it stays above the ceiling itself with the rounding of its square to spare,
  // and a ceiling of 0 still asks for a positive distance. Its square is kept off 0 (a target
  // of 0 is met by any arc). A ceiling below 0 is met by every orbit: target 0. NaN and +inf:
  // no ceiling.
  double d_ceiling = kInf;
  double g_ceiling = kInf;
  if (ceiling_au < 0.0) {
    d_ceiling = 0.0;
    g_ceiling = 0.0;
  } else if (ceiling_au < kInf) {
    d_ceiling = ceiling_au + 1e-13 * (ceiling_au + planet.aphelion);
    g_ceiling = greater(d_ceiling * d_ceiling, std::numeric_limits<double>::min());
  }
  constexpr double deg = OrbitConstants::deg;
  const Frame f = frame_of(argper_deg * deg, node_deg * deg, incl_deg * deg);
  const Vec3 pp{planet.p_axis[0], planet.p_axis[1], planet.p_axis[2]};
  const Vec3 pq{planet.q_axis[0], planet.q_axis[1], planet.q_axis[2]};
  const Vec3 pw{planet.w_axis[0], planet.w_axis[1], planet.w_axis[2]};

  ObjectShape o;
  o.a = a_au;
  o.q = a_au * (1.0 - e);
  o.b = a_au * std::sqrt((1.0 - e) * (1.0 + e));
  o.b2 = o.b * o.b;
  o.a2mb2 = (a_au - o.b) * (a_au + o.b);
  o.amb = a_au - o.b;
  o.p = {dot(f.p, pp), dot(f.p, pq), dot(f.p, pw)};
  o.qv = {dot(f.q, pp), dot(f.q, pq), dot(f.q, pw)};

  // Fourier amplitudes, from X(u) = K0 + K1 cos u + K2 sin u in the planet's centred frame.
  const double big_a = planet.a_p;
  const double big_b = planet.semi_minor;
  const Vec3 k0{-a_au * e * o.p.x + planet.centre_offset, -a_au * e * o.p.y, -a_au * e * o.p.z};
  const Vec3 k1{a_au * o.p.x, a_au * o.p.y, a_au * o.p.z};
  const Vec3 k2{o.b * o.qv.x, o.b * o.qv.y, o.b * o.qv.z};
  o.c10 = 2.0 * std::sqrt(square(dot(k0, k1)) + square(dot(k0, k2)));
  o.c20 = 0.5 * o.a2mb2;
  o.c01 = 2.0 * std::sqrt(square(big_a * k0.x) + square(big_b * k0.y));
  o.c02 = planet.gamma;
  o.c11 = std::sqrt(square(big_a * k1.x - big_b * k2.y) + square(big_a * k2.x + big_b * k1.y));
  o.c1m = std::sqrt(square(big_a * k1.x + big_b * k2.y) + square(big_a * k2.x - big_b * k1.y));
  const double a2 = big_a * big_a;
  const double b2 = big_b * big_b;
  o.v1 = 2.0 * std::sqrt(square(a2 * k0.x * k1.x + b2 * k0.y * k1.y) +
                         square(a2 * k0.x * k2.x + b2 * k0.y * k2.y));
  o.v2 = std::sqrt(
      square(0.5 * (a2 * (k1.x * k1.x - k2.x * k2.x) + b2 * (k1.y * k1.y - k2.y * k2.y))) +
      square(a2 * k1.x * k2.x + b2 * k1.y * k2.y));
  // Keep the amplitudes on the high side of their rounding.
  for (double* c : {&o.c10, &o.c20, &o.c01, &o.c02, &o.c11, &o.c1m, &o.v1, &o.v2}) {
    *c = *c * (1.0 + 1e-12) + 1e-300;
  }

  Search search(planet, o, d_ceiling, g_ceiling);
  return search.run();
}

}  // namespace orbsieve
