// Cost of the integrated motion of one object and of the planet table behind it (Google
// Benchmark):
//   small_body_bench [--benchmark_filter=...]
// - Propagate/<days>/<kind>: one object moved <days> from its epoch under the default model,
//   cycling through 1,000 real orbits: kind 0 the bundled NEA catalogue's (every 20th record,
//   epoch 2019 Jul 2), kind 1 the comets of tests/data/comets (every comet with an epoch,
//   2021 Oct 16). Time per iteration is the CPU per object; the counters give the force
//   evaluations and steps per object.
// - TableYear: building the planet table over one year from a solar system that has already
//   walked there (the run's one-time cost per year of dates beyond the walk); TableFirst the
//   same from a fresh solar system (the walk from J2000 to 2019 included).

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "dynamics/small_body.h"
#include "testing/small_body_reference.h"

namespace orbsieve {
namespace {

constexpr double epoch_2019 = 2458666.5;

struct Start {
  double pv[2][3];
  double epoch;
};

std::vector<Start> starts(int kind) {
  const std::string root = ORBSIEVE_SOURCE_DIR;
  const auto orbits =
      kind == 0 ? small_body_testing::read_mpcorb(root + "/examples/nea2019.dat", 20)
                : small_body_testing::read_comets(root + "/tests/data/comets/CometEls.txt", 1);
  std::vector<Start> out;
  for (const auto& o : orbits) {
    Start s{};
    small_body_testing::conic_state(o.q, o.e, o.incl_deg, o.node_deg, o.argper_deg, o.tp_jd,
                                    o.epoch_jd, gm_sun_au3_day2, s.pv);
    s.epoch = o.epoch_jd;
    out.push_back(s);
    if (out.size() == 1000) break;
  }
  return out;
}

const PlanetTable& table() {
  static SolarSystem system;
  static const PlanetTable t(system, epoch_2019 - 900.0, epoch_2019 + 1300.0);
  return t;
}

void Propagate(benchmark::State& state) {
  const double days = static_cast<double>(state.range(0));
  const std::vector<Start> objects = starts(static_cast<int>(state.range(1)));
  const PlanetTable& planets = table();
  std::size_t next = 0;
  std::int64_t evaluations = 0;
  std::int64_t steps = 0;
  std::int64_t failures = 0;
  for (auto _ : state) {
    const Start& s = objects[next];
    next = next + 1 == objects.size() ? 0 : next + 1;
    double out[2][3];
    SmallBodyStats stats;
    const SmallBodyStatus status =
        propagate_small_body(planets, s.pv, s.epoch, s.epoch + days, out, {}, &stats);
    if (status != SmallBodyStatus::ok) ++failures;
    benchmark::DoNotOptimize(out);
    evaluations += stats.evaluations;
    steps += stats.steps;
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["objects"] = static_cast<double>(objects.size());
  state.counters["evals/object"] = static_cast<double>(evaluations) / n;
  state.counters["steps/object"] = static_cast<double>(steps) / n;
  state.counters["failures"] = static_cast<double>(failures);
}
BENCHMARK(Propagate)
    ->ArgsProduct({{30, 100, 200}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

void TableYear(benchmark::State& state) {
  SolarSystem system;
  double pv[2][3];
  system.heliocentric_state(5, epoch_2019 + 400.0, pv);  // the walk is there already
  std::size_t bytes = 0;
  for (auto _ : state) {
    const PlanetTable t(system, epoch_2019, epoch_2019 + 365.25);
    bytes = t.bytes();
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(TableYear)->Unit(benchmark::kMillisecond);

void TableFirst(benchmark::State& state) {
  for (auto _ : state) {
    SolarSystem system;
    const PlanetTable t(system, epoch_2019 - 200.0, epoch_2019 + 200.0);
    benchmark::DoNotOptimize(t.bytes());
  }
}
BENCHMARK(TableFirst)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orbsieve

BENCHMARK_MAIN();
