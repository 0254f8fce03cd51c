/*
 * Checks the planet table and the small-body propagation against SolarSystem, Kepler's conics,
 * fixed properties and an independently written reference integration. A suite fixture builds one
 * SolarSystem and one PlanetTable over 400 days either side of 2019 Jul 2, once, and most tests
 * only read that shared table. Other tests build their own tables to probe the table's ends and
 * faults, and to show that results do not depend on the table's interval or on threads.
 * compare_with_reference runs each real orbit three ways and keeps the worst differences and the
 * close approaches for one test to judge.
 */
#include "dynamics/small_body.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "testing/small_body_reference.h"

namespace orbsieve {
namespace {

using small_body_testing::conic_state;
using small_body_testing::reference_propagate;

// Euclidean distance of two 3-vectors; the three-argument std::hypot (C++17) avoids overflow or
// underflow in the squares.
double distance(const double a[3], const double b[3]) {
  return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
}

// 2019 Jul 2 (the bundled NEA catalogue's epoch) and the table around it that most tests use.
constexpr double epoch_2019 = 2458666.5;

// The walk and the table cost a build each, so they are static and shared by every TEST_F of the
// suite; tests must only read the table.
class SmallBody : public ::testing::Test {
 protected:
  // gtest runs this once, before the suite's first test.
  static void SetUpTestSuite() {
    system_ = new SolarSystem();
    // ±400 days lets tests move 2019 objects 200 days either way and still place dates 401 days
    // out, beyond the table even after its widening of at most one 0.5-day step.
    table_ = new PlanetTable(*system_, epoch_2019 - 400.0, epoch_2019 + 400.0);
  }
  // Runs once after the suite's last test; the table keeps no reference to the system, so either
  // may go first.
  static void TearDownTestSuite() {
    delete table_;
    delete system_;
  }
  static SolarSystem* system_;
  static PlanetTable* table_;
};
// Static members need a definition outside the class; they stay null until SetUpTestSuite.
SolarSystem* SmallBody::system_ = nullptr;
PlanetTable* SmallBody::table_ = nullptr;

// ------------------------------------------------------------------------------ the table

TEST_F(SmallBody, TableFollowsTheSolarSystemBetweenItsNodes) {
  ASSERT_EQ(table_->status(), SmallBodyStatus::ok);
  // Widening outward to the nodes means the covered dates may reach past the requested ends but
  // never fall short of them.
  EXPECT_LE(table_->first_jd_tdb(), epoch_2019 - 400.0);
  EXPECT_GE(table_->last_jd_tdb(), epoch_2019 + 400.0);
  // Mercury's perihelion passages and the whole year around them: every body, at nodes, at
  // mid-intervals and at odd fractions.
  double worst[solar_system_bodies - 1] = {};
  // 3.37 days is 6.74 node steps, so each sample lands 0.74 of an interval further along: nodes,
  // midpoints and odd fractions all occur across about 237 samples.
  for (double jd = epoch_2019 - 399.0; jd < epoch_2019 + 399.0; jd += 3.37) {
    double pos[solar_system_bodies - 1][3];
    ASSERT_EQ(table_->positions(jd, pos), SmallBodyStatus::ok);
    // Bodies 1 to 9, the barycentres; body 0 is the Sun, whose heliocentric position is the origin
    // and is not in the table.
    for (int b = 1; b < solar_system_bodies; ++b) {
      double pv[2][3];
      // SolarSystem is queried directly as the truth here; its walk moves, which the table does
      // not depend on.
      ASSERT_EQ(system_->heliocentric_state(b, jd, pv), SolarSystemStatus::ok);
      worst[b - 1] = std::max(worst[b - 1], distance(pos[b - 1], pv[0]));
    }
  }
  for (int b = 1; b < solar_system_bodies; ++b) EXPECT_LT(worst[b - 1], 1e-11) << "body " << b;
}

TEST_F(SmallBody, TableEndsAndFaults) {
  double pos[solar_system_bodies - 1][3];
  // A sentinel: the failing queries below must leave pos untouched.
  pos[0][0] = 42.0;
  // 1e-6 day past either end is outside, and the ends themselves are inside: the covered interval
  // is closed.
  EXPECT_EQ(table_->positions(table_->last_jd_tdb() + 1e-6, pos), SmallBodyStatus::outside_span);
  EXPECT_EQ(table_->positions(table_->first_jd_tdb() - 1e-6, pos), SmallBodyStatus::outside_span);
  // For a query, NaN is outside_span rather than bad_input, because covers() is false for NaN.
  EXPECT_EQ(table_->positions(std::nan(""), pos), SmallBodyStatus::outside_span);
  EXPECT_EQ(pos[0][0], 42.0);
  EXPECT_EQ(table_->positions(table_->last_jd_tdb(), pos), SmallBodyStatus::ok);
  EXPECT_EQ(table_->positions(table_->first_jd_tdb(), pos), SmallBodyStatus::ok);

  SolarSystem system;
  struct Case {
    double first;
    double last;
    SmallBodyStatus status;
  };
  // The last date of SolarSystem's span; the case built on it straddles it by half a day.
  const double edge = j2000_jd + solar_system_span_days;
  // With J2000 at JD 2451545.0, epoch_2019 is 7121.5 days later, node 14243, so +0.3 to +0.4 lies
  // inside a single interval between two nodes, and the one-date case sits on a node.
  const Case cases[] = {
      {epoch_2019, epoch_2019, SmallBodyStatus::ok},  // one date: one interval
      {epoch_2019 + 0.3, epoch_2019 + 0.4, SmallBodyStatus::ok},
      {epoch_2019 + 1.0, epoch_2019, SmallBodyStatus::bad_input},
      {std::nan(""), epoch_2019, SmallBodyStatus::bad_input},
      {epoch_2019, HUGE_VAL, SmallBodyStatus::bad_input},
      {edge - 0.5, edge + 0.5, SmallBodyStatus::outside_span},
      {j2000_jd - solar_system_span_days - 3.0, j2000_jd, SmallBodyStatus::outside_span},
  };
  for (const Case& c : cases) {
    const PlanetTable t(system, c.first, c.last);
    EXPECT_EQ(t.status(), c.status) << c.first << " " << c.last;
    // A built table covers both requested ends; a failed one is empty, holding no bytes and
    // covering nothing.
    if (c.status == SmallBodyStatus::ok) {
      EXPECT_TRUE(t.covers(c.first));
      EXPECT_TRUE(t.covers(c.last));
      EXPECT_GT(t.bytes(), 0u);
    } else {
      EXPECT_FALSE(t.covers(epoch_2019));
      EXPECT_EQ(t.bytes(), 0u);
    }
  }
  // Default construction gives the empty table: bad_input and NaN ends.
  const PlanetTable empty;
  EXPECT_EQ(empty.status(), SmallBodyStatus::bad_input);
  EXPECT_FALSE(empty.covers(epoch_2019));
  EXPECT_TRUE(std::isnan(empty.first_jd_tdb()));
}

// ------------------------------------------------------------------------------ two-body

// With the planets and the Sun's relativity off, the integration is Kepler's motion about the
// solar system's Sun: every conic, forward and backward, through perihelion.
TEST_F(SmallBody, SunAloneIsKepler) {
  // The Sun's GM exactly as the integration uses it, so the conic and the integration describe the
  // same motion.
  const double mu = solar_system_gm(0);
  struct Case {
    const char* what;
    double q, e, incl, node, argper, tp_offset, days;
  };
  // e runs from 0.01 through the parabola to 1.8; tp_offset places perihelion relative to the
  // epoch, so the near-Sun case passes 0.05 au on day 30 of 200 and the backward case passes on
  // day -30 of -150.
  const Case cases[] = {
      {"near-circular", 1.0, 0.01, 10.0, 30.0, 40.0, 20.0, 200.0},
      {"Earth-crossing", 0.6, 0.55, 25.0, 120.0, 300.0, 50.0, 200.0},
      {"near-Sun perihelion", 0.05, 0.95, 50.0, 10.0, 80.0, 30.0, 200.0},
      {"long-period comet", 0.9, 0.999, 120.0, 200.0, 150.0, 60.0, -200.0},
      {"parabola", 1.2, 1.0, 70.0, 300.0, 20.0, 80.0, 200.0},
      {"hyperbola", 1.5, 1.8, 130.0, 50.0, 200.0, -40.0, -200.0},
      {"backward through perihelion", 0.3, 0.7, 5.0, 90.0, 10.0, -30.0, -150.0},
      {"distant", 30.0, 0.1, 2.0, 10.0, 20.0, 400.0, 200.0},
  };
  SmallBodyModel sun_alone;
  sun_alone.planets = false;
  // With both off only the Sun's Newtonian pull remains, so conic_state at the later date is the
  // exact answer.
  sun_alone.sun_relativity = false;
  for (const Case& c : cases) {
    const double tp = epoch_2019 + c.tp_offset;
    double start[2][3];
    double expected[2][3];
    double got[2][3];
    conic_state(c.q, c.e, c.incl, c.node, c.argper, tp, epoch_2019, mu, start);
    conic_state(c.q, c.e, c.incl, c.node, c.argper, tp, epoch_2019 + c.days, mu, expected);
    SmallBodyStats stats;
    ASSERT_EQ(propagate_small_body(*table_, start, epoch_2019, epoch_2019 + c.days, got,
                                   sun_alone, &stats),
              SmallBodyStatus::ok)
        << c.what;
    EXPECT_LT(distance(got[0], expected[0]), 1e-12) << c.what;
    // Velocity in au/day, held ten times tighter than the position.
    EXPECT_LT(distance(got[1], expected[1]), 1e-13) << c.what;
    EXPECT_GT(stats.steps, 0) << c.what;
    // The reference holds Kepler's motion as well: a check of the checker.
    double ref[2][3];
    // The reference takes the same model, so it too must reproduce the conic, within a looser
    // 1e-11 au.
    ASSERT_TRUE(reference_propagate(*table_, start, epoch_2019, epoch_2019 + c.days, ref,
                                    sun_alone).ok)
        << c.what;
    EXPECT_LT(distance(ref[0], expected[0]), 1e-11) << c.what;
  }
}

// The Sun's relativity is a small, real force: over 200 days it moves an Earth-crossing
// orbit by about 1e-7 au, which the model must keep (it is in the program's default).
TEST_F(SmallBody, SunRelativityMovesAnInnerOrbitSlightly) {
  double start[2][3];
  // q 0.3 au and e 0.7, with perihelion 10 days after the epoch, inside the run, where the
  // Schwarzschild term is largest.
  conic_state(0.3, 0.7, 5.0, 90.0, 10.0, epoch_2019 + 10.0, epoch_2019, solar_system_gm(0), start);
  SmallBodyModel newtonian;
  newtonian.planets = false;
  newtonian.sun_relativity = false;
  // A copy with only the relativity switched on, so the difference between the two runs is that
  // term alone.
  SmallBodyModel relativistic = newtonian;
  relativistic.sun_relativity = true;
  double a[2][3];
  double b[2][3];
  ASSERT_EQ(propagate_small_body(*table_, start, epoch_2019, epoch_2019 + 200.0, a, newtonian),
            SmallBodyStatus::ok);
  ASSERT_EQ(propagate_small_body(*table_, start, epoch_2019, epoch_2019 + 200.0, b, relativistic),
            SmallBodyStatus::ok);
  const double moved = distance(a[0], b[0]);
  // The bounds bracket the roughly 1e-7 au expected: the term must act, but only slightly.
  EXPECT_GT(moved, 1e-8);
  EXPECT_LT(moved, 1e-5);
}

// ------------------------------------------------------------------------------ the rest

TEST_F(SmallBody, TimeAtTheEpochReturnsTheStateItself) {
  const double pv[2][3] = {{0.9, -0.4, 0.1}, {0.006, 0.015, -0.002}};
  double out[2][3];
  SmallBodyStats stats;
  // Epoch and time equal: out must be pv's bits with no force evaluation.
  ASSERT_EQ(propagate_small_body(*table_, pv, epoch_2019 + 0.25, epoch_2019 + 0.25, out, {},
                                 &stats),
            SmallBodyStatus::ok);
  EXPECT_EQ(std::memcmp(pv, out, sizeof out), 0);
  EXPECT_EQ(stats.evaluations, 0);
  // out may be pv itself.
  double same[2][3] = {{0.9, -0.4, 0.1}, {0.006, 0.015, -0.002}};
  // same is both input and output; equal bits with a separate output show that writing out does
  // not disturb the state still being read.
  ASSERT_EQ(propagate_small_body(*table_, same, epoch_2019, epoch_2019 + 30.0, same),
            SmallBodyStatus::ok);
  double apart[2][3];
  ASSERT_EQ(propagate_small_body(*table_, pv, epoch_2019, epoch_2019 + 30.0, apart),
            SmallBodyStatus::ok);
  EXPECT_EQ(std::memcmp(same, apart, sizeof apart), 0);
}

// Forward 200 days and back again through the planets' pull lands on the start.
TEST_F(SmallBody, ForwardThenBackwardReturns) {
  const auto neas = small_body_testing::read_mpcorb(
      std::string(ORBSIEVE_SOURCE_DIR) + "/examples/nea2019.dat", 997);
  // Fifteen objects both ways keep the check from resting on one orbit.
  ASSERT_GE(neas.size(), 15u);
  for (const auto& o : neas) {
    double start[2][3];
    conic_state(o.q, o.e, o.incl_deg, o.node_deg, o.argper_deg, o.tp_jd, o.epoch_jd,
                gm_sun_au3_day2, start);
    double there[2][3];
    double back[2][3];
    ASSERT_EQ(propagate_small_body(*table_, start, o.epoch_jd, o.epoch_jd + 200.0, there),
              SmallBodyStatus::ok)
        << o.name;
    // Back from the arrival state and date to the epoch, through the same planets.
    ASSERT_EQ(propagate_small_body(*table_, there, o.epoch_jd + 200.0, o.epoch_jd, back),
              SmallBodyStatus::ok)
        << o.name;
    EXPECT_LT(distance(back[0], start[0]), 1e-10) << o.name;
    // Moving at least 0.1 au keeps the 1e-10 round trip from being trivially small.
    EXPECT_GT(distance(there[0], start[0]), 0.1) << o.name;  // it did move
  }
}

TEST_F(SmallBody, BadInputAndDatesOutsideTheTable) {
  const double nan = std::nan("");
  const double good[2][3] = {{0.9, -0.4, 0.1}, {0.006, 0.015, -0.002}};
  struct Case {
    const char* what;
    double pv[2][3];
    double epoch;
    double t;
    double tolerance;
    SmallBodyStatus status;
  };
  const double e = epoch_2019;
  // NaN position with a date 5000 days out still gives bad_input: the inputs are checked before
  // the table's coverage.
  const Case cases[] = {
      {"position not finite", {{nan, 0, 0}, {0, 0.01, 0}}, e, e + 10, 1e-9, SmallBodyStatus::bad_input},
      {"velocity infinite", {{1, 0, 0}, {0, HUGE_VAL, 0}}, e, e + 10, 1e-9, SmallBodyStatus::bad_input},
      {"at the Sun's centre", {{0, 0, 0}, {0, 0.01, 0}}, e, e + 10, 1e-9, SmallBodyStatus::bad_input},
      {"epoch not finite", {{1, 0, 0}, {0, 0.017, 0}}, nan, e, 1e-9, SmallBodyStatus::bad_input},
      {"time not finite", {{1, 0, 0}, {0, 0.017, 0}}, e, nan, 1e-9, SmallBodyStatus::bad_input},
      {"tolerance zero", {{1, 0, 0}, {0, 0.017, 0}}, e, e + 10, 0.0, SmallBodyStatus::bad_input},
      {"tolerance NaN", {{1, 0, 0}, {0, 0.017, 0}}, e, e + 10, nan, SmallBodyStatus::bad_input},
      {"bad input before span", {{nan, 0, 0}, {0, 0.01, 0}}, e, e + 5000, 1e-9, SmallBodyStatus::bad_input},
      {"time past the table", {{1, 0, 0}, {0, 0.017, 0}}, e, e + 401, 1e-9, SmallBodyStatus::outside_span},
      {"epoch before the table", {{1, 0, 0}, {0, 0.017, 0}}, e - 401, e, 1e-9, SmallBodyStatus::outside_span},
  };
  for (const Case& c : cases) {
    SmallBodyModel model;
    model.tolerance = c.tolerance;
    // Sevens mark out; every failing status must leave it unchanged.
    double out[2][3] = {{7, 7, 7}, {7, 7, 7}};
    EXPECT_EQ(propagate_small_body(*table_, c.pv, c.epoch, c.t, out, model), c.status) << c.what;
    EXPECT_EQ(out[0][0], 7.0) << c.what;
  }
  double out[2][3];
  // An empty table covers no date, so the answer is outside_span, not bad_input.
  EXPECT_EQ(propagate_small_body(PlanetTable(), good, e, e + 1, out), SmallBodyStatus::outside_span);
}

// An object dropped from rest falls into the Sun within 65 days: the propagation fails rather
// than return a state, whatever the direction of time.
TEST_F(SmallBody, FallingIntoTheSunFails) {
  // Dropped from rest at 1 au, the fall is half a degenerate ellipse with a = 0.5 au: half of
  // 365.25 · 0.5^1.5 ≈ 129 days, about 64.6 days.
  const double pv[2][3] = {{1.0, 0.0, 0.0}, {0.0, 0.0, 0.0}};
  for (const double days : {100.0, -100.0}) {
    double out[2][3] = {{7, 7, 7}, {7, 7, 7}};
    SmallBodyStats stats;
    EXPECT_EQ(propagate_small_body(*table_, pv, epoch_2019, epoch_2019 + days, out, {}, &stats),
              SmallBodyStatus::failed);
    EXPECT_EQ(out[0][0], 7.0);
    // Steps were taken, so the failure came during the integration and not from the input checks.
    EXPECT_GT(stats.steps, 0);
  }
}

// The grid of the table's nodes does not move with the interval: an object gives the same bits
// from a table over other dates, and from two threads at once.
TEST_F(SmallBody, ResultsDoNotDependOnTheTablesIntervalNorOnThreads) {
  SolarSystem system;
  // Ends that are not on nodes, different from the fixture's; the same grid means the same
  // interpolated planets.
  const PlanetTable other(system, epoch_2019 - 123.4, epoch_2019 + 777.7);
  ASSERT_EQ(other.status(), SmallBodyStatus::ok);
  double start[2][3];
  conic_state(0.95, 0.45, 12.0, 33.0, 77.0, epoch_2019 + 41.0, epoch_2019, gm_sun_au3_day2, start);
  double a[2][3];
  double b[2][3];
  double c[2][3];
  ASSERT_EQ(propagate_small_body(*table_, start, epoch_2019, epoch_2019 + 150.5, a),
            SmallBodyStatus::ok);
  ASSERT_EQ(propagate_small_body(other, start, epoch_2019, epoch_2019 + 150.5, b),
            SmallBodyStatus::ok);
  // The worker and the main thread read the same table at once; c is judged by its bits alone.
  std::thread worker([&] { propagate_small_body(other, start, epoch_2019, epoch_2019 + 150.5, c); });
  double d[2][3];
  ASSERT_EQ(propagate_small_body(other, start, epoch_2019, epoch_2019 + 150.5, d),
            SmallBodyStatus::ok);
  // Join before comparing, so c is complete.
  worker.join();
  EXPECT_EQ(std::memcmp(a, b, sizeof a), 0);
  EXPECT_EQ(std::memcmp(a, c, sizeof a), 0);
  EXPECT_EQ(std::memcmp(a, d, sizeof a), 0);
}

// ------------------------------------------------------------------------------ against the reference

struct Agreement {
  // Position differences only; the velocities are not compared.
  double worst_reference = 0;  // |integration - reference| (au)
  double worst_halved = 0;     // |integration - integration with the step halved| (au)
  std::string worst_name;
  long compared = 0;
  // One entry for each body within 0.05 au in each propagation, for listing.
  std::vector<std::string> close_approaches;
};

// Real NEAs and comets moved `days` from their epochs (forward and backward) by the
// integration, by the reference, and by the integration with its tolerance divided by 2^7
// (the steps halved: the step goes as the tolerance's seventh root).
Agreement compare_with_reference(const PlanetTable& table,
                                 const std::vector<small_body_testing::RealOrbit>& orbits,
                                 double days) {
  Agreement result;
  SmallBodyModel halved;
  // Tolerance divided by 2^7 = 128 halves the steps, since the step goes as the tolerance's
  // seventh root.
  halved.tolerance = SmallBodyModel{}.tolerance / 128.0;
  for (const auto& o : orbits) {
    double start[2][3];
    conic_state(o.q, o.e, o.incl_deg, o.node_deg, o.argper_deg, o.tp_jd, o.epoch_jd,
                gm_sun_au3_day2, start);
    for (const double sign : {1.0, -1.0}) {
      const double t = o.epoch_jd + sign * days;
      double got[2][3];
      double fine[2][3];
      double ref[2][3];
      const SmallBodyStatus s = propagate_small_body(table, start, o.epoch_jd, t, got);
      EXPECT_EQ(s, SmallBodyStatus::ok) << o.name;
      // A failed run is reported and skipped, so its output never enters the worst values.
      if (s != SmallBodyStatus::ok) continue;
      EXPECT_EQ(propagate_small_body(table, start, o.epoch_jd, t, fine, halved), SmallBodyStatus::ok);
      const auto run = reference_propagate(table, start, o.epoch_jd, t, ref);
      EXPECT_TRUE(run.ok) << o.name;
      if (!run.ok) continue;
      const double off = distance(got[0], ref[0]);
      if (off > result.worst_reference) {
        result.worst_reference = off;
        result.worst_name = o.name + (sign > 0 ? " forward" : " backward");
      }
      result.worst_halved = std::max(result.worst_halved, distance(got[0], fine[0]));
      ++result.compared;
      // closest_au[p] is body p + 1's least distance during the reference run.
      for (int p = 0; p < solar_system_bodies - 1; ++p) {
        if (run.closest_au[p] < 0.05) {
          result.close_approaches.push_back(o.name + " body " + std::to_string(p + 1) + " " +
                                            std::to_string(run.closest_au[p]) + " au" +
                                            (sign > 0 ? " forward" : " backward"));
        }
      }
    }
  }
  return result;
}

// A few dozen real orbits here; the slow test below runs a thousand.
TEST_F(SmallBody, RealOrbitsAgreeWithTheReference) {
  const std::string root = ORBSIEVE_SOURCE_DIR;
  auto orbits = small_body_testing::read_mpcorb(root + "/examples/nea2019.dat", 1001);
  SolarSystem system;
  // ±201 days around the catalogue's epoch keeps 200-day runs inside the table with a day to
  // spare.
  const PlanetTable table(system, epoch_2019 - 201.0, epoch_2019 + 201.0);
  const Agreement a = compare_with_reference(table, orbits, 200.0);
  // 40 propagations means at least 20 objects, each run forward and backward.
  EXPECT_GE(a.compared, 40);
  EXPECT_LT(a.worst_reference, 1e-8) << a.worst_name;
  EXPECT_LT(a.worst_halved, 1e-9);
  std::cout << "reference " << a.worst_reference << " au (" << a.worst_name << "), halved step "
            << a.worst_halved << " au, " << a.compared << " propagations\n";
}

}  // namespace
}  // namespace orbsieve
