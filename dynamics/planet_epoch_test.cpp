#include "dynamics/planet_epoch.h"

#include <erfa.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>

#include "catalogue/pacjd.h"
#include "dynamics/constants.h"
#include "dynamics/planets.h"
#include "dynamics/solar_system.h"

namespace orbsieve {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kDeg = kPi / 180.0;  // true degrees, not OrbitConstants::deg
constexpr double kMu = 0.01720209895 * 0.01720209895;
// sin and cos of 84381.448 arcsec, from 40-digit arithmetic.
constexpr double kSinEps = 0.3977771559319137016;
constexpr double kCosEps = 0.9174820620691818257;

// Smallest signed angle a - b (rad).
double angle_diff(double a, double b) {
  const double d = std::fmod(a - b, 2.0 * kPi);
  return d > kPi ? d - 2.0 * kPi : (d < -kPi ? d + 2.0 * kPi : d);
}

// Elements in degrees, and a true anomaly, for building states.
struct Elements {
  double a, e, incl_deg, node_deg, argper_deg, anomaly_deg;
};

// Heliocentric ecliptic state from elements by the perifocal frame: with P towards perihelion
// and Q 90 degrees ahead in the sense of motion, r = p/(1 + e cos f) (cos f P + sin f Q) and
// v = sqrt(mu/p) (-sin f P + (e + cos f) Q), p = a(1 - e^2).
void state_from_elements(const Elements& el, double pv[2][3]) {
  const double i = el.incl_deg * kDeg, node = el.node_deg * kDeg, w = el.argper_deg * kDeg;
  const double f = el.anomaly_deg * kDeg;
  const double P[3] = {std::cos(w) * std::cos(node) - std::sin(w) * std::sin(node) * std::cos(i),
                       std::cos(w) * std::sin(node) + std::sin(w) * std::cos(node) * std::cos(i),
                       std::sin(w) * std::sin(i)};
  const double Q[3] = {-std::sin(w) * std::cos(node) - std::cos(w) * std::sin(node) * std::cos(i),
                       -std::sin(w) * std::sin(node) + std::cos(w) * std::cos(node) * std::cos(i),
                       std::cos(w) * std::sin(i)};
  const double p = el.a * (1.0 - el.e * el.e);
  const double r = p / (1.0 + el.e * std::cos(f));
  const double speed = std::sqrt(kMu / p);
  for (int k = 0; k < 3; ++k) {
    pv[0][k] = r * (std::cos(f) * P[k] + std::sin(f) * Q[k]);
    pv[1][k] = speed * (-std::sin(f) * P[k] + (el.e + std::cos(f)) * Q[k]);
  }
}

// True anomaly of an ecliptic position in an orbit's plane (rad).
double anomaly_of(const PlanetOrbit& o, const double x[3]) {
  Elements el{o.a_p, o.e_p, o.i_p / kDeg, o.node_p / kDeg, o.argper_p / kDeg, 0.0};
  double at_perihelion[2][3];
  state_from_elements(el, at_perihelion);  // position along P, velocity along Q
  const double p_norm = std::hypot(at_perihelion[0][0], at_perihelion[0][1], at_perihelion[0][2]);
  const double q_norm = std::hypot(at_perihelion[1][0], at_perihelion[1][1], at_perihelion[1][2]);
  double along_p = 0, along_q = 0;
  for (int k = 0; k < 3; ++k) {
    along_p += x[k] * at_perihelion[0][k] / p_norm;
    along_q += x[k] * at_perihelion[1][k] / q_norm;
  }
  return std::atan2(along_q, along_p);
}

struct Expected {
  double a, e, incl_deg, node_deg, argper_deg;
};

// a and e to tol, angles to tol_rad; NaN in node or argper means "not defined, not checked".
void expect_orbit(const PlanetOrbit& o, const Expected& x, double tol, double tol_rad) {
  EXPECT_NEAR(o.a_p, x.a, tol);
  EXPECT_NEAR(o.e_p, x.e, tol);
  EXPECT_NEAR(o.i_p, x.incl_deg * kDeg, tol_rad);
  if (!std::isnan(x.node_deg)) {
    EXPECT_NEAR(angle_diff(o.node_p, x.node_deg * kDeg), 0, tol_rad);
  }
  if (!std::isnan(x.argper_deg)) {
    EXPECT_NEAR(angle_diff(o.argper_p, x.argper_deg * kDeg), 0, tol_rad);
  }
}

void expect_unchanged(const PlanetOrbit& o) {
  EXPECT_EQ(o.a_p, 1.5);
  EXPECT_EQ(o.e_p, 0.25);
  EXPECT_EQ(o.i_p, 0.5);
  EXPECT_EQ(o.node_p, 1.0);
  EXPECT_EQ(o.argper_p, 2.0);
  EXPECT_EQ(o.steps, 7);
}

constexpr PlanetOrbit kSentinel{1.5, 0.25, 0.5, 1.0, 2.0, 7};

TEST(EquatorialToEcliptic, TurnsAboutTheEquinoxByTheJ2000Obliquity) {
  // The celestial pole lies 23.44 deg from the ecliptic pole, towards ecliptic longitude 90:
  // equatorial (0,0,1) is ecliptic (0, sin eps, cos eps). The equinox (x) stays put, and the
  // velocity turns with the position.
  const double in[2][3] = {{2.0, 0.0, 1.0}, {0.0, 1.0, 0.0}};
  double out[2][3];
  equatorial_to_ecliptic(in, out);
  const double expected[2][3] = {{2.0, kSinEps, kCosEps}, {0.0, kCosEps, -kSinEps}};
  for (int row = 0; row < 2; ++row) {
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(out[row][k], expected[row][k], 1e-15);
  }
  // The output may overwrite the input.
  double same[2][3] = {{2.0, 0.0, 1.0}, {0.0, 1.0, 0.0}};
  equatorial_to_ecliptic(same, same);
  for (int row = 0; row < 2; ++row) {
    for (int k = 0; k < 3; ++k) EXPECT_EQ(same[row][k], out[row][k]);
  }
}

TEST(OrbitFromState, HandCheckedStates) {
  // q = 0.5 au, e = 0.5: a = 1 au, perihelion speed sqrt(3 mu), aphelion (1.5 au) speed
  // sqrt(mu/3). Each state is placed where its elements can be read off by hand.
  const double k = std::sqrt(kMu);
  const double vp = k * std::sqrt(3.0), va = k / std::sqrt(3.0);
  const double c30 = std::sqrt(3.0) / 2.0, s30 = 0.5;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* what;
    double pv[2][3];
    Expected x;
  };
  const Case cases[] = {
      {"circular, r = 1, in the ecliptic", {{1, 0, 0}, {0, k, 0}}, {1, 0, 0, 0, nan}},
      {"circular, r = 5.2, along -y",
       {{5.2, 0, 0}, {0, -k / std::sqrt(5.2), 0}},
       {5.2, 0, 180, 0, nan}},
      {"perihelion at the ascending node on x, i = 30",
       {{0.5, 0, 0}, {0, vp * c30, vp * s30}},
       {1, 0.5, 30, 0, 0}},
      {"perihelion 90 deg past the node, at the orbit's highest point",
       {{0, 0.5 * c30, 0.5 * s30}, {-vp, 0, 0}},
       {1, 0.5, 30, 0, 90}},
      {"perihelion 270 deg past the node, at the lowest point",
       {{0, -0.5 * c30, -0.5 * s30}, {vp, 0, 0}},
       {1, 0.5, 30, 0, 270}},
      {"retrograde i = 150, node on +y, at aphelion on the descending node",
       {{0, -1.5, 0}, {-va * c30, 0, -va * s30}},
       {1, 0.5, 150, 90, 0}},
      {"in the ecliptic, perihelion on +y: no node, argper is the longitude",
       {{0, 0.5, 0}, {-vp, 0, 0}},
       {1, 0.5, 0, 0, 90}},
      {"in the ecliptic, retrograde: argper counted in the sense of motion",
       {{0, 0.5, 0}, {vp, 0, 0}},
       {1, 0.5, 180, 0, 270}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PlanetOrbit o = kSentinel;
    ASSERT_EQ(orbit_from_state(c.pv, o), PlanetEpochStatus::ok);
    expect_orbit(o, c.x, 1e-14, 1e-14);
    EXPECT_EQ(o.steps, 7);  // left to the caller
  }

  // Exactly in the ecliptic: i and the node are exact zeros, not rounding noise.
  const double circular[2][3] = {{1, 0, 0}, {0, k, 0}};
  PlanetOrbit o;
  ASSERT_EQ(orbit_from_state(circular, o), PlanetEpochStatus::ok);
  EXPECT_EQ(o.i_p, 0.0);
  EXPECT_EQ(o.node_p, 0.0);
  EXPECT_LE(o.e_p, 1e-15);

  // The same circular state read as equatorial lies in the equator: i = eps, and the
  // ascending node at 180 deg, since the equator goes south through the ecliptic at the
  // equinox (where the Sun goes north through the equator).
  double ecliptic[2][3];
  equatorial_to_ecliptic(circular, ecliptic);
  ASSERT_EQ(orbit_from_state(ecliptic, o), PlanetEpochStatus::ok);
  expect_orbit(o, {1, 0, 23.43929111111111111, 180, nan}, 1e-14, 1e-14);
}

TEST(OrbitFromState, RecoversTheElementsOfBuiltStates) {
  // States built by the perifocal formulas (an independent route) from elements spread over
  // every quadrant, prograde and retrograde, polar, near-circular and near-parabolic.
  const Elements cases[] = {
      {1.0, 0.0167, 0.5, 10, 100, 0},  {5.2, 0.05, 1.3, 100, 275, 180},
      {2.5, 0.6, 45, 200, 30, 90},     {0.39, 0.2, 7, 48, 29, 300},
      {30, 0.97, 120, 300, 250, 10},   {40, 0.1, 179, 359.5, 359.9, 200},
      {1.0, 0.3, 90, 0.1, 180, 45},    {1.2, 1e-6, 20, 250, 60, 123},
      {3.0, 0.999, 10, 135, 315, 170}, {0.7, 0.0068, 3.4, 76.7, 54.8, 270},
  };
  for (const Elements& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "a=" << c.a << " e=" << c.e << " i=" << c.incl_deg << " node=" << c.node_deg
                 << " w=" << c.argper_deg << " f=" << c.anomaly_deg);
    double pv[2][3];
    state_from_elements(c, pv);
    PlanetOrbit o;
    ASSERT_EQ(orbit_from_state(pv, o), PlanetEpochStatus::ok);
    // a to 1e-12 relative (1e-9 for e = 0.999, where a = 1/(2/r - v^2/mu) loses three digits);
    // angles to 1e-9 rad (argper of e = 1e-6 is known to about 1e-10 rad).
    EXPECT_NEAR(o.a_p / c.a, 1.0, c.e > 0.99 ? 1e-9 : 1e-12);
    EXPECT_NEAR(o.e_p, c.e, 1e-12);
    expect_orbit(o, {o.a_p, o.e_p, c.incl_deg, c.node_deg, c.argper_deg}, 0, 1e-9);
    // Angles come out in their ranges.
    EXPECT_GE(o.node_p, 0.0);
    EXPECT_LT(o.node_p, 2.0 * kPi);
    EXPECT_GE(o.argper_p, 0.0);
    EXPECT_LT(o.argper_p, 2.0 * kPi);
  }
}

TEST(OrbitFromState, StatesWithoutAnEllipseLeaveTheOrbitUnchanged) {
  const double k = std::sqrt(kMu);
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* what;
    double pv[2][3];
  };
  const Case cases[] = {
      {"parabolic speed sqrt(2 mu / r)", {{1, 0, 0}, {0, k * std::sqrt(2.0), 0}}},
      {"hyperbolic", {{1, 0, 0}, {0, 2 * k, 0.1 * k}}},
      {"radial motion: no plane", {{1, 0, 0}, {0.5 * k, 0, 0}}},
      {"at rest: radial fall", {{1, 0, 0}, {0, 0, 0}}},
      {"zero position", {{0, 0, 0}, {0, k, 0}}},
      {"position not a number", {{nan, 0, 0}, {0, k, 0}}},
      {"velocity not a number", {{1, 0, 0}, {0, nan, 0}}},
      {"infinite position", {{inf, 0, 0}, {0, k, 0}}},
      {"infinite velocity", {{1, 0, 0}, {0, inf, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PlanetOrbit o = kSentinel;
    EXPECT_EQ(orbit_from_state(c.pv, o), PlanetEpochStatus::no_orbit);
    expect_unchanged(o);
  }
}

TEST(PlanetOrbitAt, EarthAtJ2000MatchesPublishedElements) {
  // Reference: E. M. Standish, "Keplerian Elements for Approximate Positions of the Major
  // Planets" (JPL Solar System Dynamics), Table 1, J2000 ecliptic and equinox, 1800-2050:
  // EM Bary a = 1.00000261 au, e = 0.01671123, i = -0.00001531 deg, longitude of perihelion
  // 102.93768193 deg. Those are the Earth-Moon barycentre's mean elements; the Earth itself
  // carries the Moon's reflex motion (12.6 m/s of 29.8 km/s, 4,700 km), which moves its
  // osculating a by up to 2 a dv/v = 8.5e-4 au, e by up to about 9e-4 and the perihelion by up
  // to about 9e-4/e = 3 deg, and tilts the plane by up to (dv/v) sin 5.1 deg = 0.0022 deg.
  // Tolerances: 1e-3 au, 1e-3, 3.5 deg and 0.005 deg.
  PlanetOrbit earth = kSentinel;
  SolarSystem system;
  ASSERT_EQ(planet_orbit_at(3, 2451545.0, system, earth), PlanetEpochStatus::ok);
  EXPECT_EQ(system.steps_taken(), 0);  // the Earth does not walk the integration
  EXPECT_NEAR(earth.a_p, 1.00000261, 1e-3);
  EXPECT_NEAR(earth.e_p, 0.01671123, 1e-3);
  EXPECT_NEAR(earth.i_p, -0.00001531 * kDeg, 0.005 * kDeg);
  EXPECT_NEAR(angle_diff(earth.node_p + earth.argper_p, 102.93768193 * kDeg), 0, 3.5 * kDeg);
  PlanetOrbit table;
  ASSERT_TRUE(choose_planet(3, table));
  EXPECT_EQ(earth.steps, table.steps);
}

TEST(PlanetOrbitAt, PlanetsAtJ2000MatchPublishedMeanElements) {
  // Reference: Standish, Table 1 (as above), J2000 mean elements: a (au), e, i, node,
  // longitude of perihelion (deg). Heliocentric osculating elements differ from mean ones by
  // the periodic perturbations and by the Sun's own motion about the barycentre (13 m/s,
  // mostly Jupiter's pull), which enters every heliocentric velocity: up to 0.5 % in a
  // (Saturn, 1.0051 of the mean at J2000), 3e-3 in e, 0.01 deg in i and the node, and degrees
  // in the perihelion of the near-circular Uranus and Neptune (Neptune's 7.8 deg from the
  // mean at J2000). The tolerances below cover these and still catch a wrong planet, frame
  // or unit: each of those moves a by 30 % or more, or i by a degree or more.
  struct Case {
    std::int32_t number;
    double a, e, incl_deg, node_deg, lon_per_deg;
  };
  const Case cases[] = {
      {1, 0.38709927, 0.20563593, 7.00497902, 48.33076593, 77.45779628},    // Mercury
      {2, 0.72333566, 0.00677672, 3.39467605, 76.67984255, 131.60246718},   // Venus
      {4, 1.52371034, 0.09339410, 1.84969142, 49.55953891, -23.94362959},   // Mars
      {5, 5.20288700, 0.04838624, 1.30439695, 100.47390909, 14.72847983},   // Jupiter
      {6, 9.53667594, 0.05386179, 2.48599187, 113.66242448, 92.59887831},   // Saturn
      {7, 19.18916464, 0.04725744, 0.77263783, 74.01692503, 170.95427630},  // Uranus
      {8, 30.06992276, 0.00859048, 1.77004347, 131.78422574, 44.96476227},  // Neptune
  };
  SolarSystem system;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    PlanetOrbit o;
    ASSERT_EQ(planet_orbit_at(c.number, 2451545.0, system, o), PlanetEpochStatus::ok);
    EXPECT_NEAR(o.a_p / c.a, 1.0, 6e-3);
    EXPECT_NEAR(o.e_p, c.e, 3e-3);
    EXPECT_NEAR(o.i_p, c.incl_deg * kDeg, 0.01 * kDeg);
    EXPECT_NEAR(angle_diff(o.node_p, c.node_deg * kDeg), 0, 0.1 * kDeg);
    EXPECT_NEAR(angle_diff(o.node_p + o.argper_p, c.lon_per_deg * kDeg), 0, 10 * kDeg);
    PlanetOrbit table;
    ASSERT_TRUE(choose_planet(c.number, table));
    EXPECT_EQ(o.steps, table.steps);
  }
}

// Equatorial to ecliptic by the test's own rotation.
void rotate_by_hand(const double eq[2][3], double pv[2][3]) {
  for (int row = 0; row < 2; ++row) {
    pv[row][0] = eq[row][0];
    pv[row][1] = kCosEps * eq[row][1] + kSinEps * eq[row][2];
    pv[row][2] = -kSinEps * eq[row][1] + kCosEps * eq[row][2];
  }
}

// The model's heliocentric ecliptic state of planet `number` at jd: the Earth from eraEpv00,
// the others from the integrated solar system (any object gives the same state).
void model_state(std::int32_t number, double jd, SolarSystem& system, double pv[2][3]) {
  double eq[2][3];
  if (number == 3) {
    double barycentric[2][3];
    ASSERT_EQ(eraEpv00(jd, 0.0, eq, barycentric), 0);
  } else {
    ASSERT_EQ(system.heliocentric_state(number, jd, eq), SolarSystemStatus::ok);
  }
  rotate_by_hand(eq, pv);
}

// Largest difference between the model's state and the state rebuilt from the orbit at the
// model's true anomaly, relative to |r| and |v|.
double rebuild_error(const PlanetOrbit& o, const double pv[2][3]) {
  Elements el{
      o.a_p, o.e_p, o.i_p / kDeg, o.node_p / kDeg, o.argper_p / kDeg, anomaly_of(o, pv[0]) / kDeg};
  double rebuilt[2][3];
  state_from_elements(el, rebuilt);
  double worst = 0;
  for (int row = 0; row < 2; ++row) {
    const double scale = std::hypot(pv[row][0], pv[row][1], pv[row][2]);
    for (int k = 0; k < 3; ++k) {
      worst = std::max(worst, std::fabs(rebuilt[row][k] - pv[row][k]) / scale);
    }
  }
  return worst;
}

TEST(PlanetOrbitAt, OrbitCarriesThePlanetsOwnState) {
  // At its epoch the osculating orbit passes through the planet with the planet's velocity:
  // rebuilding the state from the elements gives the model's state back to 1e-12 relative.
  // One integration walked back and forth serves every planet and epoch; the states are
  // taken from another, walked in another order.
  SolarSystem system;
  SolarSystem other;
  for (std::int32_t number = 1; number <= 8; ++number) {
    for (double jd : {2415020.5, 2451545.0, 2458600.5, 2488069.5}) {
      SCOPED_TRACE(testing::Message() << "planet " << number << " JD " << jd);
      PlanetOrbit o;
      ASSERT_EQ(planet_orbit_at(number, jd, system, o), PlanetEpochStatus::ok);
      double pv[2][3];
      model_state(number, jd, other, pv);
      EXPECT_LT(rebuild_error(o, pv), 1e-12);
    }
  }
  // The Earth's orbit is the Earth's, not the Earth-Moon barycentre's: the barycentre's state
  // (the integration's body 3) misses it by the Moon's reflex, 3e-5 au in position.
  PlanetOrbit earth;
  ASSERT_EQ(planet_orbit_at(3, 2451545.0, system, earth), PlanetEpochStatus::ok);
  double eq[2][3];
  ASSERT_EQ(system.heliocentric_state(3, 2451545.0, eq), SolarSystemStatus::ok);
  double emb[2][3];
  rotate_by_hand(eq, emb);
  EXPECT_GT(rebuild_error(earth, emb), 1e-6);
}

TEST(PlanetOrbitAt, SpansAndPlanetNumbers) {
  // The Earth within 36525 days of J2000, as ERFA tests eraEpv00; the others within 73050,
  // the integration's span.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    std::int32_t number;
    double jd;
    PlanetEpochStatus status;
  };
  const Case cases[] = {
      {3, 2415020.0, PlanetEpochStatus::ok},  // 1899 Dec 31 12h, first epoch of eraEpv00
      {3, std::nextafter(2415020.0, 0.0), PlanetEpochStatus::outside_span},
      {3, 2415019.5, PlanetEpochStatus::outside_span},  // 1899 Dec 31 0h
      {3, 2488070.0, PlanetEpochStatus::ok},            // 2100 Jan 1 12h, the last one
      {3, 2488070.5, PlanetEpochStatus::outside_span},
      {3, 2378495.0, PlanetEpochStatus::outside_span},  // the Earth has no fallback
      {5, 2415019.5, PlanetEpochStatus::ok},
      {5, 2378495.0, PlanetEpochStatus::ok},  // 1799 Dec 31 12h, first epoch of the integration
      {5, std::nextafter(2378495.0, 0.0), PlanetEpochStatus::outside_span},
      {1, 2524595.0, PlanetEpochStatus::ok},  // 2200 Jan 1 12h, the last one
      {8, 2524595.5, PlanetEpochStatus::outside_span},
      {2, 2086295.0, PlanetEpochStatus::outside_span},  // 1000: plan94's span no more
      {4, nan, PlanetEpochStatus::outside_span},
      {3, nan, PlanetEpochStatus::outside_span},
      {6, inf, PlanetEpochStatus::outside_span},
      {3, -inf, PlanetEpochStatus::outside_span},
      {0, 2451545.0, PlanetEpochStatus::bad_planet},
      {9, 2451545.0, PlanetEpochStatus::bad_planet},
      {-3, 2451545.0, PlanetEpochStatus::bad_planet},
      {INT32_MIN, 2451545.0, PlanetEpochStatus::bad_planet},
      {INT32_MAX, 2451545.0, PlanetEpochStatus::bad_planet},
      {9, nan, PlanetEpochStatus::bad_planet},  // the number is checked first
  };
  SolarSystem system;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "planet " << c.number << " JD " << c.jd);
    PlanetOrbit o = kSentinel;
    EXPECT_EQ(planet_orbit_at(c.number, c.jd, system, o), c.status);
    if (c.status == PlanetEpochStatus::ok) {
      EXPECT_GT(o.a_p, 0.3);
      EXPECT_LT(o.e_p, 0.3);
    } else {
      expect_unchanged(o);
    }
  }
}

TEST(PlanetOrbitAt, PackedEpochsThroughPacjd) {
  // A catalogue epoch goes packed -> JD (pacjd) -> the planet's orbit at that JD.
  struct Case {
    const char* packed;
    std::int32_t number;
    double jd;  // what pacjd gives
    PlanetEpochStatus status;
  };
  const Case cases[] = {
      {"K194R", 3, 2458600.5, PlanetEpochStatus::ok},  // 2019 Apr 27
      {"K194R", 5, 2458600.5, PlanetEpochStatus::ok},
      {"J0011", 3, 2415020.5, PlanetEpochStatus::ok},            // 1900 Jan 1
      {"I99CV", 3, 2415019.5, PlanetEpochStatus::outside_span},  // 1899 Dec 31
      {"I99CV", 7, 2415019.5, PlanetEpochStatus::ok},
      {"K99CV", 3, 2488068.5, PlanetEpochStatus::ok},            // 2099 Dec 31
      {"L0011", 3, 1721059.5, PlanetEpochStatus::outside_span},  // unknown century: year 0
  };
  SolarSystem system;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.packed << " planet " << c.number);
    const double jd =
        pacjd(c.packed[0], c.packed[1] - '0', c.packed[2] - '0', c.packed[3], c.packed[4]);
    EXPECT_EQ(jd, c.jd);
    PlanetOrbit o = kSentinel;
    ASSERT_EQ(planet_orbit_at(c.number, jd, system, o), c.status);
    if (c.status != PlanetEpochStatus::ok) {
      expect_unchanged(o);
      continue;
    }
    double pv[2][3];
    model_state(c.number, jd, system, pv);
    EXPECT_LT(rebuild_error(o, pv), 1e-12);
  }

  // The Earth at K194R: the same published elements and tolerances as at J2000, but the plane
  // has also turned by the ecliptic's precession (47 arcsec a century, 0.0025 deg in 19 years).
  PlanetOrbit earth;
  ASSERT_EQ(planet_orbit_at(3, pacjd('K', 1, 9, '4', 'R'), system, earth), PlanetEpochStatus::ok);
  EXPECT_NEAR(earth.a_p, 1.00000261, 1e-3);
  EXPECT_NEAR(earth.e_p, 0.01671123, 1e-3);
  EXPECT_NEAR(earth.i_p, 0.0, 0.0075 * kDeg);
  EXPECT_NEAR(angle_diff(earth.node_p + earth.argper_p, 102.93768193 * kDeg), 0, 3.5 * kDeg);
}

// A point of an orbit at true anomaly f, on the J2000 ecliptic (au).
std::array<double, 3> point_at(const PlanetOrbit& o, double f) {
  const double r = o.a_p * (1.0 - o.e_p * o.e_p) / (1.0 + o.e_p * std::cos(f));
  const double u = o.argper_p + f;
  const double cn = std::cos(o.node_p), sn = std::sin(o.node_p);
  const double cu = std::cos(u), su = std::sin(u), ci = std::cos(o.i_p);
  return {r * (cn * cu - sn * su * ci), r * (sn * cu + cn * su * ci), r * su * std::sin(o.i_p)};
}

TEST(PlanetOrbitAt, EarthsEpochOrbitStaysNearTheTablesOrbit) {
  // Each point of the table's orbit is matched with the point of the epoch orbit at the same
  // longitude (node + argument of perihelion + true anomaly): a one-to-one matching of the two
  // orbits, so the largest distance between matched points bounds how far any point of either
  // lies from the other orbit. Slack for the sampling: 1800 points a turn leave 1.75e-3 rad to
  // the nearest, over which a matched distance changes by at most the two orbits' speeds per
  // unit anomaly (2 x 1.04 au/rad): 3.7e-3 au; epochs 5 days apart leave 2.5 days, over which
  // the Moon moves the osculating orbit by less than 1e-3 au.
  PlanetOrbit table;
  ASSERT_TRUE(choose_planet(3, table));
  double worst = 0;
  SolarSystem system;
  for (double jd = 2415020.0; jd <= 2488070.0; jd += 5.0) {
    PlanetOrbit epoch;
    ASSERT_EQ(planet_orbit_at(3, jd, system, epoch), PlanetEpochStatus::ok) << jd;
    const double shift = table.node_p + table.argper_p - epoch.node_p - epoch.argper_p;
    for (int k = 0; k < 1800; ++k) {
      const double f = 2.0 * std::numbers::pi * k / 1800.0;
      const std::array<double, 3> a = point_at(table, f);
      const std::array<double, 3> b = point_at(epoch, f + shift);
      worst = std::max(worst, std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]));
    }
  }
  EXPECT_GT(worst, 1e-4) << "the orbits differ: the comparison must see it";
  EXPECT_LT(worst + 3.7e-3 + 1e-3, earth_epoch_orbit_offset_au) << worst;
}

}  // namespace
}  // namespace orbsieve
