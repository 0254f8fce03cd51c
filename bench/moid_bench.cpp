// Speed of the MOID search (taba), of the exact MOID and of the Tisserand parameter.
//
// Each taba benchmark cycles through 64 fixed orbits of one kind, near-Earth-like or main-belt,
// against one planet at one moid_max, with the literal search, taba_fast or taba_window;
// items_per_second is calls per second. The exact MOID (exact_moid) cycles through the same
// orbits, so that its time per call sits beside taba's; the counter "evaluations" is its mean
// number of distance evaluations per call. It runs without a ceiling, and on the near-Earth set
// against the Earth also with the ceiling of a 0.05 au MOID window. Repeated five times, with
// min, max, mean and median over the repeats:
//   moid_bench --benchmark_report_aggregates_only=true
// The exact MOID on the near-Earth set against the Earth, with and without the ceiling, next to
// taba there:
//   moid_bench --benchmark_report_aggregates_only=true --benchmark_filter='/3/0'
// The exact MOID of any conic (exact_moid_conic) against the Earth and Jupiter cycles through 64
// orbits of the conic mix (testing/moid_conic_mix.h): open orbits (parabolas and hyperbolas,
// q 0.005..30 au), near-parabolic ellipses (1 - e from 1e-9 to 1e-2), or the near-Earth set
// given by q:
//   moid_bench --benchmark_report_aggregates_only=true --benchmark_filter=conic
// The exact MOID between two ellipses, either or both eccentric (the pair mix of
// testing/moid_pair_mix.h), the time per pair including the second orbit's record, and the
// same pairs in both orders as exact_moid_between orders them:
//   moid_bench --benchmark_report_aggregates_only=true --benchmark_filter='pairs|between'

#include <benchmark/benchmark.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "dynamics/exact_moid.h"
#include "dynamics/exact_moid_between.h"
#include "dynamics/moid.h"
#include "dynamics/moid_fast.h"
#include "dynamics/planets.h"
#include "testing/moid_conic_mix.h"
#include "testing/moid_orbits.h"
#include "testing/moid_pair_mix.h"

namespace orbsieve {
namespace {

using moid_testing::Orbit;

enum class Kind { near_earth, main_belt };

// 64 orbits drawn with a fixed seed: near-Earth-like (a 0.8..2.5 au, e 0.1..0.7, i 0..30 deg)
// or main-belt (a 2.2..3.3 au, e 0..0.25, i 0..20 deg).
std::vector<Orbit> orbits(Kind kind) {
  std::mt19937_64 rng(kind == Kind::near_earth ? 11 : 12);
  auto uniform = [&](double lo, double hi) {
    return std::uniform_real_distribution<double>(lo, hi)(rng);
  };
  std::vector<Orbit> out;
  for (int k = 0; k < 64; ++k) {
    if (kind == Kind::near_earth) {
      out.push_back(
          {uniform(0, 360), uniform(0, 360), uniform(0, 30), uniform(0.1, 0.7), uniform(0.8, 2.5)});
    } else {
      out.push_back({uniform(0, 360), uniform(0, 360), uniform(0, 20), uniform(0.0, 0.25),
                     uniform(2.2, 3.3)});
    }
  }
  return out;
}

// Arguments: planet number, orbit kind (0 near-Earth, 1 main belt), moid_max in milli-au, and
// the form: 0 the literal taba, 1 taba_fast, 2 taba_window (window from 0).
void bm_taba(benchmark::State& state) {
  const PlanetOrbit planet = moid_testing::planet(static_cast<std::int32_t>(state.range(0)));
  const std::vector<Orbit> set = orbits(state.range(1) == 0 ? Kind::near_earth : Kind::main_belt);
  const double moid_max = static_cast<double>(state.range(2)) / 1000.0;
  const std::int64_t form = state.range(3);
  const auto search =
      std::make_unique<MoidSearch>(make_moid_search(planet, planet.steps, moid_max, planet.a_p));
  std::size_t k = 0;
  for (auto _ : state) {
    const Orbit& o = set[k];
    k = (k + 1) % set.size();
    if (form == 0) {
      benchmark::DoNotOptimize(taba(planet, planet.steps, moid_max, planet.a_p, o.argper_deg,
                                    o.node_deg, o.incl_deg, o.e, o.a));
    } else if (form == 1) {
      benchmark::DoNotOptimize(taba_fast(*search, o.argper_deg, o.node_deg, o.incl_deg, o.e, o.a));
    } else {
      benchmark::DoNotOptimize(
          taba_window(*search, 0.0, o.argper_deg, o.node_deg, o.incl_deg, o.e, o.a));
    }
  }
  state.SetItemsProcessed(state.iterations());
  const char* const forms[] = {"taba", "taba_fast", "taba_window"};
  state.SetLabel(std::string(forms[form]) + ", " +
                 (state.range(1) == 0 ? "near-Earth" : "main-belt") + ", planet " +
                 std::to_string(state.range(0)) + ", moid_max " + std::to_string(moid_max));
}

// Arguments: planet number, orbit kind (0 near-Earth, 1 main belt), and for
// bm_exact_moid_ceiling the ceiling in milli-au.
void exact_moid_cases(benchmark::State& state, bool with_ceiling) {
  PlanetOrbit planet;
  choose_planet(static_cast<std::int32_t>(state.range(0)), planet);
  const std::vector<Orbit> set = orbits(state.range(1) == 0 ? Kind::near_earth : Kind::main_belt);
  const ExactMoidPlanet exact_planet = make_exact_moid_planet(planet, planet.a_p);
  const double ceiling = with_ceiling ? static_cast<double>(state.range(2)) / 1000.0
                                      : std::numeric_limits<double>::infinity();
  std::size_t k = 0;
  std::int64_t evaluations = 0;
  for (auto _ : state) {
    const Orbit& o = set[k];
    k = (k + 1) % set.size();
    const ExactMoidResult r =
        with_ceiling
            ? exact_moid(exact_planet, o.argper_deg, o.node_deg, o.incl_deg, o.e, o.a, ceiling)
            : exact_moid(exact_planet, o.argper_deg, o.node_deg, o.incl_deg, o.e, o.a);
    benchmark::DoNotOptimize(r);
    evaluations += r.evaluations;
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["evaluations"] =
      benchmark::Counter(static_cast<double>(evaluations), benchmark::Counter::kAvgIterations);
  state.SetLabel(std::string("exact_moid, ") + (state.range(1) == 0 ? "near-Earth" : "main-belt") +
                 ", planet " + std::to_string(state.range(0)) +
                 (with_ceiling ? ", ceiling " + std::to_string(ceiling) : std::string()));
}

void bm_exact_moid(benchmark::State& state) { exact_moid_cases(state, false); }
void bm_exact_moid_ceiling(benchmark::State& state) { exact_moid_cases(state, true); }

// Arguments: planet number, and the set: 0 open orbits, 1 near-parabolic ellipses, 2 the
// near-Earth set given by q.
void bm_exact_moid_conic(benchmark::State& state) {
  PlanetOrbit planet;
  choose_planet(static_cast<std::int32_t>(state.range(0)), planet);
  const ExactMoidPlanet exact_planet = make_exact_moid_planet(planet, planet.a_p);
  const std::int64_t set_kind = state.range(1);
  std::vector<moid_testing::Conic> set;
  if (set_kind == 2) {
    for (const Orbit& b : orbits(Kind::near_earth)) {
      set.push_back({b.argper_deg, b.node_deg, b.incl_deg, b.e, b.a * (1.0 - b.e)});
    }
  }
  moid_testing::ConicMix mix(planet, 13);
  for (std::int64_t k = 0; set.size() < 64; ++k) {
    const moid_testing::Conic o = mix.next(k);
    const std::int64_t kind = k % moid_testing::ConicMix::kinds;
    if ((set_kind == 0 && kind < 2) || (set_kind == 1 && kind == 2)) set.push_back(o);
  }
  std::size_t k = 0;
  std::int64_t evaluations = 0;
  for (auto _ : state) {
    const moid_testing::Conic& o = set[k];
    k = (k + 1) % set.size();
    const ExactMoidResult r =
        exact_moid_conic(exact_planet, o.argper_deg, o.node_deg, o.incl_deg, o.e, o.q);
    benchmark::DoNotOptimize(r);
    evaluations += r.evaluations;
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["evaluations"] =
      benchmark::Counter(static_cast<double>(evaluations), benchmark::Counter::kAvgIterations);
  const char* const sets[] = {"open orbits", "near-parabolic ellipses", "near-Earth by q"};
  state.SetLabel(std::string("exact_moid_conic, ") + sets[set_kind] + ", planet " +
                 std::to_string(state.range(0)));
}

// The exact MOID between two ellipses, either or both eccentric: 256 pairs of the pair mix
// (testing/moid_pair_mix.h), the second orbit taken as the planet. Argument: 0 random pairs
// (both e uniform from 0 to 0.99, a from 0.4 to 6 au), 1 the whole mix (random, near-coplanar,
// crossing at a node, near-tangent). The second orbit's record is made in every call, as it is
// for a pair of orbits.
void bm_exact_moid_pairs(benchmark::State& state) {
  const bool whole_mix = state.range(0) == 1;
  moid_testing::PairMix mix({}, 17);
  std::vector<std::pair<Orbit, Orbit>> set;
  for (std::int64_t k = 0; set.size() < 256; ++k) {
    const auto pair = mix.next(k);
    if (whole_mix || k % moid_testing::PairMix::kinds == 1) set.push_back(pair);
  }
  std::size_t k = 0;
  std::int64_t evaluations = 0;
  for (auto _ : state) {
    const auto& [one, two] = set[k];
    k = (k + 1) % set.size();
    const PlanetOrbit second = moid_testing::as_planet(two);
    const ExactMoidResult r = exact_moid(make_exact_moid_planet(second, second.a_p), one.argper_deg,
                                         one.node_deg, one.incl_deg, one.e, one.a);
    benchmark::DoNotOptimize(r);
    evaluations += r.evaluations;
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["evaluations"] =
      benchmark::Counter(static_cast<double>(evaluations), benchmark::Counter::kAvgIterations);
  state.SetLabel(whole_mix ? "exact_moid, pairs of the whole pair mix"
                           : "exact_moid, pairs of eccentric ellipses");
}

// The exact MOID between two orbits as exact_moid_between orders them (the less eccentric
// second), on the sets of bm_exact_moid_pairs, each pair in both orders in turn; argument as
// there. The record of the orbit taken second is made in every call.
void bm_exact_moid_between(benchmark::State& state) {
  const bool whole_mix = state.range(0) == 1;
  moid_testing::PairMix mix({}, 17);
  std::vector<std::pair<PairOrbit, PairOrbit>> set;
  const auto pair_orbit = [](const Orbit& o) {
    return PairOrbit{o.argper_deg, o.node_deg, o.incl_deg, o.e, o.a, false};
  };
  for (std::int64_t k = 0; set.size() < 256; ++k) {
    const auto [one, two] = mix.next(k);
    if (whole_mix || k % moid_testing::PairMix::kinds == 1) {
      set.emplace_back(pair_orbit(one), pair_orbit(two));
    }
  }
  std::size_t k = 0;
  std::int64_t evaluations = 0;
  for (auto _ : state) {
    const auto& [one, two] = set[k / 2];
    const ExactMoidResult r = k % 2 == 0 ? exact_moid_between(one, two) : exact_moid_between(two, one);
    k = (k + 1) % (2 * set.size());
    benchmark::DoNotOptimize(r);
    evaluations += r.evaluations;
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["evaluations"] =
      benchmark::Counter(static_cast<double>(evaluations), benchmark::Counter::kAvgIterations);
  state.SetLabel(whole_mix ? "exact_moid_between, pairs of the whole pair mix"
                           : "exact_moid_between, pairs of eccentric ellipses");
}

void bm_tisserand(benchmark::State& state) {
  const PlanetOrbit jupiter = moid_testing::planet(5);
  const std::vector<Orbit> set = orbits(Kind::main_belt);
  std::size_t k = 0;
  for (auto _ : state) {
    const Orbit& o = set[k];
    k = (k + 1) % set.size();
    benchmark::DoNotOptimize(tisserand(jupiter, o.a, o.e, o.incl_deg));
  }
  state.SetItemsProcessed(state.iterations());
}

double min_of(const std::vector<double>& v) {
  double m = v.front();
  for (double x : v) m = x < m ? x : m;
  return m;
}

double max_of(const std::vector<double>& v) {
  double m = v.front();
  for (double x : v) m = x > m ? x : m;
  return m;
}

void taba_cases(benchmark::internal::Benchmark* b) {
  for (int planet : {3, 5, 8}) {
    for (int kind : {0, 1}) {
      for (int moid_max_milli : {50, 500}) {
        for (int form : {0, 1, 2}) b->Args({planet, kind, moid_max_milli, form});
      }
    }
  }
}

BENCHMARK(bm_taba)
    ->Apply(taba_cases)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ComputeStatistics("min", min_of)
    ->ComputeStatistics("max", max_of);
BENCHMARK(bm_exact_moid)
    ->ArgsProduct({{3, 5, 8}, {0, 1}})
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ComputeStatistics("min", min_of)
    ->ComputeStatistics("max", max_of);
BENCHMARK(bm_exact_moid_ceiling)
    ->Args({3, 0, 50})
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ComputeStatistics("min", min_of)
    ->ComputeStatistics("max", max_of);
BENCHMARK(bm_exact_moid_conic)
    ->ArgsProduct({{3, 5}, {0, 1, 2}})
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ComputeStatistics("min", min_of)
    ->ComputeStatistics("max", max_of);
BENCHMARK(bm_exact_moid_pairs)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ComputeStatistics("min", min_of)
    ->ComputeStatistics("max", max_of);
BENCHMARK(bm_exact_moid_between)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ComputeStatistics("min", min_of)
    ->ComputeStatistics("max", max_of);
BENCHMARK(bm_tisserand)
    ->Repetitions(5)
    ->ComputeStatistics("min", min_of)
    ->ComputeStatistics("max", max_of);

}  // namespace
}  // namespace orbsieve

BENCHMARK_MAIN();
