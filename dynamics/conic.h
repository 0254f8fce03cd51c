#ifndef ORBSIEVE_DYNAMICS_CONIC_H
#define ORBSIEVE_DYNAMICS_CONIC_H

// An orbit given by its perihelion, which every conic has: ellipses, parabolas and hyperbolas
// alike. The comets' elements come this way (q, e, T); a, Q, n and M exist only for ellipses.

#include "catalogue/comet_record.h"
#include "dynamics/planets.h"

namespace orbsieve {

/// A heliocentric conic and the elements derived from it.
struct ConicOrbit {
  double q_au = 0;           ///< perihelion distance (au)
  double e = 0;              ///< eccentricity: < 1 ellipse, 1 parabola, > 1 hyperbola
  double incl_deg = 0;       ///< inclination (deg)
  double argper_deg = 0;     ///< argument of perihelion (deg)
  double node_deg = 0;       ///< longitude of the ascending node (deg)
  double perihelion_jd = 0;  ///< perihelion time T (JD, TT)
  double epoch_jd = 0;       ///< epoch of the elements (JD, TT); T when none is given
  /// a = q / (1 - e) (au): negative for a hyperbola, NaN for a parabola.
  double a_au = 0;
  /// Q = a (1 + e) (au) for an ellipse; +infinity for an open orbit.
  double aphelion_au = 0;
  /// n = k a^-1.5 (deg/day) for an ellipse; NaN for an open orbit.
  double mean_motion_deg = 0;
  /// M = n (epoch - T) at the epoch (deg, 0 <= M < 360) for an ellipse; NaN for an open orbit.
  double mean_anomaly_deg = 0;
  /// q > 0, e >= 0 and every element finite: the values can be an orbit.
  bool is_orbit = false;

  /// An ellipse (e < 1): a, Q, n and M exist.
  bool closed() const { return e < 1.0; }
};

/// The conic of a comet line.
///
/// Given: r, the line's values as read (q au, angles deg, T and the epoch as calendar dates).
/// Returned: the conic, with epoch_jd = T when the epoch's year is 0 (a blank epoch).
/// Notes: values that cannot be an orbit (q <= 0, e < 0, a value not finite) give
/// is_orbit false; the derived elements are then computed as far as the formulas go.
ConicOrbit comet_orbit(const CometRecord& r);

/// Tisserand parameter written with q, which holds for every conic:
/// T = a_p (1 - e) / q + 2 cos i sqrt(q (1 + e) / a_p).
///
/// Given: planet, the chosen planet (a_p au); q_au > 0; e >= 0; incl_deg, to the ecliptic.
/// Returned: T; NaN when q <= 0, e < 0 or a value is not finite (it then fails every window).
/// Notes: for an ellipse it equals a_p / a + 2 cos i sqrt((a / a_p)(1 - e^2)) in exact
/// arithmetic, but not to the last bit: asteroids keep `tisserand`.
double tisserand_q(const PlanetOrbit& planet, double q_au, double e, double incl_deg);

}  // namespace orbsieve

#endif
