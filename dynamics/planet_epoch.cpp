#include "dynamics/planet_epoch.h"

#include <erfa.h>

#include <cmath>
#include <numbers>

#include "dynamics/constants.h"

namespace orbsieve {
namespace {

// Half-width of eraEpv00's valid span around J2000 (days), as ERFA itself tests it: 100
// Julian years.
constexpr double epv00_span_days = 100.0 * 365.25;

constexpr int earth_number = 3;

}  // namespace

void equatorial_to_ecliptic(const double pv_equatorial[2][3], double pv_ecliptic[2][3]) {
  // ERFA takes non-const arrays: work on a copy, which also lets the output alias the input.
  double pv[2][3];
  eraCpv(const_cast<double(*)[3]>(pv_equatorial), pv);

  // Rotation about x by the obliquity: equatorial (x, y, z) to ecliptic.
  const double eps = obliquity_j2000_arcsec * (std::numbers::pi / 648000.0);
  double r[3][3];
  eraIr(r);
  eraRx(eps, r);
  eraRxpv(r, pv, pv_ecliptic);
}

PlanetEpochStatus orbit_from_state(const double pv_ecliptic[2][3], PlanetOrbit& out) {
  constexpr double mu = gm_sun_au3_day2;
  double r[3];
  double v[3];
  eraCp(const_cast<double*>(pv_ecliptic[0]), r);
  eraCp(const_cast<double*>(pv_ecliptic[1]), v);

  // Angular momentum h = r x v; its direction gives the plane.
  double h[3];
  eraPxp(r, v, h);
  const double h_norm = eraPm(h);

  // Semimajor axis from the energy integral (vis-viva).
  const double r_norm = eraPm(r);
  const double v2 = eraPdp(v, v);
  const double a = 1.0 / (2.0 / r_norm - v2 / mu);

  // Eccentricity vector, towards perihelion: ((v^2 - mu/r) r - (r.v) v) / mu.
  const double c_r = v2 / mu - 1.0 / r_norm;
  const double c_v = eraPdp(r, v) / mu;
  double e_vec[3];
  for (int k = 0; k < 3; ++k) e_vec[k] = c_r * r[k] - c_v * v[k];
  const double e = eraPm(e_vec);

  // Written so that NaN fails every test.
  if (!(h_norm > 0.0) || !(a > 0.0) || !std::isfinite(a) || !(e < 1.0)) {
    return PlanetEpochStatus::no_orbit;
  }

  // Inclination and node from h = |h| (sin i sin node, -sin i cos node, cos i).
  const double h_xy = std::hypot(h[0], h[1]);
  const double incl = std::atan2(h_xy, h[2]);
  const double node = h_xy > 0.0 ? eraAnp(std::atan2(h[0], -h[1])) : 0.0;

  // Argument of perihelion: angle from the node direction n to e_vec, positive in the sense of
  // motion (about h). For e = 0 both atan2 arguments are 0 and the angle is 0.
  const double n[3] = {std::cos(node), std::sin(node), 0.0};
  const double cos_part = n[0] * e_vec[0] + n[1] * e_vec[1];
  const double sin_part =
      ((n[1] * e_vec[2] - n[2] * e_vec[1]) * h[0] + (n[2] * e_vec[0] - n[0] * e_vec[2]) * h[1] +
       (n[0] * e_vec[1] - n[1] * e_vec[0]) * h[2]) /
      h_norm;
  // + 0.0 turns a -0 from atan2 into +0.
  const double argper = eraAnp(std::atan2(sin_part, cos_part)) + 0.0;

  out.a_p = a;
  out.e_p = e;
  out.i_p = incl;
  out.node_p = node;
  out.argper_p = argper;
  return PlanetEpochStatus::ok;
}

PlanetEpochStatus planet_orbit_at(std::int32_t planet_number, double epoch_jd_tt,
                                  SolarSystem& system, PlanetOrbit& out) {
  PlanetOrbit table;
  if (!choose_planet(planet_number, table)) return PlanetEpochStatus::bad_planet;

  // Span test before any work; NaN fails it.
  const double days = epoch_jd_tt - j2000_jd;
  const double span = planet_number == earth_number ? epv00_span_days : solar_system_span_days;
  if (!(std::fabs(days) <= span)) return PlanetEpochStatus::outside_span;

  // Heliocentric state on ICRS/J2000 equatorial axes; the TT date serves as TDB.
  double pv[2][3];
  if (planet_number == earth_number) {
    double pv_barycentric[2][3];
    const int status = eraEpv00(j2000_jd, days, pv, pv_barycentric);
    if (status == 1) return PlanetEpochStatus::outside_span;
    if (status != 0) return PlanetEpochStatus::no_orbit;
  } else if (system.heliocentric_state(planet_number, epoch_jd_tt, pv) !=
             SolarSystemStatus::ok) {
    return PlanetEpochStatus::outside_span;
  }

  equatorial_to_ecliptic(pv, pv);
  PlanetOrbit orbit;
  if (orbit_from_state(pv, orbit) != PlanetEpochStatus::ok) return PlanetEpochStatus::no_orbit;
  orbit.steps = table.steps;
  out = orbit;
  return PlanetEpochStatus::ok;
}

const char* planet_epoch_span(std::int32_t planet_number) {
  return planet_number == earth_number ? "1900-2100" : "1800-2200";
}

}  // namespace orbsieve
