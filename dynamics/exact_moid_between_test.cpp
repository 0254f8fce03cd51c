// The exact MOID between two orbits as exact_moid_between orders them: needle-like comets
// against the planets' and asteroids' orbits in both orders, and the order's rule at its edges.

#include "dynamics/exact_moid_between.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "dynamics/constants.h"
#include "dynamics/planets.h"
#include "testing/exact_moid_reference.h"
#include "testing/moid_orbit_mix.h"
#include "testing/moid_orbits.h"

namespace orbsieve {
namespace {

constexpr double deg = OrbitConstants::deg;

bool same_bits(double x, double y) { return std::memcmp(&x, &y, sizeof x) == 0; }

PairOrbit table_planet(std::int32_t number) {
  const PlanetOrbit p = moid_testing::planet(number);
  return {p.argper_p / deg, p.node_p / deg, p.i_p / deg, p.e_p, p.a_p, false};
}

PlanetOrbit as_planet_orbit(const PairOrbit& o) {
  return moid_testing::custom_planet(o.size_au, o.e, o.incl_deg, o.node_deg, o.argper_deg);
}

// Near-parabolic comets of tests/data/comets/CometEls.txt (from q) against the partners on
// which the search, with the comet's orbit second, once took tens of thousands of evaluations
// or stopped uncertified at its cap of 65,536 (C/2021 T2 with Mercury; the asteroids, of
// examples/nea2019.dat): in both orders the same MOID to the bit, certified, in some tens of
// evaluations, and within 1e-12 au of the independent reference.
TEST(ExactMoidBetween, NeedleLikeCometsInBothOrders) {
  const PairOrbit rankin{336.3098, 186.8941, 143.0425, 0.999915, 3.481186, true};
  const PairOrbit fuls{263.6910, 223.2496, 117.4668, 0.999896, 1.244548, true};
  const PairOrbit heinze{96.9834, 102.3960, 96.8639, 0.999955, 0.584473, true};
  const PairOrbit panstarrs{209.9267, 92.2271, 90.9587, 0.999926, 2.213719, true};
  const PairOrbit lemmon{68.3252, 133.1908, 162.4201, 0.999980, 5.119646, true};
  const PairOrbit vp_1998{102.95329, 226.25702, 44.99912, 0.4804742, 1.9678599, false};
  const PairOrbit ys43_2014{245.14457, 326.67305, 12.89709, 0.8239204, 2.9698242, false};
  const PairOrbit hu4_2008{350.58808, 215.29737, 1.39134, 0.0555725, 1.071443, false};
  const struct {
    const char* name;
    PairOrbit comet, partner;
    std::int32_t before;  // evaluations with the comet's orbit second
  } cases[] = {
      {"C/2021 C1 (Rankin) and Mars", rankin, table_planet(4), 62178},
      {"C/2021 C1 (Rankin) and the Earth", rankin, table_planet(3), 54437},
      {"C/2021 T2 (Fuls) and Mercury", fuls, table_planet(1), 65536},
      {"C/2017 T1 (Heinze) and Mercury", heinze, table_planet(1), 50464},
      {"C/2017 T1 (Heinze) and 1998 VP", heinze, vp_1998, 65536},
      {"C/2016 M1 (PANSTARRS) and 2014 YS43", panstarrs, ys43_2014, 65536},
      {"C/2018 B1 (Lemmon) and Jupiter", lemmon, table_planet(5), 46626},
      {"C/2018 B1 (Lemmon) and 2008 HU4", lemmon, hu4_2008, 65536},
  };
  for (const auto& c : cases) {
    const ExactMoidResult forward = exact_moid_between(c.comet, c.partner);
    const ExactMoidResult backward = exact_moid_between(c.partner, c.comet);
    EXPECT_TRUE(forward.certified && backward.certified) << c.name;
    EXPECT_TRUE(same_bits(forward.moid_au, backward.moid_au))
        << c.name << ": " << forward.moid_au << " and " << backward.moid_au;
    EXPECT_TRUE(same_bits(forward.object_anomaly, backward.planet_anomaly) &&
                same_bits(forward.planet_anomaly, backward.object_anomaly))
        << c.name;
    EXPECT_LE(forward.evaluations, 100) << c.name << " (" << c.before << " before)";
    EXPECT_EQ(forward.evaluations, backward.evaluations) << c.name;
    const PairOrbit& o = c.comet;
    const double reference =
        exact::exact_moid(exact::object_conic(o.argper_deg, o.node_deg, o.incl_deg, o.e, o.size_au),
                          exact::planet_ellipse(as_planet_orbit(c.partner)))
            .distance;
    EXPECT_NEAR(forward.moid_au, reference, 1e-12) << c.name;
  }
}

// The order is a strict one on the orbits: a pair gives the same search, and the same bits,
// whichever orbit comes first, also where the rule falls to its tie-breaks or one orbit is
// open; and it is the one orbit left that the search walks against an ellipse.
TEST(ExactMoidBetween, EitherOrderGivesTheSameSearch) {
  const PairOrbit ellipse{30.0, 40.0, 12.0, 0.3, 1.4, false};
  const struct {
    const char* name;
    PairOrbit one, two;
  } cases[] = {
      {"an ellipse and a hyperbola", ellipse, {200.0, 10.0, 120.0, 1.5, 1.1, true}},
      {"an ellipse and a parabola", ellipse, {10.0, 20.0, 30.0, 1.0, 0.9, true}},
      {"equal e, q apart", ellipse, {100.0, 300.0, 5.0, 0.3, 1.2, false}},
      {"equal e and q, i apart", ellipse, {100.0, 300.0, 20.0, 0.3, 1.4, false}},
      {"one orbit by a and by q", ellipse, {30.0, 40.0, 12.0, 0.3, 1.4 * (1.0 - 0.3), true}},
      {"two circles", {0.0, 0.0, 0.0, 0.0, 2.0, false}, {0.0, 0.0, 0.0, 0.0, 1.0, false}},
  };
  for (const auto& c : cases) {
    const ExactMoidResult forward = exact_moid_between(c.one, c.two);
    const ExactMoidResult backward = exact_moid_between(c.two, c.one);
    EXPECT_NE(search_takes_two_second(c.one, c.two), search_takes_two_second(c.two, c.one))
        << c.name;
    EXPECT_TRUE(forward.certified) << c.name;
    EXPECT_TRUE(same_bits(forward.moid_au, backward.moid_au)) << c.name;
    // The record made by the caller gives the same result.
    const ExactMoidResult prepared =
        exact_moid_between(c.one, c.two, pair_orbit_record(c.two),
                           std::numeric_limits<double>::infinity());
    EXPECT_TRUE(same_bits(prepared.moid_au, forward.moid_au)) << c.name;
  }
  // Concentric coplanar circles: the difference of the radii.
  EXPECT_NEAR(exact_moid_between(cases[5].one, cases[5].two).moid_au, 1.0, 1e-12);
  // An open orbit is never the second: a hyperbola against an ellipse is walked from q.
  EXPECT_FALSE(search_takes_two_second(ellipse, cases[0].two));
  // Two open orbits, or an open orbit given by a, have no MOID here.
  const PairOrbit by_a_hyperbola{200.0, 10.0, 120.0, 1.5, 1.1, false};
  for (const ExactMoidResult& r :
       {exact_moid_between(cases[0].two, cases[1].two), exact_moid_between(ellipse, by_a_hyperbola),
        exact_moid_between(by_a_hyperbola, ellipse)}) {
    EXPECT_TRUE(std::isnan(r.moid_au));
    EXPECT_FALSE(r.certified);
    EXPECT_EQ(r.evaluations, 0);
  }
}

// A ceiling: the same outcome in either order, above it or not.
TEST(ExactMoidBetween, CeilingInEitherOrder) {
  const PairOrbit comet{336.3098, 186.8941, 143.0425, 0.999915, 3.481186, true};
  const PairOrbit mars = table_planet(4);
  const double moid = exact_moid_between(comet, mars).moid_au;
  for (const double ceiling : {0.5 * moid, 2.0 * moid}) {
    const ExactMoidResult forward = exact_moid_between(comet, mars, ceiling);
    const ExactMoidResult backward = exact_moid_between(mars, comet, ceiling);
    EXPECT_EQ(forward.above_ceiling, ceiling < moid) << ceiling;
    EXPECT_EQ(backward.above_ceiling, forward.above_ceiling) << ceiling;
    EXPECT_TRUE(same_bits(forward.moid_au, backward.moid_au)) << ceiling;
  }
}

}  // namespace
}  // namespace orbsieve
