#include "dynamics/moid_fast.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "dynamics/constants.h"
#include "dynamics/moid.h"
#include "dynamics/moid_bounds.h"

namespace orbsieve {
namespace {

using Moid = MoidSearchConstants;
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

// Rows of the object's orbital plane (the node vector and the vector 90 deg ahead of it in the
// plane) expressed in the planet's perifocal frame.
struct PlaneInPlanetFrame {
  double m11, m12, m21, m22, m31, m32;
};

// The object for one call (prepare_object), each quantity computed as taba computes it.
struct ObjectOrbit {
  double argper;  // rad
  double e;
  double a;         // au
  double p;         // semi-latus rectum (au)
  double f_before;  // the loop's f before its first sample (rad)
  double f_start;   // the first sample's true anomaly, twopi - argper (rad)
  double cos_node, sin_node, cos_incl, sin_incl;
  double cos_w, sin_w;  // of the argument of perihelion
  PlaneInPlanetFrame m;
};

struct Position {
  double x, y, z;
};

// One sample searched as taba searches it.
struct SampleOutcome {
  bool in_bounds = false;
  bool dropped = false;
  double best = Moid::no_moid;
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
  double anomaly_p = lambda - s.planet.node_p - s.planet.argper_p - Moid::seed_offset_steps * s.h;
  if (anomaly_p < 0.0) anomaly_p = anomaly_p + twopi;

  const double e_p = s.planet.e_p;
  const double argper_p = s.planet.argper_p;
  std::int64_t scans = 0;
  for (;;) {
    ++scans;
    int mark = 0;
    for (int j = 1; j <= Moid::probes; ++j) {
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
    if (mark != Moid::probes && mark != 1) break;
    if (scans == s.scan_cap) break;
    anomaly_p = mark == Moid::probes ? anomaly_p - Moid::rewind_forward_steps * s.h
                                     : anomaly_p - Moid::rewind_back_steps * s.h;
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
bool find_candidates(const MoidSearch& s, const ObjectOrbit& o, Candidates& c) {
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
  add_arc(s, o.f_start, near, far, c);
  add_arc(s, o.f_start, -far, -near, c);
  if (c.overflow) {
    c = Candidates{};
    c.add(0, last);
    return true;
  }
  c.merge();
  return c.count > 0;
}

// Estimate of one candidate sample from the tables: whether it is surely outside the radius
// bounds, and a lower bound on its distance from every point of the planet's orbit (given for
// samples outside the bounds too, as it bounds their neighbours' distances): first bound 1
// alone (cheap), refined with bound 2 by refine() where that matters (moid_bounds.h).
// (No default member values: the coarse pass keeps an array of them, filled as it goes.)
struct Estimate {
  bool outside;
  double lower_bound;  // au; -infinity when no bound could be given
  double x, y, z2;     // position from the ellipse's centre; height squared
  double margin;       // taken off the bound for the errors of the estimate
};

// Written into est in place (a returned copy would cost more than the estimate's arithmetic).
void estimate(const MoidSearch& s, const ObjectOrbit& o, std::int64_t k, Estimate& est) {
  est.outside = false;
  est.lower_bound = -infinity;
  const auto n = static_cast<std::size_t>(k);
  const double cu = s.cos_u[n];
  const double su = s.sin_u[n];
  // cos f = cos(u - argper).
  const double cf = cu * o.cos_w + su * o.sin_w;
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
  const PlaneInPlanetFrame& m = o.m;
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
double range_step_length(const MoidSearch& s, const ObjectOrbit& o, const SampleRange& range) {
  const double aphelion = (1.0 + o.e) * o.a;
  double r_max = aphelion;
  // Does the range's arc, widened by a step, contain f = pi (mod 2 pi)?
  const double f_lo = o.f_start + static_cast<double>(range.first - 1) * s.h;
  const double f_hi = o.f_start + static_cast<double>(range.last + 1) * s.h;
  const double turns = std::ceil((f_lo - std::numbers::pi) / full_turn);
  const bool passes_aphelion = std::numbers::pi + turns * full_turn <= f_hi;
  if (!passes_aphelion) {
    double end_max = 0.0;
    for (std::int64_t k : {range.first, range.last}) {
      const auto n = static_cast<std::size_t>(k);
      const double den = 1.0 + o.e * (s.cos_u[n] * o.cos_w + s.sin_u[n] * o.sin_w);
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
  Walk(const MoidSearch& s, const ObjectOrbit& o, double ceiling, double floor,
       MoidFastStats& stats)
      : s_(s), o_(o), limit_(std::min(ceiling, s.drop_distance)), floor_(floor), stats_(stats) {}

  double result() const { return result_; }
  // A result below the floor ends the search: later samples can only lower it further.
  bool finished() const { return result_ < floor_; }
  double threshold() const { return std::min(result_, limit_); }

  void at(std::int64_t k, Estimate& est) const {
    ++stats_.estimates;
    estimate(s_, o_, k, est);
  }

  // Searches sample k as taba does; it is then passed over by visit().
  void search(std::int64_t k) {
    const SampleOutcome out =
        search_sample(s_, o_, advance_anomaly(o_.f_before, s_.h, k + 1), stats_);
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

  // A whole range passed over: none of its samples can lower the threshold.
  void pass_over(const SampleRange& range) { stats_.skipped_far += range.last - range.first + 1; }

  void mark_first() { searched_first_ = searched_; }
  void set_step_length(double length) { step_length_ = length; }

 private:
  const MoidSearch& s_;
  const ObjectOrbit& o_;
  double limit_;  // min(ceiling, drop distance)
  double floor_;
  MoidFastStats& stats_;
  double result_ = Moid::no_moid;
  std::int64_t searched_ = -1;        // the latest sample searched
  std::int64_t searched_first_ = -1;  // the sample searched before the sweep
  double step_length_ = 0;            // of the range being swept
};

// The phases of one call: prepare the object, then the coarse pass, the least-first search and
// the sweep over the candidate ranges.

// The call whole, handed to taba.
double hand_to_taba(const MoidSearch& s, double argper_deg, double node_deg, double incl_deg,
                    double e, double a, MoidFastStats& stats) {
  stats = MoidFastStats{};
  stats.literal = true;
  return taba(s.planet, s.steps, s.moid_max, s.a_p, argper_deg, node_deg, incl_deg, e, a);
}

bool in_fast_range(const MoidSearch& s, double argper_deg, double node_deg, double incl_deg,
                   double e, double a) {
  return s.fast && std::isfinite(argper_deg) && std::isfinite(node_deg) &&
         std::isfinite(incl_deg) && std::fabs(argper_deg) <= max_angle_deg &&
         std::fabs(node_deg) <= max_angle_deg && std::fabs(incl_deg) <= max_angle_deg && e >= 0.0 &&
         e < 1.0 && a >= min_a && a <= max_a;
}

// The object's orientation: the cosines and sines of its angles, and its plane vectors,
// a1 = (cos node, sin node, 0) and b1 = (-sin node cos i, cos node cos i, sin i), in the
// planet's perifocal frame.
void orient_object(const MoidSearch& s, double node_deg, double incl_deg, ObjectOrbit& o) {
  const double node = node_deg * deg;
  const double incl = incl_deg * deg;
  o.cos_node = std::cos(node);
  o.sin_node = std::sin(node);
  o.cos_incl = std::cos(incl);
  o.sin_incl = std::sin(incl);
  o.cos_w = std::cos(o.argper);
  o.sin_w = std::sin(o.argper);
  const double a1[3] = {o.cos_node, o.sin_node, 0.0};
  const double b1[3] = {-o.sin_node * o.cos_incl, o.cos_node * o.cos_incl, o.sin_incl};
  auto dot = [](const double* x, const std::array<double, 3>& y) {
    return x[0] * y[0] + x[1] * y[1] + x[2] * y[2];
  };
  o.m = {dot(a1, s.p_axis), dot(b1, s.p_axis), dot(a1, s.q_axis),
         dot(b1, s.q_axis), dot(a1, s.w_axis), dot(b1, s.w_axis)};
}

// Prepares the object: its shape and, when some of its samples can meet the radius bounds,
// those samples (cand) and its orientation. Returns false when none can; the cheap tests come
// first, as most objects of a catalogue fail them.
bool prepare_object(const MoidSearch& s, double argper_deg, double node_deg, double incl_deg,
                    double e, double a, ObjectOrbit& o, Candidates& cand, MoidFastStats& stats) {
  o.argper = argper_deg * deg;
  o.e = e;
  o.a = a;
  o.p = (1.0 - e * e) * a;

  // Every sample's r = p / (1 + e cos f) lies between p / (1 + e) and p / (1 - e) as computed
  // here: cos f is within -1 .. 1 and rounding is monotonic, so the computed 1 + e cos f lies
  // between the computed 1 - e and 1 + e. Most objects of a catalogue stay outside the radius
  // bounds by this test alone.
  if (o.p / (1.0 + e) > s.r_upper || o.p / (1.0 - e) < s.r_lower) return false;

  o.f_before = (twopi - o.argper) - s.h;
  o.f_start = twopi - o.argper;
  if (!find_candidates(s, o, cand)) return false;
  for (int n = 0; n < cand.count; ++n) {
    stats.candidates += cand.range[n].last - cand.range[n].first + 1;
  }
  orient_object(s, node_deg, incl_deg, o);
  return true;
}

// With a narrow window, only the samples near the planet's plane can matter: keeps those of
// cand whose bound on the height is at most limit. Returns false when none is left.
bool keep_near_plane(const MoidSearch& s, const ObjectOrbit& o, double limit, Candidates& cand) {
  Candidates arcs;
  Candidates both;
  if (near_plane(s, o.m, std::max(s.r_lower, o.p / (1.0 + o.e)), limit, arcs) &&
      intersect(cand, arcs, both)) {
    if (both.count == 0) return false;
    cand = both;
  }
  return true;
}

// A candidate range after the coarse pass.
struct CoarseRange {
  SampleRange samples;
  int node_end;        // one past the range's last node in CoarsePass::nodes
  double step_length;  // range_step_length
  double low;          // a bound below which none of the range's samples' distances lies (au)
};

struct CoarseNode {
  std::int64_t k;
  Estimate est;
};

// What the coarse pass leaves for the least-first search and the sweep. (No default member
// values: a call fills only the entries it uses.)
struct CoarsePass {
  CoarseNode nodes[max_nodes];
  CoarseRange ranges[Candidates::max_ranges];
  int range_count;
  int least;  // the node with the least bound of those not surely outside the bounds, or -1
  std::int64_t stride;
};

// The coarse pass: the nodes' estimates, the node with the least bound, and for each range a
// bound below which none of its samples can lie: every sample is within stride / 2 steps of a
// node of its range. Returns false when the nodes do not fit, which cannot happen (see
// max_nodes).
bool coarse_pass(const MoidSearch& s, const ObjectOrbit& o, const Candidates& cand,
                 const Walk& walk, CoarsePass& pass) {
  const std::int64_t stride = coarse_stride(s.steps);
  int count = 0;
  int least = -1;
  for (int n = 0; n < cand.count; ++n) {
    CoarseRange& range = pass.ranges[n];
    range.samples = cand.range[n];
    range.step_length = range_step_length(s, o, range.samples);
    double lowest = infinity;
    for (std::int64_t k = range.samples.first;; k += stride) {
      k = std::min(k, range.samples.last);
      if (count == max_nodes) return false;
      CoarseNode& node = pass.nodes[count];
      node.k = k;
      walk.at(k, node.est);
      lowest = std::min(lowest, node.est.lower_bound);
      if (!node.est.outside && node.est.lower_bound > -infinity &&
          (least < 0 || node.est.lower_bound < pass.nodes[least].est.lower_bound)) {
        least = count;
      }
      ++count;
      if (k == range.samples.last) break;
    }
    range.node_end = count;
    range.low = lowest - static_cast<double>(stride / 2) * range.step_length;
  }
  pass.range_count = cand.count;
  pass.least = least;
  pass.stride = stride;
  return true;
}

// The least-first search: the sample with the least bound near the coarse pass's least node
// (found by halving steps to either side) is searched, so that the result is near its final
// value before the other samples are weighed against it. (Any first choice gives the same
// result.)
void search_least_first(const MoidSearch& s, const CoarsePass& pass, Walk& walk) {
  if (pass.least < 0) return;
  int n = 0;
  while (pass.ranges[n].node_end <= pass.least) ++n;
  const CoarseRange& range = pass.ranges[n];
  if (range.low > walk.threshold()) return;
  std::int64_t k_least = pass.nodes[pass.least].k;
  Estimate e_least = pass.nodes[pass.least].est;
  for (std::int64_t step = pass.stride / 2; step >= 1; step /= 2) {
    for (const std::int64_t k : {k_least - step, k_least + step}) {
      if (k < range.samples.first || k > range.samples.last) continue;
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

// The sweep: every range from its first sample to its last, the nodes, and between two nodes
// the samples that the bounds at both ends do not pass over.
void sweep(const CoarsePass& pass, Walk& walk) {
  int first_node = 0;
  for (int n = 0; n < pass.range_count && !walk.finished(); ++n) {
    const CoarseRange& range = pass.ranges[n];
    if (range.low > walk.threshold()) {
      walk.pass_over(range.samples);
    } else {
      walk.set_step_length(range.step_length);
      for (int i = first_node; i < range.node_end; ++i) {
        const CoarseNode& node = pass.nodes[i];
        walk.visit(node.k, node.est);
        if (i + 1 < range.node_end) {
          const CoarseNode& next = pass.nodes[i + 1];
          walk.between(node.k, node.est, next.k, next.est);
        }
      }
    }
    first_node = range.node_end;
  }
}

// taba's search with a window: samples whose bests can only lie above ceiling are left out,
// and a result below floor ends the search. With ceiling +infinity and floor -infinity the
// result is taba's to the bit; otherwise it is taba's whenever taba's lies in floor ..
// ceiling, and lies on the same side of the window as taba's when taba's does not.
double taba_fast_search(const MoidSearch& s, double argper_deg, double node_deg, double incl_deg,
                        double e, double a, double ceiling, double floor, MoidFastStats& stats) {
  stats = MoidFastStats{};
  if (!in_fast_range(s, argper_deg, node_deg, incl_deg, e, a)) {
    return hand_to_taba(s, argper_deg, node_deg, incl_deg, e, a, stats);
  }
  if (s.all_dropped) {
    stats.all_dropped = true;
    return Moid::no_moid;
  }
  ObjectOrbit o;
  Candidates cand;
  if (!prepare_object(s, argper_deg, node_deg, incl_deg, e, a, o, cand, stats)) {
    stats.no_sample_in_bounds = true;
    return Moid::no_moid;
  }
  Walk walk(s, o, ceiling, floor, stats);
  if (!keep_near_plane(s, o, walk.threshold(), cand)) return Moid::no_moid;
  CoarsePass pass;
  if (!coarse_pass(s, o, cand, walk, pass)) {
    return hand_to_taba(s, argper_deg, node_deg, incl_deg, e, a, stats);
  }
  search_least_first(s, pass, walk);
  sweep(pass, walk);
  return walk.result();
}

}  // namespace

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
  s.r_lower = q_p - Moid::radius_margin * moid_max;
  s.r_upper = aphel_p + Moid::radius_margin * moid_max;
  s.drop_distance = Moid::drop_factor * moid_max;
  s.p_p = (1.0 - e_p * e_p) * a_p;
  s.cos_node_p = std::cos(planet.node_p);
  s.sin_node_p = std::sin(planet.node_p);
  s.cos_incl_p = std::cos(planet.i_p);
  s.sin_incl_p = std::sin(planet.i_p);
  s.scan_cap = Moid::scan_cap(steps);

  // Every first scan spans 19 steps of the planet's anomaly, so its first and last probes are
  // at least 2 q_p sin(19 h / 2) apart and one of them at least half that from the sample.
  // When the drop distance is below that (with a wide margin), every sample is dropped.
  constexpr double first_scan_steps = Moid::probes - 1;
  if (first_scan_steps * s.h < std::numbers::pi) {
    const double half_span = q_p * std::sin(0.5 * first_scan_steps * s.h);
    s.all_dropped = s.drop_distance < half_span * (1.0 - 1e-6);
  }

  s.perihelion_p = q_p;
  s.aphelion_p = aphel_p;
  describe_planet_ellipse(s);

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
