// The close-pair search against a comparison of every pair, and its cost.
//
//   pairs_bench CATALOGUE DMAX[,DMAX...] [--sample N]... [--every-pair] [--threads T]
//
// Reads the bound orbits of an MPC-format catalogue (plain text; the orbit record layout),
// takes for each --sample N an evenly spaced sample of N of them (all of them without
// --sample), and prints for each DMAX (m/s) the time of ClosePairSearch (construction and every
// query, on one thread) and the number of pairs with d <= DMAX. With --every-pair it also
// compares every pair with every other once, on T threads (default 2), at the largest DMAX,
// and says for each DMAX whether the search's pairs are those of the comparison with
// d <= DMAX, pair for pair and bit for bit in d. Exit status 1 when any differ.

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "catalogue/comet_record.h"
#include "catalogue/orbit_record.h"
#include "catalogue/record_layouts.h"
#include "dynamics/constants.h"
#include "dynamics/similarity.h"

using namespace orbsieve;

namespace {

std::vector<PairElements> read_orbits(const char* path) {
  std::ifstream in(path);
  std::string line;
  std::vector<PairElements> orbits;
  OrbitRecord r;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!is_orbit_data_line(line)) continue;
    if (decode_orbit_record(line, LineTail::line_end, r).status != DecodeStatus::ok) continue;
    if (!(r.semimajor_axis > 0 && r.eccentricity >= 0 && r.eccentricity < 1)) continue;
    orbits.push_back({r.semimajor_axis, r.eccentricity, r.inclination, r.node,
                      r.node + r.arg_perihelion});
  }
  return orbits;
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

bool by_pair(const ClosePair& x, const ClosePair& y) {
  return x.first < y.first || (x.first == y.first && x.second < y.second);
}

// Every pair with every other. The sum of the terms is computed from values prepared once
// (the same formula; its rounding differs from pair_distance_m_s's by a few units of the last
// place), and every pair within 1e-6 of d_max by it is decided by pair_distance_m_s itself.
std::vector<ClosePair> every_pair(const std::vector<PairElements>& orbits, double d_max,
                                  unsigned threads) {
  const double rad = std::numbers::pi / 180.0;
  const std::size_t n = orbits.size();
  std::vector<double> a(n), e(n), s(n), node(n), lonper(n);
  for (std::size_t k = 0; k < n; ++k) {
    a[k] = orbits[k].a_au;
    e[k] = orbits[k].e;
    s[k] = std::sin(orbits[k].incl_deg * rad);
    node[k] = std::remainder(orbits[k].node_deg * rad, 2 * std::numbers::pi);
    lonper[k] = std::remainder(orbits[k].lonper_deg * rad, 2 * std::numbers::pi);
  }
  // (d / (n a))^2 <= d_max^2 a_mean / (k c)^2, c the m/s in an au/day.
  const double speed = gauss_k * metres_per_second_per_au_per_day;
  const double limit = d_max * d_max / (speed * speed) * (1 + 1e-6);
  std::vector<std::vector<ClosePair>> found(threads);
  std::atomic<std::size_t> next{0};
  auto work = [&](unsigned t) {
    for (;;) {
      const std::size_t j = next.fetch_add(1);
      if (j >= n) return;
      for (std::size_t i = 0; i < j; ++i) {
        const double mean = (a[i] + a[j]) / 2;
        const double da = (a[j] - a[i]) / mean;
        double dn = std::fabs(node[j] - node[i]);
        dn = std::min(dn, 2 * std::numbers::pi - dn);
        double dl = std::fabs(lonper[j] - lonper[i]);
        dl = std::min(dl, 2 * std::numbers::pi - dl);
        const double sum = 1.25 * da * da + 2 * (e[j] - e[i]) * (e[j] - e[i]) +
                           2 * (s[j] - s[i]) * (s[j] - s[i]) + 1e-4 * dn * dn + 1e-4 * dl * dl;
        if (sum > limit * mean) continue;
        const double d = pair_distance_m_s(orbits[i], orbits[j]);
        if (d <= d_max) {
          found[t].push_back({static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(j), d});
        }
      }
    }
  };
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t) pool.emplace_back(work, t);
  for (std::thread& p : pool) p.join();
  std::vector<ClosePair> all;
  for (auto& f : found) all.insert(all.end(), f.begin(), f.end());
  std::sort(all.begin(), all.end(), by_pair);
  return all;
}

// CPU time of the process so far (s): the machine may be shared, and wall time then says
// little.
double cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double load_average() {
  double load[1] = {0};
  return getloadavg(load, 1) == 1 ? load[0] : NAN;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr,
                 "usage: pairs_bench CATALOGUE DMAX [--sample N]... [--every-pair] "
                 "[--threads T]\n");
    return 2;
  }
  std::vector<double> distances;
  for (const char* p = argv[2]; *p != 0;) {
    char* end = nullptr;
    distances.push_back(std::strtod(p, &end));
    p = *end == ',' ? end + 1 : end;
    if (end == p && *p != 0) break;
  }
  const double d_max = *std::max_element(distances.begin(), distances.end());
  std::vector<std::size_t> samples;
  bool compare = false;
  unsigned threads = 2;
  for (int k = 3; k < argc; ++k) {
    const std::string arg = argv[k];
    if (arg == "--sample" && k + 1 < argc) {
      samples.push_back(std::strtoul(argv[++k], nullptr, 10));
    } else if (arg == "--every-pair") {
      compare = true;
    } else if (arg == "--threads" && k + 1 < argc) {
      threads = static_cast<unsigned>(std::strtoul(argv[++k], nullptr, 10));
    } else {
      std::fprintf(stderr, "pairs_bench: unknown argument %s\n", argv[k]);
      return 2;
    }
  }
  const std::vector<PairElements> all = read_orbits(argv[1]);
  if (samples.empty()) samples.push_back(all.size());
  std::printf("%zu bound orbits in %s\n", all.size(), argv[1]);
  bool same = true;
  for (std::size_t n : samples) {
    n = std::min(n, all.size());
    std::vector<PairElements> sample;
    sample.reserve(n);
    for (std::size_t k = 0; k < n; ++k) sample.push_back(all[k * all.size() / n]);
    std::vector<ClosePair> expected;
    if (compare) {
      const auto t1 = std::chrono::steady_clock::now();
      expected = every_pair(sample, d_max, threads);
      std::printf("%9zu orbits: every pair compared in %.1f s on %u threads, load %.2f\n", n,
                  seconds_since(t1), threads, load_average());
    }
    for (double d : distances) {
      const auto t0 = std::chrono::steady_clock::now();
      const double cpu0 = cpu_seconds();
      const std::vector<ClosePair> pairs = ClosePairSearch(sample, d).all();
      const double search_s = seconds_since(t0);
      const double search_cpu = cpu_seconds() - cpu0;
      std::printf("%9zu orbits, d_max %6g: %8zu pairs, search %.3f s on one thread, CPU %.3f s "
                  "(%.2f us an orbit), load %.2f",
                  n, d, pairs.size(), search_s, search_cpu,
                  search_cpu / static_cast<double>(n) * 1e6, load_average());
      if (compare) {
        std::vector<ClosePair> within;
        for (const ClosePair& p : expected) {
          if (p.d_m_s <= d) within.push_back(p);
        }
        const bool equal =
            std::equal(pairs.begin(), pairs.end(), within.begin(), within.end(),
                       [](const ClosePair& x, const ClosePair& y) {
                         return x.first == y.first && x.second == y.second && x.d_m_s == y.d_m_s;
                       });
        same = same && equal;
        std::printf("; every pair: %zu, %s", within.size(),
                    equal ? "the same pairs" : "DIFFERENT");
      }
      std::printf("\n");
      std::fflush(stdout);
    }
  }
  std::fflush(stdout);
  return same ? 0 : 1;
}
