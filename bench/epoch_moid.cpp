// How close an exact MOID with the planet's osculating orbit at the object's epoch comes to the
// MOID that JPL published, against the same with the fixed planet table. A measurement, not a
// test: it prints figures and always succeeds when the data can be read.
//
//   epoch_moid [catalogue] [published_csv]
//
// Defaults: tests/data/published_moid/jpl_moid.dat and jpl_moid.csv of the source tree. For the
// Earth (every record) and Jupiter (the records with a published Jupiter MOID), by source and
// over all, prints the median, 99th percentile and largest |computed - published| (au), and how
// many objects the computed MOID puts on the other side of 0.05 au than the published one.
// The MOIDs are exact (testing/exact_moid_reference.h); the object's elements are the
// catalogue's, rounded as its columns hold them; the epoch is pacjd of the packed epoch.

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "catalogue/pacjd.h"
#include "dynamics/planet_epoch.h"
#include "dynamics/planets.h"
#include "testing/exact_moid_reference.h"

namespace orbsieve {
namespace {

struct Object {
  std::string desig;
  char epoch[5];
  double argper_deg, node_deg, incl_deg, e, a;
  std::string earth_moid, jupiter_moid, source;
};

bool number_at(const std::string& line, std::size_t first, std::size_t width, double& out) {
  if (line.size() < first + width) return false;
  const std::string text = line.substr(first, width);
  char* end = nullptr;
  out = std::strtod(text.c_str(), &end);
  return end != text.c_str();
}

// Records are the lines with full stops in columns 11 and 17.
std::vector<Object> read_catalogue(const std::string& path) {
  std::vector<Object> out;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.size() < 202 || line[10] != '.' || line[16] != '.') continue;
    Object o{};
    o.desig = line.substr(0, 7);
    o.desig.erase(o.desig.find_last_not_of(' ') + 1);
    std::copy_n(line.begin() + 20, 5, o.epoch);
    if (!number_at(line, 35, 11, o.argper_deg) || !number_at(line, 46, 11, o.node_deg) ||
        !number_at(line, 57, 11, o.incl_deg) || !number_at(line, 68, 11, o.e) ||
        !number_at(line, 91, 12, o.a)) {
      std::fprintf(stderr, "unreadable record: %s\n", line.c_str());
      std::exit(1);
    }
    out.push_back(o);
  }
  return out;
}

// designation,earth_moid,jupiter_moid,source, row by row in the catalogue's order.
void read_published(const std::string& path, std::vector<Object>& objects) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);  // heading
  std::size_t k = 0;
  while (std::getline(in, line)) {
    std::vector<std::string> cells;
    std::stringstream row(line);
    std::string cell;
    while (std::getline(row, cell, ',')) cells.push_back(cell);
    if (line.back() == ',') cells.emplace_back();
    if (k >= objects.size() || cells.size() != 4 || cells[0] != objects[k].desig) {
      std::fprintf(stderr, "%s: row %zu does not match the catalogue\n", path.c_str(), k + 1);
      std::exit(1);
    }
    objects[k].earth_moid = cells[1];
    objects[k].jupiter_moid = cells[2];
    objects[k].source = cells[3];
    ++k;
  }
  if (k != objects.size()) {
    std::fprintf(stderr, "%s: %zu rows for %zu records\n", path.c_str(), k, objects.size());
    std::exit(1);
  }
}

struct Diffs {
  std::vector<double> abs_diff;
  int side_changes = 0;  // published and computed on either side of 0.05 au
  int failures = 0;      // epoch outside the model's span
};

void add(Diffs& d, double computed, double published) {
  d.abs_diff.push_back(std::abs(computed - published));
  if ((computed <= 0.05) != (published <= 0.05)) ++d.side_changes;
}

double percentile(std::vector<double> v, double q) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  const auto i = static_cast<std::size_t>(q * static_cast<double>(v.size() - 1) + 0.5);
  return v[i];
}

void print_row(const char* planet, const std::string& group, const char* model, const Diffs& d) {
  std::printf("%-8s %-4s %-6s %6zu %10.3g %10.3g %10.3g %6d %5d\n", planet, group.c_str(), model,
              d.abs_diff.size(), percentile(d.abs_diff, 0.5), percentile(d.abs_diff, 0.99),
              d.abs_diff.empty() ? 0.0 : *std::max_element(d.abs_diff.begin(), d.abs_diff.end()),
              d.side_changes, d.failures);
}

int run(const std::string& catalogue, const std::string& published) {
  std::vector<Object> objects = read_catalogue(catalogue);
  read_published(published, objects);
  std::printf("%zu records from %s\n\n", objects.size(), catalogue.c_str());
  std::printf("%-8s %-4s %-6s %6s %10s %10s %10s %6s %5s\n", "planet", "src", "orbit", "n",
              "median", "p99", "max", "side", "span");

  const auto start = std::chrono::steady_clock::now();
  int calls = 0;
  for (const std::int32_t number : {3, 5}) {
    SolarSystem system;
    const char* name = number == 3 ? "Earth" : "Jupiter";
    PlanetOrbit table;
    choose_planet(number, table);
    const exact::Ellipse table_ellipse = exact::planet_ellipse(table);
    // Per source, then all: [0] epoch orbit, [1] fixed table.
    std::map<std::string, std::array<Diffs, 2>> groups;
    for (const Object& o : objects) {
      const std::string& text = number == 3 ? o.earth_moid : o.jupiter_moid;
      if (text.empty()) continue;
      const double published_moid = std::strtod(text.c_str(), nullptr);
      const exact::Ellipse object =
          exact::object_ellipse(o.argper_deg, o.node_deg, o.incl_deg, o.e, o.a);
      auto& by_source = groups[o.source];
      auto& all = groups["all"];

      const double jd =
          pacjd(o.epoch[0], o.epoch[1] - '0', o.epoch[2] - '0', o.epoch[3], o.epoch[4]);
      PlanetOrbit at_epoch;
      if (planet_orbit_at(number, jd, system, at_epoch) == PlanetEpochStatus::ok) {
        const double moid = exact::exact_moid(object, exact::planet_ellipse(at_epoch)).distance;
        add(by_source[0], moid, published_moid);
        add(all[0], moid, published_moid);
        ++calls;
      } else {
        ++by_source[0].failures;
        ++all[0].failures;
      }
      const double moid_table = exact::exact_moid(object, table_ellipse).distance;
      add(by_source[1], moid_table, published_moid);
      add(all[1], moid_table, published_moid);
      ++calls;
    }
    for (const auto& [group, diffs] : groups) {
      print_row(name, group, "epoch", diffs[0]);
      print_row(name, group, "table", diffs[1]);
    }
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("\n%d exact MOIDs in %.1f s\n", calls, seconds);
  std::printf("side: objects on the other side of 0.05 au; span: epochs outside the model\n");
  return 0;
}

}  // namespace
}  // namespace orbsieve

int main(int argc, char** argv) {
  const std::string dir = std::string(ORBSIEVE_SOURCE_DIR) + "/tests/data/published_moid/";
  const std::string catalogue = argc > 1 ? argv[1] : dir + "jpl_moid.dat";
  const std::string published = argc > 2 ? argv[2] : dir + "jpl_moid.csv";
  return orbsieve::run(catalogue, published);
}
