/*
 * Collects the bound orbits of the selected asteroids and comets and lists every pair of them that
 * lies within a distance limit in orbital elements. Each kept object adds one entry to each of
 * three parallel vectors (names, pair elements and argument of perihelion), so a single index
 * names the same object in all three. pairs() splits the search over a small pool of threads,
 * gathers what each thread found and sorts it. line() turns one pair back into a table row from
 * those same vectors, and write() sends every row to the pairs table.
 */
#include "run/close_pairs.h"

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

#include "catalogue/designations.h"
#include "reports/csv_table.h"
#include "reports/reports.h"

namespace orbsieve {
namespace {

// Only the space character is stripped, at both ends; tabs and other whitespace stay in the
// designation.
std::string_view trimmed(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  return s;
}

// Queries handed to a thread at a time.
constexpr std::size_t queries_per_claim = 4096;
// Upper bound on worker threads, whatever hardware_concurrency reports.
constexpr unsigned max_threads = 8;

}  // namespace

// Only bound orbits are kept, and a NaN a or e fails the comparisons, so such an object is
// dropped. Keeping an object appends one entry to each of the three vectors, so the vectors stay
// the same length.
void PairCollector::keep(std::string_view designation, std::int32_t number,
                         const PairElements& elements, double argper_deg) {
  if (!(elements.a_au > 0 && elements.e >= 0 && elements.e < 1 && std::isfinite(elements.a_au))) {
    return;
  }
  Name name;
  // After trimming, the designation is cut to the 12 characters Name can hold; name.size records
  // how many were used, because the array is not NUL-terminated.
  designation = trimmed(designation).substr(0, name.text.size());
  std::copy(designation.begin(), designation.end(), name.text.begin());
  name.size = static_cast<std::uint8_t>(designation.size());
  name.number = number;
  names_.push_back(name);
  elements_.push_back(elements);
  argper_deg_.push_back(argper_deg);
}

void PairCollector::add(const OrbitRecord& r) {
  const std::string_view desig(r.desig.data(), r.desig.size());
  // The fifth element is node plus argument of perihelion, the longitude of perihelion, and the
  // sum is not reduced into 0..360. The raw argument of perihelion is kept separately for
  // d_criteria in line().
  keep(desig, unpack_asteroid_designation(desig).number,
       {r.semimajor_axis, r.eccentricity, r.inclination, r.node, r.node + r.arg_perihelion},
       r.arg_perihelion);
}

void PairCollector::add(const CometRecord& r, const ConicOrbit& o) {
  const std::string_view text = r.text();
  // The comet line's columns 0..3 and 5..11, together with the orbit type, give the number;
  // columns 0..11 are kept as the designation.
  const Designation d =
      unpack_comet_designation(text.substr(0, 4), r.orbit_type, text.substr(5, 7));
  keep(text.substr(0, 12), d.number,
       {o.a_au, o.e, o.incl_deg, o.node_deg, o.node_deg + o.argper_deg}, o.argper_deg);
}

std::vector<ClosePair> PairCollector::pairs() const {
  const ClosePairSearch search(elements_, d_max_);
  const std::size_t n = search.queries();
  // This is a ceiling division. For example, n = 10000 gives (10000 + 4095) / 4096 = 3 claims,
  // starting at queries 0, 4096 and 8192.
  const std::size_t claims = (n + queries_per_claim - 1) / queries_per_claim;
  // hardware_concurrency may report 0, which the clamp raises to 1, and there are never more
  // threads than claims. With n = 0 there are no claims, max(0, 1) = 1, and the calling thread
  // alone finds that nothing is left.
  const unsigned threads = static_cast<unsigned>(std::min<std::size_t>(
      std::clamp(std::thread::hardware_concurrency(), 1u, max_threads), std::max<std::size_t>(claims, 1)));
  // Each thread appends only to its own vector, found[t], so the threads share nothing but the
  // claim counter.
  std::vector<std::vector<ClosePair>> found(threads);
  std::atomic<std::size_t> next{0};
  const auto work = [&](unsigned t) {
    for (;;) {
      // fetch_add hands each claim number to exactly one thread. Threads that finish early take
      // more claims, which balances the load without a fixed split.
      const std::size_t claim = next.fetch_add(1);
      if (claim >= claims) return;
      search.find(claim * queries_per_claim, (claim + 1) * queries_per_claim, found[t]);
    }
  };
  // The signal endings run on the run's own thread only.
  sigset_t endings, saved;
  sigemptyset(&endings);
  sigaddset(&endings, SIGINT);
  sigaddset(&endings, SIGTERM);
  sigaddset(&endings, SIGHUP);
  std::vector<std::thread> workers;
  // New threads inherit the creating thread's signal mask, so the three signals are blocked only
  // while the workers are created. The saved mask is restored at once, which leaves the calling
  // thread as the one that receives them.
  pthread_sigmask(SIG_BLOCK, &endings, &saved);
  for (unsigned t = 1; t < threads; ++t) workers.emplace_back(work, t);
  pthread_sigmask(SIG_SETMASK, &saved, nullptr);
  // The calling thread works as thread 0 alongside the workers and then waits for them.
  work(0);
  for (std::thread& w : workers) w.join();
  std::vector<ClosePair> all;
  for (const std::vector<ClosePair>& f : found) all.insert(all.end(), f.begin(), f.end());
  // Claims finish in an order that depends on thread timing, so sorting by (first, second) makes
  // the output the same on every run.
  std::sort(all.begin(), all.end(), [](const ClosePair& x, const ClosePair& y) {
    return x.first < y.first || (x.first == y.first && x.second < y.second);
  });
  return all;
}

std::string PairCollector::line(const ClosePair& p) const {
  const PairElements& a = elements_[p.first];
  const PairElements& b = elements_[p.second];
  const Name& na = names_[p.first];
  const Name& nb = names_[p.second];
  // d_criteria takes the perihelion distance q = a(1 - e); for a = 2 au and e = 0.25 this gives q
  // = 1.5 au.
  const DCriteria d =
      d_criteria({a.a_au * (1.0 - a.e), a.e, a.incl_deg, a.node_deg, argper_deg_[p.first]},
                 {b.a_au * (1.0 - b.e), b.e, b.incl_deg, b.node_deg, argper_deg_[p.second]});
  CsvPairValues v;
  v.d_m_s = p.d_m_s;
  v.d_sh = d.d_sh;
  v.da_au = b.a_au - a.a_au;
  v.de = b.e - a.e;
  v.di_deg = b.incl_deg - a.incl_deg;
  // The two angles go through angle_difference_deg, while a, e and i are plain differences taken
  // as second minus first.
  v.dnode_deg = angle_difference_deg(b.node_deg, a.node_deg);
  v.dlonper_deg = angle_difference_deg(b.lonper_deg, a.lonper_deg);
  return csv_pair_line({std::string_view(na.text.data(), na.size), na.number},
                       {std::string_view(nb.text.data(), nb.size), nb.number}, v);
}

void PairCollector::write() const {
  // pairs() runs the whole search again on each call, and the rows come out in its sorted order.
  for (const ClosePair& p : pairs()) write_pairs_line(line(p));
}

}  // namespace orbsieve
