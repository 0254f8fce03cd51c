// The exact MOID's cost against the planets, one build against another in one process: blocks
// of calls to A (the earlier build) and B (the tree) alternate, A B B A, so that both meet the
// same load on a shared machine, and each pair of blocks gives a ratio of thread CPU times.
// Built and run by bench/run_exact_moid_interleaved.sh.
//
//   exact_moid_interleaved [pairs]
//
// Cases: the 64 near-Earth and the 64 main-belt orbits of bench/moid_bench.cpp (same seeds)
// against the Earth, Jupiter and Neptune without a ceiling, the near-Earth set against the
// Earth with the ceiling of a 0.05 au window, and given by q (exact_moid_conic). For each: the
// median time per call of A and B (microseconds, thread CPU time), the median of the per-pair
// ratios B / A with its quartiles, the evaluations per call of each (they must be equal when
// only the cost changed) and whether the sums of the MOIDs agree to the bit. The load average
// is printed before and after each case.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <vector>

#include "dynamics/planets.h"

extern "C" double exact_moid_kernel_a(const double*, const double*, int, int, long*);
extern "C" double exact_moid_kernel_b(const double*, const double*, int, int, long*);

namespace {

double load() {
  double l = -1.0;
  if (std::FILE* f = std::fopen("/proc/loadavg", "r")) {
    if (std::fscanf(f, "%lf", &l) != 1) l = -1.0;
    std::fclose(f);
  }
  return l;
}

double cpu_now() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// moid_bench's sets: near-Earth-like (seed 11) or main-belt (seed 12), 64 orbits.
std::vector<double> orbits(bool near_earth) {
  std::mt19937_64 rng(near_earth ? 11 : 12);
  auto uniform = [&](double lo, double hi) {
    return std::uniform_real_distribution<double>(lo, hi)(rng);
  };
  std::vector<double> out;
  for (int k = 0; k < 64; ++k) {
    if (near_earth) {
      for (double v : {uniform(0, 360), uniform(0, 360), uniform(0, 30), uniform(0.1, 0.7),
                       uniform(0.8, 2.5)}) {
        out.push_back(v);
      }
    } else {
      for (double v : {uniform(0, 360), uniform(0, 360), uniform(0, 20), uniform(0.0, 0.25),
                       uniform(2.2, 3.3)}) {
        out.push_back(v);
      }
    }
  }
  return out;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double quantile(std::vector<double> v, double q) {
  std::sort(v.begin(), v.end());
  return v[static_cast<std::size_t>(q * static_cast<double>(v.size() - 1))];
}

}  // namespace

int main(int argc, char** argv) {
  const int pairs = argc > 1 ? std::atoi(argv[1]) : 200;
  struct Case {
    int planet;
    bool near_earth;
    int mode;
    const char* name;
  };
  const Case cases[] = {{3, true, 0, "near-Earth, Earth"},
                        {5, true, 0, "near-Earth, Jupiter"},
                        {8, true, 0, "near-Earth, Neptune"},
                        {3, false, 0, "main-belt, Earth"},
                        {5, false, 0, "main-belt, Jupiter"},
                        {8, false, 0, "main-belt, Neptune"},
                        {3, true, 1, "near-Earth, Earth, ceiling 0.05"},
                        {3, true, 2, "near-Earth by q, Earth"},
                        {5, true, 2, "near-Earth by q, Jupiter"}};
  std::printf("%-34s %9s %9s %8s %17s %7s %7s %5s %11s\n", "case", "A us", "B us", "B/A",
              "quartiles", "A ev", "B ev", "bits", "load");
  bool all_same = true;
  for (const Case& c : cases) {
    orbsieve::PlanetOrbit p;
    orbsieve::choose_planet(c.planet, p);
    const double planet[5] = {p.a_p, p.e_p, p.i_p, p.node_p, p.argper_p};
    const std::vector<double> set = orbits(c.near_earth);
    const int n = static_cast<int>(set.size() / 5);
    constexpr int kRepeat = 8;  // a block: the set 8 times, 512 calls
    const double load_before = load();
    std::vector<double> ta, tb, ratio;
    long ev_a = 0, ev_b = 0;
    double sum_a = 0.0, sum_b = 0.0;
    const auto block = [&](bool a, long& ev, double& sum) {
      const double t0 = cpu_now();
      for (int r = 0; r < kRepeat; ++r) {
        sum = a ? exact_moid_kernel_a(planet, set.data(), n, c.mode, &ev)
                : exact_moid_kernel_b(planet, set.data(), n, c.mode, &ev);
      }
      return (cpu_now() - t0) / (kRepeat * n) * 1e6;
    };
    // Warm-up, then pairs in the order A B B A.
    block(true, ev_a, sum_a);
    block(false, ev_b, sum_b);
    ev_a = ev_b = 0;
    for (int k = 0; k < pairs; ++k) {
      double a, b;
      if (k % 2 == 0) {
        a = block(true, ev_a, sum_a);
        b = block(false, ev_b, sum_b);
      } else {
        b = block(false, ev_b, sum_b);
        a = block(true, ev_a, sum_a);
      }
      ta.push_back(a);
      tb.push_back(b);
      ratio.push_back(b / a);
    }
    const double calls = static_cast<double>(pairs) * kRepeat * n;
    const bool same = std::memcmp(&sum_a, &sum_b, sizeof sum_a) == 0;
    all_same = all_same && same;
    std::printf("%-34s %9.3f %9.3f %8.4f %8.4f..%-7.4f %7.2f %7.2f %5s %5.2f %5.2f\n", c.name,
                median(ta), median(tb), median(ratio), quantile(ratio, 0.25),
                quantile(ratio, 0.75), static_cast<double>(ev_a) / calls,
                static_cast<double>(ev_b) / calls, same ? "same" : "DIFF", load_before, load());
    std::fflush(stdout);
  }
  return all_same ? 0 : 1;
}
