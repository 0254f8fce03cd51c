// Cost of the integrated solar system behind the epoch MOID model (Google Benchmark):
//   solar_system_bench [--benchmark_filter=...]
// - FirstEpoch: a fresh integration asked for one catalogue epoch (2025 May 5, 2,315 steps
//   from J2000): the one-time cost a run pays before its first epoch MOID with a planet
//   other than the Earth.
// - CatalogueEpochs/N: N distinct epochs of recent decades (every 30 days back from 2025,
//   as an MPC catalogue's epochs lie), asked for in date order or shuffled, once the walk has
//   reached the farthest: the time per epoch is the run's cost per distinct epoch beyond the
//   walk.
// - PlanetOrbitAt: the whole epoch-orbit computation of Jupiter at a known node's neighbour
//   (the last short step, the subtraction and the osculating elements).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "dynamics/planet_epoch.h"
#include "dynamics/solar_system.h"

namespace orbsieve {
namespace {

constexpr double kEpoch2025 = 2460800.5;

void FirstEpoch(benchmark::State& state) {
  for (auto _ : state) {
    SolarSystem system;
    double pv[2][3];
    benchmark::DoNotOptimize(system.heliocentric_state(5, kEpoch2025, pv));
    benchmark::DoNotOptimize(pv);
  }
  SolarSystem one;
  double pv[2][3];
  one.heliocentric_state(5, kEpoch2025, pv);
  state.counters["steps"] = static_cast<double>(one.steps_taken());
}
BENCHMARK(FirstEpoch)->Unit(benchmark::kMillisecond);

void CatalogueEpochs(benchmark::State& state) {
  const bool shuffled = state.range(1) != 0;
  std::vector<double> epochs;
  for (std::int64_t k = 0; k < state.range(0); ++k) {
    epochs.push_back(kEpoch2025 - 30.0 * static_cast<double>(k));
  }
  std::sort(epochs.begin(), epochs.end(), [](double a, double b) {
    return std::fabs(a - j2000_jd) < std::fabs(b - j2000_jd);
  });
  if (shuffled) std::shuffle(epochs.begin(), epochs.end(), std::mt19937(29));
  for (auto _ : state) {
    // The walk to the farthest epoch is FirstEpoch's: left out, what remains is the cost per
    // epoch.
    state.PauseTiming();
    SolarSystem system;
    double pv[2][3];
    system.heliocentric_state(5, kEpoch2025, pv);
    state.ResumeTiming();
    for (double jd : epochs) benchmark::DoNotOptimize(system.heliocentric_state(5, jd, pv));
    benchmark::DoNotOptimize(pv);
  }
  state.counters["per_epoch"] = benchmark::Counter(
      static_cast<double>(state.range(0)),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(CatalogueEpochs)
    ->Args({300, 0})
    ->Args({300, 1})
    ->ArgNames({"epochs", "shuffled"})
    ->Unit(benchmark::kMillisecond);

void PlanetOrbitAt(benchmark::State& state) {
  SolarSystem system;
  PlanetOrbit orbit;
  planet_orbit_at(5, kEpoch2025, system, orbit);
  double jd = kEpoch2025 - 0.5;
  for (auto _ : state) {
    benchmark::DoNotOptimize(planet_orbit_at(5, jd, system, orbit));
    benchmark::DoNotOptimize(orbit);
  }
}
BENCHMARK(PlanetOrbitAt)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace orbsieve

BENCHMARK_MAIN();
