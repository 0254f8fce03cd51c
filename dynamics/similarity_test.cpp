#include "dynamics/similarity.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace orbsieve {
namespace {

// The expected values were computed apart from this code, in Python, from the orbits' vectors
// rather than the closed formulas: I as the angle between the orbit normals W (and
// (2 sin(I/2))^2 as |W_A - W_B|^2), pi_BA as the difference of each perihelion's angle from the
// mutual node line W_A x W_B measured in its own plane, and Drummond's theta as the angle
// between the perihelion vectors P. Elements: q (au), e, i, node, argument of perihelion (deg).
struct DCase {
  std::string name;
  PerihelionElements a, b;
  double d_sh, d_d, d_h;
};

const std::vector<DCase>& d_cases() {
  static const std::vector<DCase> cases = {
      // (3200) Phaethon and the mean Geminid orbit.
      {"PhaethonGeminids",
       {0.139849, 0.889887, 22.2567, 265.2197, 322.1854},
       {0.1409, 0.8958, 23.62, 261.41, 324.35},
       0.041372648973307481, 0.014078874026742088, 0.041528372279312276},
      // Node difference of 290 degrees, and of -290 with A and B swapped: s = -1.
      {"NodeGapAbove180",
       {1.05, 0.35, 12.0, 10.0, 40.0},
       {0.95, 0.42, 8.5, 300.0, 150.0},
       0.36227281131411321, 0.15123945346201681, 0.35176922807066435},
      {"NodeGapBelowMinus180",
       {0.95, 0.42, 8.5, 300.0, 150.0},
       {1.05, 0.35, 12.0, 10.0, 40.0},
       0.36227281131411332, 0.15123945346201681, 0.35176922807066441},
      // Two retrograde orbits (1P/Halley and a neighbour).
      {"Retrograde",
       {0.586, 0.967, 162.26, 58.42, 111.33},
       {0.62, 0.94, 165.5, 45.0, 100.0},
       0.099661785625321145, 0.043977994217220255, 0.097832925559167602},
      // An ellipse of e = 0.96 against a hyperbola.
      {"OpenOrbit",
       {0.96, 0.9639, 113.45, 139.38, 152.98},
       {1.2, 1.05, 110.0, 150.0, 160.0},
       0.3179549710839486, 0.14027804025109336, 0.23630709394628899},
      {"ParabolaHyperbola",
       {0.5, 1.0, 45.0, 80.0, 200.0},
       {0.7, 2.5, 30.0, 260.0, 10.0},
       1.96606572184024, 0.64975168398540362, 1.9629549664658539},
      {"ProgradeRetrograde",
       {2.1, 0.1, 5.0, 100.0, 20.0},
       {2.3, 0.2, 175.0, 120.0, 300.0},
       2.0143777060495909, 1.0046247708898743, 2.0049398141420829},
  };
  return cases;
}

void PrintTo(const DCase& c, std::ostream* os) { *os << c.name; }

class DCriteriaTable : public testing::TestWithParam<DCase> {};

TEST_P(DCriteriaTable, MatchesValuesComputedApartInBothOrders) {
  const DCase& c = GetParam();
  for (const bool swapped : {false, true}) {
    const DCriteria d = swapped ? d_criteria(c.b, c.a) : d_criteria(c.a, c.b);
    EXPECT_NEAR(d.d_sh, c.d_sh, 1e-12 * c.d_sh) << (swapped ? "B, A" : "A, B");
    EXPECT_NEAR(d.d_d, c.d_d, 1e-12 * c.d_d) << (swapped ? "B, A" : "A, B");
    EXPECT_NEAR(d.d_h, c.d_h, 1e-12 * c.d_h) << (swapped ? "B, A" : "A, B");
  }
}

INSTANTIATE_TEST_SUITE_P(Similarity, DCriteriaTable, testing::ValuesIn(d_cases()),
                         [](const testing::TestParamInfo<DCase>& param) { return param.param.name; });

TEST(DCriteria, EqualOrbitsGiveZero) {
  for (const PerihelionElements& o :
       {PerihelionElements{0.14, 0.89, 22.3, 265.2, 322.2},
        PerihelionElements{0.96, 0.9639, 113.45, 139.38, 152.98},
        PerihelionElements{1.2, 3.0, 179.0, 0.0, 359.9}, PerihelionElements{2.5, 0.0, 0.0, 0.0, 0.0}}) {
    const DCriteria d = d_criteria(o, o);
    EXPECT_EQ(d.d_sh, 0.0);
    EXPECT_EQ(d.d_d, 0.0);
    EXPECT_EQ(d.d_h, 0.0);
  }
}

TEST(DCriteria, AnglesAreTakenModuloATurn) {
  const PerihelionElements a{0.14, 0.89, 22.3, 265.2, 322.2};
  const PerihelionElements b{0.15, 0.88, 23.0, 262.0, 325.0};
  const PerihelionElements b_turned{0.15, 0.88, 23.0, 262.0 - 720.0, 325.0 + 360.0};
  const DCriteria d = d_criteria(a, b), e = d_criteria(a, b_turned);
  EXPECT_NEAR(d.d_sh, e.d_sh, 1e-13);
  EXPECT_NEAR(d.d_d, e.d_d, 1e-13);
  EXPECT_NEAR(d.d_h, e.d_h, 1e-13);
}

TEST(DCriteria, BadElementsGiveNaN) {
  const PerihelionElements good{1.0, 0.5, 10.0, 20.0, 30.0};
  for (PerihelionElements bad : {PerihelionElements{0.0, 0.5, 10, 20, 30},
                                 PerihelionElements{1.0, -0.1, 10, 20, 30},
                                 PerihelionElements{1.0, 0.5, NAN, 20, 30},
                                 PerihelionElements{1.0, 0.5, 10, INFINITY, 30}}) {
    const DCriteria d = d_criteria(good, bad);
    EXPECT_TRUE(std::isnan(d.d_sh) && std::isnan(d.d_d) && std::isnan(d.d_h));
  }
}

// The pair distance against the same formula computed apart, in Python (angle differences
// through atan2(sin, cos)).
TEST(PairDistance, MatchesValuesComputedApart) {
  struct Case {
    PairElements a, b;
    double d;
  };
  for (const Case& c : {
           Case{{2.3321, 0.1212, 4.31, 120.5, 250.2}, {2.3322, 0.1213, 4.312, 120.6, 250.0},
                3.1596142662725413},
           // Node and longitude of perihelion on either side of 0 degrees.
           Case{{2.7, 0.05, 10.0, 359.5, 1.0}, {2.7005, 0.0502, 10.01, 0.3, 359.0},
                10.30586926240872},
       }) {
    EXPECT_NEAR(pair_distance_m_s(c.a, c.b), c.d, 1e-12 * c.d);
    EXPECT_NEAR(pair_distance_m_s(c.b, c.a), c.d, 1e-12 * c.d);
  }
  const PairElements o{2.5, 0.1, 5.0, 100.0, 200.0};
  EXPECT_EQ(pair_distance_m_s(o, o), 0.0);
  EXPECT_TRUE(std::isnan(pair_distance_m_s(o, PairElements{0.0, 0.1, 5, 100, 200})));
}

TEST(PairDistance, MeanOrbitalSpeedOfTheEarthsOrbit) {
  // k au/day: 29784.69 m/s.
  EXPECT_NEAR(mean_orbital_speed_m_s(1.0), 29784.691834383171, 1e-8);
  EXPECT_DOUBLE_EQ(angle_difference_deg(1.0, 359.0), 2.0);
  EXPECT_DOUBLE_EQ(angle_difference_deg(359.0, 1.0), -2.0);
  EXPECT_DOUBLE_EQ(angle_difference_deg(180.0, 0.0), 180.0);
  EXPECT_DOUBLE_EQ(angle_difference_deg(0.0, 180.0), 180.0);
}

// Every pair compared with every other: the pairs a search must find.
std::vector<ClosePair> every_close_pair(const std::vector<PairElements>& orbits, double d_max) {
  std::vector<ClosePair> pairs;
  for (std::uint32_t i = 0; i < orbits.size(); ++i) {
    for (std::uint32_t j = i + 1; j < orbits.size(); ++j) {
      const double d = pair_distance_m_s(orbits[i], orbits[j]);
      if (d <= d_max) pairs.push_back({i, j, d});
    }
  }
  return pairs;
}

// Orbits in clusters tight enough to hold pairs within a few m/s, beside a scattered
// background: main belt, near-Earth and distant orbits, nodes and longitudes of perihelion on
// both sides of 0 degrees, equal semimajor axes, and orbits that are no ellipses.
std::vector<PairElements> clustered_orbits(unsigned seed) {
  std::mt19937_64 random(seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::vector<PairElements> orbits;
  for (int k = 0; k < 1500; ++k) {
    const double a = k % 10 == 0 ? 0.6 + 1.4 * u(random) : k % 17 == 0 ? 30 + 20 * u(random)
                                                                       : 2.1 + 1.2 * u(random);
    orbits.push_back({a, 0.3 * u(random), 25 * u(random), 360 * u(random), 360 * u(random)});
  }
  for (int cluster = 0; cluster < 40; ++cluster) {
    const PairElements centre{2.2 + u(random), 0.2 * u(random), 20 * u(random),
                              cluster % 4 == 0 ? 359.99 : 360 * u(random),
                              cluster % 5 == 0 ? 0.01 : 360 * u(random)};
    for (int m = 0; m < 25; ++m) {
      PairElements o = centre;
      o.a_au += (u(random) - 0.5) * 4e-4;
      o.e += (u(random) - 0.5) * 2e-4;
      o.incl_deg += (u(random) - 0.5) * 0.02;
      o.node_deg = std::fmod(o.node_deg + (u(random) - 0.5) * 2.0 + 360.0, 360.0);
      o.lonper_deg = std::fmod(o.lonper_deg + (u(random) - 0.5) * 2.0 + 360.0, 360.0);
      if (m == 3) o.a_au = centre.a_au;  // equal a: the tie is broken by order
      orbits.push_back(o);
    }
  }
  orbits.push_back({-2.0, 0.1, 5, 10, 20});         // a hyperbola's negative a
  orbits.push_back({2.5, 1.0, 5, 10, 20});          // a parabola
  orbits.push_back({NAN, 0.1, 5, 10, 20});
  orbits.push_back(orbits[1600]);                   // a copy: d = 0
  std::shuffle(orbits.begin(), orbits.end(), random);
  return orbits;
}

bool same_pairs(const std::vector<ClosePair>& x, const std::vector<ClosePair>& y) {
  return std::equal(x.begin(), x.end(), y.begin(), y.end(),
                    [](const ClosePair& p, const ClosePair& q) {
                      return p.first == q.first && p.second == q.second && p.d_m_s == q.d_m_s;
                    });
}

TEST(ClosePairSearch, FindsExactlyThePairsOfAComparisonOfEveryPair) {
  for (unsigned seed : {1u, 2u, 3u}) {
    const std::vector<PairElements> orbits = clustered_orbits(seed);
    const std::vector<ClosePair> widest = every_close_pair(orbits, 400.0);
    for (double d_max : {0.0, 2.0, 10.0, 50.0, 400.0}) {
      std::vector<ClosePair> expected;
      std::copy_if(widest.begin(), widest.end(), std::back_inserter(expected),
                   [d_max](const ClosePair& p) { return p.d_m_s <= d_max; });
      const std::vector<ClosePair> found = ClosePairSearch(orbits, d_max).all();
      EXPECT_TRUE(same_pairs(found, expected))
          << "seed " << seed << " d_max " << d_max << ": " << found.size() << " found, "
          << expected.size() << " expected";
      if (d_max == 10.0) {
        EXPECT_GT(expected.size(), 100u);  // the clusters' pairs are there
      }
    }
  }
}

TEST(ClosePairSearch, SlicesOfTheQueriesTogetherFindEveryPairOnce) {
  const std::vector<PairElements> orbits = clustered_orbits(4);
  const ClosePairSearch search(orbits, 10.0);
  std::vector<ClosePair> pieces;
  const std::size_t n = search.queries();
  for (std::size_t begin = 0; begin < n; begin += 97) search.find(begin, begin + 97, pieces);
  std::sort(pieces.begin(), pieces.end(), [](const ClosePair& x, const ClosePair& y) {
    return x.first < y.first || (x.first == y.first && x.second < y.second);
  });
  EXPECT_TRUE(same_pairs(pieces, search.all()));
  EXPECT_EQ(n, orbits.size() - 3);  // the three that are no ellipses look for no partners
}

TEST(ClosePairSearch, NoDistanceGivesNoPairs) {
  const std::vector<PairElements> orbits = clustered_orbits(5);
  EXPECT_TRUE(ClosePairSearch(orbits, -1.0).all().empty());
  EXPECT_TRUE(ClosePairSearch(orbits, NAN).all().empty());
  EXPECT_TRUE(ClosePairSearch(std::vector<PairElements>{}, 10.0).all().empty());
}

}  // namespace
}  // namespace orbsieve
