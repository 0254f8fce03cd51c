#ifndef ORBSIEVE_TESTING_EXACT_MOID_REFERENCE_H
#define ORBSIEVE_TESTING_EXACT_MOID_REFERENCE_H

// An independent MOID routine for tests only: it shares nothing with taba or the exact MOID
// but the angle conventions, and refines every local minimum to the limit of double precision.
// It takes ellipses by their semimajor axis, and any conic by its perihelion distance.

#include <cstdint>

#include "dynamics/planets.h"

namespace orbsieve::exact {

/// A bound (e < 1) Keplerian orbit, angles in radians.
struct Ellipse {
  double a = 0;       ///< semimajor axis (au)
  double e = 0;       ///< eccentricity, 0 <= e < 1
  double argper = 0;  ///< argument of perihelion (rad)
  double node = 0;    ///< longitude of the ascending node (rad)
  double incl = 0;    ///< inclination (rad)
};

/// The object's orbit as taba sees it: degrees scaled by OrbitConstants::deg.
Ellipse object_ellipse(double argper_deg, double node_deg, double incl_deg, double e, double a);

/// The planet's orbit as taba sees it (angles from the PlanetOrbit, a_p as given).
Ellipse planet_ellipse(const PlanetOrbit& planet);

struct ExactMoid {
  double distance = 0;        ///< minimum distance between the two orbits (au)
  double object_anomaly = 0;  ///< object's true anomaly at the closest point (rad, -pi..pi)
};

/// Exact MOID between two ellipses.
///
/// Method: the distance from a point of the object's orbit to the whole planet ellipse is
/// computed exactly (height above the planet's plane, then the in-plane distance to the ellipse
/// by Eberly's bisection on the Lagrange multiplier, D. Eberly, "Distance from a Point to an
/// Ellipse, an Ellipsoid, or a Hyperellipsoid", Geometric Tools, 2013), which leaves a function
/// of the object's eccentric anomaly E alone. That function is tabulated at `grid` values of E
/// and every local minimum of the table is refined by golden-section search on its bracket to
/// a bracket width of 1e-13 rad.
ExactMoid exact_moid(const Ellipse& object, const Ellipse& planet, std::int32_t grid = 1440);

/// The exact MOID between two ellipses of any eccentricity, and how it was found.
struct PairMoid {
  double distance = 0;      ///< minimum distance between the two orbits (au)
  double one_over_two = 0;  ///< exact_moid(one, two) at the grid that served (au)
  double two_over_one = 0;  ///< exact_moid(two, one) at that grid (au)
  std::int32_t grid = 0;    ///< the grid that served
};

/// Exact MOID between two ellipses, either or both eccentric.
///
/// Method: the distance function of exact_moid above is exact for any planet ellipse, but
/// against an eccentric one it has minima close together and corners where the nearest point
/// jumps from one side of the ellipse to the other, which a table can step over. So the table
/// is taken over each orbit in turn, against the other, and the lesser result serves; when the
/// two differ by more than 1e-10 au both are taken again on a grid ten times finer, up to
/// `grid` times 100.
PairMoid exact_moid_between(const Ellipse& one, const Ellipse& two, std::int32_t grid = 1440);

/// Any Keplerian orbit by its perihelion distance, angles in radians.
struct Conic {
  double q = 0;       ///< perihelion distance (au), q > 0
  double e = 0;       ///< eccentricity, e >= 0: ellipse below 1, parabola at 1, hyperbola above
  double argper = 0;  ///< argument of perihelion (rad)
  double node = 0;    ///< longitude of the ascending node (rad)
  double incl = 0;    ///< inclination (rad)
};

/// The object's orbit as the program forms it: degrees scaled by OrbitConstants::deg.
Conic object_conic(double argper_deg, double node_deg, double incl_deg, double e, double q);

/// Exact MOID between any conic and the planet's ellipse.
///
/// Method: the distance from a point of the object's orbit to the planet ellipse is found as
/// for two ellipses above. The point is placed by its distance from the Sun, r = q + rho, on
/// either side of perihelion: a signed s with rho = |s|, and the true anomaly from
///   tan(f / 2) = sqrt((1 + e) rho / (2 e q - (1 - e) rho)),
/// so that the table is uniform in r, whatever the eccentricity. s runs over the arc where r is
/// at most R = Q_p + (distance of the perihelion from the planet's orbit), widened by 0.1 %
/// and 1e-3 au; beyond R no point is as close as the perihelion. An ellipse whose aphelion is
/// below R runs from aphelion to aphelion; one with e < 0.5 is tabulated in its true anomaly
/// over the whole turn instead. The table of `grid` points is then refined as above, every
/// local minimum by golden section to a bracket of 1e-14 of the table's span.
ExactMoid exact_moid(const Conic& object, const Ellipse& planet, std::int32_t grid = 1440);

/// Squared distance from a point to an ellipse in the ellipse's own plane: the ellipse is
/// x^2/e0^2 + y^2/e1^2 = 1 with e0 >= e1 > 0, the point (y0, y1) with y0, y1 >= 0.
double ellipse_distance2(double e0, double e1, double y0, double y1);

/// |dX/df| (au/rad): speed along the orbit per unit true anomaly at true anomaly f.
double speed_per_anomaly(const Ellipse& orbit, double f);

/// |d2X/df2| (au/rad^2) at true anomaly f.
double bend_per_anomaly(const Ellipse& orbit, double f);

/// How far taba's result may lie above the exact MOID d* (au), for a planet with e_p <= 1/2.
///
/// Derivation. Let A = X(f*) and B = P(F*) be the closest points, d* = |A - B|.
/// 1) The object's samples lie h apart in true anomaly, except across the wrap from the last
///    sample to the first, where the gap is 2*pi - (N-1)h = h + (2*pi - twopi). So some sample S
///    lies within da = (h + 2*pi - twopi)/2 of f*. With S = A + dX:
///      |S - B|^2 = d*^2 + 2 (A - B).dX + |dX|^2.
///    (A - B).X'(f*) = 0 because (f*, F*) is a stationary point of the distance, so by Taylor
///    2 (A - B).dX <= d* k_o da^2 with k_o = max |X''| near f*, and |dX| <= v_o da with
///    v_o = max |X'| near f*. Hence the distance m from S to the planet's orbit obeys
///      m^2 <= m1^2 = d*^2 + d* k_o da^2 + (v_o da)^2.
/// 2) Let F' be the planet anomaly nearest to S. The probes lie h apart, so one lies within
///    db = h/2 of F', and the same argument (stationarity of |S - P(F)| at F') gives
///      best(S)^2 <= m^2 + m k_p db^2 + (v_p db)^2,
///    where v_p = max |P'| = Q_p (for e_p <= 1/2 the speed per anomaly peaks at aphelion) and
///    k_p = max |P''| over the orbit.
/// 3) taba's result is at most best(S), so result <= sqrt(m1^2 + m1 k_p db^2 + (v_p db)^2).
/// The bound is this value less d*, plus 1e-9 au for rounding. Maxima near f* are taken from 17
/// points across [f* - da, f* + da] and raised by 0.1 %; k_p from 3600 points, raised by 0.1 %.
/// Premises (what the search must do for the bound to hold): S lies within the radius bounds,
/// S is not dropped, and its scans end at the probe nearest F' rather than at another local
/// minimum. A failure of the bound means one of these failed; it is reported, not absorbed.
double resolution_bound(const Ellipse& object, const Ellipse& planet, std::int32_t steps,
                        const ExactMoid& exact);

}  // namespace orbsieve::exact

#endif
