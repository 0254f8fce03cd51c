#ifndef ORBSIEVE_DYNAMICS_PLANET_EPOCH_H
#define ORBSIEVE_DYNAMICS_PLANET_EPOCH_H

// A planet's heliocentric osculating orbit at a given epoch, in the frame of catalogued elements
// (J2000 ecliptic and equinox): the Earth from ERFA's eraEpv00, the other planets from the
// integrated solar system (dynamics/solar_system.h). Published MOIDs are computed with the
// planet's orbit at the object's own epoch, not with a fixed table.

#include <cstdint>

#include "dynamics/planets.h"
#include "dynamics/solar_system.h"

namespace orbsieve {

/// Outcome of the epoch orbit functions.
enum class PlanetEpochStatus {
  ok,            ///< the orbit was computed
  bad_planet,    ///< planet number outside 1..8
  outside_span,  ///< epoch outside the planetary model's valid span (or not a number)
  no_orbit,      ///< the state is not a bound orbit, or the model gave no solution
};

/// Rotates a heliocentric position and velocity from ERFA's equatorial frame (ICRS axes, taken
/// as the J2000 mean equator and equinox) to the J2000 ecliptic, by the obliquity
/// obliquity_j2000_arcsec about the common x axis (the equinox).
///
/// Given:
///   pv_equatorial  double[2][3]  position (au) and velocity (au/day), equatorial
/// Returned:
///   pv_ecliptic    double[2][3]  the same, ecliptic; may be the same array as pv_equatorial
/// Notes:
///   The ICRS frame bias (about 0.02 arcsec) is not applied: JPL's J2000 ecliptic is defined
///   from ICRF axes by this rotation alone.
void equatorial_to_ecliptic(const double pv_equatorial[2][3], double pv_ecliptic[2][3]);

/// Osculating elements of a heliocentric two-body orbit about the Sun alone
/// (mu = gm_sun_au3_day2 = k^2).
///
/// Given:
///   pv_ecliptic  double[2][3]  position (au) and velocity (au/day), J2000 ecliptic
/// Returned:
///   out  PlanetOrbit  a_p (au), e_p, i_p, node_p, argper_p (rad); out.steps is not touched
/// Status:
///   ok        out holds the orbit
///   no_orbit  e >= 1 (parabolic or hyperbolic speed), zero angular momentum (radial motion,
///             zero position), or a value that is not finite; out unchanged
/// Notes:
/// 1) Angles are true radians (2 pi a turn): i_p in 0..pi, node_p and argper_p in 0..2 pi.
/// 2) i = 0 exactly (angular momentum along +z or -z) has no node: node_p is 0 and argper_p
///    is measured from the x axis (the equinox), so it is the longitude of perihelion.
///    e = 0 exactly has no perihelion: argper_p is 0. Near these limits the node and the
///    perihelion direction follow the rounding of the input, but the curve does not: an error
///    d in the node moves the orbit's points by at most a i d, one in argper by about a e d.
/// 3) For bound states the elements are those of the orbit through the given state: a by the
///    energy integral, e as the length of the eccentricity (Laplace) vector.
PlanetEpochStatus orbit_from_state(const double pv_ecliptic[2][3], PlanetOrbit& out);

/// A major planet's heliocentric osculating orbit at an epoch, on the J2000 ecliptic.
///
/// Given:
///   planet_number  int32        1 Mercury .. 8 Neptune, as in the planet table
///   epoch_jd_tt    double       epoch as a Julian Date (TT)
///   system         SolarSystem  the caller's integration, walked on to the epoch (not used
///                               for the Earth); any object gives the same orbit
/// Returned:
///   out  PlanetOrbit  a_p (au), e_p, i_p, node_p, argper_p (rad) as orbit_from_state gives
///                     them; steps set to the planet table's step count for the planet, so
///                     the orbit can stand wherever the table's orbit does
/// Status:
///   ok            out holds the orbit
///   bad_planet    planet_number outside 1..8 (checked first); out unchanged
///   outside_span  epoch outside the model's span (planet_epoch_span), or not a number; out
///                 unchanged
///   no_orbit      the state is not a bound orbit (not seen inside the spans); out unchanged
/// Notes:
/// 1) The Earth (3) is the Earth itself, not the Earth-Moon barycentre: ERFA eraEpv00
///    (VSOP2000-based series fitted to DE405), valid for epochs within 100 Julian years of
///    J2000 (JD 2415020.0 to 2488070.0 inclusive, about 1900 to 2100). Its heliocentric
///    position differs from the barycentre's by up to 4,700 km (3e-5 au), which moves the
///    osculating e by up to about 1e-3 and the perihelion direction by a few degrees.
/// 2) Mercury, Venus and Mars to Neptune: the system barycentre's state less the Sun's, from
///    SolarSystem::heliocentric_state, within 200 Julian years of J2000 (JD 2378495.0 to
///    2524595.0 inclusive, about 1800 to 2200). Each orbit is the exact osculating orbit of
///    that state (mu = k^2), as JPL computes the planets' orbits for its published MOIDs.
/// 3) The TT date is passed to the models as TDB: the two differ by less than 2 ms, in which
///    no planet moves by more than about 100 m.
/// 4) The date is handed on as J2000 plus days, so a .5 JD epoch keeps every digit.
/// 5) Pure; the Earth costs one evaluation of eraEpv00, about 40 us (optimised build); another
///    planet costs what `system` has still to integrate (SolarSystem: about 20 us a step of 8
///    days from the nearest node reached). A caller that needs the orbit at the same epoch
///    many times keeps it.
PlanetEpochStatus planet_orbit_at(std::int32_t planet_number, double epoch_jd_tt,
                                  SolarSystem& system, PlanetOrbit& out);

/// The span of planet_orbit_at's model for a planet, as the years it covers: "1900-2100" for
/// the Earth (3), "1800-2200" for any other number.
const char* planet_epoch_span(std::int32_t planet_number);

/// How far the Earth's osculating orbit at any epoch of eraEpv00's span (planet_orbit_at(3, ...))
/// lies from the planet table's Earth orbit (choose_planet(3)), at most (au): every point of
/// either orbit is within this distance of a point of the other. So an object's MOID with the
/// Earth's orbit at its epoch is at least its exact MOID with the table's orbit less this, and
/// an object whose table MOID lies farther than this above a MOID window's upper end is
/// outside that window with the epoch orbit too. The Moon's pull moves the osculating orbit by
/// about 1e-3 au; planet_epoch_test measures the offset over the whole span, every 5 days, and
/// holds it below this value with the sampling's slack.
inline constexpr double earth_epoch_orbit_offset_au = 0.01;

}  // namespace orbsieve

#endif
