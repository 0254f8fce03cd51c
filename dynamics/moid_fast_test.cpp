#include "dynamics/moid_fast.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "dynamics/constants.h"
#include "dynamics/moid.h"
#include "dynamics/planets.h"
#include "testing/moid_orbit_mix.h"
#include "testing/moid_orbits.h"

namespace orbsieve {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double twopi = OrbitConstants::twopi;
constexpr double deg = OrbitConstants::deg;

using moid_testing::Orbit;
using moid_testing::OrbitMix;
using moid_testing::planet;

// A MoidSearch is large; keep it off the stack.
std::unique_ptr<MoidSearch> search_for(const PlanetOrbit& p, double moid_max) {
  return std::make_unique<MoidSearch>(make_moid_search(p, p.steps, moid_max, p.a_p));
}

double literal(const PlanetOrbit& p, double moid_max, const Orbit& o) {
  return taba(p, p.steps, moid_max, p.a_p, o.argper_deg, o.node_deg, o.incl_deg, o.e, o.a);
}

double fast(const MoidSearch& s, const Orbit& o, MoidFastStats& stats) {
  return taba_fast(s, o.argper_deg, o.node_deg, o.incl_deg, o.e, o.a, stats);
}

std::string printed(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.4f", v);
  return text;
}

bool same_bits(double x, double y) { return std::memcmp(&x, &y, sizeof x) == 0; }

std::string describe(const PlanetOrbit& p, double moid_max, const Orbit& o) {
  char text[256];
  std::snprintf(text, sizeof text,
                "steps %d moid_max %.17g orbit {%.17g, %.17g, %.17g, %.17g, %.17g}", p.steps,
                moid_max, o.argper_deg, o.node_deg, o.incl_deg, o.e, o.a);
  return text;
}

// Compares taba_fast with taba on one orbit: as printed (F8.4 takes the "%.4f" text), by the
// MOID window decision for three windows, and to the bit (which implies both); and taba_window
// by its decision and, inside its window, to the bit. Returns false and reports the orbit on a
// mismatch.
bool agrees(const PlanetOrbit& p, const MoidSearch& s, double moid_max, const Orbit& o) {
  const double want = literal(p, moid_max, o);
  MoidFastStats stats;
  const double got = fast(s, o, stats);
  auto window = [](double v, double lo, double hi) { return lo <= v && v <= hi; };
  const bool same_window =
      window(want, 0.0, moid_max) == window(got, 0.0, moid_max) &&
      window(want, 0.5 * moid_max, moid_max) == window(got, 0.5 * moid_max, moid_max) &&
      window(want, 0.01, 0.3) == window(got, 0.01, 0.3);
  if (!(printed(want) == printed(got) && same_window && same_bits(want, got))) {
    ADD_FAILURE() << describe(p, moid_max, o) << ": taba " << printed(want) << " (" << want
                  << "), taba_fast " << printed(got) << " (" << got << ")";
    return false;
  }
  // The windowed form, for windows with the run's upper end: the same decision, and taba's
  // value to the bit whenever it lies inside.
  for (const double moid_min : {0.0, 0.5 * moid_max, -kInf}) {
    const double windowed =
        taba_window(s, moid_min, o.argper_deg, o.node_deg, o.incl_deg, o.e, o.a, stats);
    const bool inside = window(want, moid_min, moid_max);
    if (window(windowed, moid_min, moid_max) == inside && (!inside || same_bits(windowed, want))) {
      continue;
    }
    ADD_FAILURE() << describe(p, moid_max, o) << ": taba " << printed(want) << " (" << want
                  << "), taba_window from " << moid_min << " " << printed(windowed) << " ("
                  << windowed << ")";
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// advance_anomaly: n additions at once, to the bit.

TEST(AdvanceAnomaly, EqualsRepeatedAdditionAtEveryStep) {
  struct Case {
    const char* what;
    double f0;
    double h;
    std::int64_t steps;
  };
  const double tie_step = std::ldexp(std::ldexp(1.0, 41) + 1.0, -53);  // half a grid over [1, 2)
  const Case cases[] = {
      {"through the binades from 0.1 to 12", 0.1, twopi / 1000.0, 2000},
      {"planet 8 step from just below 0", -1e-4, twopi / 5000.0, 5000},
      {"negative start", -0.3, twopi / 2000.0, 2000},
      {"from a subnormal", 1e-310, twopi / 1000.0, 1000},
      {"from zero", 0.0, twopi / 4000.0, 500},
      {"tie on the [1, 2) grid", 1.0, tie_step, 3000},
      {"tie, odd start", std::nextafter(1.0, 2.0), tie_step, 3000},
      {"step below half a grid", 1e17, 1.0, 100},
      {"step of one grid", 1.0, std::ldexp(1.0, -52), 1000},
      {"large step", 0.5, 3.0, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    double f = c.f0;
    EXPECT_TRUE(same_bits(advance_anomaly(c.f0, c.h, 0), c.f0));
    for (std::int64_t n = 1; n <= c.steps; ++n) {
      f = f + c.h;
      const double jumped = advance_anomaly(c.f0, c.h, n);
      if (!same_bits(jumped, f)) {
        ADD_FAILURE() << "n = " << n << ": " << jumped << " != " << f;
        break;
      }
    }
  }
}

TEST(AdvanceAnomaly, EqualsRepeatedAdditionFromRandomStarts) {
  // The sample loop's own starts: twopi - argper - h for any argument of perihelion.
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> argper(-3600.0, 3600.0);
  for (std::int32_t steps : {1000, 2000, 4000, 5000, 7, 4999}) {
    const double h = twopi / static_cast<double>(steps);
    for (int trial = 0; trial < 20; ++trial) {
      const double f0 = (twopi - argper(rng) * deg) - h;
      double f = f0;
      std::int64_t done = 0;
      // Jump in uneven strides, as the search does between the samples it visits.
      for (std::int64_t stride = 1; done < steps; stride = stride * 3 % 97 + 1) {
        for (std::int64_t j = 0; j < stride; ++j) f = f + h;
        done += stride;
        ASSERT_TRUE(same_bits(advance_anomaly(f0, h, done), f))
            << steps << " " << f0 << " " << done;
      }
    }
  }
}

// ---------------------------------------------------------------------------------------------
// The estimates' margins against measured errors.

TEST(TabaFastMargins, TableAnglesTrackTheLoop) {
  // The tables hold cos and sin of twopi + k h; the loop's argument of latitude is
  // argper + f_k with f advanced by repeated addition. Their difference must stay far inside
  // angle_error, for every argument of perihelion the fast range admits.
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> argper_deg(-3600.0, 3600.0);
  double worst = 0;
  for (std::int32_t steps : {1000, 5000}) {
    const double h = twopi / static_cast<double>(steps);
    for (int trial = 0; trial < 400; ++trial) {
      const double argper = (trial < 2 ? 360.0 * trial : argper_deg(rng)) * deg;
      double f = (twopi - argper) - h;
      for (std::int32_t k = 0; k < steps; ++k) {
        f = f + h;
        const double u = argper + f;
        worst = std::max(worst, std::fabs(u - (twopi + static_cast<double>(k) * h)));
      }
    }
  }
  std::printf("largest drift of the loop's angle from the tabulated angle: %.3g rad\n", worst);
  EXPECT_LT(worst, MoidSearch::angle_error / 1000.0);
}

TEST(TabaFastMargins, DistanceBoundHoldsForEveryProbe) {
  // Points near and far from each planet's orbit, in and out of its plane, against probe
  // positions computed as taba computes them, the nearest found by a scan of 4000 probes and
  // golden-section refinement to 1e-15 rad. The bound may exceed that distance only by
  // rounding, far inside rounding_error; and it must not fall short of it by more than the
  // bound's own looseness, or the search would skip little.
  std::mt19937_64 rng(13);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  double worst_excess = -kInf;
  for (std::int32_t number = 1; number <= 8; ++number) {
    const PlanetOrbit p = planet(number);
    const auto s = search_for(p, 0.05);
    const double p_p = (1.0 - p.e_p * p.e_p) * p.a_p;
    auto probe = [&](double anomaly, double out[3]) {
      const double r_p = p_p / (1.0 + p.e_p * std::cos(anomaly));
      const double u = anomaly + p.argper_p;
      out[0] = r_p * (std::cos(u) * std::cos(p.node_p) -
                      std::sin(u) * std::sin(p.node_p) * std::cos(p.i_p));
      out[1] = r_p * (std::cos(u) * std::sin(p.node_p) +
                      std::sin(u) * std::cos(p.node_p) * std::cos(p.i_p));
      out[2] = r_p * std::sin(u) * std::sin(p.i_p);
    };
    for (int trial = 0; trial < 200; ++trial) {
      // A point at a random offset (1e-9 au to 2 a_p) from a random point of the orbit.
      double base[3];
      probe(twopi * unit(rng), base);
      const double size = p.a_p * std::pow(10.0, -9.0 + 9.3 * unit(rng));
      const double point[3] = {base[0] + size * (2 * unit(rng) - 1),
                               base[1] + size * (2 * unit(rng) - 1),
                               base[2] + size * (2 * unit(rng) - 1)};
      auto distance = [&](double anomaly) {
        double b[3];
        probe(anomaly, b);
        const double dx = point[0] - b[0];
        const double dy = point[1] - b[1];
        const double dz = point[2] - b[2];
        return std::sqrt(dx * dx + dy * dy + dz * dz);
      };
      double best_anomaly = 0;
      double nearest = kInf;
      constexpr int scan = 4000;
      for (int j = 0; j < scan; ++j) {
        const double anomaly = twopi * j / scan;
        const double d = distance(anomaly);
        if (d < nearest) {
          nearest = d;
          best_anomaly = anomaly;
        }
      }
      double lo = best_anomaly - twopi / scan;
      double hi = best_anomaly + twopi / scan;
      const double ratio = 0.5 * (std::sqrt(5.0) - 1.0);
      while (hi - lo > 1e-15) {
        const double m1 = hi - ratio * (hi - lo);
        const double m2 = lo + ratio * (hi - lo);
        const double d1 = distance(m1);
        const double d2 = distance(m2);
        nearest = std::min(nearest, std::min(d1, d2));
        if (d1 < d2) {
          hi = m2;
        } else {
          lo = m1;
        }
      }
      const double bound = planet_orbit_distance_bound(*s, point[0], point[1], point[2]);
      const double scale =
          std::sqrt(point[0] * point[0] + point[1] * point[1] + point[2] * point[2]) +
          s->aphelion_p;
      worst_excess = std::max(worst_excess, (bound - nearest) / scale);
      // Looseness: a_p^2 e_p^4 / distance (bound 2), or 1e-12 au of rounding near the orbit.
      EXPECT_GE(bound, nearest - (p.a_p * p.a_p * std::pow(p.e_p, 4) / nearest + 1e-12 * scale))
          << "planet " << number << " distance " << nearest;
    }
  }
  std::printf("largest excess of the bound over the nearest probe distance: %.3g (r + Q_p)\n",
              worst_excess);
  EXPECT_LT(worst_excess, MoidSearch::rounding_error / 100.0);
}

TEST(TabaFastMargins, DistanceBoundIsExactForACircle) {
  // A unit circle in the ecliptic: the distance from (x, y, z) is sqrt(z^2 + (rho - 1)^2).
  const PlanetOrbit circle{1.0, 0.0, 0.0, 0.0, 0.0, 1000};
  const auto s = search_for(circle, 0.05);
  struct {
    double x, y, z, distance;
  } const cases[] = {
      {2.0, 0.0, 0.0, 1.0},     {0.0, -0.25, 0.0, 0.75},
      {0.6, 0.8, 0.0, 0.0},     {0.0, 0.0, 1.0, 1.4142135623730951},
      {0.0, 0.0, 0.0, 1.0},     {3.0, 4.0, 12.0, 12.649110640673518},
      {1e-12, 1.0, 0.0, 5e-25},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.distance);
    EXPECT_NEAR(planet_orbit_distance_bound(*s, c.x, c.y, c.z), c.distance, 1e-15);
  }
}

// ---------------------------------------------------------------------------------------------
// The reference cases, and the paths a call can take.

TEST(TabaFast, ReferenceCasesWithTheirWork) {
  // The two worked examples of the MOID search; a search that skipped nothing would search
  // 270 and 683 samples.
  struct {
    std::int32_t planet;
    double moid_max;
    Orbit orbit;
    const char* six_decimals;
    std::int64_t most_searched;
  } const cases[] = {
      {3, 0.05, Orbit{40.0, 80.0, 3.0, 0.5, 1.5}, "0.028994", 10},
      {5, 0.5, Orbit{200.0, 100.0, 10.0, 0.5, 3.5}, "0.124053", 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.six_decimals);
    const PlanetOrbit p = planet(c.planet);
    const auto s = search_for(p, c.moid_max);
    MoidFastStats stats;
    const double moid = fast(*s, c.orbit, stats);
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", moid);
    EXPECT_EQ(std::string(text), c.six_decimals);
    EXPECT_TRUE(same_bits(moid, literal(p, c.moid_max, c.orbit)));
    EXPECT_FALSE(stats.literal);
    EXPECT_GT(stats.skipped_far, 0);
    EXPECT_GE(stats.samples_searched, 1);
    EXPECT_LE(stats.samples_searched, c.most_searched);
    EXPECT_EQ(stats.probes % 20, 0);
  }
}

TEST(TabaFast, CallsOutsideTheFastRangeGoToTaba) {
  const PlanetOrbit earth = planet(3);
  const Orbit example{40.0, 80.0, 3.0, 0.5, 1.5};
  struct Case {
    const char* what;
    std::int32_t steps;
    double moid_max;
    double a_p;
    Orbit orbit;
  };
  const Case cases[] = {
      {"NaN a", 1000, 0.05, earth.a_p, Orbit{40, 80, 3, 0.5, kNaN}},
      {"NaN argper", 1000, 0.05, earth.a_p, Orbit{kNaN, 80, 3, 0.5, 1.5}},
      {"infinite node", 1000, 0.05, earth.a_p, Orbit{40, kInf, 3, 0.5, 1.5}},
      {"parabola", 1000, 0.5, earth.a_p, Orbit{40, 80, 3, 1.0, 1.5}},
      {"hyperbola", 1000, 0.5, earth.a_p, Orbit{40, 80, 3, 1.2, -5.0}},
      {"negative e", 1000, 0.05, earth.a_p, Orbit{40, 80, 3, -0.1, 1.0}},
      {"a of 0", 1000, 0.05, earth.a_p, Orbit{40, 80, 3, 0.5, 0.0}},
      {"a beyond 1e6", 1000, 0.05, earth.a_p, Orbit{40, 80, 3, 0.5, 2e6}},
      {"argper beyond 3600", 1000, 0.05, earth.a_p, Orbit{3600.5, 80, 3, 0.5, 1.5}},
      {"no steps", 0, 0.05, earth.a_p, example},
      {"more steps than the tables", 6000, 0.05, earth.a_p, example},
      {"NaN moid_max", 1000, kNaN, earth.a_p, example},
      {"infinite moid_max", 1000, kInf, earth.a_p, example},
      {"planet shrunk to a point", 1000, 0.5, 0.0, example},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto s =
        std::make_unique<MoidSearch>(make_moid_search(earth, c.steps, c.moid_max, c.a_p));
    MoidFastStats stats;
    const double moid = fast(*s, c.orbit, stats);
    EXPECT_TRUE(stats.literal);
    const Orbit& o = c.orbit;
    EXPECT_TRUE(same_bits(moid, taba(earth, c.steps, c.moid_max, c.a_p, o.argper_deg, o.node_deg,
                                     o.incl_deg, o.e, o.a)));
  }
}

TEST(TabaFast, ShortcutsThatAnswer99AtOnce) {
  const PlanetOrbit earth = planet(3);
  struct Case {
    const char* what;
    double moid_max;
    Orbit orbit;
    bool all_dropped;
    bool no_sample;
  };
  // Every first scan of planet 3 spans 19 steps, at least 2 q_p sin(9.5 h) = 0.1173 au, so a
  // drop distance below half that (moid_max below 0.001173) drops every sample.
  const Case cases[] = {
      {"moid_max 0", 0.0, Orbit{40, 80, 3, 0.5, 1.5}, true, false},
      {"moid_max negative", -0.001, Orbit{0, 0, 5, 0.1, 1.0}, true, false},
      {"moid_max 0.001", 0.001, Orbit{40, 80, 3, 0.5, 1.5}, true, false},
      {"moid_max 0.00117", 0.00117, Orbit{126.4, 204.4, 3.3, 0.19, 0.92}, true, false},
      {"main belt", 0.05, Orbit{73.3, 80.3, 10.6, 0.0796, 2.7656}, false, true},
      {"inside the bounds' hole", 0.05, Orbit{10, 20, 30, 0.2, 0.4}, false, true},
      {"beyond the bounds", 0.05, Orbit{10, 20, 30, 0.01, 40.0}, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto s = search_for(earth, c.moid_max);
    MoidFastStats stats;
    EXPECT_EQ(fast(*s, c.orbit, stats), 99.0);
    EXPECT_EQ(literal(earth, c.moid_max, c.orbit), 99.0);
    EXPECT_FALSE(stats.literal);
    EXPECT_EQ(stats.all_dropped, c.all_dropped);
    EXPECT_EQ(stats.no_sample_in_bounds, c.no_sample);
    EXPECT_EQ(stats.samples_searched, 0);
  }
  // Just above the limit the search runs, and agrees with taba.
  const auto s = search_for(earth, 0.0012);
  MoidFastStats stats;
  const Orbit apophis_like{126.4, 204.4, 3.3, 0.19, 0.92};
  EXPECT_TRUE(same_bits(fast(*s, apophis_like, stats), literal(earth, 0.0012, apophis_like)));
  EXPECT_FALSE(stats.all_dropped);
  EXPECT_GT(stats.samples_searched, 0);
}

TEST(TabaFast, ExactValuesDecideNearTheRadiusBounds) {
  // A circular orbit has r = a at every sample. On a bound every sample is a candidate that
  // the estimate cannot put outside, and the exact radius lets the search in; one ulp outside,
  // the exact extremes of r, p / (1 + e) and p / (1 - e), leave every sample out before any
  // estimate is made.
  const PlanetOrbit earth = planet(3);
  const double moid_max = 0.05;
  const auto s = search_for(earth, moid_max);
  const double lower = earth.a_p * (1.0 - earth.e_p) - 3.0 * moid_max;
  const double upper = (1.0 + earth.e_p) * earth.a_p + 3.0 * moid_max;
  struct {
    double a;
    bool inside;
  } const cases[] = {
      {lower, true},
      {std::nextafter(lower, 0.0), false},
      {upper, true},
      {std::nextafter(upper, 2.0), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.a);
    const Orbit o{30.0, 60.0, 20.0, 0.0, c.a};
    MoidFastStats stats;
    EXPECT_TRUE(same_bits(fast(*s, o, stats), literal(earth, moid_max, o)));
    if (c.inside) {
      EXPECT_EQ(stats.candidates, 1000);
      EXPECT_GT(stats.samples_searched, 0);
      EXPECT_EQ(stats.radius_exact, 0);
    } else {
      EXPECT_TRUE(stats.no_sample_in_bounds);
      EXPECT_EQ(stats.estimates, 0);
      EXPECT_EQ(stats.samples_searched, 0);
    }
  }
}

TEST(TabaFast, UnboundedEstimatesAreSearchedExactly) {
  // e = 1 - 1e-9: near aphelion 1 + e cos f is about 1e-9, below the estimate's own error, so
  // those samples get no distance bound and are searched as taba searches them.
  const PlanetOrbit earth = planet(3);
  const auto s = search_for(earth, 0.5);
  const double e = 1.0 - 1e-9;
  const Orbit o{30.0, 60.0, 20.0, e, 1.0 / (1.0 + e)};  // aphelion at 1 au
  MoidFastStats stats;
  EXPECT_TRUE(same_bits(fast(*s, o, stats), literal(earth, 0.5, o)));
  EXPECT_FALSE(stats.literal);
  EXPECT_GT(stats.samples_searched, 0);
}

TEST(TabaWindow, DecidesAsTabaWithLessWork) {
  // The first worked example (MOID 0.028994 at moid_max 0.05) and an object that passes Earth's
  // orbit 0.2 au above it (the same orbit, tilted so that both nodes lie far from 1 au).
  const PlanetOrbit earth = planet(3);
  const auto s = search_for(earth, 0.05);
  const Orbit example{40.0, 80.0, 3.0, 0.5, 1.5};
  const Orbit passing{90.0, 80.0, 30.0, 0.3, 1.2};
  const double example_moid = literal(earth, 0.05, example);
  ASSERT_EQ(printed(example_moid), "0.0290");
  const double passing_moid = literal(earth, 0.05, passing);
  ASSERT_GT(passing_moid, 0.05);
  struct {
    const char* what;
    Orbit orbit;
    double moid_min;
    bool inside;
  } const cases[] = {
      {"inside: taba's value", example, 0.0, true},
      {"inside from below 0", example, -1.0, true},
      {"below the lower end: ends early", example, 0.03, false},
      {"NaN lower end: never inside", example, kNaN, false},
      {"above the upper end", passing, 0.0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MoidFastStats window_stats;
    const Orbit& o = c.orbit;
    const double v =
        taba_window(*s, c.moid_min, o.argper_deg, o.node_deg, o.incl_deg, o.e, o.a, window_stats);
    EXPECT_EQ(c.moid_min <= v && v <= 0.05, c.inside);
    if (c.inside) {
      EXPECT_TRUE(same_bits(v, example_moid));
    }
    MoidFastStats exact_stats;
    fast(*s, o, exact_stats);
    EXPECT_LE(window_stats.estimates, exact_stats.estimates);
    EXPECT_LE(window_stats.probes, exact_stats.probes);
  }
  // Far above the window nothing is searched at all, where taba_fast must search to find the
  // exact value.
  MoidFastStats window_stats;
  MoidFastStats exact_stats;
  taba_window(*s, 0.0, passing.argper_deg, passing.node_deg, passing.incl_deg, passing.e, passing.a,
              window_stats);
  fast(*s, passing, exact_stats);
  EXPECT_EQ(window_stats.probes, 0);
  EXPECT_GT(exact_stats.probes, 0);
}

// ---------------------------------------------------------------------------------------------
// Equality with taba over many orbits.

// How many orbits each equality test compares. taba itself is the cost; an unoptimised build
// runs it several times slower, and compares fewer.
#ifdef __OPTIMIZE__
constexpr std::int64_t kOrbitsPerPlanet = 20000;
constexpr std::size_t kRecordStride = 16;
#else
constexpr std::int64_t kOrbitsPerPlanet = 2500;
constexpr std::size_t kRecordStride = 128;
#endif

// The moid_max values and their shares of the orbits: every value is covered, the costly ones
// (wide radius bounds and a drop distance that drops nothing, so that taba searches most
// samples to the end) sparingly.
struct MoidMaxShare {
  double moid_max;
  int per_thousand;
};
constexpr MoidMaxShare kShares[] = {{0.0, 150}, {-0.01, 50}, {0.001, 150}, {0.01, 200}, {0.05, 330},
                                    {0.2, 70},  {0.5, 45},   {2.0, 4},     {100.0, 1}};

double moid_max_for(std::int64_t n) {
  std::int64_t slot = n % 1000;
  for (const MoidMaxShare& share : kShares) {
    if (slot < share.per_thousand) return share.moid_max;
    slot -= share.per_thousand;
  }
  return 0.05;
}

class TabaFastEquality : public testing::TestWithParam<std::int32_t> {};

TEST_P(TabaFastEquality, RandomAndHardOrbits) {
  const PlanetOrbit p = planet(GetParam());
  OrbitMix mix(p, 2024u + static_cast<std::uint64_t>(GetParam()));
  constexpr std::int64_t count = kOrbitsPerPlanet;
  std::int64_t failures = 0;
  // One search per moid_max, built once as a run would.
  for (const MoidMaxShare& share : kShares) {
    const auto s = search_for(p, share.moid_max);
    for (std::int64_t n = 0; n < count; ++n) {
      if (moid_max_for(n) != share.moid_max) continue;
      if (!agrees(p, *s, share.moid_max, mix.next(n, share.moid_max))) ++failures;
      if (failures > 10) return;
    }
  }
}

// Every record of the real catalogues.
std::vector<Orbit> real_records() {
  std::vector<Orbit> out;
  for (const char* name : moid_testing::real_catalogues) {
    const std::vector<Orbit> part =
        moid_testing::read_catalogue_orbits(std::string(ORBSIEVE_SOURCE_DIR) + "/" + name);
    EXPECT_FALSE(part.empty()) << name;
    out.insert(out.end(), part.begin(), part.end());
  }
  return out;
}

TEST_P(TabaFastEquality, RealRecords) {
  // Every 8th record of the real catalogues (about 7400; every 64th unoptimised), at two
  // moid_max values.
  static const std::vector<Orbit> records = real_records();
  ASSERT_GT(records.size(), 59000u);
  const PlanetOrbit p = planet(GetParam());
  std::int64_t failures = 0;
  for (double moid_max : {0.05, 0.2}) {
    const auto s = search_for(p, moid_max);
    const std::size_t offset = moid_max == 0.05 ? 0 : kRecordStride / 2;
    for (std::size_t n = offset; n < records.size(); n += kRecordStride) {
      if (!agrees(p, *s, moid_max, records[n]) && ++failures > 10) return;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EveryPlanet, TabaFastEquality, testing::Range(1, 9),
                         [](const testing::TestParamInfo<std::int32_t>& param) {
                           return "planet" + std::to_string(param.param);
                         });

}  // namespace
}  // namespace orbsieve
