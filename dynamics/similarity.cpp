/*
 * Measures how alike two orbits are, and finds every pair in a catalogue whose weighted element
 * distance lies within a bound. d_criteria gives three D criteria from perihelion elements, and
 * NaN for all three when either orbit has a non-finite element, q <= 0 or e < 0. pair_distance_m_s
 * scales a weighted root sum of squares of the differences in a, e, sin i, node and longitude of
 * perihelion by the circular speed at the pair's mean a. ClosePairSearch sorts the elliptic orbits
 * by a, splits them into bands of log a and grids each band in e and sin i. find then visits, for
 * each query, only nearby cells of its own band and lower bands, and keeps a pair only when
 * pair_distance_m_s itself is within the bound.
 */
#include "dynamics/similarity.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "dynamics/constants.h"

namespace orbsieve {
namespace {

// Degrees to radians with pi itself: these measures are not the MOID search's, whose turn is
// the ten-digit OrbitConstants::twopi.
constexpr double rad = std::numbers::pi / 180.0;

// An angle (deg) in [0, 360).
double reduced_deg(double x) {
  double r = std::fmod(x, 360.0);
  if (r < 0) r += 360.0;
  // For a tiny negative x, r + 360 rounds to 360 itself, so that case is mapped to 0 to keep the
  // result below 360.
  return r >= 360.0 ? 0.0 : r;
}

// Besides finiteness, q > 0 keeps the relative q difference in d_criteria from dividing by zero.
bool usable(const PerihelionElements& o) {
  return std::isfinite(o.q_au) && std::isfinite(o.e) && std::isfinite(o.incl_deg) &&
         std::isfinite(o.node_deg) && std::isfinite(o.argper_deg) && o.q_au > 0 && o.e >= 0;
}

// The direction of perihelion as a unit vector from its ecliptic longitude and latitude
// (Drummond 1981): lambda = Om + atan2(cos i sin w, cos w), sin beta = sin i sin w.
struct Direction {
  double x, y, z;
};
Direction perihelion_direction(double incl, double node, double argper) {
  const double lambda = node + std::atan2(std::cos(incl) * std::sin(argper), std::cos(argper));
  // Rounding can push the product just past 1, and the clamp keeps the square root's argument
  // non-negative.
  const double sin_beta = std::clamp(std::sin(incl) * std::sin(argper), -1.0, 1.0);
  const double cos_beta = std::sqrt(1.0 - sin_beta * sin_beta);
  return {cos_beta * std::cos(lambda), cos_beta * std::sin(lambda), sin_beta};
}

// The angle between two unit vectors (rad), from the sine and cosine of it.
double angle_between(const Direction& u, const Direction& v) {
  const double cx = u.y * v.z - u.z * v.y;
  const double cy = u.z * v.x - u.x * v.z;
  const double cz = u.x * v.y - u.y * v.x;
  // atan2 of the cross product's length and the dot product stays accurate near 0 and near pi,
  // where acos of the dot product alone loses digits.
  return std::atan2(std::sqrt(cx * cx + cy * cy + cz * cz), u.x * v.x + u.y * v.y + u.z * v.z);
}

double square(double x) { return x * x; }

}  // namespace

DCriteria d_criteria(const PerihelionElements& a, const PerihelionElements& b) {
  if (!usable(a) || !usable(b)) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    return {nan, nan, nan};
  }
  // Reducing every angle to [0, 360) first keeps the node difference used for s in (-360, 360).
  const double node_a_deg = reduced_deg(a.node_deg), node_b_deg = reduced_deg(b.node_deg);
  const double i_a = reduced_deg(a.incl_deg) * rad, i_b = reduced_deg(b.incl_deg) * rad;
  const double w_a = reduced_deg(a.argper_deg) * rad, w_b = reduced_deg(b.argper_deg) * rad;
  const double node_a = node_a_deg * rad, node_b = node_b_deg * rad;
  const double d_node = node_b - node_a;

  // The angle I between the planes: (2 sin(I/2))^2.
  const double chord_i = 2.0 * std::sin((i_b - i_a) / 2.0);
  const double chord_node = 2.0 * std::sin(d_node / 2.0);
  // Squared chord between the two orbit poles; for example, equal nodes leave only (2 sin((i_b -
  // i_a)/2))^2, and i_a = 0 removes the node term.
  const double chord_planes_sq =
      square(chord_i) + std::sin(i_a) * std::sin(i_b) * square(chord_node);
  // The clamp absorbs rounding above 1, and (1 - s)(1 + s) keeps precision near s = 1; planes is
  // I, in [0, pi].
  const double sin_half_i = std::min(std::sqrt(chord_planes_sq) / 2.0, 1.0);
  const double cos_half_i = std::sqrt(std::max(0.0, (1.0 - sin_half_i) * (1.0 + sin_half_i)));
  const double planes = 2.0 * std::atan2(sin_half_i, cos_half_i);

  // pi_BA, the angle between the perihelia from the common node (Southworth and Hawkins 1963).
  const double numerator = std::cos((i_b + i_a) / 2.0) * std::sin(d_node / 2.0);
  // When I = pi its half-angle cosine is 0, and the ratio is taken as +1 or -1 with the
  // numerator's sign; the clamp keeps asin's argument inside [-1, 1].
  double ratio = cos_half_i > 0 ? numerator / cos_half_i : std::copysign(1.0, numerator);
  ratio = std::clamp(ratio, -1.0, 1.0);
  // s is +1 when the reduced nodes are at most 180 deg apart and -1 otherwise: nodes 10 and 350
  // give s = -1.
  const double s = std::fabs(node_b_deg - node_a_deg) <= 180.0 ? 1.0 : -1.0;
  const double pi_ba = (w_b - w_a) + 2.0 * s * std::asin(ratio);
  const double mean_e = (a.e + b.e) / 2.0;
  const double perihelia_term = square(mean_e) * square(2.0 * std::sin(pi_ba / 2.0));

  const double de = b.e - a.e;
  const double dq = b.q_au - a.q_au;
  // The denominator is positive because both orbits passed usable.
  const double dq_relative = dq / (b.q_au + a.q_au);
  DCriteria d;
  d.d_sh = std::sqrt(square(de) + square(dq) + chord_planes_sq + perihelia_term);
  d.d_h = std::sqrt(square(de) + square(dq_relative) + chord_planes_sq + perihelia_term);

  // Drummond (1981): relative differences, and angles as fractions of pi.
  const double e_sum = a.e + b.e;
  // Only two circular orbits give e_sum 0, and then de is 0 too, so the term is set to 0 instead
  // of 0/0.
  const double de_relative = e_sum > 0 ? de / e_sum : 0.0;
  const double theta = angle_between(perihelion_direction(i_a, node_a, w_a),
                                     perihelion_direction(i_b, node_b, w_b));
  d.d_d = std::sqrt(square(de_relative) + square(dq_relative) +
                    square(planes / std::numbers::pi) +
                    square(mean_e) * square(theta / std::numbers::pi));
  return d;
}

// k / sqrt(a) is the circular speed in au per day, so a = 4 gives half the speed at a = 1.
double mean_orbital_speed_m_s(double a_au) {
  return gauss_k / std::sqrt(a_au) * metres_per_second_per_au_per_day;
}

// The result lies in (-180, 180]: b 10 and a 350 give -340 + 360 = 20, and b 350 and a 10 give 340
// - 360 = -20.
double angle_difference_deg(double b_deg, double a_deg) {
  double d = std::fmod(b_deg - a_deg, 360.0);
  if (d > 180.0) d -= 360.0;
  if (d <= -180.0) d += 360.0;
  return d;
}

double pair_distance_m_s(const PairElements& a, const PairElements& b) {
  using W = PairDistanceWeights;
  const double mean_a = (a.a_au + b.a_au) / 2.0;
  // !(x > 0) also rejects NaN, and a mean that overflows to infinity gives NaN instead of a
  // distance.
  if (!(a.a_au > 0) || !(b.a_au > 0) || !std::isfinite(mean_a)) {
    return std::numeric_limits<double>::quiet_NaN();
  }
  const double da = (b.a_au - a.a_au) / mean_a;
  const double de = b.e - a.e;
  const double dsini = std::sin(b.incl_deg * rad) - std::sin(a.incl_deg * rad);
  const double dnode = angle_difference_deg(b.node_deg, a.node_deg) * rad;
  const double dlonper = angle_difference_deg(b.lonper_deg, a.lonper_deg) * rad;
  const double sum = W::k_a * square(da) + W::k_e * square(de) + W::k_i * square(dsini) +
                     W::k_node * square(dnode) + W::k_lonper * square(dlonper);
  return mean_orbital_speed_m_s(mean_a) * std::sqrt(sum);
}

}  // namespace orbsieve

namespace orbsieve {
namespace {

// Only bound orbits with finite elements, a > 0 and 0 <= e < 1 enter the search; the others are
// never paired.
bool is_ellipse(const PairElements& o) {
  return std::isfinite(o.a_au) && std::isfinite(o.e) && std::isfinite(o.incl_deg) &&
         std::isfinite(o.node_deg) && std::isfinite(o.lonper_deg) && o.a_au > 0 && o.e >= 0 &&
         o.e < 1;
}

// Each bound is widened by this fraction of itself, far beyond the rounding of the terms.
constexpr double widening = 1.0 + 1e-6;

// No cell narrower than this (so that cell indices stay within 2^21 of 0).
constexpr double narrowest_cell = 1.0 / (1 << 20);

// |x - y| for angles in [0, 2 pi), the shorter way round (rad).
double angle_gap(double x, double y) {
  const double d = std::fabs(x - y);
  return d > std::numbers::pi ? 2.0 * std::numbers::pi - d : d;
}

double reduced_rad(double deg) { return reduced_deg(deg) * rad; }

std::int64_t cell_of(double x, double width) {
  return static_cast<std::int64_t>(std::floor(x / width));
}

// Offsetting by 2^31 makes the unsigned keys order by ie and then by is, so for one ie the keys of
// is_low through is_high form one contiguous sorted run.
std::uint64_t key_of(std::int64_t ie, std::int64_t is) {
  constexpr std::int64_t offset = std::int64_t{1} << 31;
  return (static_cast<std::uint64_t>(ie + offset) << 32) |
         static_cast<std::uint64_t>(static_cast<std::uint32_t>(is + offset));
}

}  // namespace

ClosePairSearch::ClosePairSearch(std::span<const PairElements> orbits, double d_max_m_s)
    : orbits_(orbits), d_max_(d_max_m_s) {
  // A negative, NaN or infinite bound leaves sorted_ empty, so find reports no pair.
  if (!(d_max_m_s >= 0) || !std::isfinite(d_max_m_s)) return;
  sorted_.reserve(orbits.size());
  for (std::size_t k = 0; k < orbits.size(); ++k) {
    const PairElements& o = orbits[k];
    if (!is_ellipse(o)) continue;
    sorted_.push_back({static_cast<std::uint32_t>(k), 0, o.a_au, o.e,
                       std::sin(o.incl_deg * rad), reduced_rad(o.node_deg),
                       reduced_rad(o.lonper_deg)});
  }
  // The index breaks ties in a, so no earlier position has a larger a and the order is fixed.
  std::sort(sorted_.begin(), sorted_.end(), [](const Sorted& x, const Sorted& y) {
    return x.a < y.a || (x.a == y.a && x.index < y.index);
  });
  using W = PairDistanceWeights;
  cell_keys_.resize(sorted_.size());
  slot_position_.resize(sorted_.size());
  std::vector<std::pair<std::uint64_t, std::uint32_t>> slots;
  for (std::size_t p = 0; p < sorted_.size();) {
    Band band;
    band.index = static_cast<int>(std::floor(std::log(sorted_[p].a) / band_width));
    band.first = p;
    std::size_t q = p;
    while (q < sorted_.size() &&
           static_cast<int>(std::floor(std::log(sorted_[q].a) / band_width)) == band.index) {
      ++q;
    }
    band.last = q;
    // This is the band's largest a, so its speed is the band's lowest and v is the largest reach
    // that any query inside the band computes.
    band.a_high = sorted_[q - 1].a;
    const double v = d_max_ / mean_orbital_speed_m_s(band.a_high) * widening;
    // narrowest_cell keeps |index| <= 2^20 for e in [0, 1) and sin i in [-1, 1], which fits the 32
    // bits key_of gives each index.
    band.cell_e = std::max(v / std::sqrt(W::k_e), narrowest_cell);
    band.cell_sin_i = std::max(v / std::sqrt(W::k_i), narrowest_cell);
    const int b = static_cast<int>(bands_.size());
    slots.clear();
    for (std::size_t r = p; r < q; ++r) {
      sorted_[r].band = b;
      slots.emplace_back(cell_key(band, sorted_[r].e, sorted_[r].sin_i),
                         static_cast<std::uint32_t>(r));
    }
    // Within a band, positions are reordered by key: at p + r, cell_keys_ holds the r-th smallest
    // key and slot_position_ holds its sorted_ position, so a binary search finds each run of
    // cells.
    std::sort(slots.begin(), slots.end());
    for (std::size_t r = 0; r < slots.size(); ++r) {
      cell_keys_[p + r] = slots[r].first;
      slot_position_[p + r] = slots[r].second;
    }
    bands_.push_back(band);
    p = q;
  }
}

std::uint64_t ClosePairSearch::cell_key(const Band& band, double e, double sin_i) const {
  return key_of(cell_of(e, band.cell_e), cell_of(sin_i, band.cell_sin_i));
}

void ClosePairSearch::find(std::size_t begin, std::size_t end, std::vector<ClosePair>& out) const {
  using W = PairDistanceWeights;
  end = std::min(end, sorted_.size());
  for (std::size_t j = begin; j < end; ++j) {
    const Sorted& s = sorted_[j];
    // Every partner has a <= s.a, so the pair's mean a is at most s.a.
    const double v = d_max_ / mean_orbital_speed_m_s(s.a) * widening;
    // The speed at the pair's mean a is at least that at s.a, so d <= d_max needs every weighted
    // term k x^2 <= v^2, that is |x| <= v / sqrt(k).
    const double c = v / std::sqrt(W::k_a);
    // (a_j - a_i) / ((a_i + a_j) / 2) <= c.
    const double a_min = c >= 2.0 ? 0.0 : s.a * (1.0 - c / 2.0) / (1.0 + c / 2.0) / widening;
    const double reach_e = v / std::sqrt(W::k_e);
    const double reach_sin_i = v / std::sqrt(W::k_i);
    const double reach_node = v / std::sqrt(W::k_node);
    const double reach_lonper = v / std::sqrt(W::k_lonper);
    // Lower bands hold smaller a, so the first band whose largest a is below a_min ends the scan.
    for (int b = s.band; b >= 0; --b) {
      const Band& band = bands_[static_cast<std::size_t>(b)];
      if (band.a_high < a_min) break;
      const std::int64_t ie_low = std::max<std::int64_t>(cell_of(s.e - reach_e, band.cell_e), 0);
      const std::int64_t ie_high = cell_of(std::min(s.e + reach_e, 1.0), band.cell_e);
      const std::int64_t is_low = cell_of(std::max(s.sin_i - reach_sin_i, -1.0), band.cell_sin_i);
      const std::int64_t is_high = cell_of(std::min(s.sin_i + reach_sin_i, 1.0), band.cell_sin_i);
      const auto keys_begin = cell_keys_.begin() + static_cast<std::ptrdiff_t>(band.first);
      const auto keys_end = cell_keys_.begin() + static_cast<std::ptrdiff_t>(band.last);
      for (std::int64_t ie = ie_low; ie <= ie_high; ++ie) {
        const std::uint64_t key_high = key_of(ie, is_high);
        for (auto it = std::lower_bound(keys_begin, keys_end, key_of(ie, is_low));
             it != keys_end && *it <= key_high; ++it) {
          const std::uint32_t p = slot_position_[static_cast<std::size_t>(it - cell_keys_.begin())];
          // Only earlier positions are partners, so each pair is met once, from its later member,
          // and no orbit pairs with itself.
          if (p >= j) continue;
          const Sorted& t = sorted_[p];
          // These per-element bounds are necessary for d <= d_max, so they drop pairs without
          // computing the full distance.
          if (t.a < a_min || std::fabs(t.e - s.e) > reach_e ||
              std::fabs(t.sin_i - s.sin_i) > reach_sin_i ||
              angle_gap(t.node, s.node) > reach_node ||
              angle_gap(t.lonper, s.lonper) > reach_lonper) {
            continue;
          }
          // Passing the lower index first gives each pair the same argument order, and so the same
          // distance, whichever member queried.
          const std::uint32_t first = std::min(s.index, t.index);
          const std::uint32_t second = std::max(s.index, t.index);
          const double d = pair_distance_m_s(orbits_[first], orbits_[second]);
          if (d <= d_max_) out.push_back({first, second, d});
        }
      }
    }
  }
}

std::vector<ClosePair> ClosePairSearch::all() const {
  std::vector<ClosePair> pairs;
  find(0, queries(), pairs);
  // Sorting by first and then second index makes the list independent of the band and cell order
  // of the scan.
  std::sort(pairs.begin(), pairs.end(), [](const ClosePair& x, const ClosePair& y) {
    return x.first < y.first || (x.first == y.first && x.second < y.second);
  });
  return pairs;
}

}  // namespace orbsieve
