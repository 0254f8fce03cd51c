// The exact MOID against the planets, every result to the bit: for holding two builds of the
// search to the same results (a change that only makes it faster must change no bit).
//
//   exact_moid_bits [mix_per_planet] [catalogue ...] > results.txt
//
// For each planet 1..8: mix_per_planet orbits (default 20000) of the orbit mix of the fast
// MOID's comparison (testing/moid_orbit_mix.h, bound orbits only) and as many of the conic mix
// (testing/moid_conic_mix.h), then every record of each catalogue file given (MPC orbit layout,
// read by moid_testing::read_catalogue_orbits). Every bound orbit is taken by exact_moid without
// and with a ceiling of 0.05 au, and by exact_moid_conic from q; every conic by
// exact_moid_conic. One line per call: the planet, the source, the index, and the result's
// MOID, anomalies (as hexadecimal floats, exact), certified, above_ceiling and the evaluation
// count. The last line, on standard error too, sums the evaluations and gives an FNV-1a hash
// of all lines, so that two builds are compared by `cmp` of the outputs or by the hash alone.
// The program's own timing is left out: its CPU time (the `time` of a shell) is the cost, and
// it is the same work in any build.

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "dynamics/exact_moid.h"
#include "dynamics/planets.h"
#include "testing/moid_conic_mix.h"
#include "testing/moid_orbit_mix.h"
#include "testing/moid_orbits.h"

namespace orbsieve {
namespace {

using moid_testing::Orbit;

struct Totals {
  std::uint64_t hash = 14695981039346656037ULL;
  std::int64_t calls = 0;
  std::int64_t evaluations = 0;
  std::int64_t uncertified = 0;
};

void emit(Totals& t, int planet, const char* source, std::int64_t index, const char* call,
          const ExactMoidResult& r) {
  char line[256];
  const int n = std::snprintf(line, sizeof line, "%d %s %" PRId64 " %s %a %a %a %d %d %d\n", planet,
                              source, index, call, r.moid_au, r.object_anomaly, r.planet_anomaly,
                              r.certified ? 1 : 0, r.above_ceiling ? 1 : 0,
                              static_cast<int>(r.evaluations));
  std::fputs(line, stdout);
  for (int k = 0; k < n; ++k) {
    t.hash = (t.hash ^ static_cast<unsigned char>(line[k])) * 1099511628211ULL;
  }
  ++t.calls;
  t.evaluations += r.evaluations;
  if (!r.certified && r.moid_au == r.moid_au) ++t.uncertified;
}

void bound(Totals& t, const ExactMoidPlanet& p, int planet, const char* source, std::int64_t index,
           const Orbit& o) {
  emit(t, planet, source, index, "a",
       exact_moid(p, o.argper_deg, o.node_deg, o.incl_deg, o.e, o.a));
  emit(t, planet, source, index, "c",
       exact_moid(p, o.argper_deg, o.node_deg, o.incl_deg, o.e, o.a, 0.05));
  emit(t, planet, source, index, "q",
       exact_moid_conic(p, o.argper_deg, o.node_deg, o.incl_deg, o.e, o.a * (1.0 - o.e)));
}

}  // namespace
}  // namespace orbsieve

int main(int argc, char** argv) {
  using namespace orbsieve;
  const std::int64_t mix = argc > 1 ? std::atoll(argv[1]) : 20000;
  std::vector<std::vector<moid_testing::Orbit>> catalogues;
  for (int k = 2; k < argc; ++k) catalogues.push_back(moid_testing::read_catalogue_orbits(argv[k]));
  Totals t;
  for (int number = 1; number <= 8; ++number) {
    const PlanetOrbit planet = moid_testing::planet(number);
    const ExactMoidPlanet p = make_exact_moid_planet(planet, planet.a_p);
    moid_testing::OrbitMix orbits(planet, 100 + static_cast<std::uint64_t>(number));
    for (std::int64_t n = 0; n < mix; ++n) {
      const moid_testing::Orbit o = orbits.next(n, 0.05);
      if (o.e < 1.0) bound(t, p, number, "mix", n, o);
    }
    moid_testing::ConicMix conics(planet, 200 + static_cast<std::uint64_t>(number));
    for (std::int64_t n = 0; n < mix; ++n) {
      const moid_testing::Conic o = conics.next(n);
      emit(t, number, "conic", n, "q",
           exact_moid_conic(p, o.argper_deg, o.node_deg, o.incl_deg, o.e, o.q));
    }
    for (std::size_t c = 0; c < catalogues.size(); ++c) {
      const std::string source = "file" + std::to_string(c);
      for (std::size_t n = 0; n < catalogues[c].size(); ++n) {
        bound(t, p, number, source.c_str(), static_cast<std::int64_t>(n), catalogues[c][n]);
      }
    }
  }
  char summary[160];
  std::snprintf(summary, sizeof summary,
                "calls %" PRId64 " evaluations %" PRId64 " uncertified %" PRId64
                " hash %016" PRIx64 "\n",
                t.calls, t.evaluations, t.uncertified, t.hash);
  std::fputs(summary, stdout);
  std::fputs(summary, stderr);
  return 0;
}
