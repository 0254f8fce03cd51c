// The MOID search held against an exact MOID over a few thousand orbit-planet pairs, and
// against published Earth MOIDs. Slow: run with `ctest -L slow`.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "dynamics/constants.h"
#include "dynamics/moid.h"
#include "dynamics/planets.h"
#include "testing/exact_moid_reference.h"
#include "testing/moid_orbits.h"

namespace orbsieve {
namespace {

// Unoptimised builds take every fourth orbit of each set to stay well under a minute;
// optimised builds (Release, and the sanitizer build at -O1) take them all.
#if defined(__OPTIMIZE__)
constexpr int kThinning = 1;
#else
constexpr int kThinning = 4;
#endif

std::string source_path(const char* relative) {
  return std::string(ORBSIEVE_SOURCE_DIR) + "/" + relative;
}

using moid_testing::Orbit;
using moid_testing::planet;

// An object orbit and what to call it in a failure.
struct LabelledOrbit {
  Orbit orbit;
  std::string label;
};

// ---------------------------------------------------------------------------------------------
// Orbit sets.

double uniform(std::mt19937_64& rng, double lo, double hi) {
  return std::uniform_real_distribution<double>(lo, hi)(rng);
}

// Anywhere: a log-uniform 0.2..60 au, e 0..0.98, any inclination and orientation.
std::vector<LabelledOrbit> random_orbits(std::uint64_t seed, int count) {
  std::mt19937_64 rng(seed);
  std::vector<LabelledOrbit> out;
  for (int k = 0; k < count; ++k) {
    out.push_back({{uniform(rng, 0, 360), uniform(rng, 0, 360), uniform(rng, 0, 180),
                    uniform(rng, 0, 0.98), 0.2 * std::pow(300.0, uniform(rng, 0, 1))},
                   "random " + std::to_string(k)});
  }
  return out;
}

// Orbits whose ascending node lies within 0.08 au (radially) of the planet's orbit, so that
// many MOIDs fall inside the window: e 0..0.95, one in five nearly coplanar.
std::vector<LabelledOrbit> node_crossing_orbits(const PlanetOrbit& p, std::uint64_t seed,
                                                int count) {
  std::mt19937_64 rng(seed);
  std::vector<LabelledOrbit> out;
  constexpr double deg = OrbitConstants::deg;
  for (int k = 0; k < count; ++k) {
    const double node = uniform(rng, 0, 360);
    const double incl = k % 5 == 0 ? uniform(rng, 0, 2) : uniform(rng, 0, 180);
    const double e = uniform(rng, 0, 0.95);
    const double argper = uniform(rng, 0, 360);
    // The planet's distance at the ecliptic longitude of the node (its small tilt ignored).
    const double anomaly_p = node * deg - p.node_p - p.argper_p;
    const double r_p = p.a_p * (1 - p.e_p * p.e_p) / (1 + p.e_p * std::cos(anomaly_p));
    const double r_node = r_p + uniform(rng, -0.08, 0.08);
    // The ascending node is at true anomaly -argper.
    const double semi_latus = r_node * (1 + e * std::cos(argper * deg));
    out.push_back(
        {{argper, node, incl, e, semi_latus / (1 - e * e)}, "crossing " + std::to_string(k)});
  }
  return out;
}

// Hand-made hard geometry around one planet.
std::vector<LabelledOrbit> hard_orbits(const PlanetOrbit& p) {
  constexpr double deg = OrbitConstants::deg;
  const double q_p = p.a_p * (1 - p.e_p);
  const double big_q_p = p.a_p * (1 + p.e_p);
  const double node_p = p.node_p / deg;
  const double incl_p = p.i_p / deg;
  const double argper_p = p.argper_p / deg;
  const double peri_lon = node_p + argper_p;  // longitude of the planet's perihelion
  std::vector<LabelledOrbit> out;
  // Near-parabolic, perihelion just inside the planet's orbit, several tilts.
  for (double e : {0.99, 0.999, 0.9999}) {
    for (double incl : {5.0, 60.0, 150.0}) {
      const double q = 0.9 * q_p;
      out.push_back({{130.0, 45.0, incl, e, q / (1 - e)}, "near-parabolic"});
    }
  }
  // Retrograde crossings with the node on the planet's orbit (argper 0: perihelion at node).
  for (double incl : {179.9, 170.0, 150.0, 120.0, 91.0}) {
    out.push_back({{0.0, 10.0, incl, 0.3, p.a_p / 0.7}, "retrograde"});
  }
  // Near-coplanar with the ecliptic, and coplanar with the planet's own plane.
  for (double incl : {0.0, 1e-5, 0.01}) {
    out.push_back({{75.0, 20.0, incl, 0.4, p.a_p * 1.1}, "ecliptic"});
  }
  out.push_back({{argper_p + 40.0, node_p, incl_p, 0.3, p.a_p * 1.2}, "planet's plane"});
  // Near-tangent in the planet's plane: perihelion touching the planet's aphelion from outside,
  // aphelion touching its perihelion from inside, and an orbit hugging the planet's.
  for (double gap : {0.0, 1e-6, 1e-3, 2e-2}) {
    const double q = big_q_p + gap;
    out.push_back({{peri_lon + 180.0 - node_p, node_p, incl_p, 0.3, q / 0.7}, "tangent outside"});
    const double big_q = q_p - gap;
    out.push_back(
        {{peri_lon - node_p + 180.0, node_p, incl_p, 0.3, big_q / 1.3}, "tangent inside"});
  }
  out.push_back({{argper_p, node_p, incl_p, p.e_p, p.a_p * 1.0001}, "hugging"});
  // Near-circular, close to the planet's a.
  for (double e : {0.0, 1e-7, 1e-4}) {
    for (double da : {-0.01, 0.0, 0.01}) {
      out.push_back({{33.0, 77.0, 2.0, e, p.a_p + da * p.a_p}, "near-circular"});
    }
  }
  return out;
}

// Every `every`-th orbit of a catalogue file of the repository, up to limit, labelled with the
// file's name and the orbit's place in it. A file that cannot be read fails the test.
std::vector<LabelledOrbit> catalogue_orbits(const char* relative, std::size_t every,
                                            std::size_t limit) {
  const std::vector<Orbit> all = moid_testing::read_catalogue_orbits(source_path(relative));
  EXPECT_FALSE(all.empty()) << relative;
  std::vector<LabelledOrbit> out;
  for (std::size_t k = 0; k < all.size() && out.size() < limit; k += every) {
    out.push_back({all[k], std::string(relative) + " orbit " + std::to_string(k + 1)});
  }
  return out;
}

template <typename T>
std::vector<T> thin(const std::vector<T>& all) {
  std::vector<T> out;
  for (std::size_t k = 0; k < all.size(); k += kThinning) out.push_back(all[k]);
  return out;
}

// ---------------------------------------------------------------------------------------------
// The comparison.

struct Tally {
  int pairs = 0;
  int skipped_unbound = 0;     // e >= 1: not an ellipse
  int within_window = 0;       // exact MOID <= moid_max
  int found = 0;               // of those, taba < 99
  double worst_ratio = 0;      // largest (taba - exact) / bound inside the window
  double worst_excess = 0;     // largest taba - exact inside the window (au)
  double worst_cap_share = 0;  // largest longest_search / cap
  double least_margin = 1e9;   // smallest taba - exact over all pairs with taba < 99 (au)
  std::vector<std::string> violations;
};

void compare(const LabelledOrbit& labelled, std::int32_t number, double moid_max, Tally& tally) {
  const Orbit& o = labelled.orbit;
  const PlanetOrbit p = planet(number);
  if (!(o.e < 1.0)) {
    ++tally.skipped_unbound;
    return;
  }
  ++tally.pairs;
  MoidSearchStats stats;
  const double moid =
      taba(p, p.steps, moid_max, p.a_p, o.argper_deg, o.node_deg, o.incl_deg, o.e, o.a, stats);
  const exact::Ellipse object =
      exact::object_ellipse(o.argper_deg, o.node_deg, o.incl_deg, o.e, o.a);
  const exact::Ellipse orbit_p = exact::planet_ellipse(p);
  const exact::ExactMoid truth = exact::exact_moid(object, orbit_p);
  const double cap = static_cast<double>(MoidSearchConstants::scan_cap(p.steps));
  tally.worst_cap_share =
      std::max(tally.worst_cap_share, static_cast<double>(stats.longest_search) / cap);

  char where[200];
  std::snprintf(where, sizeof where,
                "%s vs planet %d, moid_max %g (w %.5f, node %.5f, i %.5f, e %.7f, a %.7f)",
                labelled.label.c_str(), number, moid_max, o.argper_deg, o.node_deg, o.incl_deg, o.e,
                o.a);
  char text[400];
  if (stats.samples_capped != 0) {
    std::snprintf(text, sizeof text, "%s: %lld samples stopped at the scan cap", where,
                  static_cast<long long>(stats.samples_capped));
    tally.violations.push_back(text);
  }
  if (moid < 99.0) tally.least_margin = std::min(tally.least_margin, moid - truth.distance);
  // Every distance taba reports is between two true orbit points.
  if (moid < truth.distance - 1e-9) {
    std::snprintf(text, sizeof text, "%s: taba %.12f below exact %.12f", where, moid,
                  truth.distance);
    tally.violations.push_back(text);
  }
  if (truth.distance <= moid_max) {
    ++tally.within_window;
    if (moid < 99.0) ++tally.found;
    const double bound = exact::resolution_bound(object, orbit_p, p.steps, truth);
    const double excess = moid - truth.distance;
    if (moid < 99.0) {
      tally.worst_ratio = std::max(tally.worst_ratio, excess / bound);
      tally.worst_excess = std::max(tally.worst_excess, excess);
    }
    if (excess > bound) {
      std::snprintf(text, sizeof text, "%s: taba %.9f exceeds exact %.9f by more than %.9f", where,
                    moid, truth.distance, bound);
      tally.violations.push_back(text);
    }
  }
}

void report(const char* what, const Tally& t) {
  std::printf(
      "[ summary  ] %s: %d pairs (%d e >= 1 skipped), %d with exact MOID <= moid_max, %d of "
      "them found; worst excess %.3g au = %.3f of its bound; least taba - exact %.3g au; longest "
      "search %.2f of the cap\n",
      what, t.pairs, t.skipped_unbound, t.within_window, t.found, t.worst_excess, t.worst_ratio,
      t.least_margin, t.worst_cap_share);
  for (const std::string& v : t.violations) ADD_FAILURE() << v;
}

TEST(TabaAgainstExactMoid, RandomCrossingAndHardOrbitsAgainstEveryPlanet) {
  Tally tally;
  const double windows[] = {0.05, 0.2};
  for (std::int32_t number = 1; number <= 8; ++number) {
    const PlanetOrbit p = planet(number);
    const auto seed = static_cast<std::uint64_t>(number);
    int k = 0;
    for (const LabelledOrbit& o : thin(random_orbits(1000 + seed, 100))) {
      compare(o, number, windows[k++ % 2], tally);
    }
    for (const LabelledOrbit& o : thin(node_crossing_orbits(p, 2000 + seed, 150))) {
      compare(o, number, windows[k++ % 2], tally);
    }
    for (const LabelledOrbit& o : hard_orbits(p)) {
      for (double moid_max : windows) compare(o, number, moid_max, tally);
    }
  }
  report("synthetic orbits", tally);
}

TEST(TabaAgainstExactMoid, CatalogueOrbits) {
  const std::vector<LabelledOrbit> neos = catalogue_orbits("examples/nea2019.dat", 20, 500);
  const std::vector<LabelledOrbit> distant =
      catalogue_orbits("tests/data/real/Distant.txt", 4, 300);
  const std::vector<LabelledOrbit> main_belt =
      catalogue_orbits("tests/data/real/numbered2025.dat", 50, 200);
  Tally tally;
  // Near-Earth objects against the inner planets, distant objects against the outer ones,
  // main-belt objects against Mars and Jupiter.
  struct Set {
    const std::vector<LabelledOrbit>* orbits;
    std::int32_t first_planet, last_planet;
  } const sets[] = {{&neos, 1, 4}, {&distant, 5, 8}, {&main_belt, 4, 5}};
  int k = 0;
  for (const Set& set : sets) {
    for (const LabelledOrbit& o : thin(*set.orbits)) {
      for (std::int32_t number = set.first_planet; number <= set.last_planet; ++number) {
        compare(o, number, k++ % 2 == 0 ? 0.05 : 0.2, tally);
      }
    }
  }
  report("catalogue orbits", tally);
}

// ---------------------------------------------------------------------------------------------
// Published Earth MOIDs (JPL) for real objects. They were computed with Earth's osculating
// orbit at each object's epoch, not with this program's fixed orbit, which alone moves them by
// up to 1.9e-3 au; hence the 0.002 au allowance on top of the search's resolution bound.

std::vector<std::string> split_csv(const std::string& line) {
  std::vector<std::string> out;
  std::stringstream in(line);
  std::string cell;
  while (std::getline(in, cell, ',')) out.push_back(cell);
  return out;
}

TEST(TabaAgainstPublishedMoid, EarthMoidsBelowTheWindow) {
  const std::string path = source_path("tests/data/published_moid_rows/published_moid.csv");
  std::ifstream in(path);
  ASSERT_TRUE(in) << "cannot read " << path;
  const PlanetOrbit earth = planet(3);
  const exact::Ellipse orbit_p = exact::planet_ellipse(earth);
  const double moid_max = 0.5;
  std::string line;
  std::getline(in, line);  // heading
  int row = 0;
  int compared = 0;
  int hyperbolic = 0;
  double worst_gap = 0;
  double worst_exact_gap = 0;
  double worst_raw_gap = 0;
  std::vector<std::string> failures;
  while (std::getline(in, line)) {
    const std::vector<std::string> cells = split_csv(line);
    if (cells.size() < 8) continue;
    // designation,a,e,i,node,argper,M,earth_moid,...
    const double published = std::strtod(cells[7].c_str(), nullptr);
    if (!(published < moid_max)) continue;
    if (row++ % kThinning != 0) continue;
    const double a = std::strtod(cells[1].c_str(), nullptr);
    const double e = std::strtod(cells[2].c_str(), nullptr);
    const double incl = std::strtod(cells[3].c_str(), nullptr);
    const double node = std::strtod(cells[4].c_str(), nullptr);
    const double argper = std::strtod(cells[5].c_str(), nullptr);
    if (!(e < 1.0)) {
      ++hyperbolic;
      continue;
    }
    ++compared;
    const double moid = taba(earth, earth.steps, moid_max, earth.a_p, argper, node, incl, e, a);
    const exact::Ellipse object = exact::object_ellipse(argper, node, incl, e, a);
    const exact::ExactMoid truth = exact::exact_moid(object, orbit_p);
    const double bound = exact::resolution_bound(object, orbit_p, earth.steps, truth);
    const double gap = std::fabs(moid - published);
    worst_gap = std::max(worst_gap, gap - bound);
    worst_raw_gap = std::max(worst_raw_gap, gap);
    worst_exact_gap = std::max(worst_exact_gap, std::fabs(truth.distance - published));
    if (gap > 0.002 + bound) {
      char text[300];
      std::snprintf(text, sizeof text,
                    "%s: taba %.6f, published %.6f, exact with this Earth %.6f, bound %.6f",
                    cells[0].c_str(), moid, published, truth.distance, bound);
      failures.push_back(text);
    }
  }
  std::printf(
      "[ summary  ] %d published Earth MOIDs below %.1f au compared (%d with e >= 1 skipped); "
      "largest |taba - published| %.3g au, less the bound %.3g au; largest |exact - published| "
      "%.3g au\n",
      compared, moid_max, hyperbolic, worst_raw_gap, worst_gap, worst_exact_gap);
  EXPECT_GT(compared, 100);
  for (const std::string& f : failures) ADD_FAILURE() << f;
}

}  // namespace
}  // namespace orbsieve
