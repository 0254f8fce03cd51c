#ifndef ORBSIEVE_DYNAMICS_PLANETS_H
#define ORBSIEVE_DYNAMICS_PLANETS_H

#include <cstdint>

namespace orbsieve {

/// The chosen planet's orbit, filled once per run by choose_planet and read-only afterwards.
struct PlanetOrbit {
  double a_p = 0;          ///< semimajor axis (au)
  double e_p = 0;          ///< eccentricity
  double i_p = 0;          ///< inclination to the ecliptic (rad)
  double node_p = 0;       ///< longitude of the ascending node (rad)
  double argper_p = 0;     ///< argument of perihelion (rad)
  std::int32_t steps = 0;  ///< samples per revolution of the object's orbit in the MOID search
};

/// Fills a PlanetOrbit from the fixed planet table.
///
/// Given:
///   number  int32  planet number, 1 (Mercury) to 8 (Neptune)
/// Returned:
///   out     PlanetOrbit  the planet's orbit and MOID step count
/// Status:
///   true   number was 1..8 and out is filled
///   false  any other number; out is unchanged
/// Notes:
///   The table's angles are single-precision constants widened to double and then multiplied
///   by OrbitConstants::deg, so 7.005 deg enters as 7.005000114440918 * deg.
bool choose_planet(std::int32_t number, PlanetOrbit& out);

/// Tisserand parameter of an orbit with respect to a planet:
/// T = a_p/a + 2 sqrt((a/a_p)(1 - e^2)) cos(i).
///
/// Given:
///   planet    PlanetOrbit  uses a_p only (au)
///   a_au      double       object's semimajor axis (au), greater than zero
///   e         double       object's eccentricity
///   incl_deg  double       object's inclination to the ecliptic (deg), as catalogued
/// Returned:
///   (function value)  double  T, dimensionless
/// Notes:
///   The inclination is taken to the ecliptic, not to the planet's orbit plane.
///   For e > 1 the square root's argument is negative and T is NaN, which fails every window.
///   a_au = 0 gives an infinite or NaN T; the caller keeps a above zero.
double tisserand(const PlanetOrbit& planet, double a_au, double e, double incl_deg);

}  // namespace orbsieve

#endif
