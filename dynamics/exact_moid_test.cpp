#include "dynamics/exact_moid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "dynamics/constants.h"
#include "dynamics/moid_fast.h"
#include "dynamics/planets.h"
#include "testing/exact_moid_reference.h"
#include "testing/moid_conic_mix.h"
#include "testing/moid_orbit_mix.h"

namespace orbsieve {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double deg = OrbitConstants::deg;

using moid_testing::Orbit;
using moid_testing::relative_to_planet;

using moid_testing::custom_planet;
using moid_testing::table_planet;

ExactMoidResult exact_for(const PlanetOrbit& p, const Orbit& o) {
  return exact_moid(make_exact_moid_planet(p, p.a_p), o.argper_deg, o.node_deg, o.incl_deg, o.e,
                    o.a);
}

// Heliocentric ecliptic position at true anomaly f, formed as taba forms its samples and probes.
struct Point {
  double x, y, z;
};
Point place(double a, double e, double argper, double node, double incl, double f) {
  const double r = a * (1.0 - e) * (1.0 + e) / (1.0 + e * std::cos(f));
  const double u = argper + f;
  return {r * (std::cos(u) * std::cos(node) - std::sin(u) * std::sin(node) * std::cos(incl)),
          r * (std::cos(u) * std::sin(node) + std::sin(u) * std::cos(node) * std::cos(incl)),
          r * std::sin(u) * std::sin(incl)};
}

// Distance between the points the result names, found independently of exact_moid.
double distance_at_anomalies(const PlanetOrbit& p, const Orbit& o, const ExactMoidResult& r) {
  const Point a =
      place(o.a, o.e, o.argper_deg * deg, o.node_deg * deg, o.incl_deg * deg, r.object_anomaly);
  const Point b = place(p.a_p, p.e_p, p.argper_p, p.node_p, p.i_p, r.planet_anomaly);
  return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) +
                   (a.z - b.z) * (a.z - b.z));
}

// ---------------------------------------------------------------------------------------------
// Hand-checkable cases.

struct HandCase {
  const char* label;
  PlanetOrbit planet;
  Orbit object;
  double moid_au;  // exact value
};

TEST(ExactMoid, HandCheckableCases) {
  const PlanetOrbit circle = custom_planet(1.0, 0.0, 0.0, 0.0, 0.0);
  const PlanetOrbit tilted_ellipse = custom_planet(2.0, 0.2, 0.0, 0.0, 30.0);
  const PlanetOrbit earth = table_planet(3);
  const PlanetOrbit mercury = table_planet(1);
  const auto own = [](const PlanetOrbit& p, double scale) {
    return Orbit{p.argper_p / deg, p.node_p / deg, p.i_p / deg, p.e_p, p.a_p * scale};
  };
  const HandCase cases[] = {
      // Concentric coplanar circles: the distance is |a - a_p| all round.
      {"coplanar circles, outside", circle, {0.0, 0.0, 0.0, 0.0, 1.3}, 0.3},
      {"coplanar circles, inside", circle, {10.0, 20.0, 0.0, 0.0, 0.7}, 0.3},
      {"coplanar circles, retrograde", circle, {10.0, 20.0, 180.0, 0.0, 1.3}, 0.3},
      // Perpendicular concentric circles: d^2 = r^2 + R^2 - 2 r R |cos t|, least at the nodes.
      {"perpendicular circles", circle, {0.0, 0.0, 90.0, 0.0, 2.0}, 1.0},
      {"perpendicular circles, same radius", circle, {0.0, 0.0, 90.0, 0.0, 1.0}, 0.0},
      {"inclined circles, same radius", circle, {45.0, 70.0, 30.0, 0.0, 1.0}, 0.0},
      {"inclined circles, inside", circle, {0.0, 0.0, 30.0, 0.0, 0.4}, 0.6},
      // Perihelion at the ascending node (argument of perihelion 0), q = 1: crosses there.
      {"crossing at the node, perihelion", circle, {0.0, 40.0, 20.0, 0.5, 2.0}, 0.0},
      // Aphelion at the node, Q = 1.
      {"crossing at the node, aphelion", circle, {180.0, 40.0, 160.0, 0.25, 0.8}, 0.0},
      // An ellipse through the planet's perihelion (true anomaly 0 of the planet, at
      // longitude 30 deg, distance a_p (1 - e_p) = 1.6): node at 30 deg, perihelion there.
      {"crossing an eccentric orbit", tilted_ellipse, {0.0, 30.0, 75.0, 0.2, 2.0}, 0.0},
      // The planet's own orbit, and the same ellipse scaled by 1 + k about the Sun: by symmetry
      // the closest points are the two perihelia, k q_p apart.
      {"the Earth's own orbit", earth, own(earth, 1.0), 0.0},
      {"the Earth's orbit scaled by 1 + 1e-4", earth, own(earth, 1.0001),
       1e-4 * earth.a_p * (1.0 - earth.e_p)},
      {"Mercury's orbit scaled by 1 - 1e-3", mercury, own(mercury, 0.999),
       1e-3 * mercury.a_p * (1.0 - mercury.e_p)},
  };
  for (const HandCase& c : cases) {
    SCOPED_TRACE(c.label);
    const ExactMoidResult r = exact_for(c.planet, c.object);
    // Tolerance: rounding of positions of size a few au, and k^2 q_p for the scaled orbits.
    EXPECT_NEAR(r.moid_au, c.moid_au, 1e-12);
    EXPECT_TRUE(r.certified);
    EXPECT_NEAR(distance_at_anomalies(c.planet, c.object, r), r.moid_au, 1e-12);
  }
}

// Where the distance is the same all round, one sample's valley bound covers the turn.
TEST(ExactMoid, ConcentricCirclesTakeTheGridOnly) {
  const PlanetOrbit circle = custom_planet(1.0, 0.0, 0.0, 0.0, 0.0);
  const ExactMoidResult r = exact_for(circle, {33.0, 12.0, 0.0, 0.0, 1.1});
  EXPECT_NEAR(r.moid_au, 0.1, 1e-14);
  EXPECT_EQ(r.evaluations, ExactMoidPlanet::grid);
}

// The closest points are reported as true anomalies of each orbit.
TEST(ExactMoid, ReportsTheClosestPoints) {
  const PlanetOrbit circle = custom_planet(1.0, 0.0, 0.0, 0.0, 0.0);
  // Perihelion (q = 1) at the ascending node, longitude 40 deg: the orbits touch there.
  const ExactMoidResult r = exact_for(circle, {0.0, 40.0, 20.0, 0.5, 2.0});
  EXPECT_NEAR(r.object_anomaly, 0.0, 1e-7);
  EXPECT_NEAR(r.planet_anomaly, 40.0 * deg, 1e-7);
  // The aphelion of an orbit inside the Earth's, pointing at the Earth's aphelion.
  const PlanetOrbit earth = table_planet(3);
  const double toward_aphelion = (earth.node_p + earth.argper_p) / deg + 180.0;
  const ExactMoidResult s = exact_for(earth, {toward_aphelion + 180.0 - earth.node_p / deg,
                                              earth.node_p / deg, earth.i_p / deg, 0.5, 0.5});
  EXPECT_NEAR(std::fabs(s.object_anomaly), std::acos(-1.0), 1e-6);
  EXPECT_NEAR(std::fabs(s.planet_anomaly), std::acos(-1.0), 1e-6);
}

// ---------------------------------------------------------------------------------------------
// Input outside the contract.

TEST(ExactMoid, BadInputGivesNaN) {
  const ExactMoidPlanet earth = make_exact_moid_planet(table_planet(3), 0.9999884);
  struct BadCase {
    const char* label;
    Orbit o;
  };
  const BadCase cases[] = {
      {"e = 1", {10, 20, 30, 1.0, 1.0}},
      {"e > 1", {10, 20, 30, 1.5, 1.0}},
      {"e < 0", {10, 20, 30, -0.1, 1.0}},
      {"e NaN", {10, 20, 30, kNaN, 1.0}},
      {"a = 0", {10, 20, 30, 0.1, 0.0}},
      {"a < 0", {10, 20, 30, 0.1, -1.0}},
      {"a above 1e15", {10, 20, 30, 0.1, 2e15}},
      {"a infinite", {10, 20, 30, 0.1, kInf}},
      {"a NaN", {10, 20, 30, 0.1, kNaN}},
      {"argument of perihelion infinite", {kInf, 20, 30, 0.1, 1.0}},
      {"node NaN", {10, kNaN, 30, 0.1, 1.0}},
      {"inclination infinite", {10, 20, -kInf, 0.1, 1.0}},
  };
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.label);
    const ExactMoidResult r =
        exact_moid(earth, c.o.argper_deg, c.o.node_deg, c.o.incl_deg, c.o.e, c.o.a);
    EXPECT_TRUE(std::isnan(r.moid_au));
    EXPECT_TRUE(std::isnan(r.object_anomaly));
    EXPECT_TRUE(std::isnan(r.planet_anomaly));
    EXPECT_FALSE(r.certified);
    EXPECT_EQ(r.evaluations, 0);
  }
}

TEST(ExactMoid, InvalidPlanetGivesNaN) {
  struct BadPlanet {
    const char* label;
    PlanetOrbit planet;
    double a_p;
  };
  const BadPlanet cases[] = {
      {"a_p = 0", custom_planet(1.0, 0.1, 1, 2, 3), 0.0},
      {"a_p < 0", custom_planet(1.0, 0.1, 1, 2, 3), -1.0},
      {"a_p NaN", custom_planet(1.0, 0.1, 1, 2, 3), kNaN},
      {"e_p = 1", custom_planet(1.0, 1.0, 1, 2, 3), 1.0},
      {"e_p < 0", custom_planet(1.0, -0.1, 1, 2, 3), 1.0},
      {"i_p infinite", custom_planet(1.0, 0.1, kInf, 2, 3), 1.0},
      {"node_p NaN", custom_planet(1.0, 0.1, 1, kNaN, 3), 1.0},
  };
  for (const BadPlanet& c : cases) {
    SCOPED_TRACE(c.label);
    const ExactMoidPlanet p = make_exact_moid_planet(c.planet, c.a_p);
    EXPECT_FALSE(p.valid);
    const ExactMoidResult r = exact_moid(p, 10, 20, 30, 0.1, 1.0);
    EXPECT_TRUE(std::isnan(r.moid_au));
    EXPECT_EQ(r.evaluations, 0);
  }
}

// A planet far more eccentric than any in the table puts much of the object's orbit near its
// axis, where the planet's nearest point need not be unique. The valley bound serves there too
// once the rest of the planet's orbit is shown to keep away: 20 evaluations, where the
// first-order bound alone took 52,198.
TEST(ExactMoid, NearTheAxisOfAnEccentricPlanetStillEnds) {
  const PlanetOrbit p = custom_planet(1.0, 0.9, 0.1 / deg, 0.2 / deg, 0.3 / deg);
  const Orbit o{10.0, 20.0, 80.0, 0.1, 0.05};
  const ExactMoidResult r = exact_for(p, o);
  const exact::ExactMoid ref =
      exact::exact_moid(exact::object_ellipse(o.argper_deg, o.node_deg, o.incl_deg, o.e, o.a),
                        exact::planet_ellipse(p));
  EXPECT_NEAR(r.moid_au, ref.distance, 1e-12);
  EXPECT_TRUE(r.certified);
  EXPECT_LE(r.evaluations, 100);
}

// ---------------------------------------------------------------------------------------------
// The ceiling.

// Tolerance of a certified result (exact_moid.h).
double tolerance(const ExactMoidPlanet& p, double moid_au) {
  return 1e-10 + 1e-13 * (moid_au + p.aphelion);
}

// Every ceiling call against the call without one, on the mix of the fast search's comparison
// (bound orbits) for planets from Mercury to Neptune: at the MOID windows' usual ceilings, and
// just above and just below each orbit's own MOID. A MOID clearly below the ceiling is found as
// without it; above it, the result is either that MOID or a real distance above the ceiling.
TEST(ExactMoidCeiling, AgreesWithTheSearchWithoutCeiling) {
  const double fixed[] = {0.01, 0.05, 0.3};
  // Offsets from the orbit's own MOID m: m - 2e-9 and m + 2e-9 fall under the two clear cases,
  // the others within 1e-9 of m only under the general ones.
  const double offsets[] = {-2e-9, -5e-10, -1e-11, 0.0, 1e-11, 5e-10, 2e-9};
  for (const std::int32_t number : {1, 3, 5, 8}) {
    const PlanetOrbit p = table_planet(number);
    const ExactMoidPlanet planet = make_exact_moid_planet(p, p.a_p);
    moid_testing::OrbitMix source(p, 700 + static_cast<std::uint64_t>(number));
    int bad = 0, above = 0, below = 0;
    int orbits = 0;
    for (std::int64_t n = 0; orbits < 800; ++n) {
      const Orbit o = source.next(n, 0.05);
      if (!(o.e < 1.0)) continue;
      ++orbits;
      const ExactMoidResult plain = exact_for(p, o);
      ASSERT_TRUE(plain.certified);
      const double m = plain.moid_au;
      const double tol = tolerance(planet, m);
      std::vector<double> ceilings(std::begin(fixed), std::end(fixed));
      for (const double offset : offsets) ceilings.push_back(m + offset);
      for (const double ceiling : ceilings) {
        const ExactMoidResult r =
            exact_moid(planet, o.argper_deg, o.node_deg, o.incl_deg, o.e, o.a, ceiling);
        bool fails = !r.certified;
        if (r.above_ceiling) {
          // A distance between the named points, above the ceiling, so never below the MOID.
          ++above;
          fails = fails || !(r.moid_au > ceiling) || !(r.moid_au >= m - tol) ||
                  !(std::fabs(distance_at_anomalies(p, o, r) - r.moid_au) <=
                    1e-12 + 1e-13 * (o.a + p.a_p));
        } else {
          ++below;
          fails = fails || !(std::fabs(r.moid_au - m) <= tol);
        }
        if (m <= ceiling - 1e-9) {
          fails = fails || r.above_ceiling || !(std::fabs(r.moid_au - m) <= 1e-10);
        }
        if (fails && ++bad <= 5) {
          std::printf(
              "planet %d orbit %.17g %.17g %.17g %.17g %.17g ceiling %.17g: without %.17g with "
              "%.17g above %d certified %d\n",
              number, o.argper_deg, o.node_deg, o.incl_deg, o.e, o.a, ceiling, m, r.moid_au,
              r.above_ceiling ? 1 : 0, r.certified ? 1 : 0);
        }
      }
    }
    EXPECT_EQ(bad, 0) << "planet " << number;
    // Both outcomes are met, or the sweep proves little.
    EXPECT_GT(above, orbits) << "planet " << number;
    EXPECT_GT(below, orbits) << "planet " << number;
  }
}

// A MOID equal to the ceiling is at or below it, so it is found, never reported as above: the
// ceiling's proof must show every point farther than the ceiling, not merely as far.
TEST(ExactMoidCeiling, MoidEqualToTheCeilingIsFound) {
  const PlanetOrbit circle = custom_planet(1.0, 0.0, 0.0, 0.0, 0.0);
  const PlanetOrbit tilted_ellipse = custom_planet(2.0, 0.2, 0.0, 0.0, 30.0);
  const HandCase cases[] = {
      {"coplanar circles, 0.3 apart all round", circle, {0.0, 0.0, 0.0, 0.0, 1.3}, 0.3},
      {"perpendicular circles", circle, {0.0, 0.0, 90.0, 0.0, 2.0}, 1.0},
      {"crossing at the node, perihelion", circle, {0.0, 40.0, 20.0, 0.5, 2.0}, 0.0},
      {"crossing at the node, aphelion", circle, {180.0, 40.0, 160.0, 0.25, 0.8}, 0.0},
      {"crossing an eccentric orbit", tilted_ellipse, {0.0, 30.0, 75.0, 0.2, 2.0}, 0.0},
  };
  for (const HandCase& c : cases) {
    SCOPED_TRACE(c.label);
    const ExactMoidResult r =
        exact_moid(make_exact_moid_planet(c.planet, c.planet.a_p), c.object.argper_deg,
                   c.object.node_deg, c.object.incl_deg, c.object.e, c.object.a, c.moid_au);
    EXPECT_FALSE(r.above_ceiling);
    EXPECT_TRUE(r.certified);
    EXPECT_NEAR(r.moid_au, c.moid_au, 1e-12);
  }
}

// Far above the ceiling no minimum needs refining: fewer distances than without the ceiling,
// and the result is a real distance between the named points.
TEST(ExactMoidCeiling, FarAboveTheCeilingStopsEarly) {
  struct FarCase {
    const char* label;
    std::int32_t planet;
    Orbit object;
    double ceiling_au;
  };
  const FarCase cases[] = {
      {"main-belt orbit and the Earth", 3, {30.0, 60.0, 10.0, 0.1, 2.7}, 0.05},
      {"near-Earth orbit and the Earth", 3, {100.0, 200.0, 5.0, 0.3, 2.2}, 0.05},
      {"outer main-belt orbit and Jupiter", 5, {200.0, 100.0, 15.0, 0.1, 3.2}, 0.3},
      {"Mercury and an orbit within Venus'", 1, {10.0, 20.0, 3.0, 0.05, 0.68}, 0.01},
  };
  for (const FarCase& c : cases) {
    SCOPED_TRACE(c.label);
    const PlanetOrbit p = table_planet(c.planet);
    const ExactMoidPlanet planet = make_exact_moid_planet(p, p.a_p);
    const Orbit& o = c.object;
    const ExactMoidResult plain =
        exact_moid(planet, o.argper_deg, o.node_deg, o.incl_deg, o.e, o.a);
    const ExactMoidResult r =
        exact_moid(planet, o.argper_deg, o.node_deg, o.incl_deg, o.e, o.a, c.ceiling_au);
    ASSERT_GT(plain.moid_au, 2.0 * c.ceiling_au);
    EXPECT_TRUE(r.above_ceiling);
    EXPECT_TRUE(r.certified);
    EXPECT_GT(r.moid_au, c.ceiling_au);
    EXPECT_GE(r.moid_au, plain.moid_au - tolerance(planet, plain.moid_au));
    EXPECT_NEAR(distance_at_anomalies(p, o, r), r.moid_au, 1e-12);
    EXPECT_LT(r.evaluations, plain.evaluations);
  }
}

// NaN and +inf are no ceiling: the very result of the call without one. A ceiling below 0 is met
// by every orbit at once. Bad input stays NaN whatever the ceiling.
TEST(ExactMoidCeiling, CeilingsOutsideTheRange) {
  const PlanetOrbit p = table_planet(3);
  const ExactMoidPlanet earth = make_exact_moid_planet(p, p.a_p);
  const Orbit orbits[] = {{30.0, 60.0, 10.0, 0.1, 2.7},    // far from the Earth's orbit
                          {0.0, 40.0, 20.0, 0.5, 2.0},     // nearly touching it
                          {100.0, 200.0, 5.0, 0.3, 2.2}};  // a few tenths of an au off
  for (const Orbit& o : orbits) {
    SCOPED_TRACE(o.argper_deg);
    const ExactMoidResult plain = exact_moid(earth, o.argper_deg, o.node_deg, o.incl_deg, o.e, o.a);
    for (const double none : {kNaN, kInf}) {
      const ExactMoidResult r =
          exact_moid(earth, o.argper_deg, o.node_deg, o.incl_deg, o.e, o.a, none);
      EXPECT_EQ(r.moid_au, plain.moid_au);
      EXPECT_EQ(r.object_anomaly, plain.object_anomaly);
      EXPECT_EQ(r.planet_anomaly, plain.planet_anomaly);
      EXPECT_EQ(r.certified, plain.certified);
      EXPECT_EQ(r.evaluations, plain.evaluations);
      EXPECT_FALSE(r.above_ceiling);
    }
    for (const double negative : {-1.0, -kInf}) {
      const ExactMoidResult r =
          exact_moid(earth, o.argper_deg, o.node_deg, o.incl_deg, o.e, o.a, negative);
      EXPECT_TRUE(r.above_ceiling);
      EXPECT_TRUE(r.certified);
      EXPECT_EQ(r.evaluations, ExactMoidPlanet::grid);
      EXPECT_NEAR(distance_at_anomalies(p, o, r), r.moid_au, 1e-12);
    }
  }
  for (const double ceiling : {0.05, kNaN, -1.0}) {
    const ExactMoidResult r = exact_moid(earth, 10.0, 20.0, 30.0, 1.5, 1.0, ceiling);
    EXPECT_TRUE(std::isnan(r.moid_au));
    EXPECT_FALSE(r.certified);
    EXPECT_FALSE(r.above_ceiling);
    EXPECT_EQ(r.evaluations, 0);
  }
}

// ---------------------------------------------------------------------------------------------
// The reference comparison: 20,000 orbits per planet in six sets, each against the
// independent MOID of exact_moid_test_support and against taba's sampled MOID. Slow (see
// dynamics/CMakeLists.txt).

double uniform(std::mt19937_64& rng, double lo, double hi) {
  return std::uniform_real_distribution<double>(lo, hi)(rng);
}

struct OrbitSet {
  std::string name;
  std::vector<Orbit> orbits;
  bool crossing = false;  // every MOID is 0
};

std::vector<OrbitSet> orbit_sets(const PlanetOrbit& p, std::uint64_t seed, int per_set, int mixed) {
  std::mt19937_64 rng(seed);
  const double q_p = p.a_p * (1.0 - p.e_p);
  const double big_q_p = p.a_p * (1.0 + p.e_p);
  const double p_p = p.a_p * (1.0 - p.e_p) * (1.0 + p.e_p);
  std::vector<OrbitSet> sets;

  // Nearly coplanar with the planet's orbit and nearly circular, near its size: the distance
  // varies little round the orbit and its minima are nearly equal.
  OrbitSet flat{"near-coplanar, near-circular", {}, false};
  for (int k = 0; k < per_set; ++k) {
    const double incl = k % 2 == 0 ? uniform(rng, 0, 0.01) : 180.0 - uniform(rng, 0, 0.01);
    const double e = k % 5 == 0 ? 0.0 : uniform(rng, 0, 1e-3);
    flat.orbits.push_back(relative_to_planet(p, uniform(rng, 0, 360), incl, uniform(rng, 0, 360), e,
                                             p.a_p * uniform(rng, 0.8, 1.2)));
  }
  sets.push_back(flat);

  // Two minima closer than 1e-4 au: the line of nodes across the planet's line of apsides and
  // the perihelion 90 deg from the node, so that the two nodes mirror each other in the
  // planet's symmetry plane; nudged by up to 1e-3 deg.
  OrbitSet twin{"two minima within 1e-4 au", {}, false};
  for (int k = 0; k < per_set; ++k) {
    const double node = (k % 2 == 0 ? 90.0 : 270.0) + uniform(rng, -1e-3, 1e-3);
    const double argper = (k % 4 < 2 ? 90.0 : 270.0) + uniform(rng, -1e-3, 1e-3);
    const double incl = k % 3 == 0 ? uniform(rng, 120, 179) : uniform(rng, 1, 60);
    const double e = uniform(rng, 0, 0.6);
    const double semi_latus = p_p * uniform(rng, 0.98, 1.02);
    twin.orbits.push_back(
        relative_to_planet(p, node, incl, argper, e, semi_latus / ((1.0 - e) * (1.0 + e))));
  }
  sets.push_back(twin);

  // e from 0 to 0.9999, perihelion from 0.3 q_p to 1.2 Q_p.
  OrbitSet eccentric{"e from 0 to 0.9999", {}, false};
  for (int k = 0; k < per_set; ++k) {
    const double e = k % 10 == 0 ? 0.9999 : 1.0 - std::pow(10.0, -uniform(rng, 0, 4));
    const double q = uniform(rng, 0.3 * q_p, 1.2 * big_q_p);
    eccentric.orbits.push_back(
        {uniform(rng, 0, 360), uniform(rng, 0, 360), uniform(rng, 0, 180), e, q / (1.0 - e)});
  }
  sets.push_back(eccentric);

  // Polar and retrograde orbits that cross the planet's range of distances.
  OrbitSet steep{"polar and retrograde", {}, false};
  for (int k = 0; k < per_set; ++k) {
    const double incl = k % 2 == 0 ? 90.0 + uniform(rng, -1, 1) : uniform(rng, 90, 180);
    const double e = uniform(rng, 0, 0.9);
    steep.orbits.push_back({uniform(rng, 0, 360), uniform(rng, 0, 360), incl, e,
                            uniform(rng, 0.7, 1.5) * p.a_p / (1.0 - 0.5 * e)});
  }
  sets.push_back(steep);

  // Crossing at a node placed on the planet's orbit: the MOID is 0.
  OrbitSet crossing{"node on the planet's orbit", {}, true};
  for (int k = 0; k < per_set; ++k) {
    const double node = uniform(rng, 0, 360);
    const double r_p = p_p / (1.0 + p.e_p * std::cos(node * std::acos(-1.0) / 180.0));
    const double argper = uniform(rng, 0, 360);
    const double e = uniform(rng, 0, 0.9);
    const double semi_latus = r_p * (1.0 + e * std::cos(argper * std::acos(-1.0) / 180.0));
    const double incl = k % 7 == 0 ? uniform(rng, 0, 1e-3) : uniform(rng, 0, 180);
    crossing.orbits.push_back(
        relative_to_planet(p, node, incl, argper, e, semi_latus / ((1.0 - e) * (1.0 + e))));
  }
  sets.push_back(crossing);

  // The mix of the fast search's comparison: random orbits and its hard cases (e below 0.9999).
  OrbitSet mix{"mixed", {}, false};
  moid_testing::OrbitMix source(p, seed + 1);
  for (std::int64_t n = 0; static_cast<int>(mix.orbits.size()) < mixed; ++n) {
    const Orbit o = source.next(n, 0.05);
    if (o.e >= 0.0 && o.e <= 0.9999) mix.orbits.push_back(o);
  }
  sets.push_back(mix);
  return sets;
}

// The reference MOID, good to 1e-12 au once its table finds the minimum: a 360-point table
// first, refined to 1440 and 14400 points when it and the exact MOID differ by more than
// 1e-10 au.
double reference(const PlanetOrbit& p, const Orbit& o, double exact_au) {
  const exact::Ellipse object =
      exact::object_ellipse(o.argper_deg, o.node_deg, o.incl_deg, o.e, o.a);
  const exact::Ellipse planet = exact::planet_ellipse(p);
  double ref = exact::exact_moid(object, planet, 360).distance;
  for (const std::int32_t grid : {1440, 14400}) {
    if (std::fabs(ref - exact_au) <= 1e-10) break;
    ref = std::fmin(ref, exact::exact_moid(object, planet, grid).distance);
  }
  return ref;
}

TEST(ExactMoidReference, AgreesOnTwentyThousandOrbitsPerPlanet) {
  // moid_max of taba's search per planet, as a run would choose it.
  const double moid_max[] = {0.05, 0.05, 0.05, 0.1, 0.5, 0.5, 0.5, 0.5};
  for (std::int32_t number = 1; number <= 8; ++number) {
    const PlanetOrbit p = table_planet(number);
    const ExactMoidPlanet exact_planet = make_exact_moid_planet(p, p.a_p);
    const auto search =
        std::make_unique<MoidSearch>(make_moid_search(p, p.steps, moid_max[number - 1], p.a_p));
    for (const OrbitSet& set :
         orbit_sets(p, 500 + static_cast<std::uint64_t>(number), 2500, 7500)) {
      SCOPED_TRACE("planet " + std::to_string(number) + ", " + set.name);
      int disagreements = 0, above_taba = 0, uncertified = 0, misplaced = 0, not_crossing = 0;
      double worst = 0.0;
      for (const Orbit& o : set.orbits) {
        const ExactMoidResult r =
            exact_moid(exact_planet, o.argper_deg, o.node_deg, o.incl_deg, o.e, o.a);
        const double ref = reference(p, o, r.moid_au);
        const double sampled = taba_fast(*search, o.argper_deg, o.node_deg, o.incl_deg, o.e, o.a);
        const double diff = r.moid_au - ref;
        if (std::fabs(diff) > std::fabs(worst)) worst = diff;
        // Tolerances: 1e-9 au against the reference; taba's result is a true distance, so
        // the exact MOID may exceed it only by rounding; the named points are the MOID apart
        // to rounding of positions of size a few au (1e-13 of them beyond that).
        const bool bad = !(std::fabs(diff) <= 1e-9);
        const bool high = sampled < 99.0 && !(r.moid_au <= sampled + 1e-12);
        const bool apart = !(std::fabs(distance_at_anomalies(p, o, r) - r.moid_au) <=
                             1e-12 + 1e-13 * (o.a + p.a_p));
        const bool open = set.crossing && !(r.moid_au <= 1e-10);
        disagreements += bad;
        above_taba += high;
        uncertified += !r.certified;
        misplaced += apart;
        not_crossing += open;
        if ((bad || high || !r.certified || apart || open) &&
            disagreements + above_taba + uncertified + misplaced + not_crossing <= 5) {
          std::printf(
              "orbit %.17g %.17g %.17g %.17g %.17g: exact %.17g reference %.17g taba %.17g "
              "certified %d\n",
              o.argper_deg, o.node_deg, o.incl_deg, o.e, o.a, r.moid_au, ref, sampled,
              r.certified ? 1 : 0);
        }
      }
      EXPECT_EQ(disagreements, 0) << "worst difference " << worst;
      EXPECT_EQ(above_taba, 0);
      EXPECT_EQ(uncertified, 0);
      EXPECT_EQ(misplaced, 0);
      EXPECT_EQ(not_crossing, 0);
    }
  }
}

// Orbits too eccentric for the reference's table (e from 0.9999 to 1 - 1e-9, perihelion near
// the planet): still certified, never above taba, and the named points are the MOID apart.
TEST(ExactMoidReference, NearParabolicOrbits) {
  for (std::int32_t number = 1; number <= 8; ++number) {
    const PlanetOrbit p = table_planet(number);
    const ExactMoidPlanet exact_planet = make_exact_moid_planet(p, p.a_p);
    const auto search = std::make_unique<MoidSearch>(make_moid_search(p, p.steps, 0.5, p.a_p));
    std::mt19937_64 rng(900 + static_cast<std::uint64_t>(number));
    int bad = 0;
    for (int k = 0; k < 200; ++k) {
      const double e = 1.0 - std::pow(10.0, -uniform(rng, 4, 9));
      const double q = uniform(rng, 0.3, 1.2) * p.a_p;
      const Orbit o{uniform(rng, 0, 360), uniform(rng, 0, 360), uniform(rng, 0, 180), e,
                    q / (1.0 - e)};
      const ExactMoidResult r =
          exact_moid(exact_planet, o.argper_deg, o.node_deg, o.incl_deg, o.e, o.a);
      const double sampled = taba_fast(*search, o.argper_deg, o.node_deg, o.incl_deg, o.e, o.a);
      // Positions near perihelion carry rounding of about 1e-16 of a, the semimajor axis.
      const double rounding = 1e-12 + 1e-15 * o.a;
      const bool fails = !r.certified || !(r.moid_au <= sampled + rounding) ||
                         !(std::fabs(distance_at_anomalies(p, o, r) - r.moid_au) <= rounding);
      if (fails && ++bad <= 5) {
        std::printf("planet %d orbit %.17g %.17g %.17g %.17g %.17g: exact %.17g taba %.17g\n",
                    number, o.argper_deg, o.node_deg, o.incl_deg, o.e, o.a, r.moid_au, sampled);
      }
    }
    EXPECT_EQ(bad, 0) << "planet " << number;
  }
}

}  // namespace
}  // namespace orbsieve
