// The compiled core of the Python module orbsieve: the table's column list, and the exact
// MOID and the Tisserand parameter over arrays of orbits, computed on every core with the
// interpreter's lock released. The package (orbsieve/__init__.py) broadcasts and checks the
// arguments; here every array is one-dimensional, contiguous float64 and of one length.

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
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "catalogue/orbit_record.h"
#include "dynamics/conic.h"
#include "dynamics/constants.h"
#include "dynamics/exact_moid.h"
#include "dynamics/orbit_class.h"
#include "dynamics/planet_epoch.h"
#include "dynamics/planets.h"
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

// The exact MOIDs (au) between pairs of orbits; the second of each pair is any ellipse.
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
      PlanetOrbit other;
      other.a_p = a2p[k];
      other.e_p = ec2[k];
      other.i_p = i2[k] * OrbitConstants::deg;
      other.node_p = o2[k] * OrbitConstants::deg;
      other.argper_p = w2[k] * OrbitConstants::deg;
      const ExactMoidPlanet planet = make_exact_moid_planet(other, other.a_p);
      moid[k] = object_moid(planet, w[k], o[k], i[k], ec[k], a[k], from_q);
    }
  });
  return out;
}

// Tisserand parameters with the planet table's planet `number`: from a, as the asteroids' table
// computes them (NaN unless 0 <= e < 1), or from q for any conic, as the comets' table does.
Array tisserands(std::int32_t number, const Array& size_au, const Array& e, const Array& incl_deg,
                 bool from_q) {
  const std::size_t n = common_length({&size_au, &e, &incl_deg});
  const PlanetOrbit planet = table_planet(number);
  Array out(static_cast<py::ssize_t>(n));
  const double *s = size_au.data(), *ec = e.data(), *i = incl_deg.data();
  double* t = out.mutable_data();
  run_on_every_core(n, [&](std::size_t first, std::size_t last) {
    for (std::size_t k = first; k < last; ++k) {
      t[k] = from_q ? tisserand_q(planet, s[k], ec[k], i[k]) : tisserand(planet, s[k], ec[k], i[k]);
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
  m.def("parse_table", &orbsieve::parse_table, "data"_a, "kinds"_a,
        "The table's lines as columns, by kind; numbers to the bit.");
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
