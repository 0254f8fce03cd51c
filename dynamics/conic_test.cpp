/*
 * Checks comet_orbit, tisserand_q and select_comet on three conics built from one record: halley
 * gives an ellipse, hyperbolic changes only q and e, and parabolic also moves T and blanks the
 * epoch. open_limits widens every selection window so that a test can narrow one window and see
 * which conics still pass. planet looks a planet up through choose_planet. Values are compared
 * within tolerances sized to each quantity, and exactly where they are exact, such as a whole-day
 * epoch or an infinite Q.
 */
#include "dynamics/conic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "dynamics/selection.h"

namespace orbsieve {
namespace {

// The largest finite double; in the selection tests, a window end at big acts as open even for an
// infinite Q or a negative a.
constexpr double big = std::numeric_limits<double>::max();
constexpr double inf = std::numeric_limits<double>::infinity();

// Halley's comet as the MPC gives it (CometEls.txt, 2021 Oct 16).
CometRecord halley() {
  CometRecord r;
  r.number = 1;
  r.orbit_type = 'P';
  r.peri_year = 1986;
  r.peri_month = 2;
  r.peri_day = 9.1002;
  r.perihelion_au = 0.603730;
  r.eccentricity = 0.966221;
  r.arg_perihelion = 111.7655;
  r.node = 58.8333;
  r.inclination = 162.2409;
  r.epoch_year = 2021;
  r.epoch_month = 10;
  r.epoch_day = 16;
  r.h_mag = 4.0;
  return r;
}

// C/2014 OE4, hyperbolic, and C/2018 F3, parabolic with no epoch.
CometRecord hyperbolic() {
  CometRecord r = halley();
  r.perihelion_au = 6.250308;
  r.eccentricity = 1.003218;
  return r;
}
CometRecord parabolic() {
  CometRecord r = halley();
  r.peri_year = 2017;
  r.peri_month = 8;
  r.peri_day = 15.2313;
  r.perihelion_au = 2.483172;
  r.eccentricity = 1.0;
  r.epoch_year = r.epoch_month = r.epoch_day = 0;
  return r;
}

// Every window open at both ends, as the command line leaves them.
SearchLimits open_limits() {
  SearchLimits l;
  for (auto [lo, hi] : {std::pair{&SearchLimits::a_min, &SearchLimits::a_max},
                        {&SearchLimits::e_min, &SearchLimits::e_max},
                        {&SearchLimits::i_min, &SearchLimits::i_max},
                        {&SearchLimits::peri_min, &SearchLimits::peri_max},
                        {&SearchLimits::aphel_min, &SearchLimits::aphel_max},
                        {&SearchLimits::h_min, &SearchLimits::h_max},
                        {&SearchLimits::argper_min, &SearchLimits::argper_max},
                        {&SearchLimits::node_min, &SearchLimits::node_max},
                        {&SearchLimits::m_min, &SearchLimits::m_max},
                        {&SearchLimits::lonper_min, &SearchLimits::lonper_max},
                        {&SearchLimits::lonmed_min, &SearchLimits::lonmed_max},
                        {&SearchLimits::tiss_min, &SearchLimits::tiss_max},
                        {&SearchLimits::moid_min, &SearchLimits::moid_max}}) {
    l.*lo = -big;
    l.*hi = big;
  }
  // a_min keeps a small finite lower end, yet the all-open row below still passes the hyperbola
  // with its negative a, so for open orbits the a window's verdict turns on its upper end.
  l.a_min = 0.0001;
  // The opposition window spans the whole int32 range; the last check of the window test shows
  // that a lower end of 0 alone already excludes a comet.
  l.opps_min = std::numeric_limits<std::int32_t>::min();
  l.opps_max = std::numeric_limits<std::int32_t>::max();
  return l;
}

PlanetOrbit planet(std::int32_t n) {
  PlanetOrbit p;
  // The EXPECT_TRUE makes an unknown planet number fail the test rather than go unnoticed.
  EXPECT_TRUE(choose_planet(n, p));
  return p;
}

TEST(CometOrbit, DerivedElementsOfEachConic) {
  // Reference values computed apart (Python, calendar dates by datetime).
  const ConicOrbit h = comet_orbit(halley());
  EXPECT_TRUE(h.is_orbit);
  EXPECT_TRUE(h.closed());
  EXPECT_NEAR(h.perihelion_jd, 2446470.6002, 1e-8);
  EXPECT_EQ(h.epoch_jd, 2459503.5);
  // a = 0.603730 / (1 - 0.966221) = 0.603730 / 0.033779, about 17.873 au; Q = a (1 + e) then comes
  // to about 35.142 au.
  EXPECT_NEAR(h.a_au, 17.87293880813523, 1e-12);
  EXPECT_NEAR(h.aphelion_au, 35.142147616270464, 1e-12);
  EXPECT_NEAR(h.mean_motion_deg, 0.01304397990856779, 1e-16);
  // epoch - T is 13032.8998 days, so n times that is about 170.0 deg, already inside 0..360; the
  // looser tolerance allows for n's rounding multiplied by those days.
  EXPECT_NEAR(h.mean_anomaly_deg, 170.0008831415743, 1e-7);

  const ConicOrbit hy = comet_orbit(hyperbolic());
  EXPECT_TRUE(hy.is_orbit);
  EXPECT_FALSE(hy.closed());
  // 6.250308 / (1 - 1.003218) = 6.250308 / -0.003218, about -1942.3 au.
  EXPECT_NEAR(hy.a_au, -1942.2958359229679, 1e-9);  // negative, as JPL writes it
  EXPECT_EQ(hy.aphelion_au, inf);
  EXPECT_TRUE(std::isnan(hy.mean_motion_deg));
  EXPECT_TRUE(std::isnan(hy.mean_anomaly_deg));

  const ConicOrbit p = comet_orbit(parabolic());
  EXPECT_TRUE(p.is_orbit);
  EXPECT_TRUE(std::isnan(p.a_au));
  EXPECT_EQ(p.aphelion_au, inf);
  EXPECT_NEAR(p.perihelion_jd, 2457980.7313, 1e-8);
  EXPECT_EQ(p.epoch_jd, p.perihelion_jd);  // no epoch: the elements hold at T
}

TEST(CometOrbit, ValuesThatCannotBeAnOrbit) {
  struct Case {
    double q, e, i;
  };
  // Each case breaks one rule: q zero, q negative, e negative, q NaN, e infinite, inclination NaN.
  const Case cases[] = {{0.0, 0.5, 10}, {-1.0, 0.5, 10}, {1.0, -0.1, 10}, {NAN, 0.5, 10},
                        {1.0, inf, 10}, {1.0, 0.5, NAN}};
  const PlanetOrbit jupiter = planet(5);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.q);
    CometRecord r = halley();
    r.perihelion_au = c.q;
    r.eccentricity = c.e;
    r.inclination = c.i;
    EXPECT_FALSE(comet_orbit(r).is_orbit);
    EXPECT_TRUE(std::isnan(tisserand_q(jupiter, c.q, c.e, c.i)));
    DerivedElements d;
    // Even with every window open, select_comet must reject the record; the Tisserand parameter
    // given to it is NaN here too.
    EXPECT_FALSE(select_comet(comet_orbit(r), r.h_mag, open_limits(), &jupiter, d));
  }
}

TEST(TisserandQ, AgreesWithTheFormWithAForEllipsesAndHoldsForEveryConic) {
  const PlanetOrbit jupiter = planet(5);
  // Halley, with Jupiter: -0.6185257902154191 by both forms (Python).
  EXPECT_NEAR(tisserand_q(jupiter, 0.603730, 0.966221, 162.2409), -0.618525790215419, 1e-9);
  struct Case {
    double a, e, i;
  };
  // The circle with e = 0 and the near-parabola with q = 1e5 * 1e-9 = 1e-4 au must still agree
  // with the a form to 1e-6.
  const Case ellipses[] = {{2.7660512, 0.0791158, 10.58819}, {5.203997, 0.0, 0.0},
                           {3.5, 0.7, 12.0}, {1e5, 1.0 - 1e-9, 60.0}};
  for (const Case& c : ellipses) {
    const double q = c.a * (1.0 - c.e);
    EXPECT_NEAR(tisserand_q(jupiter, q, c.e, c.i), tisserand(jupiter, c.a, c.e, c.i), 1e-6)
        << c.a;
  }
  // A parabola at Jupiter's distance, in its plane: a_p (1-e)/q = 0, 2 sqrt(2).
  EXPECT_NEAR(tisserand_q(jupiter, 5.203997, 1.0, 0.0), 2.0 * std::sqrt(2.0), 1e-8);
  // 1I/'Oumuamua with the Earth: finite.
  EXPECT_TRUE(std::isfinite(tisserand_q(planet(3), 0.255240, 1.199252, 122.6778)));
}

TEST(SelectComet, OpenOrbitsPassOnlyWindowsOpenWhereTheirValuesLie) {
  struct Case {
    const char* what;
    double SearchLimits::*lo;
    double SearchLimits::*hi;
    double min, max;
    bool ellipse, hyperbola, parabola;
  };
  // Each row narrows one window and gives the expected result for the ellipse, hyperbola and
  // parabola. With q of 0.604, 6.25 and 2.48 au, the q window 0..3 passes the ellipse and parabola
  // but not the hyperbola. Open orbits pass an a or Q window only when its upper end is big, and
  // fail any M or mean-longitude window with a finite end, since their values there are NaN.
  const Case cases[] = {
      {"all open", nullptr, nullptr, 0, 0, true, true, true},
      {"a from 10, upper end open", &SearchLimits::a_min, &SearchLimits::a_max, 10, big, true,
       true, true},
      {"a finite", &SearchLimits::a_min, &SearchLimits::a_max, 10, 1e9, true, false, false},
      {"a below 10", &SearchLimits::a_min, &SearchLimits::a_max, 0.0001, 10, false, false,
       false},
      {"Q upper end open", &SearchLimits::aphel_min, &SearchLimits::aphel_max, 30, big, true,
       true, true},
      {"Q finite", &SearchLimits::aphel_min, &SearchLimits::aphel_max, 0, 1e12, true, false,
       false},
      {"M with a finite end", &SearchLimits::m_min, &SearchLimits::m_max, -big, 360, true, false,
       false},
      {"M upper end only open", &SearchLimits::m_min, &SearchLimits::m_max, 0, big, true, false,
       false},
      {"mean longitude finite", &SearchLimits::lonmed_min, &SearchLimits::lonmed_max, 0, 360,
       true, false, false},
      {"q", &SearchLimits::peri_min, &SearchLimits::peri_max, 0, 3, true, false, true},
      {"e of open orbits", &SearchLimits::e_min, &SearchLimits::e_max, 1, big, false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SearchLimits limits = open_limits();
    if (c.lo != nullptr) {
      limits.*c.lo = c.min;
      limits.*c.hi = c.max;
    }
    DerivedElements d;
    EXPECT_EQ(select_comet(comet_orbit(halley()), 4.0, limits, nullptr, d), c.ellipse);
    EXPECT_EQ(select_comet(comet_orbit(hyperbolic()), 4.0, limits, nullptr, d), c.hyperbola);
    EXPECT_EQ(select_comet(comet_orbit(parabolic()), 4.0, limits, nullptr, d), c.parabola);
  }
  // A comet has no oppositions: any window on them excludes it.
  SearchLimits limits = open_limits();
  limits.opps_min = 0;
  DerivedElements d;
  EXPECT_FALSE(select_comet(comet_orbit(halley()), 4.0, limits, nullptr, d));
}

TEST(SelectComet, DerivedElementsAndTheTisserandWindow) {
  const PlanetOrbit jupiter = planet(5);
  SearchLimits limits = open_limits();
  DerivedElements d;
  ASSERT_TRUE(select_comet(comet_orbit(halley()), 4.0, limits, &jupiter, d));
  EXPECT_EQ(d.peri, 0.603730);
  EXPECT_NEAR(d.aphel, 35.142147616270464, 1e-12);
  EXPECT_NEAR(d.lon_per, 170.5988, 1e-9);  // 111.7655 + 58.8333
  // lon_med is lon_per + M, about 340.60, which stays below 360, so no wrap is involved in this
  // check.
  EXPECT_NEAR(d.lon_med, 170.5988 + 170.0008831415743, 1e-7);
  EXPECT_NEAR(d.tiss, -0.618525790215419, 1e-9);

  ASSERT_TRUE(select_comet(comet_orbit(hyperbolic()), 4.0, limits, &jupiter, d));
  EXPECT_EQ(d.aphel, inf);
  // M is NaN for the hyperbola, so lon_med is too, yet the comet passes because every window is
  // still open; tiss comes from the q form and stays finite.
  EXPECT_TRUE(std::isnan(d.lon_med));
  EXPECT_TRUE(std::isfinite(d.tiss));

  limits.tiss_min = 2;
  limits.tiss_max = 3;
  // The ellipse's T of about -0.62 lies outside 2..3, so narrowing only the Tisserand window
  // excludes it.
  EXPECT_FALSE(select_comet(comet_orbit(halley()), 4.0, limits, &jupiter, d));
}

}  // namespace
}  // namespace orbsieve
