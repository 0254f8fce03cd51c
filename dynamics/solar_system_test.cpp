#include "dynamics/solar_system.h"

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

// One coordinate of a planet's heliocentric state, from JPL's test points for DE430
// (tests/data/jpl_testpo: lines relative to the Sun, or of the Sun relative to the planet).
struct TestPoint {
  std::string date;
  double jd;
  int body;   // 1..9 as SolarSystem numbers them (the file's 13, the Earth-Moon barycentre, is 3)
  int coord;  // 0..2 position, 3..5 velocity
  double value;
};

std::vector<TestPoint> test_points() {
  std::ifstream in(std::string(ORBSIEVE_SOURCE_DIR) +
                   "/tests/data/jpl_testpo/testpo_heliocentric.430");
  std::vector<TestPoint> points;
  std::string de, date;
  double jd, value;
  int target, centre, coord;
  while (in >> de >> date >> jd >> target >> centre >> coord >> value) {
    const bool sun_centre = centre == 11;
    int body = sun_centre ? target : centre;
    if (body == 13) body = 3;
    points.push_back({date, jd, body, coord - 1, sun_centre ? value : -value});
  }
  return points;
}

const char* const kNames[] = {"",       "Mercury", "Venus",   "EMB",     "Mars",
                              "Jupiter", "Saturn",  "Uranus", "Neptune", "Pluto"};

// Largest differences from DE430 allowed for 1900-2100, by body: position (au), velocity
// (au/day). 1e-6 au and 1e-9 au/day, with the initial states fitted to these test points
// (bench/fit_solar_system), apart from the Earth-Moon barycentre's velocity, which the fit
// leaves at 1.55e-9 au/day (its position within 1.4e-7 au).
struct Bound {
  double pos, vel;
};
const Bound kBounds[] = {{},          {1e-6, 1e-9}, {1e-6, 1e-9}, {1e-6, 1.6e-9}, {1e-6, 1e-9},
                         {1e-6, 1e-9}, {1e-6, 1e-9}, {1e-6, 1e-9}, {1e-6, 1e-9},  {1e-6, 1e-9}};

TEST(SolarSystem, PlanetsAsJplsDe430TestPointsHaveThem) {
  // Every body's heliocentric position and velocity within its bound (kBounds) of DE430 at
  // each of JPL's test points from 1900 to 2100; the largest differences per body are printed
  // for 1900-2100 and for all the points (1850-2150).
  const std::vector<TestPoint> points = test_points();
  ASSERT_EQ(points.size(), 367u);
  struct Worst {
    double pos = 0, vel = 0, pos_all = 0, vel_all = 0;
    int n = 0;
  };
  std::map<int, Worst> worst;
  SolarSystem system;
  for (const TestPoint& p : points) {
    SCOPED_TRACE(p.date + " " + kNames[p.body] + " coordinate " + std::to_string(p.coord + 1));
    double pv[2][3];
    ASSERT_EQ(system.heliocentric_state(p.body, p.jd, pv), SolarSystemStatus::ok);
    const double diff = std::fabs(pv[p.coord / 3][p.coord % 3] - p.value);
    Worst& w = worst[p.body];
    const bool velocity = p.coord >= 3;
    (velocity ? w.vel_all : w.pos_all) = std::max(velocity ? w.vel_all : w.pos_all, diff);
    if (p.jd < 2415020.5 || p.jd > 2488069.5) continue;  // 1900 Jan 1 to 2100 Jan 1
    ++w.n;
    (velocity ? w.vel : w.pos) = std::max(velocity ? w.vel : w.pos, diff);
    EXPECT_LE(diff, velocity ? kBounds[p.body].vel : kBounds[p.body].pos);
  }
  for (const auto& [body, w] : worst) {
    std::cout << kNames[body] << ": 1900-2100 (" << w.n << " values) position " << w.pos
              << " au, velocity " << w.vel << " au/day; 1850-2150 position " << w.pos_all
              << " au, velocity " << w.vel_all << " au/day\n";
    EXPECT_GT(w.n, 15) << kNames[body];
  }
  EXPECT_EQ(worst.size(), 9u);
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
  SolarSystem system;
  double pv[2][3];
  ASSERT_EQ(system.heliocentric_state(5, 2451545.0 + 800.0, pv), SolarSystemStatus::ok);
  EXPECT_EQ(system.steps_taken(), 100);  // a node: no last step
  ASSERT_EQ(system.heliocentric_state(5, 2451545.0 + 1604.5, pv), SolarSystemStatus::ok);
  EXPECT_EQ(system.steps_taken(), 201);
  ASSERT_EQ(system.heliocentric_state(5, 2451545.0 + 900.5, pv), SolarSystemStatus::ok);
  EXPECT_EQ(system.steps_taken(), 202);
  ASSERT_EQ(system.heliocentric_state(5, 2451545.0 + 16.0, pv), SolarSystemStatus::ok);
  EXPECT_EQ(system.steps_taken(), 202);
  ASSERT_EQ(system.heliocentric_state(5, 2451545.0 - 20.0, pv), SolarSystemStatus::ok);
  EXPECT_EQ(system.steps_taken(), 205);  // the other direction: 2 nodes and a last step
}

TEST(SolarSystem, VelocityIsThePositionsDerivative) {
  // The velocity given is the derivative of the positions given (five-point differences of
  // the positions 3 hours apart, whose own error is below 1e-9 of Mercury's speed), for
  // every body at epochs on nodes and between them, on both sides of J2000: an orbit built
  // from a state is the orbit of the planet's own path.
  SolarSystem system;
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
  SolarSystem system;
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
  SolarSystem system;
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
