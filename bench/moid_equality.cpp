// taba_fast and taba_window against taba: equality on many orbits, and the speed of each.
//
//   moid_equality [orbits_per_planet] [repeats]
//
// Equality: for each planet 1..8, orbits_per_planet orbits (default 100000) drawn with
// a fixed seed from a mix of random orbits over the whole range (a 0.1..100 au, e 0..0.999,
// any angles) and hard cases (near-parabolic, e >= 1, retrograde, near-coplanar, near-tangent
// to the planet's orbit, near-circular, crossing at a node, on a radius bound), each at one of
// the moid_max values 0, -0.01, 0.001, 0.01, 0.05, 0.2, 0.5, 2, 100 (shares below); and every
// record of the real catalogues in tests/data/real and examples/nea2019.dat at moid_max 0.05
// (and 0.5 for planets 5 to 8). Each pair of results is compared as printed ("%.4f"), by the
// MOID window decision (three windows), and to the bit; taba_window, with windows from 0 and
// from moid_max / 2 up to moid_max, by its decision and, inside the window, to the bit. Prints
// the mismatches (must be 0), the share of calls handed whole to taba, and calls per second of
// taba and taba_fast over the mix.
//
// Speed on real catalogues: realistic scenarios (every record of a real catalogue against one
// planet at one moid_max), each timed `repeats` times (default 3) with min, max and mean calls
// per second, and the speed-up of taba_fast and of taba_window (window from 0) over taba. The
// "catalogue mix" line weights the three real files to the make-up of the MPC catalogue (see
// weights below) and gives calls per second over it.

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "dynamics/constants.h"
#include "dynamics/moid.h"
#include "dynamics/moid_fast.h"
#include "dynamics/planets.h"
#include "testing/moid_orbit_mix.h"
#include "testing/moid_orbits.h"

namespace orbsieve {
namespace {

constexpr double deg = OrbitConstants::deg;

using moid_testing::Orbit;
using moid_testing::OrbitMix;

struct Case {
  Orbit orbit;
  double moid_max;
};

// The moid_max values and their shares of the orbits (per thousand): every value is covered,
// the costly ones (wide radius bounds and a drop distance that drops nothing, so that taba
// searches most samples to the end, up to 0.1 s a call for planet 8 at 100) sparingly.
struct MoidMaxShare {
  double moid_max;
  int per_thousand;
};
constexpr MoidMaxShare shares[] = {{0.0, 150}, {-0.01, 50}, {0.001, 150}, {0.01, 200}, {0.05, 330},
                                   {0.2, 70},  {0.5, 45},   {2.0, 4},     {100.0, 1}};

using moid_testing::read_catalogue_orbits;

std::string data_path(const char* name) { return std::string(ORBSIEVE_SOURCE_DIR) + "/" + name; }

// ---------------------------------------------------------------------------------------------
// Equality.

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string printed(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.4f", v);
  return text;
}

bool in_window(double v, double lo, double hi) { return lo <= v && v <= hi; }

struct Tally {
  std::int64_t calls = 0;
  std::int64_t printed_mismatches = 0;
  std::int64_t window_mismatches = 0;
  std::int64_t bit_mismatches = 0;
  std::int64_t windowed_mismatches = 0;  // taba_window: decision, or bits inside the window
  std::int64_t literal_calls = 0;
  double literal_seconds = 0;
  double fast_seconds = 0;

  void add(const Tally& other) {
    calls += other.calls;
    printed_mismatches += other.printed_mismatches;
    window_mismatches += other.window_mismatches;
    bit_mismatches += other.bit_mismatches;
    windowed_mismatches += other.windowed_mismatches;
    literal_calls += other.literal_calls;
    literal_seconds += other.literal_seconds;
    fast_seconds += other.fast_seconds;
  }

  // One line of the equality table.
  void print(const std::string& label) const {
    std::printf("%6s %10lld %9lld %9lld %9lld %9lld %8.3f%% %14.0f %14.0f\n", label.c_str(),
                static_cast<long long>(calls), static_cast<long long>(printed_mismatches),
                static_cast<long long>(window_mismatches), static_cast<long long>(bit_mismatches),
                static_cast<long long>(windowed_mismatches),
                100.0 * static_cast<double>(literal_calls) / static_cast<double>(calls),
                static_cast<double>(calls) / literal_seconds,
                static_cast<double>(calls) / fast_seconds);
  }
};

void compare(const std::vector<Case>& cases, const PlanetOrbit& planet, Tally& tally) {
  std::vector<double> reference(cases.size());
  auto start = std::chrono::steady_clock::now();
  for (std::size_t n = 0; n < cases.size(); ++n) {
    const Orbit& o = cases[n].orbit;
    reference[n] = taba(planet, planet.steps, cases[n].moid_max, planet.a_p, o.argper_deg,
                        o.node_deg, o.incl_deg, o.e, o.a);
  }
  tally.literal_seconds += seconds_since(start);

  std::vector<double> fast(cases.size());
  std::vector<char> literal(cases.size());
  double moid_max = std::nan("");
  auto search = std::make_unique<MoidSearch>();
  start = std::chrono::steady_clock::now();
  for (std::size_t n = 0; n < cases.size(); ++n) {
    // A run has one moid_max; the search is rebuilt only when it changes.
    if (!(cases[n].moid_max == moid_max)) {
      moid_max = cases[n].moid_max;
      *search = make_moid_search(planet, planet.steps, moid_max, planet.a_p);
    }
    const Orbit& o = cases[n].orbit;
    MoidFastStats stats;
    fast[n] = taba_fast(*search, o.argper_deg, o.node_deg, o.incl_deg, o.e, o.a, stats);
    literal[n] = stats.literal ? 1 : 0;
  }
  tally.fast_seconds += seconds_since(start);

  // The windowed form, for windows from 0 and from half the upper end.
  std::vector<std::array<double, 2>> windowed(cases.size());  // [0]: from 0, [1]: from m / 2
  moid_max = std::nan("");
  for (std::size_t n = 0; n < cases.size(); ++n) {
    if (!(cases[n].moid_max == moid_max)) {
      moid_max = cases[n].moid_max;
      *search = make_moid_search(planet, planet.steps, moid_max, planet.a_p);
    }
    const Orbit& o = cases[n].orbit;
    for (std::size_t w = 0; w < 2; ++w) {
      windowed[n][w] = taba_window(*search, w == 0 ? 0.0 : 0.5 * moid_max, o.argper_deg, o.node_deg,
                                   o.incl_deg, o.e, o.a);
    }
  }

  for (std::size_t n = 0; n < cases.size(); ++n) {
    const double x = reference[n];
    const double y = fast[n];
    const double m = cases[n].moid_max;
    ++tally.calls;
    tally.literal_calls += literal[n];
    const bool same_bits = std::memcmp(&x, &y, sizeof x) == 0;
    if (!same_bits) ++tally.bit_mismatches;
    const bool same_text = printed(x) == printed(y);
    const bool same_window = in_window(x, 0.0, m) == in_window(y, 0.0, m) &&
                             in_window(x, 0.5 * m, m) == in_window(y, 0.5 * m, m) &&
                             in_window(x, 0.02, 0.3) == in_window(y, 0.02, 0.3);
    if (!same_text) ++tally.printed_mismatches;
    if (!same_window) ++tally.window_mismatches;
    bool same_windowed = true;
    for (std::size_t w = 0; w < 2; ++w) {
      const double lo = w == 0 ? 0.0 : 0.5 * m;
      const double v = windowed[n][w];
      const bool inside = in_window(x, lo, m);
      if (in_window(v, lo, m) != inside || (inside && std::memcmp(&x, &v, sizeof x) != 0)) {
        same_windowed = false;
        std::printf("MISMATCH (taba_window from %.17g: %.17g) ", lo, v);
      }
    }
    if (!same_windowed) ++tally.windowed_mismatches;
    if (!same_text || !same_window || !same_bits || !same_windowed) {
      const Orbit& o = cases[n].orbit;
      std::printf(
          "MISMATCH steps %d moid_max %.17g orbit %.17g %.17g %.17g %.17g %.17g: taba "
          "%.17g, taba_fast %.17g\n",
          planet.steps, m, o.argper_deg, o.node_deg, o.incl_deg, o.e, o.a, x, y);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Speed on real catalogues.

struct Timing {
  double min_rate = 0, max_rate = 0, mean_rate = 0;  // calls per second
  double mean_seconds = 0;                           // per pass
};

template <typename Call>
Timing time_calls(const std::vector<Orbit>& orbits, int repeats, Call call) {
  Timing t;
  double sum = 0;
  volatile double sink = 0;
  for (int r = 0; r < repeats; ++r) {
    const auto start = std::chrono::steady_clock::now();
    double acc = 0;
    for (const Orbit& o : orbits) acc += call(o);
    const double secs = seconds_since(start);
    sink = sink + acc;
    const double rate = static_cast<double>(orbits.size()) / secs;
    t.min_rate = r == 0 ? rate : std::min(t.min_rate, rate);
    t.max_rate = r == 0 ? rate : std::max(t.max_rate, rate);
    sum += secs;
  }
  t.mean_seconds = sum / repeats;
  t.mean_rate = static_cast<double>(orbits.size()) / t.mean_seconds;
  return t;
}

struct Scenario {
  int planet;
  double moid_max;
};

int run(int argc, char** argv) {
  const std::int64_t per_planet = argc > 1 ? std::atoll(argv[1]) : 100000;
  const int repeats = argc > 2 ? std::atoi(argv[2]) : 3;

  std::vector<Orbit> real;
  for (const char* name : moid_testing::real_catalogues) {
    const std::vector<Orbit> part = read_catalogue_orbits(data_path(name));
    real.insert(real.end(), part.begin(), part.end());
  }

  std::printf(
      "Equality with taba: %lld random and hard-case orbits per planet plus %zu real records\n",
      static_cast<long long>(per_planet), real.size());
  std::printf("%6s %10s %9s %9s %9s %9s %9s %14s %14s\n", "planet", "calls", "printed", "window",
              "bits", "windowed", "literal%", "taba/s", "taba_fast/s");
  Tally total;
  for (int number = 1; number <= 8; ++number) {
    const PlanetOrbit planet = moid_testing::planet(number);
    OrbitMix mix(planet, 1000 + static_cast<std::uint64_t>(number));
    Tally tally;
    // One block per moid_max, as a run would see them: orbit n goes to the value whose share
    // covers n mod 1000.
    for (const MoidMaxShare& share : shares) {
      std::vector<Case> cases;
      std::int64_t slot_first = 0;
      for (const MoidMaxShare& other : shares) {
        if (&other == &share) break;
        slot_first += other.per_thousand;
      }
      for (std::int64_t n = 0; n < per_planet; ++n) {
        const std::int64_t slot = n % 1000;
        if (slot < slot_first || slot >= slot_first + share.per_thousand) continue;
        cases.push_back({mix.next(n, share.moid_max), share.moid_max});
      }
      compare(cases, planet, tally);
    }
    // The real records at moid_max 0.05, and 0.5 for the outer planets (where taba is cheap
    // enough to afford both).
    for (double moid_max : {0.05, 0.5}) {
      if (moid_max == 0.5 && number < 5) continue;
      std::vector<Case> cases;
      for (const Orbit& o : real) cases.push_back({o, moid_max});
      compare(cases, planet, tally);
    }
    tally.print(std::to_string(number));
    total.add(tally);
  }
  total.print("all");
  const std::int64_t mismatches = total.printed_mismatches + total.window_mismatches +
                                  total.bit_mismatches + total.windowed_mismatches;
  std::printf("mismatches: %lld\n\n", static_cast<long long>(mismatches));

  // Speed on real catalogues.
  std::printf("Speed on real catalogues: calls per second (min / max / mean of %d passes)\n",
              repeats);
  std::printf("%-18s %6s %8s %8s  %-28s %-30s %8s %12s\n", "catalogue", "planet", "moid_max",
              "objects", "taba", "taba_fast", "speed-up", "taba_window");
  // Each planet at a usual moid_max, and Earth also at 0.2: the wide scenarios of a run.
  const Scenario scenarios[] = {
      {1, 0.05}, {2, 0.05}, {3, 0.05}, {3, 0.2}, {4, 0.1}, {5, 0.5}, {6, 0.5}, {7, 0.5}, {8, 0.5},
  };
  const char* const files[] = {"tests/data/real/numbered2025.dat", "examples/nea2019.dat",
                               "tests/data/real/Distant.txt"};
  // Shares in the catalogue mix: numbered2025.dat holds 0.9% near-Earth objects itself, so
  // 97.8% of it, 1.8% of nea2019.dat and 0.4% of Distant.txt make 2.6% near-Earth and 0.4%
  // distant objects, as in the MPC catalogue of 2025.
  const double weights[] = {0.978, 0.018, 0.004};
  std::vector<Orbit> catalogues[3];
  for (int f = 0; f < 3; ++f) catalogues[f] = read_catalogue_orbits(data_path(files[f]));
  for (const Scenario& sc : scenarios) {
    const PlanetOrbit planet = moid_testing::planet(sc.planet);
    const auto search = std::make_unique<MoidSearch>(
        make_moid_search(planet, planet.steps, sc.moid_max, planet.a_p));
    double literal_per_object = 0;
    double fast_per_object = 0;
    double window_per_object = 0;
    for (int f = 0; f < 3; ++f) {
      const std::vector<Orbit>& orbits = catalogues[f];
      const Timing lit = time_calls(orbits, repeats, [&](const Orbit& o) {
        return taba(planet, planet.steps, sc.moid_max, planet.a_p, o.argper_deg, o.node_deg,
                    o.incl_deg, o.e, o.a);
      });
      const Timing fst = time_calls(orbits, repeats, [&](const Orbit& o) {
        return taba_fast(*search, o.argper_deg, o.node_deg, o.incl_deg, o.e, o.a);
      });
      const Timing win = time_calls(orbits, repeats, [&](const Orbit& o) {
        return taba_window(*search, 0.0, o.argper_deg, o.node_deg, o.incl_deg, o.e, o.a);
      });
      char lit_text[64];
      char fast_text[64];
      std::snprintf(lit_text, sizeof lit_text, "%.0f / %.0f / %.0f", lit.min_rate, lit.max_rate,
                    lit.mean_rate);
      std::snprintf(fast_text, sizeof fast_text, "%.0f / %.0f / %.0f", fst.min_rate, fst.max_rate,
                    fst.mean_rate);
      const char* name = std::strrchr(files[f], '/') + 1;
      std::printf("%-18s %6d %8.3f %8zu  %-28s %-30s %7.1fx %11.1fx\n", name, sc.planet,
                  sc.moid_max, orbits.size(), lit_text, fast_text,
                  lit.mean_seconds / fst.mean_seconds, lit.mean_seconds / win.mean_seconds);
      literal_per_object += weights[f] * lit.mean_seconds / static_cast<double>(orbits.size());
      fast_per_object += weights[f] * fst.mean_seconds / static_cast<double>(orbits.size());
      window_per_object += weights[f] * win.mean_seconds / static_cast<double>(orbits.size());
    }
    std::printf("%-18s %6d %8.3f %8s  %-28.0f %-30.0f %7.1fx %11.1fx\n\n", "catalogue mix",
                sc.planet, sc.moid_max, "", 1.0 / literal_per_object, 1.0 / fast_per_object,
                literal_per_object / fast_per_object, literal_per_object / window_per_object);
  }
  return mismatches == 0 ? 0 : 1;
}

}  // namespace
}  // namespace orbsieve

int main(int argc, char** argv) { return orbsieve::run(argc, argv); }
