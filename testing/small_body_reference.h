#ifndef ORBSIEVE_TESTING_SMALL_BODY_REFERENCE_H
#define ORBSIEVE_TESTING_SMALL_BODY_REFERENCE_H

// A second integration of a small body's motion, written apart from propagate_small_body to
// check it: the same forces (the Sun with the solar system's GM and its Schwarzschild term, the
// nine barycentres with the heliocentric frame's indirect term, their positions from the same
// PlanetTable), coded again, and integrated by a different method (Gragg-Bulirsch-Stoer
// extrapolation of the first-order system with its own error control). Also: Kepler's motion
// on any conic, and the real orbits the checks use, read from the MPC's files by columns.

#include <string>
#include <vector>

#include "dynamics/small_body.h"

namespace small_body_testing {

/// Heliocentric state on the ICRF equatorial axes (au, au/day) at jd of the conic with
/// perihelion distance q (au), eccentricity e (any: ellipse, parabola, hyperbola), and angles
/// (deg) to the J2000 ecliptic and equinox, perihelion time tp_jd, about a centre of GM mu
/// (au^3/day^2). Kepler's equation by Newton's method for e != 1, Barker's for e == 1.
void conic_state(double q, double e, double incl_deg, double node_deg, double argper_deg,
                 double tp_jd, double jd, double mu, double pv[2][3]);

/// Result of a reference propagation.
struct ReferenceRun {
  bool ok = false;
  long steps = 0;
  /// Closest distance to each barycentre (1..9 at [0..8]) at the steps' ends and substeps.
  double closest_au[orbsieve::solar_system_bodies - 1] = {};
};

/// Moves the state pv at epoch_jd to jd (TDB) under the forces above; tolerance is the local
/// error allowed per step, relative to the state (au, au/day). Dates outside the table fail.
ReferenceRun reference_propagate(const orbsieve::PlanetTable& planets, const double pv[2][3],
                                 double epoch_jd, double jd, double out[2][3],
                                 const orbsieve::SmallBodyModel& model = {},
                                 double tolerance = 1e-14);

/// One real orbit of the checks, as its perihelion elements (J2000 ecliptic, deg).
struct RealOrbit {
  std::string name;
  double q = 0;
  double e = 0;
  double incl_deg = 0;
  double node_deg = 0;
  double argper_deg = 0;
  double tp_jd = 0;     ///< perihelion time (TT)
  double epoch_jd = 0;  ///< epoch of osculation (TT)
};

/// Every `every`-th record (from the first) of an MPCORB-format file (202-column records;
/// heading lines are skipped), with its packed epoch, a, e, M and the angles. Throws
/// std::runtime_error when the file cannot be read.
std::vector<RealOrbit> read_mpcorb(const std::string& path, int every);

/// Every `every`-th comet (from the first) of an MPC comet elements file whose epoch is not
/// blank. Throws std::runtime_error when the file cannot be read.
std::vector<RealOrbit> read_comets(const std::string& path, int every);

/// Julian Date at 0h of a Gregorian calendar date, plus a day fraction.
double calendar_jd(int year, int month, double day);

}  // namespace small_body_testing

#endif
