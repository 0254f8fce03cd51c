#include "dynamics/planets.h"

#include <array>
#include <cmath>

#include "dynamics/constants.h"

namespace orbsieve {
namespace {

// One row of the planet table. The angles are single precision on purpose: the values the
// program has always used are the nearest floats to the decimals below, widened to double.
struct PlanetRow {
  double a_au;
  double e;
  float incl_deg;
  float node_deg;
  float argper_deg;
  std::int32_t steps;
};

// Orbits of the eight major planets, ecliptic angles in degrees. The last column is the number
// of samples per revolution of the object's orbit in the MOID search, larger for the outer
// planets, whose orbits are longer.
constexpr std::array<PlanetRow, 8> planet_table{{
    {0.3870989, 0.2056221, 7.005f, 48.3307f, 29.1241f, 1000},     // 1 Mercury
    {0.7233379, 0.0067716, 3.39457f, 76.6822f, 54.8198f, 1000},   // 2 Venus
    {0.9999884, 0.0167368, 0.00012f, 25.3f, 77.7406f, 1000},      // 3 Earth
    {1.523675, 0.09329, 1.84989f, 49.5616f, 286.5091f, 2000},     // 4 Mars
    {5.203997, 0.0487196, 1.30467f, 100.4839f, 275.0919f, 2000},  // 5 Jupiter
    {9.58195, 0.0552731, 2.48524f, 113.6439f, 335.5037f, 4000},   // 6 Saturn
    {19.24745, 0.0437152, 0.77273f, 74.0141f, 97.4113f, 4000},    // 7 Uranus
    {30.14118, 0.0111681, 1.76763f, 131.796f, 259.254f, 5000},    // 8 Neptune
}};

}  // namespace

bool choose_planet(std::int32_t number, PlanetOrbit& out) {
  if (number < 1 || number > static_cast<std::int32_t>(planet_table.size())) return false;
  const PlanetRow& row = planet_table[static_cast<std::size_t>(number - 1)];
  out.a_p = row.a_au;
  out.e_p = row.e;
  // Widen each float to double first; only then scale to radians.
  out.i_p = OrbitConstants::deg * static_cast<double>(row.incl_deg);
  out.node_p = OrbitConstants::deg * static_cast<double>(row.node_deg);
  out.argper_p = OrbitConstants::deg * static_cast<double>(row.argper_deg);
  out.steps = row.steps;
  return true;
}

double tisserand(const PlanetOrbit& planet, double a_au, double e, double incl_deg) {
  return planet.a_p / a_au + 2.0 * std::sqrt((a_au / planet.a_p) * (1.0 - e * e)) *
                                 std::cos(incl_deg * OrbitConstants::deg);
}

}  // namespace orbsieve
