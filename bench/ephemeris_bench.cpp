// Cost of the two-body ephemeris (Google Benchmark), per object at one time:
//   ephemeris_bench [--benchmark_filter=...] [--benchmark_repetitions=5
//                    --benchmark_report_aggregates_only=true]
// - Twobody/<set>/<site>: twobody_ephemeris (state at the time, light time, place, magnitude,
//   motion, and with a site the horizon) for each orbit of a set in turn, the observer made
//   once: ns per object is the cost a run pays per selected object. Sets: 0 the numbered
//   asteroids of tests/data/real/numbered2025.dat (main belt mostly), 1 the near-Earth
//   asteroids of nea2016.txt, 2 the comets of CometEls.txt (every conic). Site: 0 geocentre,
//   1 Mauna Kea.
// - ConicState/<set>: the state at the time alone (Kepler's equation), for the share of it.
// - ObserverAt/<site>: the observer at one time (the Earth, the site, the precession-nutation
//   matrix): paid once per time.
// The time is 2026 Dec 15 0h UTC; the catalogues' epochs lie months to years from it.

#include <benchmark/benchmark.h>

#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "catalogue/comet_record.h"
#include "catalogue/record_layouts.h"
#include "dynamics/conic.h"
#include "dynamics/ephemeris.h"

namespace orbsieve {
namespace {

constexpr double kTime = 2461389.5;

struct Item {
  ConicOrbit orbit;
  MagnitudeModel magnitude;
};

std::vector<Item> load(int set) {
  const char* files[] = {"tests/data/real/numbered2025.dat", "tests/data/real/nea2016.txt",
                         "tests/data/comets/CometEls.txt"};
  std::ifstream in(std::string(ORBSIEVE_SOURCE_DIR) + "/" + files[set]);
  if (!in) throw std::runtime_error(std::string("cannot open ") + files[set]);
  std::vector<Item> out;
  for (std::string line; std::getline(in, line);) {
    if (set < 2) {
      OrbitRecord r;
      if (!is_orbit_data_line(line) ||
          decode_orbit_record(line, LineTail::line_end, r).status != DecodeStatus::ok) {
        continue;
      }
      const ConicOrbit o = asteroid_conic(r);
      if (o.is_orbit) out.push_back({o, {MagnitudeModel::Law::asteroid, h_value(r), g_value(r)}});
    } else {
      CometRecord r;
      if (!is_comet_line(line) ||
          decode_comet_record(line, LineTail::line_end, r).status != DecodeStatus::ok) {
        continue;
      }
      const ConicOrbit o = comet_orbit(r);
      if (o.is_orbit) out.push_back({o, {MagnitudeModel::Law::comet, r.h_mag, r.g_slope}});
    }
  }
  return out;
}

ObserverSite site_of(std::int64_t which) {
  ObserverSite s;
  if (which == 1) site_from_parallax(204.5278, 0.94171, 0.33725, s);
  return s;
}

void Twobody(benchmark::State& state) {
  const std::vector<Item> items = load(static_cast<int>(state.range(0)));
  const Observer observer = observer_at(kTime, site_of(state.range(1)));
  std::size_t k = 0;
  for (auto _ : state) {
    const Item& it = items[k];
    benchmark::DoNotOptimize(twobody_ephemeris(it.orbit, it.magnitude, observer));
    if (++k == items.size()) k = 0;
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["objects"] = static_cast<double>(items.size());
}
BENCHMARK(Twobody)->ArgsProduct({{0, 1, 2}, {0, 1}});

void ConicState(benchmark::State& state) {
  const std::vector<Item> items = load(static_cast<int>(state.range(0)));
  std::size_t k = 0;
  double pv[2][3];
  for (auto _ : state) {
    benchmark::DoNotOptimize(conic_state(items[k].orbit, kTime, pv));
    benchmark::DoNotOptimize(pv);
    if (++k == items.size()) k = 0;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(ConicState)->DenseRange(0, 2);

void ObserverAt(benchmark::State& state) {
  const ObserverSite site = site_of(state.range(0));
  double t = kTime;
  for (auto _ : state) {
    benchmark::DoNotOptimize(observer_at(t, site));
    t += 1e-3;
  }
}
BENCHMARK(ObserverAt)->DenseRange(0, 1)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace orbsieve

BENCHMARK_MAIN();
