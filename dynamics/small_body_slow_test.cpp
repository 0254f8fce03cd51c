// The integrated motion of a thousand real objects against the integration written apart, and
// through real close encounters. Slow (minutes in the debug build): run it with ctest -L slow.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <string>
#include <vector>

#include "dynamics/small_body.h"
#include "testing/small_body_reference.h"

namespace orbsieve {
namespace {

using small_body_testing::conic_state;
using small_body_testing::RealOrbit;
using small_body_testing::reference_propagate;

double distance(const double a[3], const double b[3]) {
  return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
}

struct Worst {
  double value = 0;
  std::string what;
  void take(double v, const std::string& w) {
    if (v > value) {
      value = v;
      what = w;
    }
  }
};

// Each object moved 200 days forward and 200 days backward from its epoch by the integration,
// by the reference, and by the integration with its steps halved (the tolerance divided by
// 2^7: the step goes as its seventh root). Objects that pass within 0.05 au of a planet on
// the way are held to the same bounds, and listed.
TEST(SmallBodySlow, ThousandRealObjectsAgreeWithTheReference) {
  const std::string root = ORBSIEVE_SOURCE_DIR;
  std::vector<RealOrbit> orbits = small_body_testing::read_mpcorb(root + "/examples/nea2019.dat", 25);
  const auto comets = small_body_testing::read_comets(root + "/tests/data/comets/CometEls.txt", 4);
  const std::size_t neas = orbits.size();
  orbits.insert(orbits.end(), comets.begin(), comets.end());
  ASSERT_GE(orbits.size(), 1000u);

  double first = HUGE_VAL;
  double last = -HUGE_VAL;
  for (const auto& o : orbits) {
    first = std::min(first, o.epoch_jd - 200.0);
    last = std::max(last, o.epoch_jd + 200.0);
  }
  SolarSystem system;
  const PlanetTable table(system, first, last);
  ASSERT_EQ(table.status(), SmallBodyStatus::ok);

  SmallBodyModel halved;
  halved.tolerance = SmallBodyModel{}.tolerance / 128.0;
  Worst reference;
  Worst reference_close;
  Worst step;
  Worst step_close;
  std::vector<std::string> close;
  long propagations = 0;
  for (std::size_t n = 0; n < orbits.size(); ++n) {
    const RealOrbit& o = orbits[n];
    double start[2][3];
    conic_state(o.q, o.e, o.incl_deg, o.node_deg, o.argper_deg, o.tp_jd, o.epoch_jd,
                gm_sun_au3_day2, start);
    for (const double days : {200.0, -200.0}) {
      const std::string what = o.name + (days > 0 ? " forward" : " backward");
      double got[2][3];
      double fine[2][3];
      double ref[2][3];
      ASSERT_EQ(propagate_small_body(table, start, o.epoch_jd, o.epoch_jd + days, got),
                SmallBodyStatus::ok)
          << what;
      ASSERT_EQ(propagate_small_body(table, start, o.epoch_jd, o.epoch_jd + days, fine, halved),
                SmallBodyStatus::ok)
          << what;
      const auto run = reference_propagate(table, start, o.epoch_jd, o.epoch_jd + days, ref);
      ASSERT_TRUE(run.ok) << what;
      ++propagations;
      const double off = distance(got[0], ref[0]);
      const double halving = distance(got[0], fine[0]);
      EXPECT_LT(off, 1e-8) << what;
      EXPECT_LT(halving, 1e-9) << what;
      reference.take(off, what);
      step.take(halving, what);
      const double* nearest = std::min_element(std::begin(run.closest_au), std::end(run.closest_au));
      if (*nearest < 0.05) {
        const auto body = nearest - run.closest_au + 1;
        close.push_back(what + ": " + std::to_string(*nearest) + " au from body " +
                        std::to_string(body));
        reference_close.take(off, what);
        step_close.take(halving, what);
      }
    }
  }
  std::cout << orbits.size() << " objects (" << neas << " NEAs, " << orbits.size() - neas
            << " comets), " << propagations << " propagations of 200 days\n"
            << "worst against the reference: " << reference.value << " au (" << reference.what
            << ")\nworst change with the step halved: " << step.value << " au (" << step.what
            << ")\n"
            << close.size() << " passing within 0.05 au of a planet; among them worst "
            << reference_close.value << " au against the reference (" << reference_close.what
            << "), " << step_close.value << " au with the step halved (" << step_close.what
            << ")\n";
  for (const std::string& c : close) std::cout << "  " << c << "\n";
  // The sample does hold close encounters, so the bounds above cover them.
  EXPECT_GE(close.size(), 5u);
}

// (99942) Apophis through its 2029 April 13 passage at 38,000 km from the Earth's centre:
// JPL's orbit of 2008 (the SBDB reply in tests/data/jpl_sbdb/apophis.dat, epoch JD 2454733.5)
// moved to 2029 Jan 1 by the integration, then on 200 days through the encounter by the
// integration, by the reference and with the steps halved.
TEST(SmallBodySlow, ApophisThroughItsEarthEncounter) {
  constexpr double epoch = 2454733.5;
  const RealOrbit apophis{"Apophis",           0.7460724295867941, 0.1911953048308701,
                          3.331369520013644,   204.4460289189818,  126.401879524849,
                          2454894.912519503203, epoch};
  constexpr double start_jd = 2462137.5;  // 2029 Jan 1
  constexpr double end_jd = start_jd + 200.0;
  SolarSystem system;
  const PlanetTable table(system, epoch, end_jd);
  ASSERT_EQ(table.status(), SmallBodyStatus::ok);
  double pv[2][3];
  conic_state(apophis.q, apophis.e, apophis.incl_deg, apophis.node_deg, apophis.argper_deg,
              apophis.tp_jd, epoch, gm_sun_au3_day2, pv);
  double before[2][3];
  ASSERT_EQ(propagate_small_body(table, pv, epoch, start_jd, before), SmallBodyStatus::ok);

  double got[2][3];
  double fine[2][3];
  double ref[2][3];
  SmallBodyStats stats;
  ASSERT_EQ(propagate_small_body(table, before, start_jd, end_jd, got, {}, &stats),
            SmallBodyStatus::ok);
  SmallBodyModel halved;
  halved.tolerance = SmallBodyModel{}.tolerance / 128.0;
  ASSERT_EQ(propagate_small_body(table, before, start_jd, end_jd, fine, halved), SmallBodyStatus::ok);
  const auto run = reference_propagate(table, before, start_jd, end_jd, ref);
  ASSERT_TRUE(run.ok);
  // The encounter happens: within 0.001 au of the Earth-Moon barycentre (the Moon's own orbit
  // is 0.0026 au across), and it bends the path by far more than the bounds below.
  EXPECT_LT(run.closest_au[2], 0.001);
  double without_planets[2][3];
  SmallBodyModel sun_only;
  sun_only.planets = false;
  ASSERT_EQ(propagate_small_body(table, before, start_jd, end_jd, without_planets, sun_only),
            SmallBodyStatus::ok);
  EXPECT_GT(distance(got[0], without_planets[0]), 0.01);

  EXPECT_LT(distance(got[0], ref[0]), 1e-8);
  EXPECT_LT(distance(got[0], fine[0]), 1e-9);
  std::cout << "Apophis: closest " << run.closest_au[2] << " au from the Earth-Moon barycentre; "
            << stats.steps << " steps, " << stats.evaluations << " evaluations; against the "
            << "reference " << distance(got[0], ref[0]) << " au, step halved "
            << distance(got[0], fine[0]) << " au\n";
}

}  // namespace
}  // namespace orbsieve
