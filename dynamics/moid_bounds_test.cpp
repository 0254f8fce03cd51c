// The lower bound on a whole orbit's MOID (moid_proven_above): never above the exact MOID, and
// strong enough to pass over most orbits that cross the planet's distances far from its plane.

#include "dynamics/moid_bounds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "dynamics/exact_moid.h"
#include "dynamics/planets.h"
#include "testing/moid_orbit_mix.h"
#include "testing/moid_orbits.h"

namespace orbsieve {
namespace {

using moid_testing::Orbit;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

ExactMoidPlanet exact_planet(std::int32_t number) {
  const PlanetOrbit p = moid_testing::planet(number);
  return make_exact_moid_planet(p, p.a_p);
}

bool proven_above(const ExactMoidPlanet& planet, const Orbit& o, double reach_au) {
  return moid_proven_above(planet, o.argper_deg, o.node_deg, o.incl_deg, o.e, o.a, reach_au);
}

double exact(const ExactMoidPlanet& planet, const Orbit& o) {
  return exact_moid(planet, o.argper_deg, o.node_deg, o.incl_deg, o.e, o.a).moid_au;
}

// Cases against the Earth of the planet table (q_p = 0.98325, Q_p = 1.01673 au), each with what
// the bound shows at two reaches.
TEST(MoidProvenAbove, HandCases) {
  struct Case {
    const char* label;
    Orbit object;  // argper, node, incl (deg), e, a (au)
    double reach_au;
    bool proven;
  };
  const Case cases[] = {
      {"perihelion 0.18 au outside", {30, 40, 5, 0.4, 2.0}, 0.05, true},
      {"perihelion 0.18 au outside, larger reach", {30, 40, 5, 0.4, 2.0}, 0.2, false},
      {"aphelion 0.38 au inside", {30, 40, 5, 0.2, 0.5}, 0.3, true},
      {"aphelion 0.38 au inside, larger reach", {30, 40, 5, 0.2, 0.5}, 0.4, false},
      // Polar, the nodes at f = +-90 deg (r = 1.125): crossing the Earth's distances 0.25 au
      // above or below its plane, and 0.108 au from its orbit at the nodes.
      {"polar, nodes outside", {90, 0, 90, 0.5, 1.5}, 0.05, true},
      {"polar, nodes outside, reach above the nodal distance", {90, 0, 90, 0.5, 1.5}, 0.2, false},
      // The same orbit turned so that its ascending node lies at the Earth's distance.
      {"polar, node on the Earth's distances", {-75.5, 0, 90, 0.5, 1.5}, 0.05, false},
      {"in the ecliptic, crossing", {90, 0, 0, 0.5, 1.5}, 0.001, false},
      {"circle crossing the Earth's distances", {0, 0, 40, 0.0, 1.0}, 0.001, false},
      {"circle outside", {0, 0, 40, 0.0, 2.0}, 0.5, true},
      {"reach below zero, which every MOID exceeds", {90, 0, 0, 0.5, 1.5}, -1.0, true},
      {"e of 1", {30, 40, 5, 1.0, 2.0}, 0.05, false},
      {"e below 0", {30, 40, 5, -0.1, 2.0}, 0.05, false},
      {"a of 0", {30, 40, 5, 0.4, 0.0}, 0.05, false},
      {"angle not a number", {kNaN, 40, 5, 0.4, 2.0}, 0.05, false},
      {"reach not a number", {30, 40, 5, 0.4, 2.0}, kNaN, false},
      {"reach infinite", {30, 40, 5, 0.4, 2.0}, kInf, false},
  };
  const ExactMoidPlanet earth = exact_planet(3);
  for (const Case& c : cases) {
    EXPECT_EQ(proven_above(earth, c.object, c.reach_au), c.proven) << c.label;
    // Whatever it shows holds for the exact MOID.
    if (c.proven) {
      EXPECT_GT(exact(earth, c.object), c.reach_au) << c.label;
    }
  }
  // An invalid planet shows nothing.
  EXPECT_FALSE(moid_proven_above(ExactMoidPlanet{}, 30, 40, 5, 0.4, 2.0, 0.05));
}

// The bound never lies above the exact MOID m: asked whether the MOID exceeds m, or m less
// 0.9e-9 au (within the bound's margin), it must say no; and whatever it shows at the reaches
// of real windows, the exact MOID bears out. On the orbit mix of the MOID tests (near-tangent,
// through the planet's orbit at a node, near-coplanar, right angles, ...), for every planet.
TEST(MoidProvenAbove, NeverAboveTheExactMoid) {
  const double reaches[] = {0.001, 0.01, 0.05, 0.3, 1.0};
  for (std::int32_t number = 1; number <= 8; ++number) {
    const PlanetOrbit p = moid_testing::planet(number);
    const ExactMoidPlanet planet = make_exact_moid_planet(p, p.a_p);
    moid_testing::OrbitMix source(p, 2500 + static_cast<std::uint64_t>(number));
    int bad = 0, proven = 0, orbits = 0;
    for (std::int64_t n = 0; orbits < 3000; ++n) {
      const Orbit o = source.next(n, 0.05);
      if (!(o.e < 1.0)) continue;
      ++orbits;
      const double m = exact(planet, o);
      bool fails = proven_above(planet, o, m) || proven_above(planet, o, m - 0.9e-9);
      for (const double reach : reaches) {
        if (!proven_above(planet, o, reach)) continue;
        ++proven;
        fails = fails || !(m > reach);
      }
      if (fails && ++bad <= 5) {
        std::printf("planet %d orbit %.17g %.17g %.17g %.17g %.17g: exact MOID %.17g\n", number,
                    o.argper_deg, o.node_deg, o.incl_deg, o.e, o.a, m);
      }
    }
    EXPECT_EQ(bad, 0) << "planet " << number;
    EXPECT_GT(proven, orbits) << "planet " << number;  // the sweep proves something
  }
}

// On the near-Earth objects of a real catalogue, against the Earth at the hazard line: of the
// orbits that come within reach of the Earth's distances from the Sun but whose MOID lies
// well above the line, the heights above the Earth's plane show nearly all to be out of reach.
TEST(MoidProvenAbove, HeightsPassOverMostCrossersFarFromThePlane) {
  const ExactMoidPlanet earth = exact_planet(3);
  const std::vector<Orbit> orbits = moid_testing::read_catalogue_orbits(
      std::string(ORBSIEVE_SOURCE_DIR) + "/tests/data/real/nea2016.txt");
  ASSERT_GT(orbits.size(), 10000u);
  const double reach = 0.05;
  const double q_p = earth.a_p * (1.0 - earth.e_p);
  int within_distances = 0, far = 0, far_proven = 0;
  for (const Orbit& o : orbits) {
    if (!(o.e < 1.0)) continue;
    const double q = o.a * (1.0 - o.e);
    const double aphel = o.a * (1.0 + o.e);
    if (q - earth.aphelion > reach || q_p - aphel > reach) continue;
    ++within_distances;
    const bool proven = proven_above(earth, o, reach);
    const double m = exact(earth, o);
    if (proven) {
      EXPECT_GT(m, reach) << o.argper_deg << " " << o.node_deg << " " << o.incl_deg;
    }
    if (m > 2.0 * reach) {
      ++far;
      if (proven) ++far_proven;
    }
  }
  std::printf("within the Earth's distances: %d; MOID above 0.1 au: %d; of those shown: %d\n",
              within_distances, far, far_proven);
  EXPECT_GT(within_distances, 3000);
  EXPECT_GT(far, 1000);
  EXPECT_GE(far_proven, far * 9 / 10);
}

}  // namespace
}  // namespace orbsieve
