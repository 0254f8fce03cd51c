#include "dynamics/moid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>

#include "dynamics/constants.h"
#include "dynamics/planets.h"
#include "testing/exact_moid_reference.h"
#include "testing/moid_orbits.h"

namespace orbsieve {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

std::string fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

using moid_testing::Orbit;
using moid_testing::planet;

double taba_for(const PlanetOrbit& p, double moid_max, const Orbit& o, MoidSearchStats& stats) {
  return taba(p, p.steps, moid_max, p.a_p, o.argper_deg, o.node_deg, o.incl_deg, o.e, o.a, stats);
}

constexpr Orbit kEarthExample{40.0, 80.0, 3.0, 0.5, 1.5};
constexpr Orbit kJupiterExample{200.0, 100.0, 10.0, 0.5, 3.5};

// ---------------------------------------------------------------------------------------------
// Reference cases: the printed MOID and the counts of the search.

TEST(Taba, EarthExampleSearchesTwoHundredSeventySamplesInSingleScans) {
  MoidSearchStats s;
  const double moid = taba_for(planet(3), 0.05, kEarthExample, s);
  EXPECT_EQ(fixed(moid, 6), "0.028994");
  EXPECT_EQ(fixed(moid, 4), "0.0290");
  EXPECT_EQ(s.samples, 1000);
  EXPECT_EQ(s.samples_searched, 270);
  EXPECT_EQ(s.samples_dropped, 0);
  EXPECT_EQ(s.scans, 270);
  EXPECT_EQ(s.probes, 5400);
  // 1000 radius cosines, 6 per searched sample, 7 per probe: the 40420 cosines of the example.
  EXPECT_EQ(s.samples + 6 * s.samples_searched + 7 * s.probes, 40420);
  // Never below the exact MOID, 0.02899 to five decimals.
  const exact::ExactMoid truth = exact::exact_moid(exact::object_ellipse(40.0, 80.0, 3.0, 0.5, 1.5),
                                                   exact::planet_ellipse(planet(3)));
  EXPECT_EQ(fixed(truth.distance, 5), "0.02899");
  EXPECT_GE(moid, truth.distance);
}

TEST(Taba, SmallMoidMaxDropsEverySampleAtItsFirstProbe) {
  // 50 * 0.001 = 0.05 au is below the first probe's distance, about 9 * h * a_p = 0.057 au.
  MoidSearchStats s;
  EXPECT_EQ(taba_for(planet(3), 0.001, kEarthExample, s), 99.0);
  EXPECT_EQ(s.samples_searched, 29);
  EXPECT_EQ(s.samples_dropped, 29);
  EXPECT_EQ(s.probes, 29);
}

TEST(Taba, JupiterExample) {
  MoidSearchStats s;
  const double moid = taba_for(planet(5), 0.5, kJupiterExample, s);
  EXPECT_EQ(fixed(moid, 6), "0.124053");
  EXPECT_EQ(fixed(moid, 4), "0.1241");
  EXPECT_EQ(s.samples, 2000);
  EXPECT_EQ(s.samples_searched, 683);
  EXPECT_EQ(s.samples_dropped, 0);
  const exact::ExactMoid truth = exact::exact_moid(
      exact::object_ellipse(200.0, 100.0, 10.0, 0.5, 3.5), exact::planet_ellipse(planet(5)));
  EXPECT_GE(moid, truth.distance);
}

// ---------------------------------------------------------------------------------------------
// Degenerate and hostile inputs: each case must end, and give the stated result and counts.

struct EdgeCase {
  const char* what;
  std::int32_t steps;
  double moid_max;
  Orbit orbit;
  double expected;        // exact result
  std::int64_t searched;  // samples within the radius bounds
  std::int64_t dropped;   // of those, dropped
  std::int64_t probes;    // -1: not checked
};

// Earth (planet 3, q_p = 0.98325..., Q_p = 1.01672...).
const EdgeCase kEdgeCases[] = {
    {"no steps", 0, 0.05, kEarthExample, 99.0, 0, 0, 0},
    {"negative steps", -5, 0.05, kEarthExample, 99.0, 0, 0, 0},
    // Bounds q_p..Q_p, drop distance 0: every searched sample dropped at its first probe.
    {"moid_max 0", 1000, 0.0, kEarthExample, 99.0, 24, 24, 24},
    // Bounds narrower than q_p..Q_p; every probe exceeds the negative drop distance.
    {"moid_max negative", 1000, -0.001, Orbit{0, 0, 5, 0.1, 1.0}, 99.0, 88, 88, 88},
    // Bounds crossed over: nothing lies within them.
    {"moid_max very negative", 1000, -0.5, kEarthExample, 99.0, 0, 0, 0},
    {"moid_max -inf", 1000, -kInf, kEarthExample, 99.0, 0, 0, 0},
    // p = 0 puts every sample at the Sun; with a positive lower bound all are skipped ...
    {"parabola, lower bound above 0", 1000, 0.05, Orbit{40, 80, 3, 1.0, 1.5}, 99.0, 0, 0, 0},
    // ... and otherwise each is searched with a NaN seed: one scan, no mark, no drop.
    {"parabola, lower bound below 0", 1000, 0.5, Orbit{40, 80, 3, 1.0, 1.5}, 99.0, 1000, 0, 20000},
    // Always more than 3 * moid_max outside q_p..Q_p: N cosines and nothing else.
    {"far outside", 1000, 0.05, Orbit{10, 20, 30, 0.01, 40.0}, 99.0, 0, 0, 0},
    {"far inside", 1000, 0.05, Orbit{10, 20, 30, 0.2, 0.4}, 99.0, 0, 0, 0},
    // Distances between 99 and the drop distance neither drop the sample nor set the mark.
    {"beyond 99 but within drop", 1000, 40.0, Orbit{0, 0, 0, 0.0, 120.0}, 99.0, 1000, 0, 20000},
    // NaN elements make NaN samples: searched, never dropped, never marked.
    {"NaN a", 1000, 0.05, Orbit{40, 80, 3, 0.5, kNaN}, 99.0, 1000, 0, 20000},
    {"NaN e", 1000, 0.05, Orbit{40, 80, 3, kNaN, 1.5}, 99.0, 1000, 0, 20000},
    {"NaN argper", 1000, 0.05, Orbit{kNaN, 80, 3, 0.5, 1.5}, 99.0, 1000, 0, 20000},
    {"NaN node", 1000, 0.05, Orbit{40, kNaN, 3, 0.5, 1.5}, 99.0, 270, 0, 5400},
    {"infinite a", 1000, 0.05, Orbit{40, 80, 3, 0.5, kInf}, 99.0, 0, 0, 0},
    {"infinite node", 1000, 0.05, Orbit{40, kInf, 3, 0.5, 1.5}, 99.0, 270, 0, 5400},
};

TEST(Taba, DegenerateInputsEndWithTheStatedResult) {
  const PlanetOrbit earth = planet(3);
  for (const EdgeCase& c : kEdgeCases) {
    SCOPED_TRACE(c.what);
    MoidSearchStats s;
    const Orbit& o = c.orbit;
    const double moid = taba(earth, c.steps, c.moid_max, earth.a_p, o.argper_deg, o.node_deg,
                             o.incl_deg, o.e, o.a, s);
    EXPECT_EQ(moid, c.expected);
    EXPECT_EQ(s.samples_searched, c.searched);
    EXPECT_EQ(s.samples_dropped, c.dropped);
    if (c.probes >= 0) {
      EXPECT_EQ(s.probes, c.probes);
    }
    EXPECT_EQ(s.samples_capped, 0);
  }
}

TEST(Taba, UnboundedMoidMaxSearchesEverySampleAndDropsNone) {
  // A NaN or infinite moid_max fails or never meets every bound and drop comparison, so both
  // search all 1000 samples without dropping any, and agree to the bit.
  const PlanetOrbit earth = planet(3);
  MoidSearchStats with_nan;
  MoidSearchStats with_inf;
  const double m_nan = taba_for(earth, kNaN, kEarthExample, with_nan);
  const double m_inf = taba_for(earth, kInf, kEarthExample, with_inf);
  EXPECT_EQ(m_nan, m_inf);
  EXPECT_EQ(with_nan.samples_searched, 1000);
  EXPECT_EQ(with_inf.samples_searched, 1000);
  EXPECT_EQ(with_nan.samples_dropped, 0);
  // Searching more samples can only lower the result found with the bounds of moid_max 0.05.
  MoidSearchStats bounded;
  EXPECT_LE(m_nan, taba_for(earth, 0.05, kEarthExample, bounded));
  EXPECT_GE(m_nan, 0.028990262);
}

TEST(Taba, RadiusBoundsAreInclusive) {
  // A circular orbit has r = a exactly at every sample; put it on each bound, then one ulp out.
  const PlanetOrbit earth = planet(3);
  const double moid_max = 0.05;
  const double lower = earth.a_p * (1.0 - earth.e_p) - 3.0 * moid_max;
  const double upper = (1.0 + earth.e_p) * earth.a_p + 3.0 * moid_max;
  struct {
    double a;
    std::int64_t searched;
  } const cases[] = {
      {lower, 1000},
      {std::nextafter(lower, 0.0), 0},
      {upper, 1000},
      {std::nextafter(upper, 2.0), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.a);
    MoidSearchStats s;
    taba_for(earth, moid_max, Orbit{30.0, 60.0, 20.0, 0.0, c.a}, s);
    EXPECT_EQ(s.samples_searched, c.searched);
  }
}

TEST(Taba, ScansMoveBothWaysAndStayWithinTheResolutionBound) {
  // Samples away from the planet's orbit, where the longitude-matched seed is not the nearest
  // point and the scans must move forward (mark 20) and back (mark 1).
  struct Case {
    std::int32_t planet;
    double moid_max;
    Orbit orbit;
  } const cases[] = {
      {1, 0.5, Orbit{0, 0, 0, 0.0, 0.05}},    // deep inside Mercury's eccentric orbit
      {3, 0.5, Orbit{0, 0, 90, 0.0, 1.2}},    // polar circle around Earth's orbit
      {5, 2.0, Orbit{90, 0, 89, 0.1, 4.0}},   // polar orbit inside Jupiter's
      {3, 0.5, Orbit{270, 0, 60, 0.9, 1.0}},  // near-Sun perihelion above the ecliptic
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.planet);
    const PlanetOrbit p = planet(c.planet);
    MoidSearchStats s;
    const double moid = taba_for(p, c.moid_max, c.orbit, s);
    EXPECT_GT(s.moves_forward, 0);
    EXPECT_GT(s.moves_back, 0);
    EXPECT_EQ(s.samples_capped, 0);
    // Every scan is 20 probes; every scan but a sample's first follows a move.
    EXPECT_EQ(s.probes, 20 * s.scans);
    EXPECT_EQ(s.scans, s.samples_searched + s.moves_forward + s.moves_back);

    const exact::Ellipse object = exact::object_ellipse(c.orbit.argper_deg, c.orbit.node_deg,
                                                        c.orbit.incl_deg, c.orbit.e, c.orbit.a);
    const exact::Ellipse orbit_p = exact::planet_ellipse(p);
    const exact::ExactMoid truth = exact::exact_moid(object, orbit_p);
    EXPECT_GE(moid, truth.distance - 1e-9);
    EXPECT_LE(moid, truth.distance + exact::resolution_bound(object, orbit_p, p.steps, truth));
  }
}

TEST(Taba, ScanCountsFollowTheEighteenStepMoves) {
  // A planet on a polar circle (radius 1, in the x-z plane) and an object on a circle of radius
  // 1.1 in the ecliptic. From a sample at longitude L the squared distance to the planet's point
  // at anomaly u is 2.21 - 2.2 cos L cos u (to 1e-10): one minimum, at u = 0 when cos L > 0 and
  // at u = pi otherwise. The first scan's probe j lies at u = L - 10h + j h, so the minimum is
  // probe j* = round(10 - (L - target)/h), and the walk toward it is known in closed form:
  //   2 <= j* <= 19: one scan;
  //   j* <= 1: back moves of 18, scans = floor((1 - j*)/18) + 2;
  //   j* >= 20: forward moves of 18, scans = floor((j* - 20)/18) + 2.
  // The node of 0.09 deg puts every sample a quarter step off the probe lattice, so the nearest
  // probe to the minimum is never in doubt.
  const PlanetOrbit polar{1.0, 0.0, 90.0 * OrbitConstants::deg, 0.0, 0.0, 1000};
  const double pi = std::acos(-1.0);
  const double h = OrbitConstants::twopi / 1000.0;
  std::int64_t scans = 0;
  std::int64_t back = 0;
  std::int64_t forward = 0;
  for (int k = 0; k < 1000; ++k) {
    const double lon = (k + 0.25) * h;
    const double target = std::cos(lon) > 0 ? (lon < pi ? 0.0 : 2.0 * pi) : pi;
    const auto j_star = static_cast<std::int64_t>(std::lround(10.0 - (lon - target) / h));
    if (j_star <= 1) {
      const std::int64_t n = (1 - j_star) / 18 + 2;
      scans += n;
      back += n - 1;
    } else if (j_star >= 20) {
      const std::int64_t n = (j_star - 20) / 18 + 2;
      scans += n;
      forward += n - 1;
    } else {
      scans += 1;
    }
  }
  MoidSearchStats s;
  const double moid = taba(polar, 1000, 0.05, 1.0, 0.0, 0.09, 0.0, 0.0, 1.1, s);
  EXPECT_EQ(s.samples_searched, 1000);
  EXPECT_EQ(s.samples_dropped, 0);
  EXPECT_EQ(s.scans, scans);
  EXPECT_EQ(s.moves_back, back);
  EXPECT_EQ(s.moves_forward, forward);
  EXPECT_EQ(s.probes, 20 * scans);
  // Closest: the sample at L = h/4 and the probe at u = h/4, each shifted by the 1.8e-10 rad
  // that twopi falls short of 2 pi, which moves the distance by about 1e-11 au.
  const double c = std::cos(0.25 * h);
  EXPECT_NEAR(moid, std::sqrt(1.21 + 1.0 - 2.2 * c * c), 1e-10);
}

TEST(Taba, PlanetOrbitShrunkToAPointStopsAtTheOneTurnCap) {
  // With a_p = 0 every probe sits at the Sun: all distances tie, the mark is always 20, and
  // only the cap of N/18 + 3 scans per sample ends the search. The result is still a true
  // distance: the sampled perihelion distance q = 0.75.
  const PlanetOrbit earth = planet(3);
  for (double a_p : {0.0, 1e-300}) {
    SCOPED_TRACE(a_p);
    MoidSearchStats s;
    const double moid = taba(earth, 1000, 0.5, a_p, 40.0, 80.0, 3.0, 0.5, 1.5, s);
    EXPECT_EQ(s.samples_capped, s.samples_searched);
    EXPECT_EQ(s.longest_search, 1000 / 18 + 3);
    // Nearest sample within h/2 of perihelion: r <= q (1 + e (h/2)^2 / (2 (1 + e))).
    EXPECT_GE(moid, 0.75);
    EXPECT_LE(moid, 0.75 * (1.0 + 0.5 * 1e-5 / 3.0));
  }
}

// ---------------------------------------------------------------------------------------------
// The exact MOID used as the test oracle, checked on its own.

TEST(ExactMoidSupport, PointToEllipseDistance) {
  struct {
    double e0, e1, y0, y1, expected2;
  } const cases[] = {
      {2.0, 1.0, 0.0, 0.0, 1.0},  // centre: nearest is the minor vertex
      {2.0, 1.0, 5.0, 0.0, 9.0},  // on the major axis outside
      {2.0, 1.0, 0.0, 3.0, 4.0},  // on the minor axis outside
      {2.0, 1.0, 2.0, 0.0, 0.0},  // at the major vertex
      {1.0, 1.0, 0.6, 0.8, 0.0},  // circle, on it
      {1.0, 1.0, 1.2, 1.6, 1.0},  // circle, radius 2 point
      // Inside, on the major axis: nearest point (4/3, sqrt(5)/3), distance^2 1/9 + 5/9.
      {2.0, 1.0, 1.0, 0.0, 6.0 / 9.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected2);
    EXPECT_NEAR(exact::ellipse_distance2(c.e0, c.e1, c.y0, c.y1), c.expected2, 1e-14);
  }
}

TEST(ExactMoidSupport, AnalyticCasesAndPublishedFigure) {
  const exact::Ellipse unit_circle{1.0, 0.0, 0.0, 0.0, 0.0};
  // Coplanar circles of radius 1 and 2.
  EXPECT_NEAR(exact::exact_moid(exact::Ellipse{2.0, 0.0, 0.3, 0.0, 0.0}, unit_circle).distance, 1.0,
              1e-12);
  // Circles of equal radius in different planes cross at the line of nodes.
  EXPECT_NEAR(exact::exact_moid(exact::Ellipse{1.0, 0.0, 0.2, 1.0, 0.7}, unit_circle).distance, 0.0,
              1e-9);
  // A circle of radius 3 tilted 90 deg around a unit circle: nearest at the nodes, 2 au.
  EXPECT_NEAR(exact::exact_moid(exact::Ellipse{3.0, 0.0, 0.0, 0.5, 1.5707963267948966}, unit_circle)
                  .distance,
              2.0, 1e-12);
  // Apophis against this program's Earth orbit: 0.000166 au, as measured for the published
  // MOID data with an independent exact routine.
  const exact::ExactMoid apophis = exact::exact_moid(
      exact::object_ellipse(126.401879524849, 204.4460289189818, 3.331369520013644,
                            0.1911953048308701, 0.9224383019077086),
      exact::planet_ellipse(planet(3)));
  EXPECT_EQ(fixed(apophis.distance, 6), "0.000166");
}

TEST(ExactMoidSupport, NeverAboveABruteForceGrid) {
  // A 600 x 600 grid in both eccentric anomalies gives true distances, so its minimum can never
  // be below the exact MOID; and it lies within the grid's resolution above it.
  std::mt19937_64 rng(20240601);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const PlanetOrbit jupiter = planet(5);
  const exact::Ellipse orbit_p = exact::planet_ellipse(jupiter);
  const double pi = std::acos(-1.0);
  for (int n = 0; n < 12; ++n) {
    const exact::Ellipse o{3.0 + 4.0 * unit(rng), 0.95 * unit(rng), 2.0 * pi * unit(rng),
                           2.0 * pi * unit(rng), pi * unit(rng)};
    const double exact_d = exact::exact_moid(o, orbit_p).distance;
    double grid_d = INFINITY;
    const int cells = 600;
    auto position = [](const exact::Ellipse& q, double big_e, double out[3]) {
      const double x = q.a * (std::cos(big_e) - q.e);
      const double y = q.a * std::sqrt(1.0 - q.e * q.e) * std::sin(big_e);
      const double co = std::cos(q.argper), so = std::sin(q.argper);
      const double cn = std::cos(q.node), sn = std::sin(q.node);
      const double ci = std::cos(q.incl), si = std::sin(q.incl);
      out[0] = x * (co * cn - so * sn * ci) - y * (so * cn + co * sn * ci);
      out[1] = x * (co * sn + so * cn * ci) + y * (co * cn * ci - so * sn);
      out[2] = x * so * si + y * co * si;
    };
    for (int j = 0; j < cells; ++j) {
      double pj[3];
      position(orbit_p, 2.0 * pi * j / cells, pj);
      for (int k = 0; k < cells; ++k) {
        double ok[3];
        position(o, 2.0 * pi * k / cells, ok);
        grid_d = std::fmin(grid_d, std::sqrt((pj[0] - ok[0]) * (pj[0] - ok[0]) +
                                             (pj[1] - ok[1]) * (pj[1] - ok[1]) +
                                             (pj[2] - ok[2]) * (pj[2] - ok[2])));
      }
    }
    SCOPED_TRACE(n);
    EXPECT_GE(grid_d, exact_d - 1e-12);
    // Half a cell on each orbit: (pi / 600) * (a_p + a) bounds the grid's excess.
    EXPECT_LE(grid_d, exact_d + pi / cells * (orbit_p.a + o.a));
  }
}

}  // namespace
}  // namespace orbsieve

namespace orbsieve {
namespace {

// Hostile elements and windows, as a hand-edited catalogue or parameter file
// can give them: every call ends, with a result of at most 99 that is either
// 99 or a true distance (never NaN, never negative).
TEST(Taba, HostileInputsAlwaysEnd) {
  const double huge = 1e300;
  struct Case {
    double moid_max, argper, node, incl, e, a;
  };
  const Case cases[] = {
      {0.05, 40, 80, 3, 0.5, 1e-300},  {0.05, 40, 80, 3, 0.5, huge},
      {0.05, 40, 80, 3, 1.0, 1.0},     {0.05, 40, 80, 3, 5.0, 1.0},
      {0.05, 40, 80, 3, -3.0, 1.0},    {huge, 40, 80, 3, 0.5, 1.5},
      {-huge, 40, 80, 3, 0.5, 1.5},    {0.05, huge, -huge, huge, 0.5, 1.5},
      {2.0, 40, 80, 3, 0.999999, 1e6}, {0.5, 0, 0, 180, 1e-300, 1.0},
  };
  for (int n = 1; n <= 8; ++n) {
    const PlanetOrbit p = planet(n);
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "planet " << n << " a " << c.a << " e " << c.e
                                      << " moid_max " << c.moid_max);
      const double moid =
          taba(p, p.steps, c.moid_max, p.a_p, c.argper, c.node, c.incl, c.e, c.a);
      EXPECT_FALSE(std::isnan(moid));
      EXPECT_GE(moid, 0.0);
      EXPECT_LE(moid, 99.0);
    }
  }
}

}  // namespace
}  // namespace orbsieve
