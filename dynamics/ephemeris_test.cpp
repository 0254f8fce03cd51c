#include "dynamics/ephemeris.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "dynamics/constants.h"
#include "testing/ephemeris_reference.h"

namespace orbsieve {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

double distance(const double a[3], const double b[3]) {
  return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
}
double length(const double a[3]) { return std::hypot(a[0], a[1], a[2]); }

// The J2000 ecliptic from ICRF, as the reference's states are given.
void to_ecliptic(const double eq[3], double ecl[3]) {
  const double eps = obliquity_j2000_arcsec / 3600.0 * M_PI / 180.0;
  ecl[0] = eq[0];
  ecl[1] = std::cos(eps) * eq[1] + std::sin(eps) * eq[2];
  ecl[2] = -std::sin(eps) * eq[1] + std::cos(eps) * eq[2];
}

ConicOrbit conic(double q, double e, double incl, double argper, double node, double t_peri) {
  ConicOrbit o;
  o.q_au = q;
  o.e = e;
  o.incl_deg = incl;
  o.argper_deg = argper;
  o.node_deg = node;
  o.perihelion_jd = t_peri;
  o.epoch_jd = t_peri;
  o.is_orbit = true;
  return o;
}

ephemeris_testing::ReferenceOrbit reference_of(const ConicOrbit& o) {
  ephemeris_testing::ReferenceOrbit r;
  r.q_au = o.q_au;
  r.e = o.e;
  r.incl_deg = o.incl_deg;
  r.argper_deg = o.argper_deg;
  r.node_deg = o.node_deg;
  r.perihelion_jd = o.perihelion_jd;
  return r;
}

// ----- Time

TEST(UtcToTt, LeapSecondsAndFaults) {
  struct Case {
    double jd_utc;
    double tt_minus_utc_s;  // NaN: refused
  } cases[] = {
      {2451545.0, 64.184},       // 2000-01-01 12h: TAI - UTC = 32 s
      {2457753.5, 68.184},       // 2016-12-31 0h: 36 s
      {2457754.5, 69.184},       // 2017-01-01 0h: 37 s, after the leap second
      {2461388.5, 69.184},       // 2026-12-14
      {nan, nan},
      {std::numeric_limits<double>::infinity(), nan},
      {-1e9, nan},               // before ERFA's calendar
  };
  for (const Case& c : cases) {
    const double tt = tt_from_utc_jd(c.jd_utc);
    if (std::isnan(c.tt_minus_utc_s)) {
      EXPECT_TRUE(std::isnan(tt)) << c.jd_utc;
    } else {
      EXPECT_NEAR((tt - c.jd_utc) * 86400.0, c.tt_minus_utc_s, 1e-4) << c.jd_utc;
    }
  }
  // Across the leap second the TT interval is one second longer than the UTC day count says.
  EXPECT_NEAR((tt_from_utc_jd(2457754.5) - tt_from_utc_jd(2457753.5) - 1.0) * 86400.0, 1.0, 1e-4);
}

// ----- Two-body motion

// Conics near and at e = 1, hyperbolas and ellipses, moved from perihelion by times from
// minutes to decades: the state agrees with the reference's classical anomalies (Barker's
// equation at e = 1) to a few parts in 1e13 of the distance, plus what rounding in the period
// adds up to over many revolutions; and so does a state moved on from there (r . v != 0, as the
// light time moves states).
TEST(KeplerPropagation, EveryConicAgainstClassicalAnomalies) {
  const double es[] = {0.0, 0.3, 0.9, 0.999, 1.0 - 1e-9, 1.0, 1.0 + 1e-9, 1.001, 1.5, 6.0};
  const double qs[] = {0.05, 1.0, 7.3};
  const double dts[] = {0.0, 1e-3, -0.7, 12.5, -150.0, 1500.0, -9000.0, 30000.0};
  for (double e : es) {
    for (double q : qs) {
      const ConicOrbit o = conic(q, e, 33.0, 120.0, 250.0, 2460000.5);
      for (double dt : dts) {
        char at[80];
        std::snprintf(at, sizeof at, "e %.12g q %g dt %g", e, q, dt);
        // Revolutions made (ellipses): each costs a few units of rounding in the period.
        const double revs =
            e < 1 ? std::fabs(dt) * gauss_k * std::pow(q / (1 - e), -1.5) / (2 * M_PI) : 0.0;
        const double tolerance = 3e-13 + 5e-15 * revs;
        // Exact times: t1 - T and t2 - t1 are the differences the two sides see.
        const double t1 = o.perihelion_jd + dt;
        const double t2 = t1 + (-0.37 * dt + 4.5);
        double pv[2][3], ref[2][3], p[3], v[3];
        ASSERT_EQ(conic_state(o, t1, pv), EphemerisStatus::ok) << at;
        ASSERT_TRUE(ephemeris_testing::reference_state(reference_of(o), t1, ref));
        to_ecliptic(pv[0], p);
        to_ecliptic(pv[1], v);
        EXPECT_LE(distance(p, ref[0]), tolerance * length(ref[0])) << at;
        EXPECT_LE(distance(v, ref[1]), 3 * tolerance * length(ref[1])) << at;

        double moved[2][3];
        ASSERT_TRUE(kepler_propagate(pv, t2 - t1, moved)) << at;
        ASSERT_TRUE(ephemeris_testing::reference_state(reference_of(o), t2, ref));
        to_ecliptic(moved[0], p);
        to_ecliptic(moved[1], v);
        EXPECT_LE(distance(p, ref[0]), tolerance * length(ref[0])) << at;
        EXPECT_LE(distance(v, ref[1]), 3 * tolerance * length(ref[1])) << at;
      }
    }
  }
}

// e = 1 - 1e-9 and 1 + 1e-9 lie on either side of the parabola and within about 1e-9 of it in
// relative position: no formula that cancels near e = 1 is used.
TEST(KeplerPropagation, ContinuousThroughTheParabola) {
  for (double dt : {-3000.0, -20.0, 0.5, 100.0, 8000.0}) {
    double below[2][3], at[2][3], above[2][3];
    ASSERT_EQ(conic_state(conic(1.2, 1.0 - 1e-9, 10, 20, 30, 2455000.5), 2455000.5 + dt, below),
              EphemerisStatus::ok);
    ASSERT_EQ(conic_state(conic(1.2, 1.0, 10, 20, 30, 2455000.5), 2455000.5 + dt, at),
              EphemerisStatus::ok);
    ASSERT_EQ(conic_state(conic(1.2, 1.0 + 1e-9, 10, 20, 30, 2455000.5), 2455000.5 + dt, above),
              EphemerisStatus::ok);
    const double scale = length(at[0]);
    EXPECT_LE(distance(below[0], at[0]), 1e-8 * scale) << dt;
    EXPECT_LE(distance(above[0], at[0]), 1e-8 * scale) << dt;
    // The open orbit runs ahead of the parabola, the closed one behind: r is ordered.
    EXPECT_LT(length(below[0]), length(above[0])) << dt;
  }
}

TEST(KeplerPropagation, BadStatesGiveNanAndFalse) {
  const double good[2][3] = {{1, 0, 0}, {0, 0.0172, 0}};
  const double zero_position[2][3] = {{0, 0, 0}, {0, 0.0172, 0}};
  const double nan_velocity[2][3] = {{1, 0, 0}, {0, nan, 0}};
  double pv[2][3];
  EXPECT_TRUE(kepler_propagate(good, 10.0, pv));
  EXPECT_FALSE(kepler_propagate(good, nan, pv));
  EXPECT_TRUE(std::isnan(pv[0][0]) && std::isnan(pv[1][2]));
  EXPECT_FALSE(kepler_propagate(zero_position, 10.0, pv));
  EXPECT_FALSE(kepler_propagate(nan_velocity, 10.0, pv));
  EXPECT_TRUE(std::isnan(pv[0][1]));
}

// Extreme but finite states and times: the result is either false with NaN, or a state that
// keeps the energy and angular momentum of the start to rounding at the scale of their terms
// (v^2 and mu / r; |r| |v|). Times beyond 1e10 days are refused. Never a hang or a crash.
TEST(KeplerPropagation, ExtremeInputsEndDefined) {
  constexpr double mu = gm_sun_au3_day2;
  struct Case {
    const char* what;
    double pv[2][3];
    double dt;
    bool refused;
  } cases[] = {
      {"hyperbola, 1e10 days", {{1, 0, 0}, {0, 0.05, 0}}, 1e10, false},
      {"hyperbola, 1e12 days", {{1, 0, 0}, {0, 0.05, 0}}, 1e12, true},
      {"parabola, -1e9 days", {{1, 0, 0}, {0, 0.0243275, 0}}, -1e9, false},
      {"ellipse, 1e9 days", {{1, 0, 0}, {0, 0.0172, 0.001}}, 1e9, false},
      {"ellipse, 1e15 days", {{1, 0, 0}, {0, 0.0172, 0.001}}, 1e15, true},
      {"radial, outward", {{1, 0, 0}, {0.001, 0, 0}}, 50.0, false},
      // Continued through the Sun as the limit of vanishing angular momentum (it comes back).
      {"radial, through the Sun", {{1, 0, 0}, {-0.01, 0, 0}}, 200.0, false},
      {"at rest", {{2, 0, 0}, {0, 0, 0}}, 10.0, false},
      {"very fast", {{1e-3, 0, 0}, {0, 1e3, 0}}, 1e6, false},
      {"very near the Sun", {{1e-12, 0, 0}, {0, 1e-2, 0}}, 1.0, false},
      {"dt 1e300", {{1, 0, 0}, {0, 0.05, 0}}, 1e300, true},
  };
  const auto speed = [](const double pv[2][3]) { return length(pv[1]); };
  const auto energy = [&](const double pv[2][3]) {
    return 0.5 * speed(pv) * speed(pv) - mu / length(pv[0]);
  };
  const auto energy_scale = [&](const double pv[2][3]) {
    return std::max(0.5 * speed(pv) * speed(pv), mu / length(pv[0]));
  };
  const auto momentum = [](const double pv[2][3], double h[3]) {
    h[0] = pv[0][1] * pv[1][2] - pv[0][2] * pv[1][1];
    h[1] = pv[0][2] * pv[1][0] - pv[0][0] * pv[1][2];
    h[2] = pv[0][0] * pv[1][1] - pv[0][1] * pv[1][0];
  };
  for (const Case& c : cases) {
    double out[2][3];
    const bool moved = kepler_propagate(c.pv, c.dt, out);
    EXPECT_EQ(moved, !c.refused) << c.what;
    if (!moved) {
      EXPECT_TRUE(std::isnan(out[0][0]) && std::isnan(out[1][2])) << c.what;
      continue;
    }
    EXPECT_NEAR(energy(out), energy(c.pv), 1e-12 * std::max(energy_scale(out), energy_scale(c.pv)))
        << c.what;
    double h0[3], h1[3];
    momentum(c.pv, h0);
    momentum(out, h1);
    EXPECT_LE(distance(h0, h1), 1e-12 * std::max(length(c.pv[0]) * speed(c.pv),
                                                 length(out[0]) * speed(out)))
        << c.what;
  }
}

// An asteroid's conic at its epoch is where its mean anomaly puts it, and T is consistent.
TEST(AsteroidConic, AtTheEpochAndFaults) {
  OrbitRecord r;
  r.epoch_century = 'K';
  r.epoch_year_tens = 2;
  r.epoch_year_units = 5;
  r.epoch_month = 'B';
  r.epoch_day = '1';
  r.semimajor_axis = 2.7675;
  r.eccentricity = 0.0785;
  r.inclination = 10.59;
  r.arg_perihelion = 73.3;
  r.node = 80.25;
  r.mean_anomaly = 200.0;
  const ConicOrbit o = asteroid_conic(r);
  ASSERT_TRUE(o.is_orbit);
  EXPECT_DOUBLE_EQ(o.epoch_jd, 2460980.5);  // 2025 Nov 1
  EXPECT_NEAR(o.q_au, 2.7675 * (1 - 0.0785), 1e-15);
  ephemeris_testing::ReferenceOrbit ref;
  ref.q_au = o.q_au;
  ref.e = r.eccentricity;
  ref.incl_deg = r.inclination;
  ref.argper_deg = r.arg_perihelion;
  ref.node_deg = r.node;
  ref.by_mean_anomaly = true;
  ref.a_au = r.semimajor_axis;
  ref.mean_anomaly_deg = r.mean_anomaly;
  ref.epoch_jd = o.epoch_jd;
  double pv[2][3], p[3], expect[2][3];
  ASSERT_EQ(conic_state(o, o.epoch_jd, pv), EphemerisStatus::ok);
  ASSERT_TRUE(ephemeris_testing::reference_state(ref, o.epoch_jd, expect));
  to_ecliptic(pv[0], p);
  EXPECT_LE(distance(p, expect[0]), 1e-12);

  struct Fault {
    const char* what;
    void (*spoil)(OrbitRecord&);
  } faults[] = {
      {"e = 1", [](OrbitRecord& x) { x.eccentricity = 1.0; }},
      {"a < 0", [](OrbitRecord& x) { x.semimajor_axis = -1.0; }},
      {"M NaN", [](OrbitRecord& x) { x.mean_anomaly = nan; }},
      {"bad month", [](OrbitRecord& x) { x.epoch_month = 'Z'; }},
      {"bad century", [](OrbitRecord& x) { x.epoch_century = ' '; }},
  };
  for (const Fault& f : faults) {
    OrbitRecord bad = r;
    f.spoil(bad);
    const ConicOrbit b = asteroid_conic(bad);
    EXPECT_FALSE(b.is_orbit) << f.what;
    EXPECT_EQ(conic_state(b, 2460000.5, pv), EphemerisStatus::bad_orbit) << f.what;
    EXPECT_TRUE(std::isnan(pv[0][0])) << f.what;
  }
}

// ----- Sites

TEST(Site, ParallaxConstantsAndGeodeticAgree) {
  // Mauna Kea (code 568): 204.5278 0.94171 +0.33725; geodetic latitude about 19.826 deg and a
  // height about 4.2 km at the summit observatories.
  ObserverSite mk;
  ASSERT_TRUE(site_from_parallax(204.5278, 0.94171, 0.33725, mk));
  EXPECT_NEAR(mk.east_longitude_rad * 180 / M_PI, 204.5278 - 360, 1e-9);
  EXPECT_NEAR(mk.geodetic_latitude_rad * 180 / M_PI, 19.826, 0.003);
  EXPECT_NEAR(mk.height_m, 4200.0, 150.0);

  // The parallax constants of a geodetic site give that site back.
  ObserverSite g;
  ASSERT_TRUE(site_from_geodetic(-70.7377, -30.1652, 2207.0, g));
  ObserverSite p;
  ASSERT_TRUE(site_from_parallax(-70.7377, std::hypot(g.itrs_m[0], g.itrs_m[1]) / 6378137.0,
                                 g.itrs_m[2] / 6378137.0, p));
  EXPECT_LE(distance(g.itrs_m, p.itrs_m), 1e-6);
  EXPECT_NEAR(p.geodetic_latitude_rad, g.geodetic_latitude_rad, 1e-12);
  EXPECT_NEAR(p.height_m, 2207.0, 1e-6);

  // Out of range or not numbers: refused, the site untouched.
  ObserverSite s;
  EXPECT_FALSE(site_from_geodetic(0, 90.5, 0, s));
  EXPECT_FALSE(site_from_geodetic(nan, 10, 0, s));
  EXPECT_FALSE(site_from_geodetic(0, 10, 2e5, s));
  EXPECT_FALSE(site_from_parallax(0, -0.5, 0.8, s));
  EXPECT_FALSE(site_from_parallax(0, 0.0, 0.0, s));  // the geocentre is not a site
  EXPECT_FALSE(site_from_parallax(0, 0.5, nan, s));
  EXPECT_TRUE(s.geocentre);
  // On the axis the longitude given is kept.
  ASSERT_TRUE(site_from_parallax(42.0, 0.0, 0.9966, s));
  EXPECT_NEAR(s.east_longitude_rad * 180 / M_PI, 42.0, 1e-12);
  EXPECT_NEAR(s.geodetic_latitude_rad * 180 / M_PI, 90.0, 1e-9);
}

// ----- The observation

TEST(Airmass, PickeringValues) {
  EXPECT_NEAR(airmass_pickering(90.0), 1.0, 1e-4);
  EXPECT_NEAR(airmass_pickering(30.0), 1.995, 0.005);
  EXPECT_NEAR(airmass_pickering(0.0), 38.75, 0.05);
  EXPECT_TRUE(std::isnan(airmass_pickering(-0.1)));
  EXPECT_TRUE(std::isnan(airmass_pickering(nan)));
}

TEST(Magnitude, LawsAndBlanks) {
  using Law = MagnitudeModel::Law;
  // At zero phase the H, G law is H + 5 log10(r delta) whatever G is.
  EXPECT_NEAR(apparent_magnitude({Law::asteroid, 15.0, 0.4}, 2.0, 1.5, 0.0),
              15.0 + 5 * std::log10(3.0), 1e-12);
  // A blank G is 0.15.
  EXPECT_EQ(apparent_magnitude({Law::asteroid, 15.0, nan}, 2.0, 1.5, 37.0),
            apparent_magnitude({Law::asteroid, 15.0, 0.15}, 2.0, 1.5, 37.0));
  // Fainter with phase, less so for a larger G.
  const double g15 = apparent_magnitude({Law::asteroid, 15.0, 0.15}, 2.0, 1.5, 30.0);
  const double g40 = apparent_magnitude({Law::asteroid, 15.0, 0.40}, 2.0, 1.5, 30.0);
  EXPECT_GT(g15, g40);
  EXPECT_GT(g40, 15.0 + 5 * std::log10(3.0));
  // Comets: activity 4 is 10 log10 r; phase plays no part.
  EXPECT_NEAR(apparent_magnitude({Law::comet, 5.0, 4.0}, 2.0, 0.5, 50.0),
              5.0 + 5 * std::log10(0.5) + 10 * std::log10(2.0), 1e-12);
  EXPECT_NEAR(apparent_magnitude({Law::comet, 10.0, 2.0}, 4.0, 3.0, 10.0),
              10.0 + 5 * std::log10(3.0) + 5 * std::log10(4.0), 1e-12);
  // A blank H: no magnitude; nor without distances.
  EXPECT_TRUE(std::isnan(apparent_magnitude({Law::asteroid, nan, 0.15}, 2.0, 1.5, 30.0)));
  EXPECT_TRUE(std::isnan(apparent_magnitude({Law::comet, nan, 4.0}, 2.0, 1.5, 30.0)));
  EXPECT_TRUE(std::isnan(apparent_magnitude({Law::asteroid, 15.0, 0.15}, 0.0, 1.5, 30.0)));
  EXPECT_TRUE(std::isnan(apparent_magnitude({Law::asteroid, 15.0, 0.15}, 2.0, nan, 30.0)));
}

// An object on the line from the Sun through the observer, beyond it: at opposition (elongation
// 180 deg, phase 0) up to the observer's motion in the light time; and the geometric x, y, z
// are the state given, on the ecliptic.
TEST(Observe, OppositionGeometry) {
  const Observer obs = observer_at(2461389.5, ObserverSite{});
  ASSERT_EQ(obs.status, EphemerisStatus::ok);
  double pv[2][3];
  for (int k = 0; k < 3; ++k) {
    pv[0][k] = 2.0 * obs.pv_helio[0][k];
    pv[1][k] = 0.0;
  }
  const Ephemeris e = observe(pv, {MagnitudeModel::Law::asteroid, 18.0, nan}, obs);
  ASSERT_EQ(e.status, EphemerisStatus::ok);
  EXPECT_NEAR(e.elong_deg, 180.0, 0.01);
  EXPECT_NEAR(e.phase_deg, 0.0, 0.01);
  EXPECT_NEAR(e.delta_au, length(obs.pv_helio[0]), 1e-4);
  // At rest, it falls towards the Sun by g tau^2 / 2 (about 1e-9 au) in the light time.
  EXPECT_NEAR(e.r_au, 2.0 * length(obs.pv_helio[0]), 3e-9);
  EXPECT_LT(e.r_au, 2.0 * length(obs.pv_helio[0]));
  EXPECT_NEAR(e.light_time_days, e.delta_au / light_au_per_day, 1e-12);
  // Phase within 0.01 deg of zero: the H, G law's surge leaves V within 0.001 of H + 5 log r delta.
  EXPECT_NEAR(e.v_mag, 18.0 + 5 * std::log10(e.r_au * e.delta_au), 1e-3);
  double ecl[3];
  to_ecliptic(pv[0], ecl);
  EXPECT_NEAR(e.x_au, ecl[0], 1e-15);
  EXPECT_NEAR(e.y_au, ecl[1], 1e-15);
  EXPECT_NEAR(e.z_au, ecl[2], 1e-15);
  EXPECT_TRUE(std::isnan(e.alt_deg) && std::isnan(e.az_deg) && std::isnan(e.airmass));
}

// At a pole the altitude is the declination in the intermediate frame, close to the ICRF one
// (precession since J2000 moves the pole by under 0.2 deg by 2030); the hour-angle route of the
// reference agrees to a milliarcsecond. A blank H leaves every other number defined.
TEST(Observe, SiteAtThePoleAndBlankMagnitude) {
  ObserverSite pole;
  ASSERT_TRUE(site_from_geodetic(0.0, 90.0, 0.0, pole));
  const double jd = 2461389.25;
  const Observer obs = observer_at(jd, pole);
  ASSERT_EQ(obs.status, EphemerisStatus::ok);
  const ConicOrbit o = conic(1.1, 0.4, 60.0, 10.0, 100.0, 2461300.5);
  const Ephemeris e = twobody_ephemeris(o, {MagnitudeModel::Law::asteroid, nan, nan}, obs);
  ASSERT_EQ(e.status, EphemerisStatus::ok);
  EXPECT_TRUE(std::isnan(e.v_mag));
  for (double x : {e.ra_deg, e.dec_deg, e.delta_au, e.r_au, e.phase_deg, e.elong_deg,
                   e.rate_arcsec_min, e.pa_deg, e.alt_deg, e.az_deg, e.x_au})
    EXPECT_TRUE(std::isfinite(x));
  EXPECT_NEAR(e.alt_deg, e.dec_deg, 0.2);
  EXPECT_EQ(std::isnan(e.airmass), e.alt_deg < 0);
  const auto ref = ephemeris_testing::reference_ephemeris(
      reference_of(o), {false, nan, nan}, {false, 0.0, 90.0, 0.0}, jd, false);
  ASSERT_TRUE(ref.ok);
  EXPECT_NEAR(e.alt_deg, ref.alt_deg, 1e-3 / 3600);
  EXPECT_TRUE(std::isnan(ref.v_mag));
}

// Faults give a status and all NaN, never a crash.
TEST(Observe, FaultsGiveStatusAndNan) {
  const Observer good = observer_at(2461389.5, ObserverSite{});
  ASSERT_EQ(good.status, EphemerisStatus::ok);
  const MagnitudeModel mag{MagnitudeModel::Law::asteroid, 15.0, 0.15};
  const auto all_nan = [](const Ephemeris& e) {
    for (double x : {e.ra_deg, e.dec_deg, e.delta_au, e.r_au, e.phase_deg, e.elong_deg, e.v_mag,
                     e.rate_arcsec_min, e.pa_deg, e.alt_deg, e.az_deg, e.airmass, e.x_au, e.y_au,
                     e.z_au})
      if (!std::isnan(x)) return false;
    return true;
  };
  // Times: not a number, before 1900, after 2100 (ERFA's Earth series), refused by ERFA.
  for (double jd : {nan, 2415000.5, 2488100.5, -1e9}) {
    const Observer bad = observer_at(jd, ObserverSite{});
    EXPECT_EQ(bad.status, EphemerisStatus::bad_time) << jd;
    const Ephemeris e = twobody_ephemeris(conic(1, 0.1, 1, 2, 3, 2461000.5), mag, bad);
    EXPECT_EQ(e.status, EphemerisStatus::bad_time) << jd;
    EXPECT_TRUE(all_nan(e)) << jd;
  }
  // A site whose position is not a number.
  ObserverSite broken;
  broken.geocentre = false;
  broken.itrs_m[1] = nan;
  EXPECT_EQ(observer_at(2461389.5, broken).status, EphemerisStatus::bad_site);
  ObserverSite no_latitude;
  ASSERT_TRUE(site_from_geodetic(10, 20, 30, no_latitude));
  no_latitude.geodetic_latitude_rad = nan;
  const Observer unusable = observer_at(2461389.5, no_latitude);
  EXPECT_EQ(unusable.status, EphemerisStatus::bad_site);
  EXPECT_EQ(twobody_ephemeris(conic(1, 0.1, 1, 2, 3, 2461000.5), mag, unusable).status,
            EphemerisStatus::bad_site);
  // Orbits that are not orbits.
  ConicOrbit not_orbit = conic(1, 0.1, 1, 2, 3, 2461000.5);
  not_orbit.is_orbit = false;
  ConicOrbit nan_angle = conic(1, 0.1, nan, 2, 3, 2461000.5);
  ConicOrbit zero_q = conic(0.0, 0.1, 1, 2, 3, 2461000.5);
  for (const ConicOrbit& o : {not_orbit, nan_angle, zero_q}) {
    const Ephemeris e = twobody_ephemeris(o, mag, good);
    EXPECT_EQ(e.status, EphemerisStatus::bad_orbit);
    EXPECT_TRUE(all_nan(e));
  }
  // States that are not states.
  const double nan_state[2][3] = {{1, nan, 0}, {0, 0.01, 0}};
  const double zero_state[2][3] = {{0, 0, 0}, {0, 0.01, 0}};
  EXPECT_EQ(observe(nan_state, mag, good).status, EphemerisStatus::bad_orbit);
  EXPECT_TRUE(all_nan(observe(zero_state, mag, good)));
}

// Observing the conic's state at the time gives the place twobody_ephemeris gives (the light
// time moves the state back the same way), and the light time is delta / c.
TEST(Observe, LightTimeIsConsistent) {
  const ConicOrbit o = conic(0.6, 0.97, 140.0, 200.0, 15.0, 2461350.5);
  const Observer obs = observer_at(2461389.5, ObserverSite{});
  double pv[2][3];
  ASSERT_EQ(conic_state(o, obs.jd_tdb, pv), EphemerisStatus::ok);
  const Ephemeris a = observe(pv, {}, obs);
  const Ephemeris b = twobody_ephemeris(o, {}, obs);
  // Equal up to the 40 us that jd_tdb rounds off (twobody_ephemeris keeps them).
  EXPECT_NEAR(a.ra_deg, b.ra_deg, 1e-4 / 3600);
  EXPECT_NEAR(a.dec_deg, b.dec_deg, 1e-4 / 3600);
  EXPECT_NEAR(a.delta_au, b.delta_au, 1e-11);
  EXPECT_NEAR(a.light_time_days * light_au_per_day, a.delta_au, 1e-14);
}

}  // namespace
}  // namespace orbsieve
