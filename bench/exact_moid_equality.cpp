// exact_moid against the independent reference MOID of exact_moid_test_support, and against
// taba's sampled MOID, on many orbits.
//
//   exact_moid_equality [orbits_per_planet] [reference_grid] [real_records] [planets]
//                       [conics_per_planet] [pairs_count]
//
// For each planet of planets (digits, default 12345678; a long run can be split this way):
// orbits_per_planet orbits (default 200000) drawn with a fixed seed from
// the mix of the fast search's comparison (random orbits over a 0.1..100 au, e 0..0.999, any
// angles, and its hard cases: near-parabolic, retrograde, near-coplanar, near-tangent,
// near-circular, crossing at a node, right angles, the planet's own orbit), then, unless
// real_records is 0, every record of the real catalogues in tests/data/real and
// examples/nea2019.dat.
//
// Each orbit with 0 <= e <= 0.9999 is compared with the reference: its table of reference_grid
// eccentric anomalies (default 1440) refined by golden section, tabulated again at 10 and 100
// times as many points where the two differ by more than 1e-10 au (the least result kept). A
// disagreement is a difference beyond 1e-9 au. Every orbit with 0 <= e < 1 is also held
// against taba (taba_fast, equal to it, at the planet's usual moid_max): the exact MOID may
// not exceed taba's result by more than 1e-12 au (1e-15 of a for the near-parabolic ones,
// whose positions carry that rounding), and its result must be certified.
//
// Then, for each planet, conics_per_planet orbits (default 20000) of the conic mix
// (testing/moid_conic_mix.h: parabolas, hyperbolas with e up to 10, near-parabolic ellipses
// with 1 - e down to 1e-9, crossings at a node, ellipses, near-tangent orbits; q from 0.005 to
// 30 au) go through exact_moid_conic and are compared with the reference for conics in the
// same way (its table of reference_grid points, then 10 and 100 times as many).
//
// Then pairs_count pairs of ellipses (default 20000) of the pair mix (testing/moid_pair_mix.h:
// real pairs from the same catalogues, random pairs with both e up to 0.99, near-coplanar,
// crossing at a node, near-tangent) go through exact_moid in both orders, the second orbit as
// the planet, and are held against the reference between two ellipses (the table over each
// orbit in turn, the lesser result; finer tables where the two orders differ): a disagreement
// is a difference beyond 1e-9 au, an asymmetry one beyond 1e-12 au between the two orders.
//
// Prints one line per planet: orbits compared, disagreements, the worst difference (exact
// minus reference), orbits above taba, uncertified results, mean and largest evaluation
// counts, and microseconds per call of the exact MOID and of the reference; then the same for
// the conics (no taba there), and for the pairs, with the median microseconds per call too.
// Exit status 0 only when all the counts of failures are 0.
// bench/run_exact_moid_equality.sh builds and runs it.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "dynamics/exact_moid.h"
#include "dynamics/moid_fast.h"
#include "dynamics/planets.h"
#include "testing/exact_moid_reference.h"
#include "testing/moid_conic_mix.h"
#include "testing/moid_orbit_mix.h"
#include "testing/moid_pair_mix.h"

namespace orbsieve {
namespace {

using moid_testing::Orbit;

std::string data_path(const char* name) { return std::string(ORBSIEVE_SOURCE_DIR) + "/" + name; }

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct Tally {
  std::int64_t compared = 0;       // orbits held against the reference
  std::int64_t checked = 0;        // orbits held against taba
  std::int64_t disagreements = 0;  // |exact - reference| > 1e-9 au
  std::int64_t above_taba = 0;
  std::int64_t uncertified = 0;
  std::int64_t evaluations = 0;
  std::int32_t most_evaluations = 0;
  double worst = 0.0;  // exact - reference of largest size
  double exact_seconds = 0.0;
  double reference_seconds = 0.0;

  void add(const Tally& t) {
    compared += t.compared;
    checked += t.checked;
    disagreements += t.disagreements;
    above_taba += t.above_taba;
    uncertified += t.uncertified;
    evaluations += t.evaluations;
    most_evaluations = std::max(most_evaluations, t.most_evaluations);
    if (std::fabs(t.worst) > std::fabs(worst)) worst = t.worst;
    exact_seconds += t.exact_seconds;
    reference_seconds += t.reference_seconds;
  }

  void print(const std::string& label) const {
    std::printf("%6s %9lld %9lld %12.3g %9lld %9lld %8.1f %8d %10.2f %10.1f\n", label.c_str(),
                static_cast<long long>(compared), static_cast<long long>(disagreements), worst,
                static_cast<long long>(above_taba), static_cast<long long>(uncertified),
                static_cast<double>(evaluations) / static_cast<double>(checked), most_evaluations,
                1e6 * exact_seconds / static_cast<double>(checked),
                1e6 * reference_seconds / static_cast<double>(compared));
  }
};

// The reference's MOID of `object` (an exact::Ellipse or exact::Conic) with the planet, on the
// grid and, while it differs from moid_au by more than 1e-10 au, on grids 10 and 100 times
// finer; tallied against moid_au, report set when they differ by more than 1e-9 au.
template <typename Object>
double against_reference(double moid_au, const Object& object, const PlanetOrbit& planet,
                         std::int32_t grid, Tally& tally, bool& report) {
  const auto start = std::chrono::steady_clock::now();
  const exact::Ellipse planet_ellipse = exact::planet_ellipse(planet);
  double ref = exact::exact_moid(object, planet_ellipse, grid).distance;
  for (const std::int32_t finer : {10 * grid, 100 * grid}) {
    if (std::fabs(moid_au - ref) <= 1e-10) break;
    ref = std::fmin(ref, exact::exact_moid(object, planet_ellipse, finer).distance);
  }
  tally.reference_seconds += seconds_since(start);
  ++tally.compared;
  const double diff = moid_au - ref;
  if (std::fabs(diff) > std::fabs(tally.worst)) tally.worst = diff;
  if (!(std::fabs(diff) <= 1e-9)) {
    ++tally.disagreements;
    report = true;
  }
  return ref;
}

void check(std::int32_t number, const PlanetOrbit& planet, const ExactMoidPlanet& exact_planet,
           const MoidSearch& search, std::int32_t grid, const Orbit& o, Tally& tally) {
  if (!(o.e >= 0.0 && o.e < 1.0)) return;
  auto start = std::chrono::steady_clock::now();
  const ExactMoidResult r =
      exact_moid(exact_planet, o.argper_deg, o.node_deg, o.incl_deg, o.e, o.a);
  tally.exact_seconds += seconds_since(start);
  ++tally.checked;
  tally.evaluations += r.evaluations;
  tally.most_evaluations = std::max(tally.most_evaluations, r.evaluations);
  const double sampled = taba_fast(search, o.argper_deg, o.node_deg, o.incl_deg, o.e, o.a);
  const double rounding = 1e-12 + 1e-15 * o.a;
  bool report = false;
  if (!r.certified) {
    ++tally.uncertified;
    report = true;
  }
  if (sampled < 99.0 && !(r.moid_au <= sampled + rounding)) {
    ++tally.above_taba;
    report = true;
  }
  double ref = NAN;
  if (o.e <= 0.9999) {
    const exact::Ellipse object =
        exact::object_ellipse(o.argper_deg, o.node_deg, o.incl_deg, o.e, o.a);
    ref = against_reference(r.moid_au, object, planet, grid, tally, report);
  }
  if (report) {
    std::printf(
        "MISMATCH planet %d orbit %.17g %.17g %.17g %.17g %.17g: exact %.17g (certified %d, %d "
        "evaluations) reference %.17g taba %.17g\n",
        number, o.argper_deg, o.node_deg, o.incl_deg, o.e, o.a, r.moid_au, r.certified ? 1 : 0,
        r.evaluations, ref, sampled);
  }
}

// One conic through exact_moid_conic against the reference for conics.
void check_conic(std::int32_t number, const PlanetOrbit& planet,
                 const ExactMoidPlanet& exact_planet, std::int32_t grid,
                 const moid_testing::Conic& o, bool crossing, Tally& tally) {
  auto start = std::chrono::steady_clock::now();
  const ExactMoidResult r =
      exact_moid_conic(exact_planet, o.argper_deg, o.node_deg, o.incl_deg, o.e, o.q);
  tally.exact_seconds += seconds_since(start);
  ++tally.checked;
  tally.evaluations += r.evaluations;
  tally.most_evaluations = std::max(tally.most_evaluations, r.evaluations);
  bool report = false;
  if (!r.certified) {
    ++tally.uncertified;
    report = true;
  }
  // An orbit through the planet's orbit at a node: MOID 0, counted with those above taba.
  if (crossing && !(r.moid_au <= 1e-10)) {
    ++tally.above_taba;
    report = true;
  }
  const exact::Conic object = exact::object_conic(o.argper_deg, o.node_deg, o.incl_deg, o.e, o.q);
  const double ref = against_reference(r.moid_au, object, planet, grid, tally, report);
  if (report) {
    std::printf(
        "MISMATCH planet %d conic %.17g %.17g %.17g %.17g q %.17g: exact %.17g (certified %d, "
        "%d evaluations) reference %.17g\n",
        number, o.argper_deg, o.node_deg, o.incl_deg, o.e, o.q, r.moid_au, r.certified ? 1 : 0,
        r.evaluations, ref);
  }
}

// The pairs of the pair mix in both orders against the reference between two ellipses; the
// time of every call goes into times (us).
Tally check_pairs(std::int64_t count, const std::vector<Orbit>& real, std::int32_t grid,
                  std::int64_t& asymmetric, std::vector<double>& times) {
  std::vector<Orbit> bound;
  for (const Orbit& o : real) {
    if (o.e >= 0.0 && o.e < 1.0 && o.a > 0.0 && o.a < 100.0) bound.push_back(o);
  }
  moid_testing::PairMix mix(bound, 5000);
  Tally tally;
  for (std::int64_t n = 0; n < count; ++n) {
    const auto [one, two] = mix.next(n);
    ExactMoidResult r[2];
    for (int k = 0; k < 2; ++k) {
      const Orbit& object = k == 0 ? one : two;
      const PlanetOrbit second = moid_testing::as_planet(k == 0 ? two : one);
      const auto start = std::chrono::steady_clock::now();
      r[k] = exact_moid(make_exact_moid_planet(second, second.a_p), object.argper_deg,
                        object.node_deg, object.incl_deg, object.e, object.a);
      const double seconds = seconds_since(start);
      tally.exact_seconds += seconds;
      times.push_back(1e6 * seconds);
      ++tally.checked;
      tally.evaluations += r[k].evaluations;
      tally.most_evaluations = std::max(tally.most_evaluations, r[k].evaluations);
    }
    const auto start = std::chrono::steady_clock::now();
    const exact::PairMoid ref = exact::exact_moid_between(
        exact::object_ellipse(one.argper_deg, one.node_deg, one.incl_deg, one.e, one.a),
        exact::object_ellipse(two.argper_deg, two.node_deg, two.incl_deg, two.e, two.a), grid);
    tally.reference_seconds += seconds_since(start);
    ++tally.compared;
    bool report = false;
    for (const ExactMoidResult& x : r) {
      const double diff = x.moid_au - ref.distance;
      if (std::fabs(diff) > std::fabs(tally.worst)) tally.worst = diff;
      if (!(std::fabs(diff) <= 1e-9)) {
        ++tally.disagreements;
        report = true;
      }
      if (!x.certified) {
        ++tally.uncertified;
        report = true;
      }
    }
    if (!(std::fabs(r[0].moid_au - r[1].moid_au) <= 1e-12)) {
      ++asymmetric;
      report = true;
    }
    if (report) {
      std::printf(
          "MISMATCH pair %.17g %.17g %.17g %.17g %.17g and %.17g %.17g %.17g %.17g %.17g: exact "
          "%.17g and %.17g (certified %d %d) reference %.17g\n",
          one.argper_deg, one.node_deg, one.incl_deg, one.e, one.a, two.argper_deg, two.node_deg,
          two.incl_deg, two.e, two.a, r[0].moid_au, r[1].moid_au, r[0].certified ? 1 : 0,
          r[1].certified ? 1 : 0, ref.distance);
    }
  }
  return tally;
}

int run(int argc, char** argv) {
  const std::int64_t per_planet = argc > 1 ? std::atoll(argv[1]) : 200000;
  const auto grid = static_cast<std::int32_t>(argc > 2 ? std::atoi(argv[2]) : 1440);
  const bool with_real = argc > 3 ? std::atoi(argv[3]) != 0 : true;
  const std::string planets = argc > 4 ? argv[4] : "12345678";
  const std::int64_t conics_per_planet = argc > 5 ? std::atoll(argv[5]) : 20000;
  const std::int64_t pairs_count = argc > 6 ? std::atoll(argv[6]) : 20000;
  // taba's moid_max per planet, as a run would choose it.
  const double moid_max[] = {0.05, 0.05, 0.05, 0.1, 0.5, 0.5, 0.5, 0.5};

  std::vector<Orbit> real;
  for (const char* name : moid_testing::real_catalogues) {
    if (!with_real) break;
    const std::vector<Orbit> part = moid_testing::read_catalogue_orbits(data_path(name));
    real.insert(real.end(), part.begin(), part.end());
  }
  std::printf(
      "exact_moid against the reference (table of %d anomalies): %lld mixed orbits per planet "
      "plus %zu real records\n",
      grid, static_cast<long long>(per_planet), real.size());
  std::printf("%6s %9s %9s %12s %9s %9s %8s %8s %10s %10s\n", "planet", "compared", "disagree",
              "worst", ">taba", "uncert", "evals", "max", "exact us", "ref us");
  Tally total;
  for (const char digit : planets) {
    const std::int32_t number = digit - '0';
    PlanetOrbit planet;
    if (!choose_planet(number, planet)) continue;
    const ExactMoidPlanet exact_planet = make_exact_moid_planet(planet, planet.a_p);
    const auto search = std::make_unique<MoidSearch>(
        make_moid_search(planet, planet.steps, moid_max[number - 1], planet.a_p));
    moid_testing::OrbitMix mix(planet, 3000 + static_cast<std::uint64_t>(number));
    Tally tally;
    for (std::int64_t n = 0; n < per_planet; ++n) {
      check(number, planet, exact_planet, *search, grid, mix.next(n, moid_max[number - 1]), tally);
    }
    for (const Orbit& o : real) check(number, planet, exact_planet, *search, grid, o, tally);
    tally.print(std::to_string(number));
    std::fflush(stdout);
    total.add(tally);
  }
  total.print("all");

  std::printf("exact_moid_conic against the reference for conics: %lld conics per planet\n",
              static_cast<long long>(conics_per_planet));
  std::printf("%6s %9s %9s %12s %9s %9s %8s %8s %10s %10s\n", "planet", "compared", "disagree",
              "worst", "!cross", "uncert", "evals", "max", "exact us", "ref us");
  Tally conics;
  for (const char digit : planets) {
    const std::int32_t number = digit - '0';
    PlanetOrbit planet;
    if (conics_per_planet <= 0 || !choose_planet(number, planet)) continue;
    const ExactMoidPlanet exact_planet = make_exact_moid_planet(planet, planet.a_p);
    moid_testing::ConicMix mix(planet, 4000 + static_cast<std::uint64_t>(number));
    Tally tally;
    for (std::int64_t n = 0; n < conics_per_planet; ++n) {
      check_conic(number, planet, exact_planet, grid, mix.next(n),
                  moid_testing::ConicMix::crossing(n), tally);
    }
    tally.print(std::to_string(number));
    std::fflush(stdout);
    conics.add(tally);
  }
  if (conics.checked > 0) conics.print("all");
  total.add(conics);

  std::int64_t asymmetric = 0;
  if (pairs_count > 0) {
    std::printf(
        "exact_moid between two ellipses, both orders, against the reference: %lld "
        "pairs\n",
        static_cast<long long>(pairs_count));
    std::printf("%6s %9s %9s %12s %9s %9s %8s %8s %10s %10s %10s\n", "", "compared", "disagree",
                "worst", "asymm", "uncert", "evals", "max", "exact us", "ref us", "median us");
    std::vector<double> times;
    const Tally pairs = check_pairs(pairs_count, real, grid, asymmetric, times);
    std::sort(times.begin(), times.end());
    std::printf(
        "%6s %9lld %9lld %12.3g %9lld %9lld %8.1f %8d %10.2f %10.1f %10.2f\n", "pairs",
        static_cast<long long>(pairs.compared), static_cast<long long>(pairs.disagreements),
        pairs.worst, static_cast<long long>(asymmetric), static_cast<long long>(pairs.uncertified),
        static_cast<double>(pairs.evaluations) / static_cast<double>(pairs.checked),
        pairs.most_evaluations, 1e6 * pairs.exact_seconds / static_cast<double>(pairs.checked),
        1e6 * pairs.reference_seconds / static_cast<double>(pairs.compared),
        times[times.size() / 2]);
    total.add(pairs);
  }
  const std::int64_t failures =
      total.disagreements + total.above_taba + total.uncertified + asymmetric;
  std::printf("failures: %lld\n", static_cast<long long>(failures));
  return failures == 0 ? 0 : 1;
}

}  // namespace
}  // namespace orbsieve

int main(int argc, char** argv) { return orbsieve::run(argc, argv); }
