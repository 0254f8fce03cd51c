#ifndef ORBSIEVE_RUN_CLOSE_PAIRS_H
#define ORBSIEVE_RUN_CLOSE_PAIRS_H

// The catalogue's close pairs (--pairs DMAX): every pair of selected bound objects whose
// distance in osculating elements (Pravec and Vokrouhlicky 2009, pair_distance_m_s) is at
// most DMAX m/s, written as the pairs table BASE.pairs.csv at the end of the run.

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "catalogue/comet_record.h"
#include "catalogue/orbit_record.h"
#include "dynamics/conic.h"
#include "dynamics/similarity.h"

namespace orbsieve {

/// Gathers the selected objects, in the order of selection, and finds their close pairs.
class PairCollector {
 public:
  /// Given: d_max_m_s, the largest pair distance (m/s), >= 0.
  explicit PairCollector(double d_max_m_s) : d_max_(d_max_m_s) {}

  /// Adds a selected object; one that is not an ellipse (e >= 1, a <= 0) is in no pair and is
  /// not kept.
  void add(const OrbitRecord& record);
  void add(const CometRecord& record, const ConicOrbit& orbit);

  /// The objects kept so far.
  std::size_t size() const { return elements_.size(); }

  /// Every pair with d <= d_max, as indices into the objects kept (first < second, in the
  /// order of selection), sorted by (first, second). The search runs on every processor (at
  /// most 8 threads), with the interrupt, termination and hangup signals blocked in them.
  std::vector<ClosePair> pairs() const;

  /// The pairs table's line of a pair (csv_pair_line): designations, numbers, d, D_SH and
  /// the differences second minus first.
  std::string line(const ClosePair& pair) const;

  /// Writes every pair's line to the pairs table (write_pairs_line), in the order of pairs().
  void write() const;

 private:
  struct Name {
    std::array<char, 12> text{};
    std::uint8_t size = 0;
    std::int32_t number = 0;
  };
  void keep(std::string_view designation, std::int32_t number, const PairElements& elements,
            double argper_deg);

  double d_max_;
  std::vector<PairElements> elements_;
  std::vector<double> argper_deg_;
  std::vector<Name> names_;
};

}  // namespace orbsieve

#endif
