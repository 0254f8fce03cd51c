#include "testing/moid_orbits.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace orbsieve::moid_testing {
namespace {

// One field of a record line (0-based first column, width) as a number; false when the line is
// too short or the field is blank or not a whole number.
bool read_orbit_field(const std::string& line, std::size_t first, std::size_t width,
                      double& out) {
  if (line.size() < first + width) return false;
  const std::string text = line.substr(first, width);
  const char* begin = text.c_str();
  while (*begin == ' ') ++begin;
  if (*begin == '\0') return false;
  char* end = nullptr;
  out = std::strtod(begin, &end);
  while (*end == ' ') ++end;
  return *end == '\0';
}

}  // namespace

PlanetOrbit planet(std::int32_t number) {
  PlanetOrbit p;
  if (!choose_planet(number, p)) {
    throw std::invalid_argument("no planet number " + std::to_string(number));
  }
  return p;
}

std::vector<Orbit> read_catalogue_orbits(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read the catalogue " + path);
  std::vector<Orbit> out;
  std::string line;
  while (std::getline(in, line)) {
    Orbit o{};
    if (read_orbit_field(line, 35, 11, o.argper_deg) &&
        read_orbit_field(line, 46, 11, o.node_deg) && read_orbit_field(line, 57, 11, o.incl_deg) &&
        read_orbit_field(line, 68, 11, o.e) && read_orbit_field(line, 91, 12, o.a)) {
      out.push_back(o);
    }
  }
  return out;
}

}  // namespace orbsieve::moid_testing
