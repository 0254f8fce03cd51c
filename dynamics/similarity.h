#ifndef ORBSIEVE_DYNAMICS_SIMILARITY_H
#define ORBSIEVE_DYNAMICS_SIMILARITY_H

// How alike two heliocentric orbits are: the D-criteria of meteor astronomy (Southworth and
// Hawkins, Drummond, Jopek), which hold for every conic, and the distance of an asteroid pair
// in osculating elements (Pravec and Vokrouhlicky), which holds for ellipses.
//
// References:
//   Southworth R. B., Hawkins G. S. (1963), Smithsonian Contrib. Astrophys. 7, 261: D_SH.
//   Drummond J. D. (1981), Icarus 45, 545: D_D.
//   Jopek T. J. (1993), Icarus 106, 603: D_H.
//   Pravec P., Vokrouhlicky D. (2009), Icarus 204, 580: the pair distance d.

#include <cstdint>
#include <span>
#include <vector>

namespace orbsieve {

/// An orbit as the D-criteria read it: any conic, given by its perihelion.
struct PerihelionElements {
  double q_au = 0;        ///< perihelion distance (au), > 0
  double e = 0;           ///< eccentricity, >= 0 (1: parabola, above: hyperbola)
  double incl_deg = 0;    ///< inclination to the J2000 ecliptic (deg)
  double node_deg = 0;    ///< longitude of the ascending node (deg)
  double argper_deg = 0;  ///< argument of perihelion (deg)
};

/// The three D-criteria of one pair of orbits.
struct DCriteria {
  double d_sh = 0;  ///< Southworth and Hawkins (1963)
  double d_d = 0;   ///< Drummond (1981)
  double d_h = 0;   ///< Jopek (1993)
};

/// The D-criteria between orbits A and B.
///
/// Given: a, b, any two conics (angles in degrees, any value: each is reduced to 0..360
///        before the differences are taken).
/// Returned: D_SH, D_D and D_H, each >= 0 and symmetric in A and B (the same value, to
///           rounding, with A and B swapped); 0 for two equal orbits.
/// Notes:
/// 1) With I the angle between the orbit planes,
///      (2 sin(I/2))^2 = (2 sin((i_B - i_A)/2))^2 + sin i_A sin i_B (2 sin((Om_B - Om_A)/2))^2,
///    and pi_BA the angle between the perihelia measured from the common node,
///      pi_BA = (w_B - w_A) + 2 s arcsin(cos((i_B + i_A)/2) sin((Om_B - Om_A)/2) / cos(I/2)),
///    s = +1 when |Om_B - Om_A| <= 180 deg, else -1 (Southworth and Hawkins 1963):
///      D_SH^2 = (e_B - e_A)^2 + (q_B - q_A)^2 + (2 sin(I/2))^2
///               + ((e_A + e_B)/2)^2 (2 sin(pi_BA/2))^2,
///      D_H^2  = D_SH^2 with (q_B - q_A) replaced by (q_B - q_A)/(q_B + q_A) (Jopek 1993).
///    The arcsin's argument is held to [-1, 1] against rounding; two orbits in opposite planes
///    (I = 180 deg) give cos(I/2) = 0, and the arcsin is then taken as +-90 deg.
/// 2) Drummond (1981), with I in radians and theta the angle between the two directions of
///    perihelion, of ecliptic longitude lambda = Om + atan2(cos i sin w, cos w) and latitude
///    sin beta = sin i sin w:
///      D_D^2 = ((e_B - e_A)/(e_B + e_A))^2 + ((q_B - q_A)/(q_B + q_A))^2 + (I/pi)^2
///              + ((e_A + e_B)/2)^2 (theta/pi)^2;
///    e_A + e_B = 0 makes the first term 0/0, taken as 0. I and theta are found with atan2
///    of a sine and a cosine, so that they keep their accuracy near 0.
/// 3) Bad input (q <= 0, e < 0, a value not finite) gives NaN in all three. Pure.
DCriteria d_criteria(const PerihelionElements& a, const PerihelionElements& b);

/// An orbit as the pair distance reads it: an ellipse.
struct PairElements {
  double a_au = 0;        ///< semimajor axis (au), > 0
  double e = 0;           ///< eccentricity, 0 <= e < 1
  double incl_deg = 0;    ///< inclination (deg)
  double node_deg = 0;    ///< longitude of the ascending node (deg)
  double lonper_deg = 0;  ///< longitude of perihelion varpi = node + argument of perihelion (deg)
};

/// Weights of the pair distance (Pravec and Vokrouhlicky 2009, their Eq. 1).
struct PairDistanceWeights {
  static constexpr double k_a = 5.0 / 4.0;
  static constexpr double k_e = 2.0;
  static constexpr double k_i = 2.0;
  static constexpr double k_node = 1e-4;
  static constexpr double k_lonper = 1e-4;
};

/// Metres per second in one au per day: 149597870700 m / 86400 s.
inline constexpr double metres_per_second_per_au_per_day = 149597870700.0 / 86400.0;

/// The mean orbital speed n a = k / sqrt(a) (m/s) at semimajor axis a_au (au), k the Gaussian
/// constant.
double mean_orbital_speed_m_s(double a_au);

/// The difference of two angles (deg), B - A, taken in (-180, 180] (deg).
double angle_difference_deg(double b_deg, double a_deg);

/// The distance d (m/s) of two ellipses in osculating elements (Pravec and Vokrouhlicky 2009):
///   (d / (n a))^2 = k_a (da/a)^2 + k_e (de)^2 + k_i (d sin i)^2 + k_node (dOm)^2
///                   + k_lonper (dvarpi)^2,
/// the weights of PairDistanceWeights, da = a_B - a_A, a = (a_A + a_B)/2 the mean of the two,
/// n a = mean_orbital_speed_m_s(a), and dOm and dvarpi in radians, taken in (-pi, pi].
///
/// Returned: d >= 0 (m/s), symmetric in A and B; 0 for equal orbits. NaN when a value is not
/// finite or an a is not above 0. Pure.
double pair_distance_m_s(const PairElements& a, const PairElements& b);

/// A pair of orbits of a ClosePairSearch: indices into its orbits, first < second, and their
/// pair distance pair_distance_m_s(orbits[first], orbits[second]) (m/s).
struct ClosePair {
  std::uint32_t first = 0;
  std::uint32_t second = 0;
  double d_m_s = 0;
};

/// Every pair of a list of ellipses whose pair distance is at most d_max (m/s), found without
/// comparing every pair with every other.
///
/// Method. For a pair with d <= d_max, each term of the sum is at most (d_max / (n a))^2, with
/// n a the mean orbital speed at the pair's mean semimajor axis, which is at most the larger
/// a_hi of the two; so with v = d_max / mean_orbital_speed_m_s(a_hi):
///   |da| / a_mean <= v / sqrt(k_a),  |de| <= v / sqrt(k_e),  |d sin i| <= v / sqrt(k_i),
///   |dOm| <= v / sqrt(k_node),  |dvarpi| <= v / sqrt(k_lonper).
/// The orbits are sorted by a and put in bands of ln a (width band_width); in each band, in
/// cells of e and sin i whose widths are these bounds at the band's largest a, and the band's
/// orbits sorted by cell. Each orbit looks for its partners of smaller a (ties: the earlier in
/// the sorted order), so each pair is met once: in every band down to the smallest a that
/// the first bound allows, in the cells that the e and sin i bounds reach, keeping those
/// within the node and longitude-of-perihelion bounds; each bound is widened by 1e-6 of itself
/// against rounding. The pair distance itself, computed as pair_distance_m_s(orbits[first],
/// orbits[second]) with first < second (the same call a comparison of every pair makes, bit
/// for bit), decides. Expected work: the orbits' count times the few neighbours within the
/// bounds; memory: about 70 bytes an orbit.
///
/// Orbits that are not ellipses (a not above 0, e outside 0 <= e < 1, a value not finite) are
/// in no pair. d_max below 0 or not finite: no pairs. Pure; `find` may be called from several
/// threads at once.
class ClosePairSearch {
 public:
  static constexpr double band_width = 0.02;  ///< width of a band in ln a

  /// Given: orbits, at most 2^32 - 1 of them (kept by reference: they must outlive the
  /// search); d_max_m_s, the largest pair distance (m/s).
  ClosePairSearch(std::span<const PairElements> orbits, double d_max_m_s);

  /// The orbits that look for partners, as positions 0 .. queries() - 1 of the sorted order.
  std::size_t queries() const { return sorted_.size(); }

  /// Appends to `out` the pairs found by the orbits at sorted positions [begin, end), in no
  /// particular order. Every pair with d <= d_max is found by exactly one position.
  void find(std::size_t begin, std::size_t end, std::vector<ClosePair>& out) const;

  /// The pairs of every position, sorted by (first, second).
  std::vector<ClosePair> all() const;

 private:
  struct Band {
    int index = 0;              // floor(ln a / band_width)
    double a_high = 0;          // the band's largest a (au)
    double cell_e = 0;          // cell width in e
    double cell_sin_i = 0;      // cell width in sin i
    std::size_t first = 0;      // the band's slots in cell_keys_ / slot_position_
    std::size_t last = 0;
  };
  // An orbit in the sorted order, with what the bounds compare.
  struct Sorted {
    std::uint32_t index;  // into orbits_
    int band;             // into bands_
    double a, e, sin_i, node, lonper;  // node and lonper in radians
  };
  std::uint64_t cell_key(const Band& band, double e, double sin_i) const;

  std::span<const PairElements> orbits_;
  double d_max_ = 0;
  std::vector<Sorted> sorted_;
  std::vector<Band> bands_;
  std::vector<std::uint64_t> cell_keys_;        // per band, sorted
  std::vector<std::uint32_t> slot_position_;    // the sorted position of each slot
};

}  // namespace orbsieve

#endif
