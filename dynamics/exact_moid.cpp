#include "dynamics/exact_moid.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <numbers>

#include "dynamics/constants.h"
#include "dynamics/ellipse_nearest.h"
#include "dynamics/exact_moid_bounds.h"
#include "dynamics/exact_moid_orbit.h"

// The search evaluates the distance D from points X(u) of the object's orbit to the planet's
// orbit (samples), each with its nearest planet anomaly, and shows, arc by arc, that D^2 stays
// at or above the target T = (least distance - tol)^2, with the bounds of exact_moid_bounds.h.
// Given a ceiling, T is the lesser of that and the square of the ceiling's target, a little
// above the ceiling; T only falls, so every arc shown earlier holds for the last T, and when
// that is still the ceiling's, no point of the object's orbit is within the ceiling.
//
// The object's orbit comes from exact_moid_orbit.h. A whole ellipse is searched over a full
// turn of its eccentric anomaly from a grid of 12 points. Any other conic, and an ellipse
// reaching far beyond the planet, is searched over the arc where its distance from the Sun is
// at most the planet's aphelion distance plus the distance of its perihelion from the planet's
// orbit: every point beyond is farther from the planet's orbit than that perihelion, so the
// MOID is not there. That arc gets 13 points, perihelion in the middle.

namespace orbsieve {
namespace {

using exact_moid_detail::accel_bound;
using exact_moid_detail::dot;
using exact_moid_detail::EllipseArcOrbit;
using exact_moid_detail::EllipseOrbit;
using exact_moid_detail::greater;
using exact_moid_detail::HyperbolaOrbit;
using exact_moid_detail::lesser;
using exact_moid_detail::OrbitPoint;
using exact_moid_detail::ParabolaOrbit;
using exact_moid_detail::prepare;
using exact_moid_detail::Sample;
using exact_moid_detail::speed_bound;
using exact_moid_detail::square;
using exact_moid_detail::valley_covers;
using exact_moid_detail::Vec3;

constexpr double kEps = std::numeric_limits<double>::epsilon();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// The grid spans the exact full turn: the exact MOID is geometry only, unlike taba's sampling.
constexpr double kTurn = 2.0 * std::numbers::pi;

constexpr int kMaxPoints = 64;              // samples kept from the grid and the refinement
constexpr int kMaxDepth = 64;               // pending right ends while an arc is subdivided
constexpr std::int32_t kBudget = 1 << 16;   // distance evaluations per call
constexpr std::int32_t kArcWork = 1 << 13;  // evaluations per arc before every arc is searched
constexpr int kNewtonSteps = 40;            // per refined minimum
// Largest aphelion distance (au) that the refinement's tolerances grow with, beyond every
// planet's of the table: a minimum against an orbit reaching hundreds of au (a comet's taken as
// the planet) is refined as one against Neptune is, so that the MOID of a pair comes out the
// same, within about 1e-12 au, whichever orbit is taken as the planet.
constexpr double kRefineReach = 31.0;
// Least distance (au) below which every arc, not only one bracketing a minimum, must meet the
// refinement's target (certify).
constexpr double kNearCrossing = 1e-6;
constexpr double kMaxA = 1e15;  // largest object semimajor axis accepted (au)
constexpr double kMaxQ = 1e15;  // largest perihelion distance accepted (au)

template <class Orbit>
class Search {
 public:
  // d_ceiling and g_ceiling: the ceiling's target (au) and its square (au^2), kInf for none.
  Search(const ExactMoidPlanet& planet, const Orbit& object, double d_ceiling, double g_ceiling)
      : o_(object),
        planet_(planet),
        a_(planet.a_p),
        b_(planet.semi_minor),
        gamma_(planet.gamma),
        c_off_(planet.centre_offset),
        refine_reach_(lesser(planet.aphelion, kRefineReach)),
        from_focus_(planet.aphelion > kRefineReach),
        q_p_(planet.a_p * (1.0 - planet.e_p)),
        near_g_(1e-12 * planet.a_p * planet.a_p),
        unique_r_(2.5 * planet.gamma * (1.0 + 1e-9)),
        d_ceiling_(d_ceiling),
        g_ceiling_(g_ceiling) {}

  ExactMoidResult run();

 private:
  void evaluate(double u, Sample& m) {
    double c, s;
    o_.angles(u, c, s);
    evaluate(u, c, s, m);
  }
  void evaluate(double u, double cu, double su, Sample& m);
  [[gnu::cold, gnu::noinline]] void polished(double u, double cu, double su, double& cv,
                                             double& sv) const;
  void sample_grid();
  void note(const Sample& m);
  bool aim(double d, double& d_target, double& g_target) const;
  bool covered(const Sample& l, const Sample& r, bool strict) const;
  double split_point(const Sample& l, const Sample& r) const;
  static double hermite_minimum(const Sample& l, const Sample& r);
  void refine(const Sample* l, const Sample* r);
  bool certify(const Sample* left_end, const Sample* right_end, std::int32_t limit);

  // The closest points found so far.
  struct Best {
    double d, u, cu, su, cv, sv;
  };

  const Orbit& o_;
  const ExactMoidPlanet& planet_;
  const double a_, b_, gamma_, c_off_;
  // The planet's aphelion distance, at most kRefineReach: the refinement's tolerances are
  // relative to it and the distance.
  const double refine_reach_;
  // Whether the difference between the two points is formed from the Sun rather than from the
  // planet's centre (evaluate), and the planet's perihelion distance (au).
  const bool from_focus_;
  const double q_p_;
  // The squared distance (au^2) within which the planet's nearest point takes one more step,
  // and the least |(A x, B y)| (au^2) at which it is the only local minimum (evaluate).
  const double near_g_, unique_r_;
  Best best_{kInf, 0.0, 1.0, 0.0, 1.0, 0.0};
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
  // Slots are taken from the freed ones first, then from those never used (n_fresh_ onward).
  Sample slots_[kMaxDepth + 1];
  int free_[kMaxDepth + 1];
  int n_free_ = 0;
  int n_fresh_ = 0;
};

template <class Orbit>
void Search<Orbit>::evaluate(double u, double cu, double su, Sample& m) {
  ++evaluations_;
  m.u = u;
  m.cu = cu;
  m.su = su;
  const Orbit& o = o_;
  const OrbitPoint pt = o.point(u, cu, su);
  const double xo = pt.xo;
  const double yo = pt.yo;
  const Vec3 x{c_off_ + xo * o.p.x + yo * o.qv.x, xo * o.p.y + yo * o.qv.y,
               xo * o.p.z + yo * o.qv.z};
  const double dxo = pt.dxo;
  const double dyo = pt.dyo;
  const Vec3 xp{dxo * o.p.x + dyo * o.qv.x, dxo * o.p.y + dyo * o.qv.y, dxo * o.p.z + dyo * o.qv.z};
  const double ddxo = pt.ddxo;
  const double ddyo = pt.ddyo;
  const Vec3 xpp{ddxo * o.p.x + ddyo * o.qv.x, ddxo * o.p.y + ddyo * o.qv.y,
                 ddxo * o.p.z + ddyo * o.qv.z};

  double cv, sv;
  m.r_half = nearest_on_ellipse(a_, b_, gamma_, x.x, x.y, cv, sv);
  Vec3 pp{a_ * cv, b_ * sv, 0.0};  // P(v)
  Vec3 w{x.x - pp.x, x.y - pp.y, x.z};
  double g = dot(w, w);
  // Within 1e-6 A of the planet's orbit, what the nearest point's anomaly leaves (about 1e-12
  // rad) would show in the distance itself: one more step, so that near a crossing the MOID
  // comes out the same, to about 1e-14 au, whichever orbit is taken as the planet.
  if (g < near_g_) [[unlikely]] {
    polished(u, cu, su, cv, sv);
    pp = {a_ * cv, b_ * sv, 0.0};
    w = {x.x - pp.x, x.y - pp.y, x.z};
    g = dot(w, w);
  }
  m.cv = cv;
  m.sv = sv;
  const Vec3 pd{-a_ * sv, b_ * cv, 0.0};  // P'(v); P'' = -P
  if (from_focus_) {
    // A planet reaching beyond kRefineReach: its centre lies far from the Sun, a e up to about
    // 1e5 au for a near-parabolic comet's orbit, and the positions x and P(v) taken from it
    // carry that size's rounding, up to about 3e-11 au, which would show in the distance
    // between them, and so make the MOID depend on which orbit is taken as the planet. The
    // difference is formed from the Sun instead: the object's point as its own orbit gives it,
    // the planet's as q_p - A (1 - cos v), with 1 - cos v taken without cancellation. The
    // nearest point's anomaly, found from x, carries the rounding only to second order.
    const double xf = xo * o.p.x + yo * o.qv.x;
    const double omc = cv > 0.0 ? sv * sv / (1.0 + cv) : 1.0 - cv;
    w.x = xf - (q_p_ - a_ * omc);
    g = dot(w, w);
  }
  m.g = g;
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
  const double size = std::fabs(xo) + pt.radial + o.q + std::fabs(yo) + a_ + c_off_;
  const double e_w = 8.0 * kEps * size;
  const double speed = pt.speed;  // >= |X'|
  const double accel = pt.accel;  // >= |X''|
  m.speed = speed;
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

  m.unique = m.r_half > unique_r_ && m.r_half > 0.0;
  m.model = m.gvv > 0.0 && std::isfinite(m.curv) && std::isfinite(m.d1);
  m.out_done = false;
  const double l = m.lambda;
  const double l2 = l * l;
  m.rel1_vec = {xp.x - l * pd.x, xp.y - l * pd.y, xp.z};
  m.rel2_vec = {xpp.x + l2 * pp.x, xpp.y + l2 * pp.y, xpp.z};
  m.xp_dot_p = std::fabs(dot(xp, pp));
  m.prepared = false;
}

// The nearest point (cv, sv) that evaluate found for the object's point at u, taken one Newton
// step further; out of line, so that the object's point is formed again here rather than kept
// through the evaluation for the rare point near the planet's orbit.
template <class Orbit>
void Search<Orbit>::polished(double u, double cu, double su, double& cv, double& sv) const {
  const Orbit& o = o_;
  const OrbitPoint pt = o.point(u, cu, su);
  const double xo = pt.xo;
  const double yo = pt.yo;
  const double x = c_off_ + xo * o.p.x + yo * o.qv.x;
  const double y = xo * o.p.y + yo * o.qv.y;
  polish_nearest(a_, b_, gamma_, x, y, cv, sv);
}

template <class Orbit>
void Search<Orbit>::note(const Sample& m) {
  if (!(m.d < best_.d)) return;
  best_ = {m.d, m.u, m.cu, m.su, m.cv, m.sv};
  const double scale = m.d + planet_.aphelion;
  target_at_ceiling_ = aim(m.d - (1e-10 + 1e-13 * scale), d_target_, g_target_);
  strict_at_ceiling_ = aim(m.d - 1e-13 * (m.d + refine_reach_), d_strict_, g_strict_);
}

// Sets a target from the least distance less a tolerance, d (au), or from the ceiling when
// that is lower; returns whether the ceiling was taken. Both only ever fall, so an arc shown to
// stay above an earlier target stays above a later one.
template <class Orbit>
bool Search<Orbit>::aim(double d, double& d_target, double& g_target) const {
  if (d_ceiling_ < d) {
    d_target = d_ceiling_;
    g_target = g_ceiling_;
    return true;
  }
  d_target = d;
  g_target = d > 0.0 ? d * d : 0.0;
  return false;
}

// Whether the arc between two samples is shown to hold no point below the target: the
// certificate's (least distance less the tolerance, rounding allowed for), or when strict the
// refinement's (least distance less 1e-13 of the distances, rounding left out: this only
// decides whether a minimum is worth refining, and rounding must not make it refine noise).
// The first-order bound reaches a distance from each end that any split can use; the valley
// bound is tried from each end over what the other end's first-order bound leaves, then from
// both ends, meeting where each has the same share of the arc length it can take.
template <class Orbit>
bool Search<Orbit>::covered(const Sample& l, const Sample& r, bool strict) const {
  const double d_target = strict ? d_strict_ : d_target_;
  const double g_target = strict ? g_strict_ : g_target_;
  if (!(g_target > 0.0)) return true;
  const double w = r.u - l.u;
  const double reach_l =
      ((strict ? l.d : l.d_low) - d_target) / (speed_bound(o_, l, w) * (1.0 + 4.0 * kEps));
  const double reach_r =
      ((strict ? r.d : r.d_low) - d_target) / (speed_bound(o_, r, w) * (1.0 + 4.0 * kEps));
  const double fo_l = greater(0.0, reach_l);
  const double fo_r = greater(0.0, reach_r);
  if (fo_l + fo_r >= w) return true;
  // (prepare works once per sample; the test here saves the call.)
  if (!l.prepared) prepare(o_, planet_, l);
  if (!r.prepared) prepare(o_, planet_, r);
  // Without a single nearest point, an arc reaches no farther than the rest of the planet's
  // orbit allows (valley_covers).
  double cap_l = lesser(l.reach, w);
  double cap_r = lesser(r.reach, w);
  if (!(l.unique & r.unique)) [[unlikely]] {
    const auto cap = [&](const Sample& m, double c) {
      return m.unique ? c
                      : lesser(c, greater(0.0, (std::sqrt(m.g_out) - d_target) /
                                                   speed_bound(o_, m, w)));
    };
    cap_l = cap(l, cap_l);
    cap_r = cap(r, cap_r);
  }
  if (greater(fo_l, cap_l) + greater(fo_r, cap_r) < w) return false;
  const bool rounding = !strict;
  const double need_l = w - fo_r;
  if (need_l <= cap_l && valley_covers(o_, planet_, l, 1.0, need_l, g_target, rounding))
    return true;
  const double need_r = w - fo_l;
  if (need_r <= cap_r && valley_covers(o_, planet_, r, -1.0, need_r, g_target, rounding))
    return true;
  if (cap_l + cap_r < w) return false;
  const double split = w * cap_l / (cap_l + cap_r);
  return valley_covers(o_, planet_, l, 1.0, split, g_target, rounding) &&
         valley_covers(o_, planet_, r, -1.0, w - split, g_target, rounding);
}

// Where to split an arc that could not be covered: a Newton step toward a minimum that the
// arc brackets, kept off its ends, or the middle.
template <class Orbit>
double Search<Orbit>::split_point(const Sample& l, const Sample& r) const {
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
template <class Orbit>
double Search<Orbit>::hermite_minimum(const Sample& l, const Sample& r) {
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
template <class Orbit>
void Search<Orbit>::refine(const Sample* l, const Sample* r) {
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
    const double tol = 1e-14 * (s.d + refine_reach_);
    if (s.curv > 0.0 && s.d1 * s.d1 <= 2.0 * s.curv * tol * (2.0 * s.d + tol)) break;
  }
}

// Covers the arc between two samples, splitting it depth first where needed, until the work
// reaches `limit` evaluations. An arc that brackets a minimum must also meet the refinement's
// target, so that a minimum first found here is refined as those of the grid are; once the
// least distance is below kNearCrossing, every arc must, so that a minimum that the
// certificate's tolerance would let pass is found too: two orbits crossing twice, nearly
// coplanar, have two minima within 1e-10 au of each other, and the lower must be found
// whichever orbit is taken as the planet. Returns
// false when some part was left uncovered at the limit, which leaves the result uncertified
// only when the limit is the cap (kBudget): an earlier limit lets every arc be searched before
// one that needs more work takes the rest.
template <class Orbit>
bool Search<Orbit>::certify(const Sample* left_end, const Sample* right_end, std::int32_t limit) {
  bool finished = true;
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
    bool done = shown;
    if (shown && ((left->d1 < 0.0 && right->d1 > 0.0) || best_.d < kNearCrossing)) {
      done = covered(*left, *right, true);
    }
    bool at_limit = false;
    if (!done) {
      // Split, unless the arc is capped: the work, the depth, or an arc down to rounding.
      at_limit = evaluations_ >= limit;
      const double w = right->u - left->u;
      if (!at_limit && top < kMaxDepth && w > 4.0 * kEps * (1.0 + right->u)) {
        const int slot = n_free_ > 0 ? free_[--n_free_] : n_fresh_++;
        evaluate(split_point(*left, *right), slots_[slot]);
        note(slots_[slot]);
        stack[top] = &slots_[slot];
        held[top++] = slot;
        continue;
      }
    }
    // A capped arc that the bounds did not cover leaves the result uncertified; one that only
    // missed the refinement's target does not.
    if (!shown) {
      if (at_limit && limit < kBudget) {
        finished = false;
      } else {
        certified_ = false;
      }
    }
    // The left end's slot is free once the right end takes its place.
    if (left_slot >= 0) free_[n_free_++] = left_slot;
    --top;
    left = stack[top];
    left_slot = held[top];
  }
  if (left_slot >= 0) free_[n_free_++] = left_slot;
  return finished;
}

// Evaluates the grid: a full turn in 12 equal steps for a periodic orbit; otherwise perihelion
// first, then the arc it bounds (see the head of this file) in 12 equal steps.
template <class Orbit>
void Search<Orbit>::sample_grid() {
  constexpr int grid = ExactMoidPlanet::grid;
  if (o_.periodic) {
    for (int k = 0; k < grid; ++k) {
      const auto index = static_cast<std::size_t>(k);
      evaluate(kTurn * k / grid, planet_.grid_cos[index], planet_.grid_sin[index], pool_[k]);
      note(pool_[k]);
    }
    pool_size_ = grid;
    return;
  }
  constexpr int half = grid / 2;
  evaluate(0.0, pool_[half]);
  note(pool_[half]);
  // Beyond r_clip a point is farther than the perihelion's distance from the planet's orbit,
  // with a margin for the rounding of both.
  const double r_clip = (planet_.aphelion + pool_[half].d) * (1.0 + 1e-6) + 1e-9;
  const double t_max = o_.half_range(r_clip);
  for (int k = 0; k <= grid; ++k) {
    if (k == half) continue;
    evaluate(t_max * (k - half) / half, pool_[k]);
    note(pool_[k]);
  }
  pool_size_ = grid + 1;
}

template <class Orbit>
ExactMoidResult Search<Orbit>::run() {
  constexpr int grid = ExactMoidPlanet::grid;
  sample_grid();
  const int n_grid = pool_size_;

  // Refine the bracketed minima, the lowest first, unless the arc is shown to stay above the
  // least distance so far less the refinement's tolerance (1e-13 of the distances).
  int cand[grid];
  double key[grid];
  int n_cand = 0;
  for (int i = 0; i < grid; ++i) {
    const int j = (i + 1) % n_grid;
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
    if (i + 1 == n_grid) {
      Sample r = pool_[0];
      r.u += kTurn;
      if (!covered(pool_[i], r, true)) refine(&pool_[i], &r);
    } else if (!covered(pool_[i], pool_[i + 1], true)) {
      refine(&pool_[i], &pool_[i + 1]);
    }
  }

  // Certify every arc between consecutive points in order of u, the last one closing the turn
  // of a periodic orbit.
  const Sample* ordered[kMaxPoints + 1];
  double ordered_u[kMaxPoints];
  const int n = pool_size_;
  for (int k = 0; k < n; ++k) {
    const double u = pool_[k].u;
    int pos = k;
    while (pos > 0 && ordered_u[pos - 1] > u) {
      ordered[pos] = ordered[pos - 1];
      ordered_u[pos] = ordered_u[pos - 1];
      --pos;
    }
    ordered[pos] = &pool_[k];
    ordered_u[pos] = u;
  }
  Sample closing;
  if (o_.periodic) {
    closing = *ordered[0];
    closing.u += kTurn;
    ordered[n] = &closing;
  }
  // Each arc first gets kArcWork evaluations at most; those that need more are taken again in
  // order with the rest of the cap, so that a hard arc never keeps the search from a minimum
  // in a later one.
  const int arcs = o_.periodic ? n : n - 1;
  int deferred[kMaxPoints];
  int n_deferred = 0;
  for (int i = 0; i < arcs; ++i) {
    const std::int32_t limit =
        evaluations_ + kArcWork < kBudget ? evaluations_ + kArcWork : kBudget;
    if (!certify(ordered[i], ordered[i + 1], limit)) deferred[n_deferred++] = i;
  }
  for (int j = 0; j < n_deferred; ++j) {
    const int i = deferred[j];
    certify(ordered[i], ordered[i + 1], kBudget);
  }

  ExactMoidResult out;
  out.moid_au = best_.d;
  // True anomalies from the perifocal coordinates of the closest points.
  const OrbitPoint at = o_.point(best_.u, best_.cu, best_.su);
  out.object_anomaly = std::atan2(at.yo, at.xo);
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

namespace {

// The ceiling's target lies above the ceiling by 1e-13 of the distances, so that an arc shown
// to stay above it stays above the ceiling itself with the rounding of its square to spare,
// and a ceiling of 0 still asks for a positive distance. Its square is kept off 0 (a target
// of 0 is met by any arc). A ceiling below 0 is met by every orbit: target 0. NaN and +inf:
// no ceiling.
template <class Orbit>
ExactMoidResult search(const ExactMoidPlanet& planet, const Orbit& o, double ceiling_au) {
  double d_ceiling = kInf;
  double g_ceiling = kInf;
  if (ceiling_au < 0.0) {
    d_ceiling = 0.0;
    g_ceiling = 0.0;
  } else if (ceiling_au < kInf) {
    d_ceiling = ceiling_au + 1e-13 * (ceiling_au + planet.aphelion);
    g_ceiling = greater(d_ceiling * d_ceiling, std::numeric_limits<double>::min());
  }
  Search<Orbit> s(planet, o, d_ceiling, g_ceiling);
  return s.run();
}

bool angles_ok(double argper_deg, double node_deg, double incl_deg) {
  return std::isfinite(argper_deg) && std::isfinite(node_deg) && std::isfinite(incl_deg);
}

// The object's perifocal axes in the planet's frame.
void place(const ExactMoidPlanet& planet, double argper_deg, double node_deg, double incl_deg,
           exact_moid_detail::OrbitCommon& o) {
  constexpr double deg = OrbitConstants::deg;
  const Frame f = frame_of(argper_deg * deg, node_deg * deg, incl_deg * deg);
  const Vec3 pp{planet.p_axis[0], planet.p_axis[1], planet.p_axis[2]};
  const Vec3 pq{planet.q_axis[0], planet.q_axis[1], planet.q_axis[2]};
  const Vec3 pw{planet.w_axis[0], planet.w_axis[1], planet.w_axis[2]};
  o.p = {dot(f.p, pp), dot(f.p, pq), dot(f.p, pw)};
  o.qv = {dot(f.q, pp), dot(f.q, pq), dot(f.q, pw)};
}

// A whole ellipse of semimajor axis a_au and perihelion distance q_au, searched over the full
// turn of its eccentric anomaly, with the Fourier amplitudes of the squared distance.
EllipseOrbit whole_ellipse(const ExactMoidPlanet& planet, double argper_deg, double node_deg,
                           double incl_deg, double e, double a_au, double q_au) {
  EllipseOrbit o;
  o.a = a_au;
  o.q = q_au;
  o.e = e;
  o.b = a_au * std::sqrt((1.0 - e) * (1.0 + e));
  o.b2 = o.b * o.b;
  o.a2mb2 = (a_au - o.b) * (a_au + o.b);
  o.amb = a_au - o.b;
  o.ar = o.a;
  o.br = o.b;
  o.arr = o.a;
  o.brr = o.b;
  o.ambr = o.amb;
  place(planet, argper_deg, node_deg, incl_deg, o);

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
  return o;
}

}  // namespace

ExactMoidResult exact_moid(const ExactMoidPlanet& planet, double argper_deg, double node_deg,
                           double incl_deg, double e, double a_au) {
  return exact_moid(planet, argper_deg, node_deg, incl_deg, e, a_au, kInf);
}

ExactMoidResult exact_moid(const ExactMoidPlanet& planet, double argper_deg, double node_deg,
                           double incl_deg, double e, double a_au, double ceiling_au) {
  if (!planet.valid || !(e >= 0.0 && e < 1.0) || !(a_au > 0.0 && a_au <= kMaxA) ||
      !angles_ok(argper_deg, node_deg, incl_deg)) {
    return {kNaN, kNaN, kNaN, false, 0, false};
  }
  return search(planet,
                whole_ellipse(planet, argper_deg, node_deg, incl_deg, e, a_au, a_au * (1.0 - e)),
                ceiling_au);
}

ExactMoidResult exact_moid_conic(const ExactMoidPlanet& planet, double argper_deg, double node_deg,
                                 double incl_deg, double e, double q_au) {
  return exact_moid_conic(planet, argper_deg, node_deg, incl_deg, e, q_au, kInf);
}

ExactMoidResult exact_moid_conic(const ExactMoidPlanet& planet, double argper_deg, double node_deg,
                                 double incl_deg, double e, double q_au, double ceiling_au) {
  if (!planet.valid || !(e >= 0.0 && e < kInf) || !(q_au > 0.0 && q_au <= kMaxQ) ||
      !angles_ok(argper_deg, node_deg, incl_deg)) {
    return {kNaN, kNaN, kNaN, false, 0, false};
  }
  if (e < 1.0) {
    const double a_au = q_au / (1.0 - e);
    // An ellipse within reach of the planet all round is searched whole. The perihelion is
    // at most q + Q_p from the planet's orbit, so an aphelion beyond q + 2 Q_p leaves an arc
    // that cannot hold the MOID: such an ellipse is searched over the rest.
    if (a_au * (1.0 + e) <= q_au + 2.0 * planet.aphelion) {
      return search(planet, whole_ellipse(planet, argper_deg, node_deg, incl_deg, e, a_au, q_au),
                    ceiling_au);
    }
    EllipseArcOrbit o;
    o.a = a_au;
    o.q = q_au;
    o.e = e;
    o.b = q_au * std::sqrt((1.0 + e) / (1.0 - e));
    o.b2 = o.b * o.b;
    o.a2mb2 = (a_au - o.b) * (a_au + o.b);
    o.amb = a_au - o.b;
    o.rate_ = 2.0 * std::sqrt((1.0 - e) / (1.0 + e));
    o.ar = o.rate_ * o.a;
    o.br = o.rate_ * o.b;
    o.arr = o.rate_ * o.ar;
    o.brr = o.rate_ * o.br;
    o.ambr = o.rate_ * o.amb;
    place(planet, argper_deg, node_deg, incl_deg, o);
    return search(planet, o, ceiling_au);
  }
  if (e == 1.0) {
    ParabolaOrbit o;
    o.q = q_au;
    place(planet, argper_deg, node_deg, incl_deg, o);
    return search(planet, o, ceiling_au);
  }
  HyperbolaOrbit o;
  o.q = q_au;
  o.e = e;
  o.alpha = q_au / (e - 1.0);
  o.beta = q_au * std::sqrt((e + 1.0) / (e - 1.0));
  o.rate = 2.0 * std::sqrt((e - 1.0) / (e + 1.0));
  o.alr = o.rate * o.alpha;
  o.ber = o.rate * o.beta;
  o.alrr = o.rate * o.alr;
  o.berr = o.rate * o.ber;
  place(planet, argper_deg, node_deg, incl_deg, o);
  return search(planet, o, ceiling_au);
}

}  // namespace orbsieve
