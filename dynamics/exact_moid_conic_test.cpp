// The exact MOID of any conic (exact_moid_conic): parabolas, hyperbolas, near-parabolic
// ellipses, node crossings and bad input, the ceiling, and the comparison with the independent
// reference on 20,000 conics per planet (slow).

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "dynamics/constants.h"
#include "dynamics/exact_moid.h"
#include "dynamics/planets.h"
#include "testing/exact_moid_reference.h"
#include "testing/moid_conic_mix.h"
#include "testing/moid_orbit_mix.h"

namespace orbsieve {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kEps = std::numeric_limits<double>::epsilon();
constexpr double deg = OrbitConstants::deg;

using moid_testing::Conic;

using moid_testing::custom_planet;
using moid_testing::table_planet;

ExactMoidResult conic_for(const PlanetOrbit& p, const Conic& o) {
  return exact_moid_conic(make_exact_moid_planet(p, p.a_p), o.argper_deg, o.node_deg, o.incl_deg,
                          o.e, o.q);
}

// Heliocentric ecliptic position at true anomaly f, from r = q (1 + e) / (1 + e cos f).
struct Point {
  double x, y, z;
};
Point place(double q, double e, double argper, double node, double incl, double f) {
  const double r = q * (1.0 + e) / (1.0 + e * std::cos(f));
  const double u = argper + f;
  return {r * (std::cos(u) * std::cos(node) - std::sin(u) * std::sin(node) * std::cos(incl)),
          r * (std::cos(u) * std::sin(node) + std::sin(u) * std::cos(node) * std::cos(incl)),
          r * std::sin(u) * std::sin(incl)};
}

// Distance between the points the result names, found independently of the search, and the
// rounding of the object's position there: r = p / (1 + e cos f) carries about r / p times
// the rounding of its denominator.
struct Apart {
  double distance, rounding;
};
Apart apart_at_anomalies(const PlanetOrbit& p, const Conic& o, const ExactMoidResult& r) {
  const Point a =
      place(o.q, o.e, o.argper_deg * deg, o.node_deg * deg, o.incl_deg * deg, r.object_anomaly);
  const Point b =
      place(p.a_p * (1.0 - p.e_p), p.e_p, p.argper_p, p.node_p, p.i_p, r.planet_anomaly);
  const double radius = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
  const double semi_latus = o.q * (1.0 + o.e);
  return {
      std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z)),
      1e-12 + 8.0 * kEps * radius * (radius / semi_latus + 2.0 + p.a_p)};
}

// Tolerance of a certified result (exact_moid.h).
double tolerance(const ExactMoidPlanet& p, double moid_au) {
  return 1e-10 + 1e-13 * (moid_au + p.aphelion);
}

// ---------------------------------------------------------------------------------------------
// Hand-checkable cases.

struct HandCase {
  const char* label;
  PlanetOrbit planet;
  Conic object;
  double moid_au;  // exact value
};

TEST(ExactMoidConic, HandCheckableCases) {
  const PlanetOrbit circle = custom_planet(1.0, 0.0, 0.0, 0.0, 0.0);
  const PlanetOrbit earth = table_planet(3);
  const double q_earth = earth.a_p * (1.0 - earth.e_p);
  const double near_one = 1.0 - 1e-9;
  const HandCase cases[] = {
      // Coplanar with a circle about the Sun: the distance is r - 1 beyond it, least at
      // perihelion.
      {"parabola outside a circle", circle, {30.0, 40.0, 0.0, 1.0, 2.0}, 1.0},
      {"hyperbola outside a circle", circle, {30.0, 40.0, 180.0, 2.0, 1.5}, 0.5},
      {"hyperbola, e = 10", circle, {0.0, 0.0, 0.0, 10.0, 1.25}, 0.25},
      {"near-parabolic ellipse outside a circle", circle, {0.0, 0.0, 0.0, near_one, 1.3}, 0.3},
      {"circle through the conic path", circle, {10.0, 20.0, 0.0, 0.0, 1.3}, 0.3},
      // Perihelion at the ascending node (argument of perihelion 0): the perihelion point is
      // on the circle's plane at distance q, every other point farther from the Sun.
      {"parabola, perihelion on the circle", circle, {0.0, 40.0, 20.0, 1.0, 1.0}, 0.0},
      {"hyperbola, perihelion on the circle", circle, {0.0, 40.0, 90.0, 3.0, 1.0}, 0.0},
      {"near-parabolic ellipse, perihelion on the circle",
       circle,
       {0.0, 40.0, 60.0, near_one, 1.0},
       0.0},
      {"hyperbola at right angles, perihelion 1 au out", circle, {0.0, 0.0, 90.0, 1.5, 2.0}, 1.0},
      // Crossing the circle at the ascending node far from perihelion: r = 1 at f = -argper.
      {"hyperbola crossing at the node",
       circle,
       {60.0, 10.0, 35.0, 2.0, (1.0 + 2.0 * std::cos(60.0 * deg)) / 3.0},
       0.0},
      {"ellipse searched as an arc, crossing at the node",
       circle,
       {60.0, 10.0, 35.0, 0.9, (1.0 + 0.9 * std::cos(60.0 * deg)) / 1.9},
       0.0},
      // A parabola with the Earth's perihelion, along its apsides and in its plane, touches
      // the Earth's orbit at perihelion from outside (its radius of curvature there, 2 q, is
      // larger than the Earth's, q (1 + e_p)).
      {"parabola touching the Earth's orbit",
       earth,
       {earth.argper_p / deg, earth.node_p / deg, earth.i_p / deg, 1.0, q_earth},
       0.0},
  };
  for (const HandCase& c : cases) {
    SCOPED_TRACE(c.label);
    const ExactMoidResult r = conic_for(c.planet, c.object);
    // Tolerance: rounding of positions of size a few au.
    EXPECT_NEAR(r.moid_au, c.moid_au, 1e-12);
    EXPECT_TRUE(r.certified);
    const Apart apart = apart_at_anomalies(c.planet, c.object, r);
    EXPECT_NEAR(apart.distance, r.moid_au, apart.rounding);
  }
}

// The closest point of an open orbit outside a circle is its perihelion: true anomaly 0.
TEST(ExactMoidConic, ReportsTheClosestPoints) {
  const PlanetOrbit circle = custom_planet(1.0, 0.0, 0.0, 0.0, 0.0);
  for (const double e : {1.0, 1.0 + 1e-9, 4.0}) {
    SCOPED_TRACE(e);
    const ExactMoidResult r = conic_for(circle, {25.0, 50.0, 0.0, e, 1.5});
    EXPECT_NEAR(r.object_anomaly, 0.0, 1e-6);
    EXPECT_NEAR(r.planet_anomaly, 75.0 * deg, 1e-6);
  }
}

// A bound orbit given by q and by a = q / (1 - e) is one orbit: both searches agree within
// their tolerances, whether the conic's is of the whole turn or of an arc (e up to 0.9999).
TEST(ExactMoidConic, AgreesWithTheEllipseSearch) {
  for (const std::int32_t number : {1, 3, 5, 8}) {
    const PlanetOrbit p = table_planet(number);
    const ExactMoidPlanet planet = make_exact_moid_planet(p, p.a_p);
    moid_testing::OrbitMix source(p, 800 + static_cast<std::uint64_t>(number));
    int bad = 0, orbits = 0;
    for (std::int64_t n = 0; orbits < 600; ++n) {
      const moid_testing::Orbit o = source.next(n, 0.05);
      if (!(o.e >= 0.0 && o.e <= 0.9999)) continue;
      ++orbits;
      const ExactMoidResult by_a =
          exact_moid(planet, o.argper_deg, o.node_deg, o.incl_deg, o.e, o.a);
      const ExactMoidResult by_q =
          exact_moid_conic(planet, o.argper_deg, o.node_deg, o.incl_deg, o.e, o.a * (1.0 - o.e));
      // Both within tol of the MOID, and q and a differ by rounding: positions by about
      // 1e-16 of a.
      const double allowed = 2.0 * tolerance(planet, by_a.moid_au) + 1e-15 * o.a;
      if ((!by_q.certified || !(std::fabs(by_q.moid_au - by_a.moid_au) <= allowed)) && ++bad <= 5) {
        std::printf("planet %d orbit %.17g %.17g %.17g %.17g %.17g: by a %.17g by q %.17g\n",
                    number, o.argper_deg, o.node_deg, o.incl_deg, o.e, o.a, by_a.moid_au,
                    by_q.moid_au);
      }
    }
    EXPECT_EQ(bad, 0) << "planet " << number;
  }
}

// ---------------------------------------------------------------------------------------------
// Input outside the contract.

TEST(ExactMoidConic, BadInputGivesNaN) {
  const PlanetOrbit p = table_planet(3);
  const ExactMoidPlanet earth = make_exact_moid_planet(p, p.a_p);
  struct BadCase {
    const char* label;
    Conic o;
  };
  const BadCase cases[] = {
      {"q = 0", {10, 20, 30, 1.0, 0.0}},
      {"q < 0", {10, 20, 30, 1.5, -1.0}},
      {"q above 1e15", {10, 20, 30, 0.5, 2e15}},
      {"q infinite", {10, 20, 30, 1.0, kInf}},
      {"q NaN", {10, 20, 30, 2.0, kNaN}},
      {"e < 0", {10, 20, 30, -0.1, 1.0}},
      {"e NaN", {10, 20, 30, kNaN, 1.0}},
      {"e infinite", {10, 20, 30, kInf, 1.0}},
      {"argument of perihelion NaN", {kNaN, 20, 30, 1.0, 1.0}},
      {"node infinite", {10, -kInf, 30, 2.0, 1.0}},
      {"inclination infinite", {10, 20, kInf, 0.5, 1.0}},
  };
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.label);
    for (const double ceiling : {kInf, 0.05, -1.0}) {
      const ExactMoidResult r = exact_moid_conic(earth, c.o.argper_deg, c.o.node_deg, c.o.incl_deg,
                                                 c.o.e, c.o.q, ceiling);
      EXPECT_TRUE(std::isnan(r.moid_au));
      EXPECT_TRUE(std::isnan(r.object_anomaly));
      EXPECT_TRUE(std::isnan(r.planet_anomaly));
      EXPECT_FALSE(r.certified);
      EXPECT_FALSE(r.above_ceiling);
      EXPECT_EQ(r.evaluations, 0);
    }
  }
  const ExactMoidPlanet invalid = make_exact_moid_planet(p, 0.0);
  EXPECT_TRUE(std::isnan(exact_moid_conic(invalid, 10, 20, 30, 1.0, 1.0).moid_au));
}

// ---------------------------------------------------------------------------------------------
// The ceiling, on the mix of conics against the Earth and Jupiter: at the MOID windows' usual
// ceilings and just above and below each orbit's own MOID, as for the ellipse search.

TEST(ExactMoidConicCeiling, AgreesWithTheSearchWithoutCeiling) {
  for (const std::int32_t number : {3, 5}) {
    const PlanetOrbit p = table_planet(number);
    const ExactMoidPlanet planet = make_exact_moid_planet(p, p.a_p);
    moid_testing::ConicMix source(p, 710 + static_cast<std::uint64_t>(number));
    int bad = 0, above = 0, below = 0;
    const int orbits = 600;
    for (std::int64_t n = 0; n < orbits; ++n) {
      const Conic o = source.next(n);
      const ExactMoidResult plain = conic_for(p, o);
      ASSERT_TRUE(plain.certified);
      const double m = plain.moid_au;
      const double tol = tolerance(planet, m);
      for (const double ceiling : {0.01, 0.05, 0.3, m - 2e-9, m, m + 2e-9}) {
        const ExactMoidResult r =
            exact_moid_conic(planet, o.argper_deg, o.node_deg, o.incl_deg, o.e, o.q, ceiling);
        bool fails = !r.certified;
        if (r.above_ceiling) {
          ++above;
          const Apart apart = apart_at_anomalies(p, o, r);
          fails = fails || !(r.moid_au > ceiling) || !(r.moid_au >= m - tol) ||
                  !(std::fabs(apart.distance - r.moid_au) <= apart.rounding);
        } else {
          ++below;
          fails = fails || !(std::fabs(r.moid_au - m) <= tol);
        }
        if (m <= ceiling - 1e-9) {
          fails = fails || r.above_ceiling || !(std::fabs(r.moid_au - m) <= 1e-10);
        }
        if (fails && ++bad <= 5) {
          std::printf(
              "planet %d orbit %.17g %.17g %.17g %.17g %.17g ceiling %.17g: without "
              "%.17g with %.17g above %d\n",
              number, o.argper_deg, o.node_deg, o.incl_deg, o.e, o.q, ceiling, m, r.moid_au,
              r.above_ceiling ? 1 : 0);
        }
      }
    }
    EXPECT_EQ(bad, 0) << "planet " << number;
    EXPECT_GT(above, orbits) << "planet " << number;
    EXPECT_GT(below, orbits) << "planet " << number;
  }
}

// ---------------------------------------------------------------------------------------------
// The reference comparison: 20,000 conics per planet for the Earth and Jupiter from the conic
// mix (testing/moid_conic_mix.h), against the independent MOID of exact_moid_reference.h.
// Slow (see dynamics/exact_moid.cmake).

// The reference MOID: a table of 360 points first, refined to 1440 and 14400 points when it
// and the exact MOID differ by more than 1e-10 au.
double reference(const PlanetOrbit& p, const Conic& o, double exact_au) {
  const exact::Conic object = exact::object_conic(o.argper_deg, o.node_deg, o.incl_deg, o.e, o.q);
  const exact::Ellipse planet = exact::planet_ellipse(p);
  double ref = exact::exact_moid(object, planet, 360).distance;
  for (const std::int32_t grid : {1440, 14400}) {
    if (std::fabs(ref - exact_au) <= 1e-10) break;
    ref = std::fmin(ref, exact::exact_moid(object, planet, grid).distance);
  }
  return ref;
}

TEST(ExactMoidConicReference, AgreesOnTwentyThousandConicsPerPlanet) {
  for (const std::int32_t number : {3, 5}) {
    const PlanetOrbit p = table_planet(number);
    moid_testing::ConicMix source(p, 1500 + static_cast<std::uint64_t>(number));
    int disagreements = 0, uncertified = 0, misplaced = 0, not_crossing = 0;
    double worst = 0.0;
    for (std::int64_t n = 0; n < 20000; ++n) {
      const Conic o = source.next(n);
      const ExactMoidResult r = conic_for(p, o);
      const double diff = r.moid_au - reference(p, o, r.moid_au);
      if (std::fabs(diff) > std::fabs(worst)) worst = diff;
      const Apart apart = apart_at_anomalies(p, o, r);
      const bool bad = !(std::fabs(diff) <= 1e-9);
      const bool away = !(std::fabs(apart.distance - r.moid_au) <= apart.rounding);
      const bool open = moid_testing::ConicMix::crossing(n) && !(r.moid_au <= 1e-10);
      disagreements += bad;
      uncertified += !r.certified;
      misplaced += away;
      not_crossing += open;
      if ((bad || away || open || !r.certified) &&
          disagreements + uncertified + misplaced + not_crossing <= 5) {
        std::printf(
            "planet %d orbit %.17g %.17g %.17g %.17g %.17g: exact %.17g (minus "
            "reference %.3g) certified %d\n",
            number, o.argper_deg, o.node_deg, o.incl_deg, o.e, o.q, r.moid_au, diff,
            r.certified ? 1 : 0);
      }
    }
    std::printf("planet %d: 20000 conics, %d beyond 1e-9 au, worst difference %.3g au\n", number,
                disagreements, worst);
    EXPECT_EQ(disagreements, 0) << "planet " << number << ", worst difference " << worst;
    EXPECT_EQ(uncertified, 0) << "planet " << number;
    EXPECT_EQ(misplaced, 0) << "planet " << number;
    EXPECT_EQ(not_crossing, 0) << "planet " << number;
  }
}

}  // namespace
}  // namespace orbsieve
