// The compiled core of the Python module orbsieve: the table's column list, and the exact
// MOID and the Tisserand parameter over arrays of orbits, computed on every core with the
// interpreter's lock released. The package (orbsieve/__init__.py) broadcasts and checks the
// arguments; here every array is one-dimensional, contiguous float64 and of one length.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <charconv>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "catalogue/orbit_record.h"
#include "dynamics/conic.h"
#include "dynamics/constants.h"
#include "dynamics/exact_moid.h"
#include "dynamics/exact_moid_between.h"
#include "dynamics/orbit_class.h"
#include "dynamics/planet_epoch.h"
#include "dynamics/planets.h"
#include "dynamics/similarity.h"
#include "python/catalogue_reader.h"
#include "reports/csv_table.h"

namespace py = pybind11;
using namespace pybind11::literals;

namespace orbsieve {
namespace {

using Array = py::array_t<double, py::array::c_style | py::array::forcecast>;

// Orbits handed out to the workers at a time: small enough to share the work evenly, large
// enough that the shared counter costs nothing.
constexpr std::size_t orbits_per_claim = 256;

// How often the waiting caller looks for a pending signal (Ctrl+C).
constexpr auto signal_check_interval = std::chrono::milliseconds(20);

// Runs work(first, last) over [0, n) on every core, without the interpreter's lock. A signal
// the interpreter has a handler for (KeyboardInterrupt) stops the workers at their next claim
// and is raised here once they have ended.
template <typename Work>
void run_on_every_core(std::size_t n, const Work& work) {
  if (n == 0) return;
  const std::size_t claims = (n + orbits_per_claim - 1) / orbits_per_claim;
  const std::size_t workers =
      std::min<std::size_t>(std::max(1u, std::thread::hardware_concurrency()), claims);
  std::atomic<std::size_t> next{0};
  std::atomic<bool> stop{false};
  std::size_t running = workers;
  std::mutex mutex;
  std::condition_variable finished;
  bool interrupted = false;
  {
    py::gil_scoped_release release;
    std::vector<std::thread> threads;
    threads.reserve(workers);
    for (std::size_t t = 0; t < workers; ++t) {
      threads.emplace_back([&] {
        for (;;) {
          if (stop.load(std::memory_order_relaxed)) break;
          const std::size_t claim = next.fetch_add(1);
          if (claim >= claims) break;
          const std::size_t first = claim * orbits_per_claim;
          work(first, std::min(n, first + orbits_per_claim));
        }
        std::lock_guard lock(mutex);
        if (--running == 0) finished.notify_one();
      });
    }
    std::unique_lock lock(mutex);
    while (!finished.wait_for(lock, signal_check_interval, [&] { return running == 0; })) {
      lock.unlock();
      {
        py::gil_scoped_acquire acquire;
        interrupted = PyErr_CheckSignals() != 0;
      }
      lock.lock();
      if (interrupted) {
        stop = true;
        break;
      }
    }
    lock.unlock();
    for (std::thread& thread : threads) thread.join();
  }
  if (interrupted) throw py::error_already_set();
}

// The length shared by the arrays (the package has broadcast them).
std::size_t common_length(std::initializer_list<const Array*> arrays) {
  const std::size_t n = static_cast<std::size_t>((*arrays.begin())->size());
  for (const Array* a : arrays) {
    if (a->ndim() != 1 || static_cast<std::size_t>(a->size()) != n) {
      throw std::invalid_argument("the element arrays must be one-dimensional and of one length");
    }
  }
  return n;
}

// An object's exact MOID (au) as the table gives it: from the semimajor axis for an ellipse
// given by a (the asteroids' moid_exact_au), from q for any conic (the comets').
double object_moid(const ExactMoidPlanet& planet, double argper_deg, double node_deg,
                   double incl_deg, double e, double a_or_q_au, bool from_q) {
  if (from_q) {
    return exact_moid_conic(planet, argper_deg, node_deg, incl_deg, e, a_or_q_au, INFINITY)
        .moid_au;
  }
  return exact_moid(planet, argper_deg, node_deg, incl_deg, e, a_or_q_au).moid_au;
}

PlanetOrbit table_planet(std::int32_t number) {
  PlanetOrbit planet;
  if (!choose_planet(number, planet)) {
    throw py::value_error("planet " + std::to_string(number) +
                          ": give 1 (Mercury) to 8 (Neptune)");
  }
  return planet;
}

// The exact MOIDs (au) of orbits with the planet table's orbit of planet `number`, as the
// table's moid_exact_au.
Array exact_moids(std::int32_t number, const Array& argper_deg, const Array& node_deg,
                  const Array& incl_deg, const Array& e, const Array& a_au, bool from_q) {
  const std::size_t n = common_length({&argper_deg, &node_deg, &incl_deg, &e, &a_au});
  const PlanetOrbit table = table_planet(number);
  const ExactMoidPlanet planet = make_exact_moid_planet(table, table.a_p);
  Array out(static_cast<py::ssize_t>(n));
  const double *w = argper_deg.data(), *o = node_deg.data(), *i = incl_deg.data(),
               *ec = e.data(), *a = a_au.data();
  double* moid = out.mutable_data();
  run_on_every_core(n, [&](std::size_t first, std::size_t last) {
    for (std::size_t k = first; k < last; ++k) {
      moid[k] = object_moid(planet, w[k], o[k], i[k], ec[k], a[k], from_q);
    }
  });
  return out;
}

// The exact MOIDs (au) with the planet's osculating orbit at each orbit's epoch (JD, TT), as
// the table's moid_epoch_au; NaN where the epoch lies outside the planet model's span.
Array epoch_moids(std::int32_t number, const Array& argper_deg, const Array& node_deg,
                  const Array& incl_deg, const Array& e, const Array& a_au,
                  const Array& epoch_jd, bool from_q) {
  const std::size_t n = common_length({&argper_deg, &node_deg, &incl_deg, &e, &a_au, &epoch_jd});
  table_planet(number);
  Array out(static_cast<py::ssize_t>(n));
  const double *w = argper_deg.data(), *o = node_deg.data(), *i = incl_deg.data(),
               *ec = e.data(), *a = a_au.data(), *jd = epoch_jd.data();

  // The planet's orbit at each distinct epoch, once, by one integration walked outward from
  // J2000 (the orbits do not depend on the order: the same bits as the command-line run's).
  std::vector<double> epochs;
  for (std::size_t k = 0; k < n; ++k) {
    if (!std::isnan(jd[k])) epochs.push_back(jd[k]);
  }
  std::sort(epochs.begin(), epochs.end());
  epochs.erase(std::unique(epochs.begin(), epochs.end()), epochs.end());
  std::vector<std::size_t> walk(epochs.size());
  for (std::size_t k = 0; k < walk.size(); ++k) walk[k] = k;
  std::stable_sort(walk.begin(), walk.end(), [&](std::size_t x, std::size_t y) {
    return std::fabs(epochs[x] - j2000_jd) < std::fabs(epochs[y] - j2000_jd);
  });
  std::vector<ExactMoidPlanet> orbits(epochs.size());
  std::vector<char> ok(epochs.size(), 0);
  {
    py::gil_scoped_release release;
    SolarSystem system;
    for (std::size_t k : walk) {
      PlanetOrbit orbit;
      ok[k] = planet_orbit_at(number, epochs[k], system, orbit) == PlanetEpochStatus::ok;
      if (ok[k] != 0) orbits[k] = make_exact_moid_planet(orbit, orbit.a_p);
    }
  }

  double* moid = out.mutable_data();
  run_on_every_core(n, [&](std::size_t first, std::size_t last) {
    for (std::size_t k = first; k < last; ++k) {
      const auto at = std::lower_bound(epochs.begin(), epochs.end(), jd[k]);
      const bool found = at != epochs.end() && *at == jd[k];
      const auto index = static_cast<std::size_t>(at - epochs.begin());
      moid[k] = found && ok[index] != 0
                    ? object_moid(orbits[index], w[k], o[k], i[k], ec[k], a[k], from_q)
                    : NAN;
    }
  });
  return out;
}

// The exact MOIDs (au) between pairs of orbits: the first by a, or by q when from_q, the second
// by a; NaN unless one of the two is an ellipse.
Array moids_between(const Array& argper1, const Array& node1, const Array& incl1,
                    const Array& e1, const Array& a1, const Array& argper2, const Array& node2,
                    const Array& incl2, const Array& e2, const Array& a2, bool from_q) {
  const std::size_t n =
      common_length({&argper1, &node1, &incl1, &e1, &a1, &argper2, &node2, &incl2, &e2, &a2});
  Array out(static_cast<py::ssize_t>(n));
  const double *w = argper1.data(), *o = node1.data(), *i = incl1.data(), *ec = e1.data(),
               *a = a1.data(), *w2 = argper2.data(), *o2 = node2.data(), *i2 = incl2.data(),
               *ec2 = e2.data(), *a2p = a2.data();
  double* moid = out.mutable_data();
  run_on_every_core(n, [&](std::size_t first, std::size_t last) {
    for (std::size_t k = first; k < last; ++k) {
      // The pair's MOID as the search orders it (the less needle-like ellipse second): the
      // same bits in either order of the two orbits.
      const PairOrbit one{w[k], o[k], i[k], ec[k], a[k], from_q};
      const PairOrbit two{w2[k], o2[k], i2[k], ec2[k], a2p[k], false};
      moid[k] = exact_moid_between(one, two).moid_au;
    }
  });
  return out;
}

// Tisserand parameters with the planet table's planet `number`: from a, as the asteroids' table
// computes them, NaN unless the orbit is an ellipse (a > 0, 0 <= e < 1); or from q for any
// conic, as the comets' table does (NaN for q <= 0 or e < 0).
Array tisserands(std::int32_t number, const Array& size_au, const Array& e, const Array& incl_deg,
                 bool from_q) {
  const std::size_t n = common_length({&size_au, &e, &incl_deg});
  const PlanetOrbit planet = table_planet(number);
  Array out(static_cast<py::ssize_t>(n));
  const double *s = size_au.data(), *ec = e.data(), *i = incl_deg.data();
  double* t = out.mutable_data();
  run_on_every_core(n, [&](std::size_t first, std::size_t last) {
    for (std::size_t k = first; k < last; ++k) {
      if (from_q) {
        t[k] = tisserand_q(planet, s[k], ec[k], i[k]);
      } else {
        const bool ellipse = s[k] > 0.0 && ec[k] >= 0.0 && ec[k] < 1.0;
        t[k] = ellipse ? tisserand(planet, s[k], ec[k], i[k]) : NAN;
      }
    }
  });
  return out;
}

// Orbit classes as the table's orbit_class gives them, as indices into class_names(): an
// asteroid's from a (as its catalogue line gives it) or q, a comet's from q or a.
py::array_t<std::uint8_t> orbit_classes(const Array& size_au, const Array& e, const Array& incl_deg,
                                        bool from_q, bool comet) {
  const std::size_t n = common_length({&size_au, &e, &incl_deg});
  PlanetOrbit jupiter{};
  choose_planet(5, jupiter);
  py::array_t<std::uint8_t> out(static_cast<py::ssize_t>(n));
  const double *s = size_au.data(), *ec = e.data(), *i = incl_deg.data();
  std::uint8_t* c = out.mutable_data();
  run_on_every_core(n, [&](std::size_t first, std::size_t last) {
    for (std::size_t k = first; k < last; ++k) {
      OrbitClass cls;
      if (!from_q && !comet) {
        OrbitRecord record;
        record.semimajor_axis = s[k];
        record.eccentricity = ec[k];
        record.inclination = i[k];
        cls = asteroid_orbit_class(record);
      } else {
        const double q = from_q ? s[k] : s[k] * (1.0 - ec[k]);
        cls = orbit_class(comet ? BodyKind::comet : BodyKind::asteroid, q, ec[k], i[k],
                          jupiter.a_p);
      }
      c[k] = static_cast<std::uint8_t>(cls);
    }
  });
  return out;
}

// The table's lines (whole lines, no heading) as columns: a float64 array for a real column
// (NaN where empty), a pair (int64 values, bool mask of the empty) for a whole-number column,
// a pair (bool values, bool mask) for a true-or-false column, an object array of str for a text
// column. Numbers read back to the double the program wrote,
// to the bit (from_chars). A line whose fields do not match the kinds raises ValueError.
py::list parse_table(const py::bytes& data, const std::vector<std::string>& kinds) {
  const std::string_view text = data;
  const std::size_t width = kinds.size();
  std::vector<std::vector<double>> reals(width);
  std::vector<std::vector<std::int64_t>> integers(width);
  std::vector<std::vector<bool>> empty(width);
  std::vector<std::vector<std::string>> texts(width);
  std::string field;
  {
    py::gil_scoped_release release;
    std::size_t pos = 0, line_number = 0;
    while (pos < text.size()) {
      ++line_number;
      std::size_t end = text.find('\n', pos);
      if (end == std::string_view::npos) end = text.size();
      std::string_view line = text.substr(pos, end - pos);
      pos = end + 1;
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      std::size_t at = 0;
      for (std::size_t column = 0; column < width; ++column) {
        // One field, unquoted or quoted with its quotes doubled.
        field.clear();
        if (at < line.size() && line[at] == '"') {
          ++at;
          while (at < line.size()) {
            if (line[at] == '"') {
              if (at + 1 < line.size() && line[at + 1] == '"') {
                field += '"';
                at += 2;
                continue;
              }
              ++at;
              break;
            }
            field += line[at++];
          }
        } else {
          const std::size_t comma = std::min(line.find(',', at), line.size());
          field.assign(line.substr(at, comma - at));
          at = comma;
        }
        const bool last = column + 1 == width;
        if (last ? at != line.size() : (at >= line.size() || line[at] != ',')) {
          throw std::invalid_argument("table line " + std::to_string(line_number) +
                                      ": not the table's columns");
        }
        ++at;
        const char* first = field.data();
        const char* past = first + field.size();
        const std::string& kind = kinds[column];
        if (kind == "real") {
          double x = NAN;
          if (!field.empty() && std::from_chars(first, past, x).ptr != past) {
            throw std::invalid_argument("table line " + std::to_string(line_number) + ": " +
                                        field + " is not a number");
          }
          reals[column].push_back(x);
        } else if (kind == "boolean") {
          if (!field.empty() && field != "true" && field != "false") {
            throw std::invalid_argument("table line " + std::to_string(line_number) + ": " +
                                        field + " is not true or false");
          }
          integers[column].push_back(field == "true");
          empty[column].push_back(field.empty());
        } else if (kind == "integer") {
          std::int64_t n = 0;
          if (!field.empty() && std::from_chars(first, past, n).ptr != past) {
            throw std::invalid_argument("table line " + std::to_string(line_number) + ": " +
                                        field + " is not a whole number");
          }
          integers[column].push_back(n);
          empty[column].push_back(field.empty());
        } else {
          texts[column].push_back(field);
        }
      }
    }
  }
  py::list out;
  for (std::size_t column = 0; column < width; ++column) {
    const std::string& kind = kinds[column];
    if (kind == "real") {
      py::array_t<double> a(static_cast<py::ssize_t>(reals[column].size()));
      std::copy(reals[column].begin(), reals[column].end(), a.mutable_data());
      out.append(a);
    } else if (kind == "boolean") {
      const std::size_t n = integers[column].size();
      py::array_t<bool> values(static_cast<py::ssize_t>(n));
      py::array_t<bool> mask(static_cast<py::ssize_t>(n));
      std::transform(integers[column].begin(), integers[column].end(), values.mutable_data(),
                     [](std::int64_t b) { return b != 0; });
      std::copy(empty[column].begin(), empty[column].end(), mask.mutable_data());
      out.append(py::make_tuple(values, mask));
    } else if (kind == "integer") {
      const std::size_t n = integers[column].size();
      py::array_t<std::int64_t> values(static_cast<py::ssize_t>(n));
      py::array_t<bool> mask(static_cast<py::ssize_t>(n));
      std::copy(integers[column].begin(), integers[column].end(), values.mutable_data());
      std::copy(empty[column].begin(), empty[column].end(), mask.mutable_data());
      out.append(py::make_tuple(values, mask));
    } else {
      py::list strings(texts[column].size());
      for (std::size_t k = 0; k < texts[column].size(); ++k) {
        strings[k] = py::str(texts[column][k]);
      }
      out.append(py::module_::import("numpy").attr("array")(strings, "dtype"_a = "object"));
    }
  }
  return out;
}

// The D-criteria (criterion 0: D_SH, 1: D_D, 2: D_H) between orbits and references given by
// their perihelia (q au, angles deg), pair by pair, as the table's d_sh, d_d and d_h.
Array similarities(const Array& q, const Array& e, const Array& incl_deg, const Array& node_deg,
                   const Array& argper_deg, const Array& ref_q, const Array& ref_e,
                   const Array& ref_incl_deg, const Array& ref_node_deg,
                   const Array& ref_argper_deg, int criterion) {
  if (criterion < 0 || criterion > 2) throw py::value_error("criterion: 0, 1 or 2");
  const std::size_t n = common_length({&q, &e, &incl_deg, &node_deg, &argper_deg, &ref_q, &ref_e,
                                       &ref_incl_deg, &ref_node_deg, &ref_argper_deg});
  Array out(static_cast<py::ssize_t>(n));
  const double *q1 = q.data(), *e1 = e.data(), *i1 = incl_deg.data(), *o1 = node_deg.data(),
               *w1 = argper_deg.data(), *q2 = ref_q.data(), *e2 = ref_e.data(),
               *i2 = ref_incl_deg.data(), *o2 = ref_node_deg.data(), *w2 = ref_argper_deg.data();
  double* d = out.mutable_data();
  run_on_every_core(n, [&](std::size_t first, std::size_t last) {
    for (std::size_t k = first; k < last; ++k) {
      const DCriteria c = d_criteria({q1[k], e1[k], i1[k], o1[k], w1[k]},
                                     {q2[k], e2[k], i2[k], o2[k], w2[k]});
      d[k] = criterion == 0 ? c.d_sh : criterion == 1 ? c.d_d : c.d_h;
    }
  });
  return out;
}

// Every pair of ellipses whose pair distance is at most d_max (m/s), as the pairs table holds
// them: indices first < second, d, D_SH and the differences second minus first.
py::dict close_pairs(const Array& a_au, const Array& e, const Array& incl_deg,
                     const Array& node_deg, const Array& argper_deg, double d_max) {
  const std::size_t n = common_length({&a_au, &e, &incl_deg, &node_deg, &argper_deg});
  std::vector<PairElements> orbits(n);
  for (std::size_t k = 0; k < n; ++k) {
    orbits[k] = {a_au.data()[k], e.data()[k], incl_deg.data()[k], node_deg.data()[k],
                 node_deg.data()[k] + argper_deg.data()[k]};
  }
  std::vector<ClosePair> pairs;
  {
    py::gil_scoped_release release;
    const ClosePairSearch search(orbits, d_max);
    const std::size_t queries = search.queries();
    const std::size_t workers = std::max(1u, std::thread::hardware_concurrency());
    std::vector<std::vector<ClosePair>> found(workers);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < workers; ++t) {
      threads.emplace_back([&, t] {
        search.find(queries * t / workers, queries * (t + 1) / workers, found[t]);
      });
    }
    for (std::thread& thread : threads) thread.join();
    for (const std::vector<ClosePair>& f : found) pairs.insert(pairs.end(), f.begin(), f.end());
    std::sort(pairs.begin(), pairs.end(), [](const ClosePair& x, const ClosePair& y) {
      return x.first < y.first || (x.first == y.first && x.second < y.second);
    });
  }
  const auto m = static_cast<py::ssize_t>(pairs.size());
  py::array_t<std::int64_t> first(m), second(m);
  Array d(m), d_sh(m), da(m), de(m), di(m), dnode(m), dlonper(m);
  for (std::size_t k = 0; k < pairs.size(); ++k) {
    const ClosePair& p = pairs[k];
    const PairElements& x = orbits[p.first];
    const PairElements& y = orbits[p.second];
    first.mutable_data()[k] = p.first;
    second.mutable_data()[k] = p.second;
    d.mutable_data()[k] = p.d_m_s;
    // As the pairs table (run/close_pairs.cpp) computes them.
    d_sh.mutable_data()[k] =
        d_criteria({x.a_au * (1.0 - x.e), x.e, x.incl_deg, x.node_deg, argper_deg.data()[p.first]},
                   {y.a_au * (1.0 - y.e), y.e, y.incl_deg, y.node_deg,
                    argper_deg.data()[p.second]})
            .d_sh;
    da.mutable_data()[k] = y.a_au - x.a_au;
    de.mutable_data()[k] = y.e - x.e;
    di.mutable_data()[k] = y.incl_deg - x.incl_deg;
    dnode.mutable_data()[k] = angle_difference_deg(y.node_deg, x.node_deg);
    dlonper.mutable_data()[k] = angle_difference_deg(y.lonper_deg, x.lonper_deg);
  }
  py::dict out;
  out["first"] = first;
  out["second"] = second;
  out["d_m_s"] = d;
  out["d_sh"] = d_sh;
  out["da_au"] = da;
  out["de"] = de;
  out["di_deg"] = di;
  out["dnode_deg"] = dnode;
  out["dlonper_deg"] = dlonper;
  return out;
}

// ---------------------------------------------------------------------------------------------
// The catalogue read in this process, into columns.

// What a column of read_catalogue takes from a row.
enum class RowKind { text, real, integer, boolean };
struct RowColumn {
  const char* name;
  RowKind kind;
  std::string_view CatalogueRow::*text = nullptr;
  std::size_t real = 0;                      // index into CatalogueRow::reals, or of the flag
  std::int64_t CatalogueRow::*integer = nullptr;
  bool CatalogueRow::*has = nullptr;
};

// The table's columns that need no planet, in the table's order.
const RowColumn row_columns[] = {
    {"designation", RowKind::text, &CatalogueRow::designation},
    {"name", RowKind::text, &CatalogueRow::name},
    {"H", RowKind::real, nullptr, 0},
    {"G", RowKind::real, nullptr, 1},
    {"epoch_jd", RowKind::real, nullptr, 2},
    {"M_deg", RowKind::real, nullptr, 3},
    {"argper_deg", RowKind::real, nullptr, 4},
    {"node_deg", RowKind::real, nullptr, 5},
    {"i_deg", RowKind::real, nullptr, 6},
    {"e", RowKind::real, nullptr, 7},
    {"n_deg_per_day", RowKind::real, nullptr, 8},
    {"a_au", RowKind::real, nullptr, 9},
    {"U", RowKind::text, &CatalogueRow::uncertainty},
    {"oppositions", RowKind::integer, nullptr, 0, &CatalogueRow::oppositions,
     &CatalogueRow::has_oppositions},
    {"q_au", RowKind::real, nullptr, 10},
    {"Q_au", RowKind::real, nullptr, 11},
    {"lonper_deg", RowKind::real, nullptr, 12},
    {"lonmed_deg", RowKind::real, nullptr, 13},
    {"orbit_class", RowKind::text, &CatalogueRow::orbit_class},
    {"number", RowKind::integer, nullptr, 0, &CatalogueRow::number, &CatalogueRow::has_number},
    {"provisional", RowKind::text, &CatalogueRow::provisional},
    {"mpc_flags", RowKind::text, &CatalogueRow::mpc_flags},
    {"mpc_orbit_type", RowKind::integer, nullptr, 0, &CatalogueRow::mpc_orbit_type,
     &CatalogueRow::has_mpc_orbit_type},
    {"neo", RowKind::boolean, nullptr, 0, nullptr, &CatalogueRow::has_flags},
    {"km_neo", RowKind::boolean, nullptr, 1, nullptr, &CatalogueRow::has_flags},
    {"pha", RowKind::boolean, nullptr, 2, nullptr, &CatalogueRow::has_flags},
    {"critical_list", RowKind::boolean, nullptr, 3, nullptr, &CatalogueRow::has_flags},
    {"perihelion_jd", RowKind::real, nullptr, 14},
    {"orbit_type", RowKind::text, &CatalogueRow::orbit_type},
};

// Memory that a numpy array comes to own (freed with it): malloc'd, grown and shrunk by realloc,
// so that a column is never copied.
struct RawBuffer {
  void* data = nullptr;
  std::size_t element = 0;
  void reserve(std::size_t n) {
    void* grown = std::realloc(data, std::max<std::size_t>(n, 1) * element);
    if (grown == nullptr) throw std::bad_alloc();
    data = grown;
  }
  template <typename T>
  T* as() {
    return static_cast<T*>(data);
  }
  ~RawBuffer() { std::free(data); }
};

// The texts of an object column: their references are the array's, released with it.
struct OwnedObjects {
  PyObject** items;
  std::size_t n;
};

py::array take_array(RawBuffer& buffer, const char* dtype, std::size_t n) {
  buffer.reserve(n);
  void* data = std::exchange(buffer.data, nullptr);
  py::capsule owner(data, [](void* p) { std::free(p); });
  return py::array(py::dtype(dtype), {static_cast<py::ssize_t>(n)}, {}, data, owner);
}

py::array take_objects(RawBuffer& buffer, std::size_t n) {
  buffer.reserve(n);
  auto* owned = new OwnedObjects{static_cast<PyObject**>(std::exchange(buffer.data, nullptr)), n};
  py::capsule owner(owned, [](void* p) {
    auto* o = static_cast<OwnedObjects*>(p);
    for (std::size_t k = 0; k < o->n; ++k) Py_XDECREF(o->items[k]);
    std::free(o->items);
    delete o;
  });
  return py::array(py::dtype("O"), {static_cast<py::ssize_t>(n)}, {}, owned->items, owner);
}

bool python_interrupted() {
  py::gil_scoped_acquire acquire;
  return PyErr_CheckSignals() != 0;
}

// Rows are taken apart without the interpreter's lock, this many at a time; their texts then
// become str objects with it, and a pending Ctrl+C is looked for.
constexpr std::size_t rows_per_batch = 1024;

class ColumnReader {
 public:
  ColumnReader(const std::string& path, const std::vector<std::string>& names) {
    for (const std::string& name : names) {
      const auto found = std::find_if(std::begin(row_columns), std::end(row_columns),
                                      [&](const RowColumn& c) { return name == c.name; });
      if (found == std::end(row_columns)) throw py::value_error("no column " + name);
      wanted_.push_back(&*found);
    }
    try {
      py::gil_scoped_release release;
      reader_ = std::make_unique<CatalogueReader>(path, &python_interrupted);
    } catch (const CatalogueRefusal& refusal) {
      throw py::value_error(refusal.what());
    } catch (const CatalogueReader::Interrupted&) {
      throw py::error_already_set();
    }
  }

  // Up to max_rows rows: (list of the wanted columns' arrays -- a float64 array, a pair
  // (values, mask) of int64 or bool, an object array of str --, fault), fault None or (report
  // lines, line number) when a fault ended the reading after the rows given.
  py::tuple read(std::size_t max_rows) {
    if (max_rows == 0) throw py::value_error("max_rows: give at least 1");
    const std::size_t width = wanted_.size();
    std::vector<RawBuffer> values(width), masks(width);
    std::size_t capacity = 0, rows = 0;
    const auto grow = [&](std::size_t to) {
      for (std::size_t c = 0; c < width; ++c) {
        const RowKind kind = wanted_[c]->kind;
        values[c].element = kind == RowKind::real      ? sizeof(double)
                            : kind == RowKind::integer ? sizeof(std::int64_t)
                            : kind == RowKind::boolean ? sizeof(bool)
                                                       : sizeof(PyObject*);
        values[c].reserve(to);
        if (kind == RowKind::integer || kind == RowKind::boolean) {
          masks[c].element = sizeof(bool);
          masks[c].reserve(to);
        }
      }
      capacity = to;
    };
    const std::int64_t bound = reader_->lines_left_at_most();
    grow(std::min<std::size_t>(max_rows, bound >= 0 ? static_cast<std::size_t>(bound) + 1 : 65536));
    std::vector<std::string> arena(width);
    std::vector<std::vector<std::uint32_t>> ends(width);
    py::object fault = py::none();
    bool more = !done_;
    while (more && rows < max_rows) {
      for (auto& a : arena) a.clear();
      for (auto& e : ends) e.clear();
      std::size_t batch = 0;
      {
        py::gil_scoped_release release;
        try {
          CatalogueRow row;
          while (batch < rows_per_batch && rows + batch < max_rows) {
            if (!reader_->next(row)) {
              more = false;
              done_ = true;
              break;
            }
            if (rows + batch == capacity) grow(std::min(max_rows, capacity * 2));
            const std::size_t at = rows + batch;
            for (std::size_t c = 0; c < width; ++c) {
              const RowColumn& column = *wanted_[c];
              switch (column.kind) {
                case RowKind::real: {
                  const double x = row.reals[column.real];
                  values[c].as<double>()[at] = std::isfinite(x) ? x : NAN;
                  break;
                }
                case RowKind::integer:
                  values[c].as<std::int64_t>()[at] = row.*column.has ? row.*column.integer : 0;
                  masks[c].as<bool>()[at] = !(row.*column.has);
                  break;
                case RowKind::boolean:
                  values[c].as<bool>()[at] = row.*column.has && row.flags[column.real];
                  masks[c].as<bool>()[at] = !(row.*column.has);
                  break;
                case RowKind::text:
                  arena[c].append(row.*column.text);
                  ends[c].push_back(static_cast<std::uint32_t>(arena[c].size()));
                  break;
              }
            }
            ++batch;
          }
        } catch (const CatalogueFault& f) {
          more = false;
          done_ = true;
          py::gil_scoped_acquire acquire;
          fault = py::make_tuple(f.lines, f.line_number);
        } catch (const CatalogueReader::Interrupted&) {
          done_ = true;
          interrupted_ = true;
        }
      }
      if (interrupted_) {
        finish_texts(values, rows);  // the interrupt's KeyboardInterrupt is set: no more str
        throw py::error_already_set();
      }
      fill_texts(values, arena, ends, rows, batch);
      rows += batch;
      if (PyErr_CheckSignals() != 0) {
        done_ = true;
        finish_texts(values, rows);
        throw py::error_already_set();
      }
    }
    py::list columns;
    for (std::size_t c = 0; c < width; ++c) {
      switch (wanted_[c]->kind) {
        case RowKind::real:
          columns.append(take_array(values[c], "float64", rows));
          break;
        case RowKind::integer:
          columns.append(py::make_tuple(take_array(values[c], "int64", rows),
                                        take_array(masks[c], "bool", rows)));
          break;
        case RowKind::boolean:
          columns.append(py::make_tuple(take_array(values[c], "bool", rows),
                                        take_array(masks[c], "bool", rows)));
          break;
        case RowKind::text:
          columns.append(take_objects(values[c], rows));
          break;
      }
    }
    return py::make_tuple(columns, fault);
  }

  // The remarks as the program's standard error reads back: a catalogue's byte that is not
  // UTF-8 (a Latin-1 designation) is U+FFFD.
  py::list remarks() const {
    py::list out;
    for (const std::string& remark : reader_->remarks()) {
      PyObject* text = PyUnicode_DecodeUTF8(remark.data(), static_cast<Py_ssize_t>(remark.size()),
                                            "replace");
      if (text == nullptr) throw py::error_already_set();
      out.append(py::reinterpret_steal<py::str>(text));
    }
    return out;
  }

 private:
  // The batch's texts as str objects (Latin-1, as the table reads), into rows [first, first+n).
  void fill_texts(std::vector<RawBuffer>& values, const std::vector<std::string>& arena,
                  const std::vector<std::vector<std::uint32_t>>& ends, std::size_t first,
                  std::size_t n) {
    for (std::size_t c = 0; c < wanted_.size(); ++c) {
      if (wanted_[c]->kind != RowKind::text) continue;
      PyObject** items = values[c].as<PyObject*>() + first;
      std::uint32_t begin = 0;
      for (std::size_t k = 0; k < n; ++k) {
        const std::uint32_t end = ends[c][k];
        const std::string_view s(arena[c].data() + begin, end - begin);
        begin = end;
        items[k] = text_object(s);
      }
    }
  }

  // An ended read's object columns, made whole for their release: nothing to hand over.
  void finish_texts(std::vector<RawBuffer>& values, std::size_t rows) {
    for (std::size_t c = 0; c < wanted_.size(); ++c) {
      if (wanted_[c]->kind != RowKind::text) continue;
      PyObject** items = values[c].as<PyObject*>();
      for (std::size_t k = 0; k < rows; ++k) Py_XDECREF(items[k]);
    }
  }

  // A str of the catalogue's Latin-1 bytes; the short ones (classes, flags, U) are shared.
  PyObject* text_object(std::string_view s) {
    if (s.size() <= 4) {
      auto [it, added] = shared_.try_emplace(std::string(s));
      if (added) {
        it->second = py::reinterpret_steal<py::object>(
            PyUnicode_DecodeLatin1(s.data(), static_cast<py::ssize_t>(s.size()), nullptr));
        if (!it->second) throw py::error_already_set();
      }
      PyObject* o = it->second.ptr();
      Py_INCREF(o);
      return o;
    }
    PyObject* o = PyUnicode_DecodeLatin1(s.data(), static_cast<py::ssize_t>(s.size()), nullptr);
    if (o == nullptr) throw py::error_already_set();
    return o;
  }

  std::vector<const RowColumn*> wanted_;
  std::unique_ptr<CatalogueReader> reader_;
  std::unordered_map<std::string, py::object> shared_;
  bool done_ = false;
  bool interrupted_ = false;
};

// ---------------------------------------------------------------------------------------------
// The program's process, which ends with the interpreter's.

// Closes the descriptors first..last (last -1: every one from first up).
void close_descriptor_range(int first, int last) {
  const unsigned top = last < 0 ? ~0u : static_cast<unsigned>(last);
  if (::syscall(SYS_close_range, static_cast<unsigned>(first), top, 0) == 0) return;
  struct rlimit limit {};
  ::getrlimit(RLIMIT_NOFILE, &limit);
  const rlim_t end = std::min<rlim_t>(limit.rlim_cur, 1 << 20);
  for (rlim_t fd = static_cast<rlim_t>(first); fd < end && (last < 0 || fd <= static_cast<rlim_t>(last)); ++fd) {
    ::close(static_cast<int>(fd));
  }
}

// Closes every descriptor from `first` up except those in `keep` (sorted).
void close_descriptors_except(int first, std::initializer_list<int> keep) {
  int from = first;
  for (int fd : keep) {
    if (fd < from) continue;
    if (fd > from) close_descriptor_range(from, fd - 1);
    from = fd + 1;
  }
  close_descriptor_range(from, -1);
}

// Starts the program under a keeper process and returns the keeper's pid, the leader of a
// session of its own (Ctrl+C at a terminal reaches the interpreter only; a signal to the group
// reaches the program). The keeper holds off the interrupt, termination and hangup signals and
// ends with the program, with its exit status (128 + the signal's number when a signal ended
// it). It watches `life`, a pipe whose other end only the interpreter holds: when the
// interpreter ends, however it ends, the pipe reads as ended, and the keeper kills the program,
// removes `remove` (files, then the folders among them, in order) and ends. The program itself
// is killed if the keeper dies (PR_SET_PDEATHSIG). Between fork and exec only calls that are
// safe in a child of a process with threads are made.
int spawn_program(const std::vector<std::string>& argv, int life, int error_fd,
                  const std::vector<std::string>& remove) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<const char*> paths;
  for (const std::string& p : remove) paths.push_back(p.c_str());
  const int null_fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null_fd < 0) throw std::system_error(errno, std::generic_category(), "/dev/null");
  const pid_t keeper = ::fork();
  if (keeper < 0) {
    const int error = errno;
    ::close(null_fd);
    throw std::system_error(error, std::generic_category(), "fork");
  }
  if (keeper > 0) {
    ::close(null_fd);
    return keeper;
  }
  // The keeper.
  ::setsid();
  sigset_t endings;
  sigemptyset(&endings);
  sigaddset(&endings, SIGINT);
  sigaddset(&endings, SIGTERM);
  sigaddset(&endings, SIGHUP);
  ::sigprocmask(SIG_BLOCK, &endings, nullptr);
  {
    int keep[] = {life, error_fd, null_fd};
    std::sort(std::begin(keep), std::end(keep));
    close_descriptors_except(3, {keep[0], keep[1], keep[2]});
  }
  const pid_t self = ::getpid();
  const pid_t program = ::fork();
  if (program == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != self) ::_exit(127);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    for (int sig : {SIGPIPE, SIGXFSZ, SIGINT, SIGTERM, SIGHUP}) ::sigaction(sig, &standard, nullptr);
    const struct rlimit no_core {0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);
    ::dup2(null_fd, 0);
    ::dup2(null_fd, 1);
    ::dup2(error_fd, 2);
    close_descriptors_except(3, {});
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  ::close(null_fd);
  ::close(error_fd);
  if (program < 0) ::_exit(127);
  const int ended_fd = static_cast<int>(::syscall(SYS_pidfd_open, program, 0));
  for (;;) {
    struct pollfd watched[2] = {{life, POLLIN, 0}, {ended_fd, POLLIN, 0}};
    const int n = ::poll(watched, ended_fd >= 0 ? 2 : 1, ended_fd >= 0 ? -1 : 20);
    int status = 0;
    if (::waitpid(program, &status, WNOHANG) == program) {
      ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    }
    if (n > 0 && watched[0].revents != 0) {
      // The interpreter has ended.
      ::kill(program, SIGKILL);
      ::waitpid(program, &status, 0);
      for (const char* path : paths) {
        if (::unlink(path) != 0) ::rmdir(path);
      }
      ::_exit(1);
    }
  }
}

const char* kind_name(CsvKind kind) {
  switch (kind) {
    case CsvKind::text:
      return "text";
    case CsvKind::real:
      return "real";
    case CsvKind::integer:
      return "integer";
    case CsvKind::boolean:
      return "boolean";
  }
  return "text";
}

}  // namespace
}  // namespace orbsieve

PYBIND11_MODULE(_core, m) {
  m.doc() = "The compiled core of orbsieve: the table's columns, exact MOIDs, Tisserand parameters.";
  m.attr("__version__") = ORBSIEVE_VERSION;  // the program's, from the CMake project
  m.def(
      "columns",
      [] {
        py::list out;
        for (const orbsieve::CsvColumn& c : orbsieve::csv_columns()) {
          out.append(py::make_tuple(c.name, orbsieve::kind_name(c.kind)));
        }
        return out;
      },
      "The command line's table columns in order, as (name, kind), kind 'text', 'real', "
      "'integer' or 'boolean'.");
  m.def(
      "reference_columns",
      [] {
        py::list out;
        for (const orbsieve::CsvColumn& c : orbsieve::csv_reference_columns()) {
          out.append(py::make_tuple(c.name, orbsieve::kind_name(c.kind)));
        }
        return out;
      },
      "The columns the table gains with a reference orbit, as (name, kind).");
  m.def(
      "pair_columns",
      [] {
        py::list out;
        for (const orbsieve::CsvColumn& c : orbsieve::csv_pair_columns()) {
          out.append(py::make_tuple(c.name, orbsieve::kind_name(c.kind)));
        }
        return out;
      },
      "The pairs table's columns, as (name, kind).");
  m.def("similarities", &orbsieve::similarities, "q"_a, "e"_a, "incl_deg"_a, "node_deg"_a,
        "argper_deg"_a, "ref_q"_a, "ref_e"_a, "ref_incl_deg"_a, "ref_node_deg"_a,
        "ref_argper_deg"_a, "criterion"_a,
        "D-criteria (0: D_SH, 1: D_D, 2: D_H) between orbits and references, pair by pair.");
  m.def("close_pairs", &orbsieve::close_pairs, "a_au"_a, "e"_a, "incl_deg"_a, "node_deg"_a,
        "argper_deg"_a, "d_max"_a,
        "Every pair of ellipses at most d_max (m/s) apart, with the pairs table's values.");
  m.def("parse_table", &orbsieve::parse_table, "data"_a, "kinds"_a,
        "The table's lines as columns, by kind; numbers to the bit.");
  m.def("spawn_program", &orbsieve::spawn_program, "argv"_a, "life"_a, "error_fd"_a,
        "remove"_a,
        "Starts the program (argv[0] a path) under a keeper that ends it, and removes the paths "
        "`remove`, when the pipe `life` reads as ended; returns the keeper's pid, the leader of "
        "its own session, which ends with the program's exit status.");
  py::class_<orbsieve::ColumnReader>(m, "CatalogueReader")
      .def(py::init<const std::string&, const std::vector<std::string>&>(), "path"_a,
           "columns"_a,
           "Opens a catalogue (plain or gzip, either layout) to read the named columns of the "
           "table; ValueError where the command line refuses it.")
      .def("read", &orbsieve::ColumnReader::read, "max_rows"_a,
           "Up to max_rows rows as (columns, fault): fault None, or (report lines, line "
           "number) where a fault in the catalogue ended the reading.")
      .def("remarks", &orbsieve::ColumnReader::remarks,
           "The remarks the command line's run makes at its end, once read gave the last rows.");
  m.def("exact_moids", &orbsieve::exact_moids, "planet"_a, "argper_deg"_a, "node_deg"_a,
        "incl_deg"_a, "e"_a, "a_au"_a, "from_q"_a = false,
        "Exact MOIDs (au) with the planet table's orbit (a_au holding q for any conic when "
        "from_q); NaN where none exists.");
  m.def("epoch_moids", &orbsieve::epoch_moids, "planet"_a, "argper_deg"_a, "node_deg"_a,
        "incl_deg"_a, "e"_a, "a_au"_a, "epoch_jd"_a, "from_q"_a = false,
        "Exact MOIDs (au) with the planet's osculating orbit at each epoch (JD, TT).");
  m.def("moids_between", &orbsieve::moids_between, "argper1"_a, "node1"_a, "incl1"_a, "e1"_a,
        "a1"_a, "argper2"_a, "node2"_a, "incl2"_a, "e2"_a, "a2"_a, "from_q"_a = false,
        "Exact MOIDs (au) between pairs of orbits; angles in degrees, a in au.");
  m.def("tisserands", &orbsieve::tisserands, "planet"_a, "size_au"_a, "e"_a, "incl_deg"_a,
        "from_q"_a = false,
        "Tisserand parameters with the planet table's planet, from a (ellipses) or q (any conic).");
  m.def("orbit_classes", &orbsieve::orbit_classes, "size_au"_a, "e"_a, "incl_deg"_a,
        "from_q"_a = false, "comet"_a = false,
        "Orbit classes as indices into class_names(), from a or q (au), e and i (deg).");
  m.def(
      "class_names",
      [] {
        py::list out;
        for (int k = 0; k < orbsieve::orbit_class_count; ++k) {
          out.append(std::string(orbsieve::orbit_class_name(static_cast<orbsieve::OrbitClass>(k))));
        }
        return out;
      },
      "Every orbit class's name, in the order of orbit_classes' indices.");
}
