// The compiled core of the Python module orbsieve: the table's column list, and the exact
// MOID and the Tisserand parameter over arrays of orbits, computed on every core with the
// interpreter's lock released. The package (orbsieve/__init__.py) broadcasts and checks the
// arguments; here every array is one-dimensional, contiguous float64 and of one length.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/mman.h>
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
#include "reports/column_table.h"
#include "reports/csv_table.h"
#include "run/ephemerides.h"
#include "run/observing.h"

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
        // A quoted field without its closing quote runs to the line's end.
        next_csv_field(line, at, field);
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

// Memory that a numpy array comes to own (freed with it), grown and shrunk in place or by the
// system's remapping, so that a column is never copied. From 1 MiB on it is pages mapped for it
// alone: when its array goes, they go back to the system at once, and the columns of a next
// chunk never meet the heap that earlier chunks left in pieces.
constexpr std::size_t mapped_from = std::size_t{1} << 20;

struct Memory {
  void* data = nullptr;
  std::size_t bytes = 0;  // asked for; mapped memory spans whole pages
  bool mapped = false;
};

std::size_t whole_pages(std::size_t bytes) {
  static const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  return (bytes + page - 1) / page * page;
}

void release(Memory& m) {
  if (m.data != nullptr) {
    if (m.mapped) {
      ::munmap(m.data, whole_pages(m.bytes));
    } else {
      std::free(m.data);
    }
  }
  m = Memory{};
}

// Makes `m` hold `bytes` (at least 1), keeping what it held up to the smaller size.
void resize(Memory& m, std::size_t bytes) {
  bytes = std::max<std::size_t>(bytes, 1);
  void* data = nullptr;
  if (m.mapped) {
    data = ::mremap(m.data, whole_pages(m.bytes), whole_pages(bytes), MREMAP_MAYMOVE);
    if (data == MAP_FAILED) throw std::bad_alloc();
    m.data = data;
    m.bytes = bytes;
    return;
  }
  if (bytes >= mapped_from) {
    data = ::mmap(nullptr, whole_pages(bytes), PROT_READ | PROT_WRITE,
                  MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (data == MAP_FAILED) throw std::bad_alloc();
    if (m.data != nullptr) {
      std::memcpy(data, m.data, std::min(m.bytes, bytes));
      std::free(m.data);
    }
    m = Memory{data, bytes, true};
    return;
  }
  data = std::realloc(m.data, bytes);
  if (data == nullptr) throw std::bad_alloc();
  m.data = data;
  m.bytes = bytes;
}

struct RawBuffer {
  Memory memory;
  std::size_t element = 0;
  void reserve(std::size_t n) { resize(memory, n * element); }
  template <typename T>
  T* as() {
    return static_cast<T*>(memory.data);
  }
  // The memory, handed over (the buffer is then empty).
  Memory take(std::size_t n) {
    reserve(n);
    return std::exchange(memory, Memory{});
  }
  ~RawBuffer() { release(memory); }
};

// The texts of an object column: their references are the array's, released with it.
struct OwnedObjects {
  Memory memory;
  std::size_t n;
};

py::array take_array(RawBuffer& buffer, const char* dtype, std::size_t n) {
  auto* owned = new Memory(buffer.take(n));
  py::capsule owner(owned, [](void* p) {
    auto* m = static_cast<Memory*>(p);
    release(*m);
    delete m;
  });
  return py::array(py::dtype(dtype), {static_cast<py::ssize_t>(n)}, {}, owned->data, owner);
}

py::array take_objects(RawBuffer& buffer, std::size_t n) {
  auto* owned = new OwnedObjects{buffer.take(n), n};
  py::capsule owner(owned, [](void* p) {
    auto* o = static_cast<OwnedObjects*>(p);
    auto** items = static_cast<PyObject**>(o->memory.data);
    for (std::size_t k = 0; k < o->n; ++k) Py_XDECREF(items[k]);
    release(o->memory);
    delete o;
  });
  return py::array(py::dtype("O"), {static_cast<py::ssize_t>(n)}, {}, owned->memory.data, owner);
}

// Texts of at most this many bytes (classes, flags, U) are one str each, however many rows hold
// them.
constexpr std::size_t shared_size = 4;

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
    std::vector<std::size_t> text_columns;
    for (std::size_t c = 0; c < wanted_.size(); ++c) {
      if (wanted_[c]->kind == RowKind::text) text_columns.push_back(c);
    }
    std::vector<std::uint32_t> begin(wanted_.size(), 0);
    std::vector<std::string_view> row(text_columns.size());
    for (std::size_t k = 0; k < n; ++k) {
      for (std::size_t t = 0; t < text_columns.size(); ++t) {
        const std::size_t c = text_columns[t];
        const std::uint32_t end = ends[c][k];
        row[t] = std::string_view(arena[c].data() + begin[c], end - begin[c]);
        begin[c] = end;
        PyObject** item = values[c].as<PyObject*>() + first + k;
        *item = nullptr;
        // A text the row holds in an earlier column (an object's name that is its provisional
        // designation) is that column's str.
        for (std::size_t u = 0; u < t && row[t].size() > shared_size; ++u) {
          if (row[u] == row[t]) {
            *item = values[text_columns[u]].as<PyObject*>()[first + k];
            Py_INCREF(*item);
            break;
          }
        }
        if (*item == nullptr) *item = text_object(row[t]);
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
    if (s.size() <= shared_size) {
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
// select's table from the program's column table (reports/column_table.h), into columns.

// Fills columns from the records of a column table as its bytes come, a piece at a time; the
// columns are handed over (take) without a copy, each number the program's double to the bit.
class ColumnTableReader {
 public:
  // Takes the whole records of `data` (with what an earlier call left of a record); keeps the
  // bytes of the last record when it is not whole yet. ValueError: bytes that are not a column
  // table of this build.
  void feed(const py::bytes& data) {
    const std::string_view bytes = data;
    if (pending_.empty()) {
      const std::size_t used = take_records(bytes);
      pending_.assign(bytes.substr(used));
    } else {
      pending_.append(bytes);
      const std::size_t used = take_records(pending_);
      pending_.erase(0, used);
    }
  }

  // The columns of the rows taken so far as (names, kinds, columns): a float64 array (NaN where
  // empty), a pair (int64 values, bool mask of the empty) or (bool values, bool mask), an object
  // array of str ("" where empty); kinds "text", "real", "integer" or "boolean". The reader then
  // starts empty again. Before the heading record: no columns.
  py::tuple take() {
    py::list columns;
    for (std::size_t c = 0; c < kinds_.size(); ++c) {
      switch (kinds_[c]) {
        case CsvKind::real:
          columns.append(take_array(values_[c], "float64", rows_));
          break;
        case CsvKind::integer:
          columns.append(py::make_tuple(take_array(values_[c], "int64", rows_),
                                        take_array(masks_[c], "bool", rows_)));
          break;
        case CsvKind::boolean:
          columns.append(py::make_tuple(take_array(values_[c], "bool", rows_),
                                        take_array(masks_[c], "bool", rows_)));
          break;
        case CsvKind::text:
          columns.append(take_objects(values_[c], rows_));
          break;
      }
    }
    py::list kinds;
    for (const CsvKind kind : kinds_) kinds.append(kind_name(kind));
    rows_ = 0;
    capacity_ = 0;
    return py::make_tuple(names_, kinds, columns);
  }

  std::size_t rows() const { return rows_; }
  bool has_heading() const { return heading_; }
  // Bytes of a record not yet whole: a table that ends with some is cut short.
  std::size_t pending() const { return pending_.size(); }

  ~ColumnTableReader() {
    // Texts of rows never taken.
    for (std::size_t c = 0; c < kinds_.size(); ++c) {
      if (kinds_[c] != CsvKind::text || values_[c].memory.data == nullptr) continue;
      PyObject** items = values_[c].as<PyObject*>();
      for (std::size_t k = 0; k < rows_; ++k) Py_XDECREF(items[k]);
    }
  }

 private:
  static const char* kind_name(CsvKind kind) {
    switch (kind) {
      case CsvKind::real:
        return "real";
      case CsvKind::integer:
        return "integer";
      case CsvKind::boolean:
        return "boolean";
      case CsvKind::text:
        break;
    }
    return "text";
  }

  std::size_t take_records(std::string_view bytes) {
    std::size_t used = 0;
    try {
      while (const auto record = next_column_table_record(bytes.substr(used))) {
        if (!heading_) {
          const ColumnTableHeading heading = read_column_table_heading(record->body);
          kinds_ = heading.kinds;
          for (const std::string& name : heading.names) names_.append(py::str(name));
          values_ = std::vector<RawBuffer>(kinds_.size());
          masks_ = std::vector<RawBuffer>(kinds_.size());
          row_texts_.assign(kinds_.size(), {});
          for (std::size_t c = 0; c < kinds_.size(); ++c) {
            const CsvKind kind = kinds_[c];
            values_[c].element = kind == CsvKind::real      ? sizeof(double)
                                 : kind == CsvKind::integer ? sizeof(std::int64_t)
                                 : kind == CsvKind::boolean ? sizeof(bool)
                                                            : sizeof(PyObject*);
            masks_[c].element = sizeof(bool);
          }
          heading_ = true;
        } else {
          add_row(record->body);
        }
        used += record->size;
      }
    } catch (const ColumnTableError& e) {
      throw py::value_error(std::string("the program's column table: ") + e.what());
    }
    return used;
  }

  void grow() {
    const std::size_t to = std::max<std::size_t>(capacity_ * 2, 4096);
    for (std::size_t c = 0; c < kinds_.size(); ++c) {
      const CsvKind kind = kinds_[c];
      values_[c].reserve(to);
      if (kind == CsvKind::integer || kind == CsvKind::boolean) masks_[c].reserve(to);
    }
    capacity_ = to;
  }

  // One row; a row cut short adds nothing.
  void add_row(std::string_view body) {
    if (rows_ == capacity_) grow();
    const std::size_t at = rows_;
    ColumnTableFields fields(body);
    std::size_t texts = 0;  // text objects made for this row, released if it is refused
    try {
      for (std::size_t c = 0; c < kinds_.size(); ++c) {
        switch (kinds_[c]) {
          case CsvKind::real:
            values_[c].as<double>()[at] = fields.real();
            break;
          case CsvKind::integer: {
            const std::optional<std::int64_t> n = fields.integer();
            values_[c].as<std::int64_t>()[at] = n.value_or(0);
            masks_[c].as<bool>()[at] = !n.has_value();
            break;
          }
          case CsvKind::boolean: {
            const std::optional<bool> b = fields.boolean();
            values_[c].as<bool>()[at] = b.value_or(false);
            masks_[c].as<bool>()[at] = !b.has_value();
            break;
          }
          case CsvKind::text: {
            const std::string_view text = fields.text();
            PyObject*& item = values_[c].as<PyObject*>()[at];
            item = nullptr;
            // A text the row holds in an earlier column (an object's name that is its
            // provisional designation) is that column's str.
            for (std::size_t u = 0; u < c && text.size() > shared_size; ++u) {
              if (kinds_[u] == CsvKind::text && row_texts_[u] == text) {
                item = values_[u].as<PyObject*>()[at];
                Py_INCREF(item);
                break;
              }
            }
            if (item == nullptr) item = text_object(text);
            row_texts_[c] = text;
            ++texts;
            break;
          }
        }
      }
      fields.finish();
    } catch (...) {
      for (std::size_t c = 0; c < kinds_.size() && texts > 0; ++c) {
        if (kinds_[c] != CsvKind::text) continue;
        Py_XDECREF(values_[c].as<PyObject*>()[at]);
        --texts;
      }
      throw;
    }
    ++rows_;
  }

  // A str of the field's UTF-8 bytes; the short ones (classes, flags, U) are shared.
  PyObject* text_object(std::string_view s) {
    if (s.size() <= shared_size) {
      auto [it, added] = shared_.try_emplace(std::string(s));
      if (added) {
        it->second = py::reinterpret_steal<py::object>(
            PyUnicode_DecodeUTF8(s.data(), static_cast<py::ssize_t>(s.size()), nullptr));
        if (!it->second) {
          shared_.erase(it);
          throw py::error_already_set();
        }
      }
      PyObject* o = it->second.ptr();
      Py_INCREF(o);
      return o;
    }
    PyObject* o = PyUnicode_DecodeUTF8(s.data(), static_cast<py::ssize_t>(s.size()), nullptr);
    if (o == nullptr) throw py::error_already_set();
    return o;
  }

  std::string pending_;
  std::vector<std::string_view> row_texts_;  // the texts of the row being added
  bool heading_ = false;
  py::list names_;
  std::vector<CsvKind> kinds_;
  std::vector<RawBuffer> values_, masks_;
  std::size_t rows_ = 0, capacity_ = 0;
  std::unordered_map<std::string, py::object> shared_;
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

// The ephemerides of conics at UTC times (texts as --at reads them) from a site (a text as
// --site reads it; empty: the geocentre), by the model ("nbody" or "twobody"). Returned: the
// times as UTC Julian Dates, and rows (object k, time j) at k * times + j, with the columns of
// csv_ephemeris_columns(true). ValueError with the command line's message for a time, site or
// model it refuses.
py::tuple ephemerides(const Array& q_au, const Array& e, const Array& incl_deg,
                      const Array& node_deg, const Array& argper_deg, const Array& perihelion_jd,
                      const Array& epoch_jd, const Array& h, const Array& g,
                      const py::array_t<bool, py::array::c_style | py::array::forcecast>& comet,
                      const std::vector<std::string>& times, const std::string& site_text,
                      const std::string& model_text) {
  const std::size_t n =
      common_length({&q_au, &e, &incl_deg, &node_deg, &argper_deg, &perihelion_jd, &epoch_jd,
                     &h, &g});
  if (comet.ndim() != 1 || static_cast<std::size_t>(comet.size()) != n) {
    throw std::invalid_argument("the element arrays must be one-dimensional and of one length");
  }
  EphemerisModelKind model = EphemerisModelKind::nbody;
  if (model_text == "twobody") {
    model = EphemerisModelKind::twobody;
  } else if (model_text != "nbody") {
    throw std::invalid_argument("--ephemeris-model " + model_text + ": give nbody or twobody");
  }
  SiteOption site;
  if (!site_text.empty()) {
    if (std::string fault = parse_site(site_text, site); !fault.empty()) {
      throw std::invalid_argument(fault);
    }
  }
  const double now = clock_jd_utc();
  std::vector<std::unique_ptr<RunEphemerides>> at;
  auto planets = std::make_shared<GrowingPlanetTable>();
  std::vector<double> jd(times.size());
  bool topocentric = false;
  for (std::size_t j = 0; j < times.size(); ++j) {
    if (std::string fault = parse_time(times[j], now, jd[j]); !fault.empty()) {
      throw std::invalid_argument(fault);
    }
    const RunObserver observer = run_observer(jd[j], site);
    if (!observer.error.empty()) {
      throw std::invalid_argument(observer.error.substr(0, 5) == "--at:"
                                      ? "--at " + times[j] + observer.error.substr(4)
                                      : observer.error);
    }
    topocentric = observer.observer.topocentric;
    at.push_back(std::make_unique<RunEphemerides>(observer.observer, model, SkyWindows{}, planets));
  }
  const std::size_t columns = csv_ephemeris_columns(true).size();
  const std::size_t rows = n * times.size();
  py::array_t<double> out({rows, columns});
  double* values = out.mutable_data();
  const double* q = q_au.data();
  const double* ecc = e.data();
  const double* incl = incl_deg.data();
  const double* node = node_deg.data();
  const double* argper = argper_deg.data();
  const double* tp = perihelion_jd.data();
  const double* epoch = epoch_jd.data();
  const double* hh = h.data();
  const double* gg = g.data();
  const bool* is_comet = comet.data();
  const std::size_t m = times.size();
  run_on_every_core(rows, [&](std::size_t first, std::size_t last) {
    for (std::size_t row = first; row < last; ++row) {
      const std::size_t k = row / m;
      EphemerisObject object;
      ConicOrbit& o = object.orbit;
      o.q_au = q[k];
      o.e = ecc[k];
      o.incl_deg = incl[k];
      o.node_deg = node[k];
      o.argper_deg = argper[k];
      o.perihelion_jd = tp[k];
      o.epoch_jd = std::isnan(epoch[k]) ? tp[k] : epoch[k];
      o.a_au = o.e == 1.0 ? NAN : o.q_au / (1.0 - o.e);
      o.is_orbit = o.q_au > 0 && o.e >= 0 && std::isfinite(o.q_au) && std::isfinite(o.e) &&
                   std::isfinite(o.incl_deg) && std::isfinite(o.node_deg) &&
                   std::isfinite(o.argper_deg) && std::isfinite(o.perihelion_jd) &&
                   std::isfinite(o.epoch_jd);
      object.magnitude.law =
          is_comet[k] ? MagnitudeModel::Law::comet : MagnitudeModel::Law::asteroid;
      object.magnitude.h = hh[k];
      object.magnitude.g = gg[k];
      const CsvEphemeris v = at[row % m]->compute(object);
      const double all[] = {v.ra_deg,          v.dec_deg, v.delta_au, v.r_au,    v.phase_deg,
                            v.elong_deg,       v.v_mag,   v.rate_arcsec_min, v.pa_deg,
                            v.alt_deg,         v.az_deg,  v.airmass,  v.x_au,    v.y_au,
                            v.z_au};
      std::copy(std::begin(all), std::end(all), values + row * columns);
    }
  });
  return py::make_tuple(py::array_t<double>(static_cast<py::ssize_t>(m), jd.data()), out,
                        topocentric);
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
      "ephemeris_columns",
      [] {
        py::list out;
        for (const orbsieve::CsvColumn& c : orbsieve::csv_ephemeris_columns(true)) {
          out.append(py::make_tuple(c.name, orbsieve::kind_name(c.kind)));
        }
        return out;
      },
      "The columns the table gains with a time (--at), those of a site included, as "
      "(name, kind).");
  m.def("ephemerides", &orbsieve::ephemerides, "q_au"_a, "e"_a, "incl_deg"_a, "node_deg"_a,
        "argper_deg"_a, "perihelion_jd"_a, "epoch_jd"_a, "h"_a, "g"_a, "comet"_a, "times"_a,
        "site"_a, "model"_a,
        "Ephemerides of conics at UTC times (texts as --at reads them) from a site (as --site; "
        "empty: the geocentre): (times as UTC JDs, rows object-major by the ephemeris columns, "
        "topocentric).");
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
  py::class_<orbsieve::ColumnTableReader>(m, "ColumnTableReader")
      .def(py::init<>())
      .def("feed", &orbsieve::ColumnTableReader::feed, "data"_a,
           "Takes the whole records of the next bytes of the program's column table.")
      .def("take", &orbsieve::ColumnTableReader::take,
           "(names, kinds, columns) of the rows taken so far; the reader starts empty again.")
      .def_property_readonly("rows", &orbsieve::ColumnTableReader::rows)
      .def_property_readonly("has_heading", &orbsieve::ColumnTableReader::has_heading)
      .def_property_readonly("pending", &orbsieve::ColumnTableReader::pending);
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
