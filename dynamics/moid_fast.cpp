#include "dynamics/moid_fast.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "dynamics/constants.h"
#include "dynamics/moid.h"

namespace orbsieve {
namespace {

constexpr double twopi = OrbitConstants::twopi;
constexpr double deg = OrbitConstants::deg;
constexpr double infinity = std::numeric_limits<double>::infinity();

// The true period of cos and sin (not twopi): the arcs below are arcs of the true anomaly.
constexpr double full_turn = 2.0 * std::numbers::pi;

// Error margins of the estimates. Each estimate only ever decides that a sample is outside the
// radius bounds or cannot change the result; the margins make those decisions safe, and a
// sample within a margin of either threshold is settled by its exact values.
//
// angle_error: bound on |u_k - (twopi + k h)|, where u_k = argper + f_k is the argument of
// latitude of sample k as the loop forms it (f advanced by k + 1 rounded additions) and
// twopi + k h is the angle whose cosine and sine are tabulated. Each addition and the two
// subtractions round by at most half an ulp of |f| or |u| (below 2^7 within the fast range of
// angles, so half an ulp is at most 7.2e-15): at most (N + 3) * 7.2e-15 = 3.6e-11 rad for
// N = 5000. The largest drift measured, over 800 arguments of perihelion within +-3600 deg at
// N = 1000 and 5000 (moid_fast_test, TableAnglesTrackTheLoop), is 1.2e-11 rad. The margin,
// 1e-7 rad, is 2800 times the worst case and 8000 times the measured drift, and still costs
// almost nothing: it widens a distance bound by about 1e-7 r.
constexpr double angle_error = MoidSearch::angle_error;

// rounding_error: relative bound for the rounding in one position, distance or distance bound
// (some ten roundings of 1.1e-16 each, so about 1e-15 of the sizes involved). The largest
// excess of the distance bound over the distance of the nearest probe, computed as taba
// computes it, measured over 1600 points from 1e-9 au to 2 a_p off the eight planets' orbits
// (moid_fast_test, DistanceBoundHoldsForEveryProbe), is 7e-17 (r + Q_p). The margin taken off
// a bound is 10 rounding_error (r + Q_p), 1.4 million times that.
constexpr double rounding_error = MoidSearch::rounding_error;

// Slacks on the radius bounds when they are turned into arcs of true anomaly (find_candidates):
// relative on the bounds, for the division that forms r (half an ulp, 1.1e-16 of r), and
// absolute on cos f, for cos f itself (an ulp, 1.1e-16). 1e-9 is ten million times either, and
// costs at most a sample or two at an arc's end.
constexpr double radius_slack = 1e-9;
constexpr double cosine_slack = 1e-9;

// Samples added at each end of an arc: the arcs are mapped to sample numbers with
// f_k = twopi - argper + k h, which the loop's f misses by under 4e-11 rad, far less than h.
constexpr std::int64_t arc_guard = 2;

// Limits of the fast range (Notes 3 of the header), for the object's and the planet's a.
constexpr double max_angle_deg = 3600.0;
constexpr double min_a = 1e-6;
constexpr double max_a = 1e6;

struct Position {
  double x, y, z;
};

// The object's elements for one call, each computed as taba computes it.
struct ObjectOrbit {
  double argper;  // rad
  double e;
  double p;  // semi-latus rectum (au)
  double cos_node, sin_node, cos_incl, sin_incl;
};

// One sample searched as taba searches it.
struct SampleOutcome {
  bool in_bounds = false;
  bool dropped = false;
  double best = 99.0;
};

// The sample at true anomaly f, searched exactly as taba's loop searches it: the same cosines
// and sines of the same arguments, combined in the same order. Cosines and sines that taba
// takes more than once for one argument are taken once here, which gives the same doubles.
SampleOutcome search_sample(const MoidSearch& s, const ObjectOrbit& o, double f,
                            MoidFastStats& stats) {
  SampleOutcome out;
  const double r = o.p / (1.0 + o.e * std::cos(f));
  if (r > s.r_upper || r < s.r_lower) return out;
  out.in_bounds = true;
  ++stats.samples_searched;

  // Position: r (cos u cos node - sin u sin node cos i, cos u sin node + sin u cos node cos i,
  // sin u sin i).
  const double u = o.argper + f;
  const double cu = std::cos(u);
  const double su = std::sin(u);
  const Position sample{r * (cu * o.cos_node - su * o.sin_node * o.cos_incl),
                        r * (cu * o.sin_node + su * o.cos_node * o.cos_incl), r * su * o.sin_incl};

  // Seed from the sample's ecliptic longitude.
  double lambda = std::acos(sample.x / std::sqrt(sample.x * sample.x + sample.y * sample.y));
  if (sample.y < 0.0) lambda = twopi - lambda;
  double anomaly_p = lambda - s.planet.node_p - s.planet.argper_p - 10.0 * s.h;
  if (anomaly_p < 0.0) anomaly_p = anomaly_p + twopi;

  const double e_p = s.planet.e_p;
  const double argper_p = s.planet.argper_p;
  std::int64_t scans = 0;
  for (;;) {
    ++scans;
    int mark = 0;
    for (int j = 1; j <= 20; ++j) {
      anomaly_p = anomaly_p + s.h;
      const double r_p = s.p_p / (1.0 + e_p * std::cos(anomaly_p));
      const double u_p = anomaly_p + argper_p;
      const double cu_p = std::cos(u_p);
      const double su_p = std::sin(u_p);
      const double dx = sample.x - r_p * (cu_p * s.cos_node_p - su_p * s.sin_node_p * s.cos_incl_p);
      const double dy = sample.y - r_p * (cu_p * s.sin_node_p + su_p * s.cos_node_p * s.cos_incl_p);
      const double dz = sample.z - r_p * su_p * s.sin_incl_p;
      const double d = std::sqrt(dx * dx + dy * dy + dz * dz);
      ++stats.probes;
      if (d > s.drop_distance) {
        out.dropped = true;
        ++stats.samples_dropped;
        return out;
      }
      // Of equal distances the later probe takes the mark.
      if (d <= out.best) {
        out.best = d;
        mark = j;
      }
    }
    if (mark != 20 && mark != 1) break;
    if (scans == s.scan_cap) break;
    anomaly_p = mark == 20 ? anomaly_p - 2.0 * s.h : anomaly_p - 38.0 * s.h;
  }
  return out;
}

// A run of consecutive sample numbers, first .. last inclusive.
struct SampleRange {
  std::int64_t first, last;
};

// The sample numbers that can meet the radius bounds, as at most max_ranges sorted, disjoint
// ranges.
struct Candidates {
  static constexpr int max_ranges = 12;
  SampleRange range[max_ranges];
  int count = 0;
  bool overflow = false;  // more ranges than fit: the caller takes every sample instead

  void add(std::int64_t first, std::int64_t last) {
    if (first > last) return;
    if (count == max_ranges) {
      overflow = true;
      return;
    }
    range[count++] = {first, last};
  }
  void merge() {
    std::sort(range, range + count,
              [](const SampleRange& x, const SampleRange& y) { return x.first < y.first; });
    int kept = 0;
    for (int n = 0; n < count; ++n) {
      if (kept > 0 && range[n].first <= range[kept - 1].last + 1) {
        range[kept - 1].last = std::max(range[kept - 1].last, range[n].last);
      } else {
        range[kept++] = range[n];
      }
    }
    count = kept;
  }
};

// Sample k lies near true anomaly f_start + k h. Adds the samples whose anomaly, taken modulo a
// full turn, may lie within [lo, hi] (rad), with a guard at each end.
void add_arc(const MoidSearch& s, double f_start, double lo, double hi, Candidates& c) {
  const auto last = static_cast<std::int64_t>(s.steps) - 1;
  const double span = static_cast<double>(s.steps) * s.h;
  const auto m_first = static_cast<std::int64_t>(std::floor((f_start - hi) / full_turn)) - 1;
  const auto m_last = static_cast<std::int64_t>(std::ceil((f_start + span - lo) / full_turn)) + 1;
  for (std::int64_t m = m_first; m <= m_last; ++m) {
    const double turn = full_turn * static_cast<double>(m);
    const auto k_first =
        static_cast<std::int64_t>(std::ceil((lo + turn - f_start) / s.h)) - arc_guard;
    const auto k_last =
        static_cast<std::int64_t>(std::floor((hi + turn - f_start) / s.h)) + arc_guard;
    c.add(std::max<std::int64_t>(k_first, 0), std::min(k_last, last));
  }
}

// Fills c with the samples that can meet the radius bounds; returns false when none can.
bool find_candidates(const MoidSearch& s, const ObjectOrbit& o, double f_start, Candidates& c) {
  const auto last = static_cast<std::int64_t>(s.steps) - 1;
  // r > 0 at every sample, so a bound at or below 0 leaves nothing (upper) or is no bound.
  if (!(s.r_upper > 0.0) || s.r_lower > s.r_upper) return false;
  // Nearly circular: the arcs would rest on thresholds divided by e; take every sample.
  if (o.e < 1e-6) {
    c.add(0, last);
    return true;
  }
  // r = p / (1 + e cos f) falls as cos f rises, so the bounds are thresholds on cos f:
  // r <= r_upper for cos f >= c_low, r >= r_lower for cos f <= c_high. Both are widened so
  // that every sample whose computed r meets the bounds lies within them: the computed
  // 1 + e cos f is within 2.2e-16 of the exact one (an absolute error, which becomes 2.2e-16/e
  // on cos f), the division adds 1.1e-16 relative to r, and cos f itself an ulp.
  const double widen = cosine_slack + 1e-15 / o.e;
  const double c_low = (o.p / (s.r_upper * (1.0 + radius_slack)) - 1.0) / o.e - widen;
  double c_high = infinity;
  if (s.r_lower > 0.0) {
    c_high = (o.p / (s.r_lower * (1.0 - radius_slack)) - 1.0) / o.e + widen;
  }
  if (c_low > 1.0 || c_high < -1.0 || c_low > c_high) return false;
  // cos f >= c_low for |f| <= far, cos f <= c_high for |f| >= near (f taken in -pi .. pi).
  const double far = c_low <= -1.0 ? std::numbers::pi : std::acos(c_low);
  const double near = c_high >= 1.0 ? 0.0 : std::acos(c_high);
  if (near == 0.0 && far == std::numbers::pi) {
    c.add(0, last);
    return true;
  }
  add_arc(s, f_start, near, far, c);
  add_arc(s, f_start, -far, -near, c);
  if (c.overflow) {
    c = Candidates{};
    c.add(0, last);
    return true;
  }
  c.merge();
  return c.count > 0;
}

// Rows of the object's orbital plane (the node vector and the vector 90 deg ahead of it in the
// plane) expressed in the planet's perifocal frame.
struct PlaneInPlanetFrame {
  double m11, m12, m21, m22, m31, m32;
};

// Distance bound for a point given in the planet's perifocal frame (xi toward perihelion, eta
// 90 deg ahead in the plane, zeta along the normal), before any rounding margin. In the plane,
// with x, y the point's coordinates from the ellipse's centre and A >= B its semi-axes, two
// lower bounds on the distance to the ellipse, of which the larger is taken:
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

// Bound 1, squared, for a point (x, y) from the ellipse's centre.
double norm_bound2(const MoidSearch& s, double x, double y) {
  const double gx = x * s.inv_semi_major;
  const double gy = y * s.inv_semi_minor;
  const double b = s.semi_minor * (std::sqrt(gx * gx + gy * gy) - 1.0);
  return b * b;
}

// Bound 2, squared (negative when it gives nothing).
double series_bound2(const MoidSearch& s, double x, double y) {
  const double ax = s.semi_major * x;
  const double by = s.semi_minor * y;
  const double half_alpha2 = ax * ax + by * by;
  const double inv = 1.0 / half_alpha2;
  const double alpha = 2.0 * std::sqrt(half_alpha2);
  const double c2 = (ax * ax - by * by) * inv;
  const double s2 = 2.0 * ax * by * inv;
  const double beta = s.ellipse_beta;
  const double alpha_reduced = alpha - 4.0 * beta * std::max(c2, 0.0);
  if (!(alpha_reduced > 0.0)) return -1.0;
  const double c0 = x * x + y * y + s.ellipse_mean_square;
  return c0 - alpha + beta * c2 - 2.0 * beta * beta * s2 * s2 / alpha_reduced -
         rounding_error * (c0 + alpha);
}

double bound_in_planet_frame(const MoidSearch& s, double xi, double eta, double zeta) {
  const double x = xi + s.centre_offset;
  return std::sqrt(zeta * zeta + std::max(norm_bound2(s, x, eta), series_bound2(s, x, eta)));
}

// Estimate of one candidate sample from the tables: whether it is surely outside the radius
// bounds, and a lower bound on its distance from every point of the planet's orbit (given for
// samples outside the bounds too, as it bounds their neighbours' distances): first bound 1
// alone (cheap), refined with bound 2 by refine() where that matters.
// (No default member values: the first pass keeps an array of them, filled as it goes.)
struct Estimate {
  bool outside;
  double lower_bound;  // au; -infinity when no bound could be given
  double x, y, z2;     // position from the ellipse's centre; height squared
  double margin;       // taken off the bound for the errors of the estimate
};

// Written into est in place (a returned copy would cost more than the estimate's arithmetic).
void estimate(const MoidSearch& s, const ObjectOrbit& o, double cos_w, double sin_w,
              const PlaneInPlanetFrame& m, std::int64_t k, Estimate& est) {
  est.outside = false;
  est.lower_bound = -infinity;
  const auto n = static_cast<std::size_t>(k);
  const double cu = s.cos_u[n];
  const double su = s.sin_u[n];
  // cos f = cos(u - argper).
  const double cf = cu * cos_w + su * sin_w;
  const double den = 1.0 + o.e * cf;
  // The error of den is at most e * angle_error plus rounding; when that is not small against
  // den itself (e near 1, f near pi) the radius cannot be bounded.
  const double den_error = o.e * angle_error + rounding_error;
  if (!(den_error < 0.01 * den)) {
    est.x = est.y = est.z2 = est.margin = 0.0;
    return;
  }
  // r from the reciprocal (one division): two roundings, well within rounding_error.
  const double inv_den = 1.0 / den;
  const double r = o.p * inv_den;
  const double r_error = r * (2.0 * den_error * inv_den + rounding_error);
  est.outside = r - r_error > s.r_upper || r + r_error < s.r_lower;

  // Position in the planet's perifocal frame, from the ellipse's centre.
  est.x = r * (cu * m.m11 + su * m.m12) + s.centre_offset;
  est.y = r * (cu * m.m21 + su * m.m22);
  const double z = r * (cu * m.m31 + su * m.m32);
  est.z2 = z * z;
  // Position error: radius error, plus r times the angle error, plus rounding.
  est.margin =
      r_error + (r + r_error) * angle_error + 10.0 * rounding_error * (r + r_error + s.aphelion_p);
  est.lower_bound = std::sqrt(est.z2 + norm_bound2(s, est.x, est.y)) - est.margin;
}

// The estimate's bound with bound 2 as well.
double refine(const MoidSearch& s, const Estimate& est) {
  if (est.lower_bound == -infinity) return est.lower_bound;
  const double d2 = series_bound2(s, est.x, est.y);
  return std::max(est.lower_bound, std::sqrt(est.z2 + std::max(d2, 0.0)) - est.margin);
}

// A bound on the distance (au) between samples j and k of one candidate range, per sample
// between them: the orbit's speed per radian of true anomaly, |dX/df| = sqrt(r^2 + r'^2) with
// r' = r^2 e sin f / p, is at most r sqrt(1 + (r e / p)^2), and r is largest at an end of the
// range unless the range passes aphelion. Rounding and the loop's drift of f are covered by
// the factor 1 + 1e-6.
double range_step_length(const MoidSearch& s, const ObjectOrbit& o, double cos_w, double sin_w,
                         double f_start, double a, const SampleRange& range) {
  const double aphelion = (1.0 + o.e) * a;
  double r_max = aphelion;
  // Does the range's arc, widened by a step, contain f = pi (mod 2 pi)?
  const double f_lo = f_start + static_cast<double>(range.first - 1) * s.h;
  const double f_hi = f_start + static_cast<double>(range.last + 1) * s.h;
  const double turns = std::ceil((f_lo - std::numbers::pi) / full_turn);
  const bool passes_aphelion = std::numbers::pi + turns * full_turn <= f_hi;
  if (!passes_aphelion) {
    double end_max = 0.0;
    for (std::int64_t k : {range.first, range.last}) {
      const auto n = static_cast<std::size_t>(k);
      const double den = 1.0 + o.e * (s.cos_u[n] * cos_w + s.sin_u[n] * sin_w);
      const double den_error = o.e * angle_error + rounding_error;
      if (!(den_error < 0.01 * den)) {
        end_max = aphelion;
        break;
      }
      const double r = o.p / den;
      end_max = std::max(end_max, r * (1.0 + 2.0 * den_error / den + rounding_error));
    }
    r_max = std::min(end_max, aphelion);
  }
  const double slope = r_max * o.e / o.p;
  return s.h * r_max * std::sqrt(1.0 + slope * slope) * (1.0 + 1e-6);
}

// The samples whose height above the planet's plane can be at most limit, when that is a real
// restriction; returns false when it is not (or cannot be relied on).
//
// A sample at distance r from the Sun and argument of latitude u is r S |sin(u + phi)| above
// the planet's plane, with S = sqrt(m31^2 + m32^2) the sine of the angle between the planes
// and tan phi = m31 / m32; no point of the planet's orbit is nearer to it than that. Every
// searched sample has r >= r_min (the lower radius bound, and p / (1 + e), below which no
// computed r falls), so a sample with |sin(u + phi)| > limit / (r_min S) cannot matter. The
// rest lie on two arcs of u, around -phi and pi - phi; as for the radius arcs, the arcs are
// widened by a slack and by a guard of samples at each end (the tabulated angle is within
// angle_error of the sample's u, and S and phi carry roundings of about 1e-16 / S rad), and
// the limit by a rounding margin for the distances.
bool near_plane(const MoidSearch& s, const PlaneInPlanetFrame& m, double r_min, double limit,
                Candidates& arcs) {
  const double sine = std::sqrt(m.m31 * m.m31 + m.m32 * m.m32);
  if (!(sine > 1e-3) || !(r_min > 0.0) || !(limit >= 0.0)) return false;
  const double reach =
      (limit + 10.0 * rounding_error * (s.r_upper + s.aphelion_p)) / (r_min * sine);
  if (!(reach < 0.9)) return false;
  const double half = std::asin(reach) + 1e-9;
  const double phi = std::atan2(m.m31, m.m32);
  add_arc(s, twopi, -phi - half, -phi + half, arcs);
  add_arc(s, twopi, std::numbers::pi - phi - half, std::numbers::pi - phi + half, arcs);
  if (arcs.overflow) return false;
  arcs.merge();
  return true;
}

// The samples in both a and b (each sorted and disjoint), into out; false when they do not fit.
bool intersect(const Candidates& a, const Candidates& b, Candidates& out) {
  out.count = 0;
  out.overflow = false;
  int i = 0;
  int j = 0;
  while (i < a.count && j < b.count) {
    const std::int64_t first = std::max(a.range[i].first, b.range[j].first);
    const std::int64_t last = std::min(a.range[i].last, b.range[j].last);
    out.add(first, last);
    if (a.range[i].last < b.range[j].last) {
      ++i;
    } else {
      ++j;
    }
  }
  return !out.overflow;
}

// Nodes of the first pass: a sample every coarse_stride(steps) samples of each candidate range,
// and the range's last sample. The stride is a power of two from 8 up, chosen so that a full
// turn has more than 64 and at most 128 nodes (fewer for small step counts): 8, 16, 32 and 64
// for the table's 1000, 2000, 4000 and 5000 steps.
std::int64_t coarse_stride(std::int32_t steps) {
  std::int64_t stride = 8;
  while (stride * 2 * 64 <= steps) stride *= 2;
  return stride;
}

// A range of length n holds at most n / stride + 2 nodes, and the ranges together at most
// steps samples, with steps / stride below 128 by the choice of stride.
constexpr int max_nodes = 128 + 2 * Candidates::max_ranges;

// One call's search once the candidates are known: the object, the quantities fixed for the
// call, and the result so far.
//
// A sample is left out when a lower bound on its distance from the planet's orbit exceeds the
// threshold min(result, ceiling, drop distance). That is sound whatever the order: such a
// sample is dropped at its first probe (bound above the drop distance), or its best exceeds
// the result at the time and so the final result, or its best exceeds the ceiling, and then
// either the final result lies within the ceiling, below that best, or it does not and
// neither does taba's, which is the least of the results found here and of the bests left out.
class Walk {
 public:
  Walk(const MoidSearch& s, const ObjectOrbit& o, double cos_w, double sin_w,
       const PlaneInPlanetFrame& m, double f_before, double ceiling, double floor,
       MoidFastStats& stats)
      : s_(s),
        o_(o),
        cos_w_(cos_w),
        sin_w_(sin_w),
        m_(m),
        f_before_(f_before),
        limit_(std::min(ceiling, s.drop_distance)),
        floor_(floor),
        stats_(stats) {}

  double result() const { return result_; }
  // A result below the floor ends the search: later samples can only lower it further.
  bool finished() const { return result_ < floor_; }
  double threshold() const { return std::min(result_, limit_); }

  void at(std::int64_t k, Estimate& est) const {
    ++stats_.estimates;
    estimate(s_, o_, cos_w_, sin_w_, m_, k, est);
  }

  // Searches sample k as taba does; it is then passed over by visit().
  void search(std::int64_t k) {
    const SampleOutcome out =
        search_sample(s_, o_, advance_anomaly(f_before_, s_.h, k + 1), stats_);
    if (!out.in_bounds) ++stats_.radius_exact;
    if (out.in_bounds && !out.dropped && out.best <= result_) result_ = out.best;
    searched_ = k;
  }

  // Sample k on its own: passed over when outside the radius bounds or when its bound exceeds
  // the threshold, searched otherwise.
  void visit(std::int64_t k, const Estimate& est) {
    if (finished() || k == searched_first_ || est.outside) return;
    const double t = threshold();
    if (est.lower_bound > t || refine(s_, est) > t) {
      ++stats_.skipped_far;
      return;
    }
    search(k);
  }

  // The samples strictly between k1 and k2 of one range, whose estimates are e1 and e2. Each
  // of them lies within (k - k1) and (k2 - k) step lengths of the two, so no distance between
  // is below (bound1 + bound2 - (k2 - k1) step_length) / 2; when that exceeds the threshold
  // they are all passed over, otherwise the gap is halved.
  void between(std::int64_t k1, const Estimate& e1, std::int64_t k2, const Estimate& e2) {
    if (finished() || k2 - k1 < 2) return;
    const double span = static_cast<double>(k2 - k1) * step_length_;
    if (0.5 * (e1.lower_bound + e2.lower_bound - span) > threshold()) {
      stats_.skipped_far += k2 - k1 - 1;
      return;
    }
    const std::int64_t k = k1 + (k2 - k1) / 2;
    Estimate est;
    at(k, est);
    between(k1, e1, k, est);
    visit(k, est);
    between(k, est, k2, e2);
  }

  void mark_first() { searched_first_ = searched_; }
  void set_step_length(double length) { step_length_ = length; }

 private:
  const MoidSearch& s_;
  const ObjectOrbit& o_;
  double cos_w_, sin_w_;
  PlaneInPlanetFrame m_;
  double f_before_;
  double limit_;  // min(ceiling, drop distance)
  double floor_;
  MoidFastStats& stats_;
  double result_ = 99.0;
  std::int64_t searched_ = -1;        // the latest sample searched
  std::int64_t searched_first_ = -1;  // the sample searched before the pass over the ranges
  double step_length_ = 0;            // of the range being passed over
};

// taba's search with a window: samples whose bests can only lie above ceiling are left out,
// and a result below floor ends the search. With ceiling +infinity and floor -infinity the
// result is taba's to the bit; otherwise it is taba's whenever taba's lies in floor ..
// ceiling, and lies on the same side of the window as taba's when taba's does not.
double taba_fast_search(const MoidSearch& s, double argper_deg, double node_deg, double incl_deg,
                        double e, double a, double ceiling, double floor, MoidFastStats& stats) {
  stats = MoidFastStats{};
  const bool in_range =
      s.fast && std::isfinite(argper_deg) && std::isfinite(node_deg) && std::isfinite(incl_deg) &&
      std::fabs(argper_deg) <= max_angle_deg && std::fabs(node_deg) <= max_angle_deg &&
      std::fabs(incl_deg) <= max_angle_deg && e >= 0.0 && e < 1.0 && a >= min_a && a <= max_a;
  if (!in_range) {
    stats.literal = true;
    return taba(s.planet, s.steps, s.moid_max, s.a_p, argper_deg, node_deg, incl_deg, e, a);
  }
  const double no_result = 99.0;
  if (s.all_dropped) {
    stats.all_dropped = true;
    return no_result;
  }

  ObjectOrbit o{};
  o.argper = argper_deg * deg;
  o.e = e;
  o.p = (1.0 - e * e) * a;

  // Every sample's r = p / (1 + e cos f) lies between p / (1 + e) and p / (1 - e) as computed
  // here: cos f is within -1 .. 1 and rounding is monotonic, so the computed 1 + e cos f lies
  // between the computed 1 - e and 1 + e. Most objects of a catalogue stay outside the radius
  // bounds by this test alone.
  if (o.p / (1.0 + e) > s.r_upper || o.p / (1.0 - e) < s.r_lower) {
    stats.no_sample_in_bounds = true;
    return no_result;
  }

  // The loop's f before its first sample, and the first sample's anomaly.
  const double f_before = (twopi - o.argper) - s.h;
  const double f_start = twopi - o.argper;
  Candidates cand;
  if (!find_candidates(s, o, f_start, cand)) {
    stats.no_sample_in_bounds = true;
    return no_result;
  }
  for (int n = 0; n < cand.count; ++n) {
    stats.candidates += cand.range[n].last - cand.range[n].first + 1;
  }

  const double node = node_deg * deg;
  const double incl = incl_deg * deg;
  o.cos_node = std::cos(node);
  o.sin_node = std::sin(node);
  o.cos_incl = std::cos(incl);
  o.sin_incl = std::sin(incl);
  const double cos_w = std::cos(o.argper);
  const double sin_w = std::sin(o.argper);

  // The object's plane vectors, a1 = (cos node, sin node, 0) and
  // b1 = (-sin node cos i, cos node cos i, sin i), in the planet's perifocal frame.
  const double a1[3] = {o.cos_node, o.sin_node, 0.0};
  const double b1[3] = {-o.sin_node * o.cos_incl, o.cos_node * o.cos_incl, o.sin_incl};
  auto dot = [](const double* x, const std::array<double, 3>& y) {
    return x[0] * y[0] + x[1] * y[1] + x[2] * y[2];
  };
  const PlaneInPlanetFrame m{dot(a1, s.p_axis), dot(b1, s.p_axis), dot(a1, s.q_axis),
                             dot(b1, s.q_axis), dot(a1, s.w_axis), dot(b1, s.w_axis)};
  Walk walk(s, o, cos_w, sin_w, m, f_before, ceiling, floor, stats);

  // With a narrow window, only the samples near the planet's plane can matter.
  Candidates arcs;
  Candidates both;
  if (near_plane(s, m, std::max(s.r_lower, o.p / (1.0 + e)), walk.threshold(), arcs) &&
      intersect(cand, arcs, both)) {
    if (both.count == 0) return no_result;
    cand = both;
  }

  // First pass: the nodes' estimates, the node with the least bound, and for each range a
  // bound below which none of its samples can lie: every sample is within stride / 2 steps of
  // a node of its range.
  struct Node {
    std::int64_t k;
    Estimate est;
  };
  Node nodes[max_nodes];
  int range_end[Candidates::max_ranges];
  double step_length[Candidates::max_ranges];
  double range_low[Candidates::max_ranges];
  int count = 0;
  int least = -1;
  const std::int64_t stride = coarse_stride(s.steps);
  for (int n = 0; n < cand.count; ++n) {
    const SampleRange& range = cand.range[n];
    step_length[n] = range_step_length(s, o, cos_w, sin_w, f_start, a, range);
    double lowest = infinity;
    for (std::int64_t k = range.first;; k += stride) {
      k = std::min(k, range.last);
      if (count == max_nodes) {  // cannot happen (see max_nodes); taba is never wrong
        stats = MoidFastStats{};
        stats.literal = true;
        return taba(s.planet, s.steps, s.moid_max, s.a_p, argper_deg, node_deg, incl_deg, e, a);
      }
      nodes[count].k = k;
      walk.at(k, nodes[count].est);
      const Estimate& est = nodes[count].est;
      lowest = std::min(lowest, est.lower_bound);
      if (!est.outside && est.lower_bound > -infinity &&
          (least < 0 || est.lower_bound < nodes[least].est.lower_bound)) {
        least = count;
      }
      ++count;
      if (k == range.last) break;
    }
    range_end[n] = count;
    range_low[n] = lowest - static_cast<double>(stride / 2) * step_length[n];
  }

  // Then the sample with the least bound near that node (found by halving steps to either
  // side) is searched, so that the result is near its final value before the other samples are
  // weighed against it. (Any first choice gives the same result.)
  int least_range = 0;
  while (least >= 0 && range_end[least_range] <= least) ++least_range;
  if (least >= 0 && !(range_low[least_range] > walk.threshold())) {
    const SampleRange& range = cand.range[least_range];
    std::int64_t k_least = nodes[least].k;
    Estimate e_least = nodes[least].est;
    for (std::int64_t step = stride / 2; step >= 1; step /= 2) {
      for (const std::int64_t k : {k_least - step, k_least + step}) {
        if (k < range.first || k > range.last) continue;
        Estimate est;
        walk.at(k, est);
        if (!est.outside && est.lower_bound < e_least.lower_bound) {
          k_least = k;
          e_least = est;
          break;
        }
      }
    }
    if (!(refine(s, e_least) > walk.threshold())) {
      walk.search(k_least);
      walk.mark_first();
    }
  }

  // Last, every range from its first sample to its last: the nodes, and between two nodes the
  // samples that the bounds at both ends do not pass over.
  int first_node = 0;
  for (int n = 0; n < cand.count && !walk.finished(); ++n) {
    if (range_low[n] > walk.threshold()) {
      stats.skipped_far += cand.range[n].last - cand.range[n].first + 1;
      first_node = range_end[n];
      continue;
    }
    walk.set_step_length(step_length[n]);
    for (int i = first_node; i < range_end[n]; ++i) {
      walk.visit(nodes[i].k, nodes[i].est);
      if (i + 1 < range_end[n]) {
        walk.between(nodes[i].k, nodes[i].est, nodes[i + 1].k, nodes[i + 1].est);
      }
    }
    first_node = range_end[n];
  }
  return walk.result();
}

}  // namespace

double planet_orbit_distance_bound(const MoidSearch& search, double x, double y, double z) {
  auto along = [&](const std::array<double, 3>& axis) {
    return x * axis[0] + y * axis[1] + z * axis[2];
  };
  return bound_in_planet_frame(search, along(search.p_axis), along(search.q_axis),
                               along(search.w_axis));
}

double advance_anomaly(double f, double h, std::int64_t n) {
  constexpr double smallest_jump_f = 1e-300;  // below: subnormal grids, add one at a time
  constexpr double largest_ratio = 4.0e18;    // h / grid must fit an int64
  while (n > 0) {
    if (f >= smallest_jump_f && f <= std::numeric_limits<double>::max() && h > 0.0) {
      int exponent = 0;
      std::frexp(f, &exponent);  // f in [2^(exponent-1), 2^exponent)
      const double top = std::ldexp(1.0, exponent);
      const double grid = std::ldexp(1.0, exponent - 53);  // spacing of doubles below top
      const double ratio = h / grid;                       // exact: a power-of-two scaling
      if (ratio < largest_ratio) {
        const double whole = std::floor(ratio);
        const double fraction = ratio - whole;
        if (fraction != 0.5) {
          // Each sum f + h below top rounds to f + step, step = h rounded to the grid.
          const double units = fraction > 0.5 ? whole + 1.0 : whole;
          if (units == 0.0) return f;  // f + h == f, now and for ever
          // Sums stay below top while j * units < (top - f) / grid, an exact integer.
          const auto room = static_cast<std::int64_t>((top - f) / grid);
          const auto unit_count = static_cast<std::int64_t>(units);
          const std::int64_t fit = (room - 1) / unit_count;
          const std::int64_t jump = std::min(fit, n);
          if (jump > 0) {
            f = f + static_cast<double>(jump * unit_count) * grid;  // exact
            n -= jump;
            if (n == 0) break;
          }
        }
      }
    }
    // One addition as the loop does it: a tie, the step out of the binade, or f <= 0.
    f = f + h;
    --n;
  }
  return f;
}

MoidSearch make_moid_search(const PlanetOrbit& planet, std::int32_t steps, double moid_max,
                            double a_p) {
  MoidSearch s;
  s.planet = planet;
  s.steps = steps;
  s.moid_max = moid_max;
  s.a_p = a_p;
  const double e_p = planet.e_p;
  s.fast = steps >= 1 && steps <= MoidSearch::max_table_steps && std::isfinite(moid_max) &&
           a_p >= min_a && a_p <= max_a && e_p >= 0.0 && e_p < 1.0 && std::isfinite(planet.i_p) &&
           std::isfinite(planet.node_p) && std::isfinite(planet.argper_p);
  if (!s.fast) return s;

  // As taba computes them.
  s.h = twopi / static_cast<double>(steps);
  const double q_p = a_p * (1.0 - e_p);
  const double aphel_p = (1.0 + e_p) * a_p;
  s.r_lower = q_p - 3.0 * moid_max;
  s.r_upper = aphel_p + 3.0 * moid_max;
  s.drop_distance = 50.0 * moid_max;
  s.p_p = (1.0 - e_p * e_p) * a_p;
  s.cos_node_p = std::cos(planet.node_p);
  s.sin_node_p = std::sin(planet.node_p);
  s.cos_incl_p = std::cos(planet.i_p);
  s.sin_incl_p = std::sin(planet.i_p);
  s.scan_cap = static_cast<std::int64_t>(steps) / 18 + 3;

  // Every first scan spans 19 steps of the planet's anomaly, so its first and last probes are
  // at least 2 q_p sin(19 h / 2) apart and one of them at least half that from the sample.
  // When the drop distance is below that (with a wide margin), every sample is dropped.
  if (19.0 * s.h < std::numbers::pi) {
    const double half_span = q_p * std::sin(9.5 * s.h);
    s.all_dropped = s.drop_distance < half_span * (1.0 - 1e-6);
  }

  // The planet's orbit as an ellipse with the Sun at a focus.
  const double cw = std::cos(planet.argper_p);
  const double sw = std::sin(planet.argper_p);
  const double cn = s.cos_node_p;
  const double sn = s.sin_node_p;
  const double ci = s.cos_incl_p;
  const double si = s.sin_incl_p;
  s.p_axis = {cw * cn - sw * sn * ci, cw * sn + sw * cn * ci, sw * si};
  s.q_axis = {-sw * cn - cw * sn * ci, -sw * sn + cw * cn * ci, cw * si};
  s.w_axis = {sn * si, -cn * si, ci};
  s.semi_major = a_p;
  s.semi_minor = a_p * std::sqrt(1.0 - e_p * e_p);
  s.centre_offset = a_p * e_p;
  s.inv_semi_major = 1.0 / s.semi_major;
  s.inv_semi_minor = 1.0 / s.semi_minor;
  s.ellipse_beta = 0.5 * (a_p * e_p) * (a_p * e_p);
  s.ellipse_mean_square = 0.5 * (s.semi_major * s.semi_major + s.semi_minor * s.semi_minor);
  s.perihelion_p = q_p;
  s.aphelion_p = aphel_p;

  for (std::int32_t k = 0; k < steps; ++k) {
    const double u = twopi + static_cast<double>(k) * s.h;
    s.cos_u[static_cast<std::size_t>(k)] = std::cos(u);
    s.sin_u[static_cast<std::size_t>(k)] = std::sin(u);
  }
  return s;
}

double taba_fast(const MoidSearch& search, double argper_deg, double node_deg, double incl_deg,
                 double e, double a) {
  MoidFastStats stats;
  return taba_fast_search(search, argper_deg, node_deg, incl_deg, e, a, infinity, -infinity, stats);
}

double taba_fast(const MoidSearch& search, double argper_deg, double node_deg, double incl_deg,
                 double e, double a, MoidFastStats& stats) {
  return taba_fast_search(search, argper_deg, node_deg, incl_deg, e, a, infinity, -infinity, stats);
}

double taba_window(const MoidSearch& search, double moid_min, double argper_deg, double node_deg,
                   double incl_deg, double e, double a) {
  MoidFastStats stats;
  return taba_fast_search(search, argper_deg, node_deg, incl_deg, e, a, search.moid_max, moid_min,
                          stats);
}

double taba_window(const MoidSearch& search, double moid_min, double argper_deg, double node_deg,
                   double incl_deg, double e, double a, MoidFastStats& stats) {
  return taba_fast_search(search, argper_deg, node_deg, incl_deg, e, a, search.moid_max, moid_min,
                          stats);
}

}  // namespace orbsieve
