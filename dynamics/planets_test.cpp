#include "dynamics/planets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "dynamics/constants.h"

namespace orbsieve {
namespace {

TEST(OrbitConstants, TenDigitTurnAndItsDegree) {
  // Exact: twopi is the ten-digit value, not 2*pi, and deg is derived from it.
  EXPECT_EQ(OrbitConstants::twopi, 6.283185307);
  EXPECT_EQ(OrbitConstants::deg, 0.017453292519444445);
  EXPECT_NE(OrbitConstants::twopi, 2.0 * std::acos(-1.0));
}

// The table rows with the single-precision angles written out as the exact doubles they widen
// to (computed independently from IEEE binary32 rounding of the decimals).
struct PlanetRowCase {
  std::int32_t number;
  double a_p, e_p, incl_deg, node_deg, argper_deg;
  std::int32_t steps;
};

constexpr PlanetRowCase kPlanetRows[] = {
    {1, 0.3870989, 0.2056221, 7.005000114440918, 48.3306999206543, 29.124099731445312, 1000},
    {2, 0.7233379, 0.0067716, 3.3945701122283936, 76.68219757080078, 54.819801330566406, 1000},
    {3, 0.9999884, 0.0167368, 0.00011999999696854502, 25.299999237060547, 77.7406005859375, 1000},
    {4, 1.523675, 0.09329, 1.8498899936676025, 49.56159973144531, 286.50909423828125, 2000},
    {5, 5.203997, 0.0487196, 1.304669976234436, 100.48390197753906, 275.0918884277344, 2000},
    {6, 9.58195, 0.0552731, 2.4852399826049805, 113.6438980102539, 335.5036926269531, 4000},
    {7, 19.24745, 0.0437152, 0.7727299928665161, 74.01409912109375, 97.41130065917969, 4000},
    {8, 30.14118, 0.0111681, 1.7676299810409546, 131.79600524902344, 259.2539978027344, 5000},
};

TEST(ChoosePlanet, FillsEveryRowWithWidenedAnglesInRadians) {
  for (const PlanetRowCase& c : kPlanetRows) {
    SCOPED_TRACE(c.number);
    PlanetOrbit p;
    ASSERT_TRUE(choose_planet(c.number, p));
    // Exact comparisons: the angle is the widened float times deg, nothing else.
    EXPECT_EQ(p.a_p, c.a_p);
    EXPECT_EQ(p.e_p, c.e_p);
    EXPECT_EQ(p.i_p, c.incl_deg * OrbitConstants::deg);
    EXPECT_EQ(p.node_p, c.node_deg * OrbitConstants::deg);
    EXPECT_EQ(p.argper_p, c.argper_deg * OrbitConstants::deg);
    EXPECT_EQ(p.steps, c.steps);
  }
}

TEST(ChoosePlanet, EarthInclinationIsTheWidenedFloatNotTheDecimal) {
  PlanetOrbit earth;
  ASSERT_TRUE(choose_planet(3, earth));
  EXPECT_EQ(earth.i_p, 0.00011999999696854502 * OrbitConstants::deg);
  EXPECT_NE(earth.i_p, 0.00012 * OrbitConstants::deg);
}

TEST(ChoosePlanet, NumbersOutsideOneToEightLeaveTheOrbitUnchanged) {
  for (std::int32_t number : {0, -1, 9, 100, INT32_MIN, INT32_MAX}) {
    SCOPED_TRACE(number);
    PlanetOrbit p{1.5, 0.25, 0.5, 1.0, 2.0, 7};
    EXPECT_FALSE(choose_planet(number, p));
    EXPECT_EQ(p.a_p, 1.5);
    EXPECT_EQ(p.e_p, 0.25);
    EXPECT_EQ(p.i_p, 0.5);
    EXPECT_EQ(p.node_p, 1.0);
    EXPECT_EQ(p.argper_p, 2.0);
    EXPECT_EQ(p.steps, 7);
  }
}

// Reference values from the formula evaluated in 40-digit arithmetic on the same double
// inputs (deg = 6.283185307/360).
struct TisserandCase {
  std::int32_t planet;
  double a, e, incl_deg;
  double expected;
  double tolerance;
};

constexpr TisserandCase kTisserandCases[] = {
    // Main-belt object against Jupiter: 3.3102 to four decimals.
    {5, 2.7660512, 0.0791158, 10.58819, 3.310175957443291576, 1e-14},
    // The same orbit against Earth: the planet's a_p enters both terms.
    {3, 2.7660512, 0.0791158, 10.58819, 3.620945987844975402, 1e-14},
    // Apophis against Earth.
    {3, 0.9224383019077086, 0.1911953048308701, 3.331369520013644, 2.966332375762151100, 1e-14},
    // A circular orbit on the planet's own a: exactly 3.
    {5, 5.203997, 0.0, 0.0, 3.0, 0.0},
    // Retrograde in the ecliptic on the planet's a: -1 (cos of 180*deg is -1 to 1e-20).
    {5, 5.203997, 0.0, 180.0, -1.0, 1e-15},
};

TEST(Tisserand, MatchesHighPrecisionReferenceValues) {
  for (const TisserandCase& c : kTisserandCases) {
    SCOPED_TRACE(c.expected);
    PlanetOrbit p;
    ASSERT_TRUE(choose_planet(c.planet, p));
    EXPECT_NEAR(tisserand(p, c.a, c.e, c.incl_deg), c.expected, c.tolerance);
  }
}

TEST(Tisserand, IsNotANumberForHyperbolicOrbits) {
  PlanetOrbit jupiter;
  ASSERT_TRUE(choose_planet(5, jupiter));
  EXPECT_TRUE(std::isnan(tisserand(jupiter, 3.0, 1.0000001, 10.0)));
  EXPECT_TRUE(std::isnan(tisserand(jupiter, 3.0, 2.5, 0.0)));
  // e = 1 exactly is still a number: a parabola contributes only a_p / a.
  EXPECT_EQ(tisserand(jupiter, 5.203997, 1.0, 0.0), 1.0);
}

}  // namespace
}  // namespace orbsieve
