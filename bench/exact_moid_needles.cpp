// The exact MOID between real comets and the planets' or real near-Earth asteroids' orbits, in
// both orders and as exact_moid_between orders them: the work (distance evaluations) of the
// worst pairs, the share certified, whether the two orders agree to the bit, and the time per
// pair.
//
//   exact_moid_needles [comets] [asteroids] [every]
//
// comets: a file in the MPC's comet layout (default tests/data/comets/CometEls.txt); asteroids:
// one in the MPC orbit layout (default examples/nea2019.dat), of which every `every`-th record
// is taken (default 100). Paths are relative to the source tree. Each comet is paired with the
// eight planets of the table and with each asteroid taken. Three searches per pair:
//   comet first   the comet walked from q (exact_moid_conic), its partner second;
//   comet second  the partner walked from a (exact_moid), the comet's ellipse second (for
//                 comets with e < 1 only): the order that took up to 62,178 evaluations;
//   between       exact_moid_between(comet, partner) and (partner, comet), comet by q; its
//                 time is the thread's CPU time per call, the partner's record made in each.

#include <algorithm>
#include <ctime>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "dynamics/constants.h"
#include "dynamics/exact_moid.h"
#include "dynamics/exact_moid_between.h"
#include "dynamics/planets.h"
#include "testing/moid_orbits.h"

namespace orbsieve {
namespace {

struct Named {
  std::string name;
  PairOrbit orbit;
};

std::string source(const char* path) {
  return path[0] == '/' ? path : std::string(ORBSIEVE_SOURCE_DIR) + "/" + path;
}

// The MPC's comet layout: q in columns 31-39, e 42-49, argument of perihelion 52-59, node 62-69,
// inclination 72-79, the name from column 103 (counted from 1).
std::vector<Named> read_comets(const std::string& path) {
  std::ifstream in(path);
  if (!in) {
    std::fprintf(stderr, "cannot open %s\n", path.c_str());
    std::exit(2);
  }
  std::vector<Named> out;
  std::string line;
  const auto field = [&](std::size_t from, std::size_t width) {
    return std::strtod(line.substr(from, width).c_str(), nullptr);
  };
  while (std::getline(in, line)) {
    if (line.size() < 80) continue;
    Named c;
    c.orbit.size_au = field(30, 9);
    c.orbit.e = field(41, 8);
    c.orbit.argper_deg = field(51, 8);
    c.orbit.node_deg = field(61, 8);
    c.orbit.incl_deg = field(71, 8);
    c.orbit.by_q = true;
    c.name = line.size() > 102 ? line.substr(102, 40) : line.substr(0, 12);
    while (!c.name.empty() && c.name.back() == ' ') c.name.pop_back();
    if (c.orbit.size_au > 0.0) out.push_back(c);
  }
  return out;
}

double cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

struct Worst {
  std::int32_t evaluations;
  std::string what;
};

void keep(std::vector<Worst>& worst, std::int32_t evaluations, const std::string& what) {
  worst.push_back({evaluations, what});
  std::sort(worst.begin(), worst.end(),
            [](const Worst& x, const Worst& y) { return x.evaluations > y.evaluations; });
  if (worst.size() > 8) worst.pop_back();
}

struct Tally {
  std::int64_t pairs = 0, evaluations = 0, uncertified = 0;
  std::int32_t most = 0;
  std::vector<std::int32_t> all;
  std::vector<Worst> worst;
  void add(const ExactMoidResult& r, const std::string& what) {
    ++pairs;
    evaluations += r.evaluations;
    if (!r.certified) ++uncertified;
    most = std::max(most, r.evaluations);
    all.push_back(r.evaluations);
    keep(worst, r.evaluations, what);
  }
  void print(const char* title) {
    std::sort(all.begin(), all.end());
    const auto at = [&](double p) {
      return all.empty() ? 0 : all[static_cast<std::size_t>(p * static_cast<double>(all.size() - 1))];
    };
    std::printf("%-34s pairs %7lld  mean %8.1f  median %5d  p99 %6d  max %6d  uncertified %lld\n",
                title, static_cast<long long>(pairs),
                pairs ? static_cast<double>(evaluations) / static_cast<double>(pairs) : 0.0,
                at(0.5), at(0.99), most, static_cast<long long>(uncertified));
    for (const Worst& w : worst) std::printf("    %6d  %s\n", w.evaluations, w.what.c_str());
  }
};

}  // namespace
}  // namespace orbsieve

int main(int argc, char** argv) {
  using namespace orbsieve;
  const std::vector<Named> comets =
      read_comets(source(argc > 1 ? argv[1] : "tests/data/comets/CometEls.txt"));
  const std::vector<moid_testing::Orbit> asteroids = moid_testing::read_catalogue_orbits(
      source(argc > 2 ? argv[2] : "examples/nea2019.dat"));
  const std::size_t every = argc > 3 ? static_cast<std::size_t>(std::atoi(argv[3])) : 100;
  const char* planet_names[] = {"Mercury", "Venus", "Earth", "Mars",
                                "Jupiter", "Saturn", "Uranus", "Neptune"};
  std::vector<Named> partners;
  for (std::int32_t number = 1; number <= 8; ++number) {
    const PlanetOrbit p = moid_testing::planet(number);
    partners.push_back({planet_names[number - 1],
                        {p.argper_p / OrbitConstants::deg, p.node_p / OrbitConstants::deg,
                         p.i_p / OrbitConstants::deg, p.e_p, p.a_p, false}});
  }
  const std::size_t n_planets = partners.size();
  for (std::size_t k = 0; k < asteroids.size(); k += every) {
    const moid_testing::Orbit& a = asteroids[k];
    if (!(a.e >= 0.0 && a.e < 1.0 && a.a > 0.0)) continue;
    partners.push_back({"asteroid record " + std::to_string(k + 1),
                        {a.argper_deg, a.node_deg, a.incl_deg, a.e, a.a, false}});
  }
  std::printf("%zu comets (%zd with e < 1), %zu partners (8 planets, %zu asteroids)\n",
              comets.size(),
              std::count_if(comets.begin(), comets.end(),
                            [](const Named& c) { return c.orbit.e < 1.0; }),
              partners.size(), partners.size() - n_planets);

  for (const bool planets : {true, false}) {
    Tally first, second, between;
    std::int64_t unequal = 0;
    double seconds = 0.0;
    for (const Named& c : comets) {
      const ExactMoidPlanet comet_record = pair_orbit_record(c.orbit);
      for (std::size_t k = planets ? 0 : n_planets; k < (planets ? n_planets : partners.size());
           ++k) {
        const Named& p = partners[k];
        const std::string what = c.name + " and " + p.name;
        const PairOrbit& o = p.orbit;
        first.add(exact_moid_conic(pair_orbit_record(o), c.orbit.argper_deg, c.orbit.node_deg,
                                   c.orbit.incl_deg, c.orbit.e, c.orbit.size_au),
                  what);
        if (comet_record.valid) {
          second.add(exact_moid(comet_record, o.argper_deg, o.node_deg, o.incl_deg, o.e, o.size_au),
                     what);
        }
        const double t0 = cpu_seconds();
        const ExactMoidResult r1 = exact_moid_between(c.orbit, o);
        const ExactMoidResult r2 = exact_moid_between(o, c.orbit);
        seconds += cpu_seconds() - t0;
        between.add(r1, what);
        if (std::memcmp(&r1.moid_au, &r2.moid_au, sizeof(double)) != 0) ++unequal;
      }
    }
    std::printf("\n== comets against %s\n", planets ? "the planets" : "the asteroids");
    first.print("comet first (exact_moid_conic)");
    second.print("comet second (exact_moid)");
    between.print("exact_moid_between");
    std::printf("exact_moid_between: the two orders differ in %lld pairs; %.2f us (CPU) a call\n",
                static_cast<long long>(unequal),
                1e6 * seconds / (2.0 * static_cast<double>(between.pairs)));
  }
  return 0;
}
