#include "dynamics/solar_system.h"

#include <erfa.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iostream>
#include <limits>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace orbsieve {
namespace {

// One coordinate of JPL's test points for DE430 (tests/data/jpl_testpo): the target's state
// minus the centre's, the bodies numbered as the file numbers them (1-9 the planets' system
// barycentres, 3 the Earth, 10 the Moon, 11 the Sun, 13 the Earth-Moon barycentre).
struct TestPoint {
  std::string date;
  double jd;
  int target, centre;
  int coord;  // 0..2 position, 3..5 velocity
  double value;
};

std::vector<TestPoint> test_points() {
  std::ifstream in(std::string(ORBSIEVE_SOURCE_DIR) + "/tests/data/jpl_testpo/testpo_bodies.430");
  std::vector<TestPoint> points;
  std::string de, date;
  double jd, value;
  int target, centre, coord;
  while (in >> de >> date >> jd >> target >> centre >> coord >> value) {
    points.push_back({date, jd, target, centre, coord - 1, value});
  }
  return points;
}

// One integration for the tests that only read states: a state does not depend on the
// queries before it (StatesDoNotDependOnTheOrderOfTheQueries), and the walk is paid once.
SolarSystem& shared_system() {
  static SolarSystem system;
  return system;
}

bool in_1900_2100(double jd) { return jd >= 2415020.5 && jd <= 2488069.5; }  // Jan 1 to Jan 1

// The body of the file's numbering whose heliocentric coordinate a line gives (SolarSystem's
// numbering: 3 the Earth-Moon barycentre), with the line's value as that coordinate; 0 for a
// line that is not a planet against the Sun. The Earth (3) and the Moon (10) give 0 too.
int heliocentric_body(const TestPoint& p, double& value) {
  const int other = p.centre == 11 ? p.target : p.target == 11 ? p.centre : 0;
  if (other == 0 || other == 3 || other == 10 || other > 13) return 0;
  value = p.centre == 11 ? p.value : -p.value;
  return other == 13 ? 3 : other;
}

const char* const kNames[] = {"",       "Mercury", "Venus",   "EMB",     "Mars",
                              "Jupiter", "Saturn",  "Uranus", "Neptune", "Pluto"};

// Largest differences from DE430 allowed for 1900-2100: position (au), velocity (au/day).
constexpr double kPositionBound = 1e-6;
constexpr double kVelocityBound = 1e-9;

TEST(SolarSystem, PlanetsAsJplsDe430TestPointsHaveThem) {
  // Every body's heliocentric position within 1e-6 au and velocity within 1e-9 au/day of
  // DE430 at each of JPL's test points from 1900 to 2100; the largest differences per body are
  // printed for 1900-2100 and for all the points (1850-2150).
  const std::vector<TestPoint> points = test_points();
  ASSERT_EQ(points.size(), 2678u);
  struct Worst {
    double pos = 0, vel = 0, pos_all = 0, vel_all = 0;
    int n = 0;
  };
  std::map<int, Worst> worst;
  SolarSystem& system = shared_system();
  int lines = 0;
  for (const TestPoint& p : points) {
    double value = 0;
    const int body = heliocentric_body(p, value);
    if (body == 0) continue;
    ++lines;
    SCOPED_TRACE(p.date + " " + kNames[body] + " coordinate " + std::to_string(p.coord + 1));
    double pv[2][3];
    ASSERT_EQ(system.heliocentric_state(body, p.jd, pv), SolarSystemStatus::ok);
    const double diff = std::fabs(pv[p.coord / 3][p.coord % 3] - value);
    Worst& w = worst[body];
    const bool velocity = p.coord >= 3;
    (velocity ? w.vel_all : w.pos_all) = std::max(velocity ? w.vel_all : w.pos_all, diff);
    if (!in_1900_2100(p.jd)) continue;
    ++w.n;
    (velocity ? w.vel : w.pos) = std::max(velocity ? w.vel : w.pos, diff);
    EXPECT_LE(diff, velocity ? kVelocityBound : kPositionBound);
  }
  EXPECT_EQ(lines, 367);
  for (const auto& [body, w] : worst) {
    std::cout << kNames[body] << ": 1900-2100 (" << w.n << " values) position " << w.pos
              << " au, velocity " << w.vel << " au/day; 1850-2150 position " << w.pos_all
              << " au, velocity " << w.vel_all << " au/day\n";
    EXPECT_GT(w.n, 15) << kNames[body];
  }
  EXPECT_EQ(worst.size(), 9u);
}

TEST(SolarSystem, EveryLineBetweenTwoBodiesAsDe430HasIt) {
  // The test points between any two of the ten bodies (the Sun, the planets' system
  // barycentres, the Earth-Moon barycentre), Mercury against Venus as well as Mercury against
  // the Sun: the difference of two heliocentric states within the same bounds, 1900-2100.
  const std::vector<TestPoint> points = test_points();
  auto body_of = [](int code) { return code == 13 ? 3 : code == 11 ? 0 : code; };
  SolarSystem& system = shared_system();
  double worst[2] = {};
  int n = 0;
  for (const TestPoint& p : points) {
    if (p.target == 3 || p.target == 10 || p.centre == 3 || p.centre == 10) continue;
    if (!in_1900_2100(p.jd)) continue;
    ++n;
    double all[solar_system_bodies][2][3];
    ASSERT_EQ(system.barycentric_states(p.jd, all), SolarSystemStatus::ok);
    const int row = p.coord / 3;
    const int k = p.coord % 3;
    const double model = all[body_of(p.target)][row][k] - all[body_of(p.centre)][row][k];
    const double diff = std::fabs(model - p.value);
    worst[row] = std::max(worst[row], diff);
    EXPECT_LE(diff, row == 1 ? kVelocityBound : kPositionBound)
        << p.date << " " << p.target << " from " << p.centre << " coordinate " << p.coord + 1;
  }
  std::cout << n << " lines between two bodies, 1900-2100: position " << worst[0]
            << " au, velocity " << worst[1] << " au/day\n";
  EXPECT_GT(n, 1000);
}

TEST(SolarSystem, TheEarthAndTheMoonAsDe430HasThem) {
  // The Earth's heliocentric state (test points of the Earth against the Sun) as the program
  // takes it, from ERFA's eraEpv00, and as the integration gives it; the Moon's geocentric
  // state (the Moon against the Earth). The largest differences are printed for 1900-2100
  // and for all the points (1850-2150); the bounds hold the figures measured.
  const std::vector<TestPoint> points = test_points();
  SolarSystem& system = shared_system();
  // [eraEpv00 Earth, integrated Earth, integrated Moon][1900-2100, all][position, velocity]
  double worst[3][2][2] = {};
  int n[3] = {};
  for (const TestPoint& p : points) {
    const bool earth_line = (p.target == 3 && p.centre == 11) || (p.target == 11 && p.centre == 3);
    const bool moon_line = (p.target == 10 && p.centre == 3) || (p.target == 3 && p.centre == 10);
    if (!earth_line && !moon_line) continue;
    const double sign = p.target == 11 || p.centre == 10 ? -1.0 : 1.0;
    const int row = p.coord / 3;
    const int k = p.coord % 3;
    double earth[2][3], moon[2][3];
    ASSERT_EQ(system.earth_and_moon(p.jd, earth, moon), SolarSystemStatus::ok);
    double diffs[3] = {};
    int which[2] = {0, 0};
    int count = 0;
    if (earth_line) {
      double pvh[2][3], pvb[2][3];
      // A TDB date stands for TT; status 1 warns of a date outside 1900-2100.
      ASSERT_GE(eraEpv00(p.jd, 0.0, pvh, pvb), 0) << p.date;
      diffs[0] = std::fabs(pvh[row][k] - sign * p.value);
      diffs[1] = std::fabs(earth[row][k] - sign * p.value);
      which[0] = 0;
      which[1] = 1;
      count = 2;
    } else {
      diffs[0] = std::fabs(moon[row][k] - sign * p.value);
      which[0] = 2;
      count = 1;
    }
    for (int i = 0; i < count; ++i) {
      double(&w)[2][2] = worst[which[i]];
      w[1][row] = std::max(w[1][row], diffs[i]);
      if (!in_1900_2100(p.jd)) continue;
      w[0][row] = std::max(w[0][row], diffs[i]);
      ++n[which[i]];
    }
  }
  const char* const names[] = {"Earth (eraEpv00)", "Earth (integrated)", "Moon from the Earth"};
  // Bounds for 1900-2100 (au, au/day), the figures measured: eraEpv00's Earth within 4.4e-8
  // au but 1.07e-9 au/day, just above the planets' 1e-9; the integrated Moon's phase drifts
  // (its state at J2000 is not fitted, the tides and the Earth's figure are left out), by
  // 1.7e-3 au, which moves the integrated Earth by 1.6e-5 au and 4.5e-6 au/day.
  const double bounds[3][2] = {{1e-6, 1.1e-9}, {2e-5, 5e-6}, {2e-3, 3.5e-4}};
  for (int i = 0; i < 3; ++i) {
    std::cout << names[i] << ": 1900-2100 (" << n[i] << " values) position " << worst[i][0][0]
              << " au, velocity " << worst[i][0][1] << " au/day; 1850-2150 position "
              << worst[i][1][0] << " au, velocity " << worst[i][1][1] << " au/day\n";
    EXPECT_LE(worst[i][0][0], bounds[i][0]) << names[i];
    EXPECT_LE(worst[i][0][1], bounds[i][1]) << names[i];
    EXPECT_GT(n[i], 10) << names[i];
  }
}

TEST(SolarSystem, TheEarthMoonBarycentreIsTheEarthAndTheMoonsMassCentre) {
  // Body 3 is the mass centre of the Earth and the Moon that earth_and_moon gives, with
  // DE421's GMs, at epochs on both sides of J2000: the Moon is not left at the barycentre,
  // nor the shares swapped (which would move the barycentre by 4,600 km).
  const double moon_share = 4902.800076 / (398600.436233 + 4902.800076);
  SolarSystem& system = shared_system();
  for (double jd : {2378495.0, 2433282.5, 2451545.0, 2460800.5, 2524595.0}) {
    double emb[2][3], earth[2][3], moon[2][3];
    ASSERT_EQ(system.heliocentric_state(3, jd, emb), SolarSystemStatus::ok);
    ASSERT_EQ(system.earth_and_moon(jd, earth, moon), SolarSystemStatus::ok);
    const double distance = std::hypot(moon[0][0], moon[0][1], moon[0][2]);
    EXPECT_GT(distance, 356000.0 / 149597870.7) << jd;  // the Moon's perigee and apogee
    EXPECT_LT(distance, 407000.0 / 149597870.7) << jd;
    for (int row = 0; row < 2; ++row) {
      for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(emb[row][k], earth[row][k] + moon_share * moon[row][k],
                    row == 0 ? 1e-15 : 1e-17)
            << jd;
      }
    }
  }
}

// Every bit of the nine heliocentric states at an epoch.
std::vector<double> all_states(SolarSystem& system, double jd) {
  std::vector<double> bits;
  for (std::int32_t body = 1; body <= 9; ++body) {
    double pv[2][3];
    EXPECT_EQ(system.heliocentric_state(body, jd, pv), SolarSystemStatus::ok) << jd;
    bits.insert(bits.end(), &pv[0][0], &pv[0][0] + 6);
  }
  return bits;
}

bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

TEST(SolarSystem, StatesDoNotDependOnTheOrderOfTheQueries) {
  // Epochs on both sides of J2000: nodes, a step either side of a kept node, fractions of a
  // day, J2000 itself, catalogue epochs. Asked for in date order, in a shuffled order, each by
  // a fresh object, and again: the same bits every time.
  const std::vector<double> epochs = {
      2451545.0,  2451545.5,  2451544.5,  2451553.0,  2451537.0,  2451545.0 + 8 * 64 + 3.25,
      2451545.0 + 8 * 63,     2451545.0 - 8 * 65 - 0.125,       2460800.5, 2460600.5, 2460400.5,
      2458000.5,  2443000.5,  2460800.5 + 1e-6};
  std::map<double, std::vector<double>> fresh;
  for (double jd : epochs) {
    SolarSystem one;
    fresh[jd] = all_states(one, jd);
  }
  std::vector<double> order = epochs;
  std::sort(order.begin(), order.end());
  SolarSystem sorted;
  for (double jd : order) EXPECT_TRUE(same_bits(all_states(sorted, jd), fresh[jd])) << jd;
  std::mt19937 rng(29);
  for (int round = 0; round < 2; ++round) {
    std::shuffle(order.begin(), order.end(), rng);
    SolarSystem shuffled;
    for (double jd : order) EXPECT_TRUE(same_bits(all_states(shuffled, jd), fresh[jd])) << jd;
    // The walk so far changes nothing either.
    for (double jd : order) EXPECT_TRUE(same_bits(all_states(sorted, jd), fresh[jd])) << jd;
  }
  // The states do move between nearby epochs (the comparison sees a change of 1e-6 day).
  EXPECT_FALSE(same_bits(fresh[2460800.5], fresh[2460800.5 + 1e-6]));
}

TEST(SolarSystem, ACatalogueCostsOnePass) {
  // Epochs going away from J2000 cost one step per node passed and one last step each; an
  // epoch inside the walk so far costs its last step only.
  ASSERT_EQ(solar_system_step_days, 4.0);
  SolarSystem system;
  double pv[2][3];
  ASSERT_EQ(system.heliocentric_state(5, 2451545.0 + 800.0, pv), SolarSystemStatus::ok);
  EXPECT_EQ(system.steps_taken(), 200);  // a node: no last step
  ASSERT_EQ(system.heliocentric_state(5, 2451545.0 + 1604.5, pv), SolarSystemStatus::ok);
  EXPECT_EQ(system.steps_taken(), 402);
  ASSERT_EQ(system.heliocentric_state(5, 2451545.0 + 900.5, pv), SolarSystemStatus::ok);
  EXPECT_EQ(system.steps_taken(), 403);
  ASSERT_EQ(system.heliocentric_state(5, 2451545.0 + 16.0, pv), SolarSystemStatus::ok);
  EXPECT_EQ(system.steps_taken(), 403);
  double earth[2][3], moon[2][3];
  ASSERT_EQ(system.earth_and_moon(2451545.0 + 1000.0, earth, moon), SolarSystemStatus::ok);
  EXPECT_EQ(system.steps_taken(), 403);  // the Earth and the Moon come from the same nodes
  ASSERT_EQ(system.heliocentric_state(5, 2451545.0 - 22.0, pv), SolarSystemStatus::ok);
  EXPECT_EQ(system.steps_taken(), 409);  // the other direction: 5 nodes and a last step
}

TEST(SolarSystem, VelocityIsThePositionsDerivative) {
  // The velocity given is the derivative of the positions given (five-point differences of
  // the positions 3 hours apart, whose own error is below 1e-9 of Mercury's speed), for
  // every body at epochs on nodes and between them, on both sides of J2000: an orbit built
  // from a state is the orbit of the planet's own path.
  SolarSystem& system = shared_system();
  for (double jd : {2378600.5, 2433282.5, 2451545.0, 2460800.5, 2488069.5, 2524000.0}) {
    for (std::int32_t body = 1; body <= 9; ++body) {
      SCOPED_TRACE(testing::Message() << kNames[body] << " JD " << jd);
      const double h = 0.125;
      double at[5][2][3];
      for (int m = 0; m < 5; ++m) {
        ASSERT_EQ(system.heliocentric_state(body, jd + (m - 2) * h, at[m]), SolarSystemStatus::ok);
      }
      const double speed = std::hypot(at[2][1][0], at[2][1][1], at[2][1][2]);
      for (int k = 0; k < 3; ++k) {
        const double derivative =
            (8.0 * (at[3][0][k] - at[1][0][k]) - (at[4][0][k] - at[0][0][k])) / (12.0 * h);
        EXPECT_NEAR(at[2][1][k], derivative, 1e-8 * speed);
      }
    }
  }
}

TEST(SolarSystem, SpanAndBodyNumbers) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    std::int32_t body;
    double jd;
    SolarSystemStatus status;
  };
  const Case cases[] = {
      {5, 2378495.0, SolarSystemStatus::ok},  // 200 Julian years before J2000
      {5, std::nextafter(2378495.0, 0.0), SolarSystemStatus::outside_span},
      {8, 2524595.0, SolarSystemStatus::ok},  // 200 after
      {8, std::nextafter(2524595.0, inf), SolarSystemStatus::outside_span},
      {1, nan, SolarSystemStatus::outside_span},
      {2, inf, SolarSystemStatus::outside_span},
      {2, -inf, SolarSystemStatus::outside_span},
      {9, 2451545.0, SolarSystemStatus::ok},
      {0, 2451545.0, SolarSystemStatus::bad_body},  // the Sun has no heliocentric state
      {10, 2451545.0, SolarSystemStatus::bad_body},
      {-1, 2451545.0, SolarSystemStatus::bad_body},
      {10, nan, SolarSystemStatus::bad_body},  // the body is checked first
  };
  SolarSystem& system = shared_system();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "body " << c.body << " JD " << c.jd);
    double pv[2][3] = {{7, 7, 7}, {7, 7, 7}};
    EXPECT_EQ(system.heliocentric_state(c.body, c.jd, pv), c.status);
    if (c.status == SolarSystemStatus::ok) {
      const double r = std::hypot(pv[0][0], pv[0][1], pv[0][2]);
      EXPECT_GT(r, 0.3);
      EXPECT_LT(r, 50.0);
    } else {
      for (const auto& row : pv) {
        for (double x : row) EXPECT_EQ(x, 7.0);
      }
    }
  }
  double all[solar_system_bodies][2][3] = {};
  all[0][0][0] = 7;
  EXPECT_EQ(system.barycentric_states(2524595.5, all), SolarSystemStatus::outside_span);
  EXPECT_EQ(all[0][0][0], 7.0);
}

TEST(SolarSystem, BarycentreStaysPutAndHeliocentricIsBarycentricLessTheSun) {
  // The integrated bodies' barycentre starts at the origin, at rest, and stays there: the
  // Sun's post-Newtonian reaction balances the planets'.
  SolarSystem& system = shared_system();
  const double gm_ratio[solar_system_bodies] = {
      1.0,           22032.09 / 132712440040.944, 324858.592 / 132712440040.944,
      403503.236309 / 132712440040.944, 42828.375214 / 132712440040.944,
      126712764.8 / 132712440040.944,   37940585.2 / 132712440040.944,
      5794548.6 / 132712440040.944,     6836535.0 / 132712440040.944,
      977.0 / 132712440040.944};
  auto centre = [&](double jd, double out[2][3]) {
    double all[solar_system_bodies][2][3];
    ASSERT_EQ(system.barycentric_states(jd, all), SolarSystemStatus::ok);
    double mass = 0;
    for (int row = 0; row < 2; ++row) {
      for (int k = 0; k < 3; ++k) out[row][k] = 0;
    }
    for (int b = 0; b < solar_system_bodies; ++b) {
      mass += gm_ratio[b];
      for (int row = 0; row < 2; ++row) {
        for (int k = 0; k < 3; ++k) out[row][k] += gm_ratio[b] * all[b][row][k];
      }
    }
    for (int row = 0; row < 2; ++row) {
      for (int k = 0; k < 3; ++k) out[row][k] /= mass;
    }
    double helio[2][3];
    ASSERT_EQ(system.heliocentric_state(6, jd, helio), SolarSystemStatus::ok);
    for (int row = 0; row < 2; ++row) {
      for (int k = 0; k < 3; ++k) EXPECT_EQ(helio[row][k], all[6][row][k] - all[0][row][k]);
    }
  };
  double start[2][3];
  centre(2451545.0, start);
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(start[0][k], 0.0, 1e-15);
    EXPECT_NEAR(start[1][k], 0.0, 1e-17);
  }
  for (double jd : {2378495.0, 2415020.5, 2488069.5, 2524595.0}) {
    double c[2][3];
    centre(jd, c);
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(c[1][k], start[1][k], 1e-15) << jd;
      EXPECT_NEAR(c[0][k], start[0][k] + start[1][k] * (jd - 2451545.0), 1e-11) << jd;
    }
  }
}

}  // namespace
}  // namespace orbsieve
