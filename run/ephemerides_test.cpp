// The ephemerides of a run: an object's place does not depend on which other objects grew the
// planets' table first, epochs outside the planets' span are counted, and the windows.

#include "run/ephemerides.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace orbsieve {
namespace {

// An Apollo-like orbit with its epoch `epoch_jd` (TT).
EphemerisObject object_at_epoch(double epoch_jd) {
  // Perihelion passage is set 30 days before the epoch; the magnitude law is left at its default.
  EphemerisObject o;
  o.orbit.q_au = 0.9;
  o.orbit.e = 0.4;
  o.orbit.incl_deg = 12;
  o.orbit.argper_deg = 80;
  o.orbit.node_deg = 200;
  o.orbit.epoch_jd = epoch_jd;
  o.orbit.perihelion_jd = epoch_jd - 30;
  o.orbit.a_au = 1.5;
  o.orbit.is_orbit = true;
  o.magnitude.h = 18;
  // G given as NaN, the blank value.
  o.magnitude.g = NAN;
  return o;
}

bool same_bits(const CsvEphemeris& a, const CsvEphemeris& b) {
  // Compares the bytes, so NaN fields in the same places match and every other value must be
  // bit-identical, which == on doubles could not express.
  return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(RunEphemerides, APlaceDoesNotDependOnTheEpochsMetBefore) {
  const RunObserver observer = run_observer(2460800.5, SiteOption{});
  ASSERT_EQ(observer.error, "");
  const EphemerisObject near = object_at_epoch(2460760.5);
  // About 1200 days before the run's time, so the table grown for this object is wider than the
  // one built around near alone.
  const EphemerisObject old = object_at_epoch(2459600.5);  // 3.3 years back: a wider table

  RunEphemerides first(observer.observer, EphemerisModelKind::nbody, SkyWindows{});
  const CsvEphemeris alone = first.compute(near);
  ASSERT_FALSE(std::isnan(alone.ra_deg));

  RunEphemerides second(observer.observer, EphemerisModelKind::nbody, SkyWindows{});
  const CsvEphemeris before = second.compute(old);
  ASSERT_FALSE(std::isnan(before.ra_deg));
  // near is now computed from the wider table; the same bits as before show that the table's span
  // does not change the integration.
  EXPECT_TRUE(same_bits(second.compute(near), alone));
  EXPECT_EQ(second.failures(), 0);

  // The integration differs from Kepler motion 40 days on, but not by much.
  RunEphemerides kepler(observer.observer, EphemerisModelKind::twobody, SkyWindows{});
  const CsvEphemeris k = kepler.compute(near);
  // Forty days of planetary perturbation move the place by some amount, but by less than 0.01
  // degree.
  EXPECT_NE(k.ra_deg, alone.ra_deg);
  EXPECT_NEAR(k.ra_deg, alone.ra_deg, 0.01);
  EXPECT_NEAR(k.dec_deg, alone.dec_deg, 0.01);
}

TEST(RunEphemerides, EpochsOutsideThePlanetsSpanAreCounted) {
  const RunObserver observer = run_observer(2460800.5, SiteOption{});
  RunEphemerides run(observer.observer, EphemerisModelKind::nbody, SkyWindows{});
  EphemerisObject not_an_orbit = object_at_epoch(2460760.5);
  not_an_orbit.orbit.is_orbit = false;
  // 1600 and 2400 fall outside 1800-2200 and are counted as outside the span; not_an_orbit fails
  // before any table is asked for, which gives 3 failures of which 2 are outside the span.
  for (const EphemerisObject& o :
       {object_at_epoch(2305447.5) /* 1600 */, object_at_epoch(2598000.5) /* 2400 */,
        not_an_orbit}) {
    const CsvEphemeris e = run.compute(o);
    EXPECT_TRUE(std::isnan(e.ra_deg));
    EXPECT_TRUE(std::isnan(e.x_au));
  }
  EXPECT_EQ(run.failures(), 3);
  EXPECT_EQ(run.epochs_outside_span(), 2);
  // Two-body motion places the old orbits.
  RunEphemerides kepler(observer.observer, EphemerisModelKind::twobody, SkyWindows{});
  // Two-body motion has no planet span, so the 1600 epoch still yields a place.
  EXPECT_FALSE(std::isnan(kepler.compute(object_at_epoch(2305447.5)).ra_deg));
  EXPECT_EQ(kepler.failures(), 0);
}

TEST(RunEphemerides, EveryWindowMustPassAndNoValueFailsAGivenOne) {
  SkyWindows windows;
  windows.given[static_cast<std::size_t>(SkyWindow::v_mag)] = true;
  // min and max are written at indexes 0 and 1, the positions this test takes for v_mag and elong.
  windows.min[0] = -1e300;
  windows.max[0] = 20;
  windows.given[static_cast<std::size_t>(SkyWindow::elong)] = true;
  windows.min[1] = 60;
  windows.max[1] = 180;
  const RunObserver observer = run_observer(2460800.5, SiteOption{});
  const RunEphemerides run(observer.observer, EphemerisModelKind::twobody, windows);
  CsvEphemeris e;
  e.v_mag = 19;
  e.elong_deg = 90;
  EXPECT_TRUE(run.passes(e));
  e.elong_deg = 59.9;
  EXPECT_FALSE(run.passes(e));
  // 60 sits on elong's lower bound and passes; the NaN magnitude alone then fails the v_mag
  // window.
  e.elong_deg = 60;
  e.v_mag = NAN;  // no H
  EXPECT_FALSE(run.passes(e));
  // 20 equals v_mag's upper bound and passes, and a NaN in dec, which has no window, does not
  // fail.
  e.v_mag = 20;
  e.dec_deg = NAN;  // no window on it
  EXPECT_TRUE(run.passes(e));
}

TEST(RunEphemerides, TheObserverRefusesTimesOutsideTheEarthsSeries) {
  EXPECT_NE(run_observer(2415020.5 - 10, SiteOption{}).error, "");   // 1899
  EXPECT_NE(run_observer(2488070.5 + 10, SiteOption{}).error, "");   // 2100
  SiteOption site;
  site.kind = SiteOption::Kind::parallax;
  site.east_longitude_deg = 204.5278;
  site.rho_cos_phi = 0.94171;
  site.rho_sin_phi = 0.33725;
  const RunObserver mauna_kea = run_observer(2460800.5, site);
  EXPECT_EQ(mauna_kea.error, "");
  EXPECT_TRUE(mauna_kea.observer.topocentric);
  // These parallax constants put the site inside the Earth, so it cannot be placed.
  site.rho_cos_phi = 0.5;  // inside the Earth
  site.rho_sin_phi = 0.1;
  EXPECT_NE(run_observer(2460800.5, site).error, "");
}

}  // namespace
}  // namespace orbsieve
