#ifndef ORBSIEVE_DYNAMICS_EXACT_MOID_H
#define ORBSIEVE_DYNAMICS_EXACT_MOID_H

#include <array>
#include <cstdint>

#include "dynamics/planets.h"

namespace orbsieve {

/// The planet's orbit as the exact MOID reads it: built once per run by make_exact_moid_planet
/// and read-only afterwards. A plain record of a few hundred bytes; pass it by reference.
struct ExactMoidPlanet {
  /// Eccentric anomalies of the object at which every search starts, a full turn in equal steps.
  static constexpr int grid = 12;

  bool valid = false;        ///< false: every exact_moid call gives NaN
  double a_p = 0;            ///< semimajor axis A (au)
  double e_p = 0;            ///< eccentricity
  double semi_minor = 0;     ///< B = A sqrt(1 - e_p^2) (au)
  double gamma = 0;          ///< (A^2 - B^2) / 2 (au^2)
  double centre_offset = 0;  ///< A e_p, from the Sun to the ellipse's centre (au)
  double aphelion = 0;       ///< A (1 + e_p) (au)
  /// Perifocal unit vectors in ecliptic coordinates: toward perihelion, 90 degrees ahead of it
  /// in the direction of motion, and along the orbit normal.
  std::array<double, 3> p_axis{}, q_axis{}, w_axis{};
  std::array<double, grid> grid_cos{}, grid_sin{};  ///< cos and sin of 2 pi k / grid
};

/// The exact MOID and where it is reached.
struct ExactMoidResult {
  double moid_au = 0;            ///< minimum distance between the two orbits (au); NaN: no result
  double object_anomaly = 0;     ///< object's true anomaly at its closest point (rad, -pi..pi)
  double planet_anomaly = 0;     ///< planet's true anomaly at its closest point (rad, -pi..pi)
  bool certified = false;        ///< no point is closer by more than the tolerance (Status)
  std::int32_t evaluations = 0;  ///< distances from a point of the object's orbit to the planet's
  /// With a ceiling only: no point is within the ceiling, and moid_au is a distance above it,
  /// not the minimum (Status of the exact_moid with ceiling_au)
  bool above_ceiling = false;
};

/// Prepares the exact MOID for a run's planet.
///
/// Given:
///   planet  PlanetOrbit  uses e_p, i_p, node_p, argper_p (rad), as taba does; a_p is not read
///   a_p     double       planet's semimajor axis (au), as passed to taba
/// Returned:
///   (function value)  ExactMoidPlanet  the planet's fixed quantities
/// Notes:
///   A planet with a_p not above 0, e_p outside 0 <= e_p < 1, or any value not finite gives a
///   record with valid = false, for which every exact_moid call returns NaN.
ExactMoidPlanet make_exact_moid_planet(const PlanetOrbit& planet, double a_p);

/// Exact minimum orbit intersection distance (MOID) between an object's bound orbit and the
/// planet's orbit, with the closest points. For every conic, from q: exact_moid_conic below.
///
/// Given:
///   planet      ExactMoidPlanet  the run's planet (make_exact_moid_planet)
///   argper_deg  double  object's argument of perihelion (deg)
///   node_deg    double  object's longitude of the ascending node (deg)
///   incl_deg    double  object's inclination (deg)
///   e           double  object's eccentricity, 0 <= e < 1
///   a_au        double  object's semimajor axis (au), 0 < a_au <= 1e15
/// Returned:
///   (function value)  ExactMoidResult  the MOID, the true anomalies of the closest points,
///                                      whether the result is certified, and the work done
/// Status:
///   certified true   no point of the object's orbit is closer to the planet's orbit than
///                    moid_au - tol, tol = 1e-10 au + 1e-13 (moid_au + planet.aphelion)
///   certified false  the work cap was reached first (Note 5); moid_au is the least distance
///                    found, or NaN for bad input (Note 6)
/// Notes:
/// 1) The orbits are formed as taba forms them: the object's angles are the degree values times
///    OrbitConstants::deg, the planet's are taken from the PlanetOrbit, with a_p as given. The
///    result is a distance between a point of each orbit, to rounding, so it is never above
///    taba's result for the same object, which is such a distance too.
/// 2) Method (derivation in exact_moid_bounds.h). The distance D(u) from the object's
///    point at eccentric anomaly u to the planet's orbit is exact: the nearest point of the
///    ellipse follows from Halley's method on its eccentric anomaly, or, near the planet's
///    axis, from Newton's method on the Lagrange multiplier of the nearest-point problem,
///    whose root is unique (D. Eberly, "Distance from a Point to an Ellipse, an Ellipsoid, or a
///    Hyperellipsoid", Geometric Tools, 2013). D is evaluated at 12 values of u; every
///    bracketed minimum that a bound cannot place above the least distance found (less 1e-13
///    of the distances) is refined by Newton's method on dD^2/du to 1e-14 of the distances.
///    Then every arc of u between evaluated points is shown to hold no point closer than the
///    least distance less tol, or it is split and searched further; an arc that brackets a
///    minimum, and once the least distance is below 1e-6 au every arc, must also hold no point
///    closer than the least distance less 1e-13 of the distances, rounding left out (a minimum
///    found so is refined as above). "The distances" are the distance plus the planet's
///    aphelion distance, at most 31 au in the refinement's tolerances. Within 1e-6 A of the
///    planet's orbit the planet's nearest point takes one more Newton step. The bounds are
///    rigorous, rounding included: a first-order one (D changes no faster than the object
///    moves), and a second-order one along the valley of the squared distance in (u, planet
///    anomaly), whose third-order remainder is bounded both from local derivatives and from
///    the Fourier coefficients of the squared distance.
/// 3) Accuracy. A certified result lies within tol of the exact MOID; in practice it is the
///    refined minimum, within about 1e-12 au of it for orbits of a few au. Between two
///    ellipses, either taken as the planet (make_exact_moid_planet) and the other as the
///    object, the two results agree within about 1e-12 au, on 20,000 pairs of
///    bench/exact_moid_equality.cpp with orbits reaching up to about a thousand au, and for
///    near-parabolic comets' orbits reaching 1e4 to 5e5 au against the table's planets (within
///    3e-13 au, exact_moid_pair_test.cpp). For a planet whose aphelion lies beyond 31 au the
///    difference between the two points is formed from the Sun, not from the planet's centre,
///    whose distance a e_p (up to about 1e5 au for such a comet) would leave rounding of up to
///    about 3e-11 au in it; the nearest point's anomaly is still found from the centre, which
///    changes the distance only to second order.
/// 4) Where the object's point comes within 2.5 gamma of the planet's axis in the scaled
///    coordinates |(A x, B y)| (x, y from the ellipse's centre in its plane), the planet's
///    nearest point need not be unique: the point may lie inside the evolute of the planet's
///    ellipse, which for e_p^2 > 1/2 reaches beyond the ellipse itself. For the table's planets
///    such points are at least B - 2.5 gamma / B from the planet's orbit (0.358 au for Mercury,
///    1.50 au for Mars, nearly a_p for the others); for an eccentric planet (a comet's or
///    Phaethon's orbit taken as the planet) they hold most MOIDs. There the valley bound is
///    used only where the rest of the planet's orbit, beyond a basin around the nearest point,
///    is shown to stay farther from the whole arc than the target; the search then costs about
///    what it costs against a planet, some tens of evaluations. Where the planet's two nearest
///    points are nearly as close as each other at the MOID itself (an object passing within
///    1e-8 au or so of a needle-like orbit with 1 - e_p below 1e-6, or a configuration
///    symmetric about the planet's axis), the work can reach the cap of Note 5, and the result
///    is then not certified.
/// 5) Work. About 20 distance evaluations for most orbits; concentric coplanar circles take the
///    12 of the grid; a distance that varies by little more than tol along the whole orbit (the
///    planet's own orbit scaled by 1 + 1e-6) takes about a thousand. The work is capped at
///    65536 evaluations and at 64 nested splits of one arc; beyond that the result is not
///    certified. Every call ends.
/// 6) Bad input: e < 0, e >= 1 (no bound orbit), a_au outside 0 < a_au <= 1e15, a NaN or
///    infinite angle, or an invalid planet give moid_au, object_anomaly and planet_anomaly NaN,
///    certified false and evaluations 0. Nothing is thrown.
/// 7) Pure: no I/O, no allocation, no state kept between calls; the search's working points
///    take about 36 KB of stack. About 3 microseconds for a near-Earth object against the
///    Earth in the release build (bench/moid_bench.cpp).
ExactMoidResult exact_moid(const ExactMoidPlanet& planet, double argper_deg, double node_deg,
                           double incl_deg, double e, double a_au);

/// The exact MOID as above, with a ceiling: the search may stop once it shows that no point of
/// the object's orbit comes within ceiling_au of the planet's orbit, which is all that the upper
/// end of a MOID window needs to know.
///
/// Given:
///   planet, argper_deg, node_deg, incl_deg, e, a_au  as for exact_moid above
///   ceiling_au  double  the ceiling (au); NaN or +inf: no ceiling, the result of the call
///                       above bit for bit
/// Returned:
///   (function value)  ExactMoidResult  as for exact_moid above, and above_ceiling
/// Status:
///   above_ceiling false  as above: certified true means that no point of the object's orbit
///                        is closer to the planet's orbit than moid_au - tol, tol = 1e-10 au +
///                        1e-13 (moid_au + planet.aphelion)
///   above_ceiling true   certified is true, and no point of the object's orbit comes within
///                        ceiling_au of the planet's orbit, rounding included: the exact MOID
///                        is above ceiling_au, and that is all that is known of it. moid_au is
///                        the least distance found (au), a distance between the points of the
///                        two orbits that the anomalies name, with moid_au > ceiling_au + tol;
///                        it is at or above the exact MOID, by any amount.
/// Notes:
/// 1) An exact MOID at or below ceiling_au always gives above_ceiling false, with the
///    guarantees of the call without a ceiling: certified within tol of the exact MOID, as that
///    call's value is, and in practice the same value, though that is not promised. An exact
///    MOID above the ceiling may give either outcome; one within about tol of the ceiling may
///    give above_ceiling false with a value within tol of the exact MOID but refined no
///    further.
/// 2) Method: the targets of Note 2 above, the least distance found less the tolerance of the
///    certificate or of the refinement, are each replaced by ceiling_au + 1e-13 (ceiling_au +
///    planet.aphelion) when that is lower, so that a MOID equal to the ceiling is never shown
///    to lie above it. Minima whose arcs the bounds place above that target are not refined,
///    arcs far above it are covered at once, and once a point below it is found the search
///    goes on as without a ceiling.
/// 3) Work. Against the Earth with ceiling_au = 0.05, near-Earth objects take about 16 distance
///    evaluations on average against about 19 without the ceiling, in about 70% of the time
///    (bench/moid_bench.cpp); those whose MOID is half an au or more above the ceiling mostly
///    take only the 12 of the grid. The cap of Note 5 above holds.
/// 4) A ceiling below 0 (-inf included) is met by every orbit at once: the least distance on
///    the grid, above_ceiling true, unless that distance is within tol of 0 (then as without a
///    ceiling). Bad input gives NaN as above, and above_ceiling false, whatever the ceiling.
ExactMoidResult exact_moid(const ExactMoidPlanet& planet, double argper_deg, double node_deg,
                           double incl_deg, double e, double a_au, double ceiling_au);

/// Exact MOID between the planet's orbit and an object's orbit of any conic: ellipse,
/// parabola or hyperbola, given by its perihelion distance.
///
/// Given:
///   planet      ExactMoidPlanet  the run's planet (make_exact_moid_planet)
///   argper_deg  double  object's argument of perihelion (deg)
///   node_deg    double  object's longitude of the ascending node (deg)
///   incl_deg    double  object's inclination (deg)
///   e           double  object's eccentricity, e >= 0: an ellipse below 1, a parabola at 1,
///                       a hyperbola above
///   q_au        double  object's perihelion distance (au), 0 < q_au <= 1e15
/// Returned:
///   (function value)  ExactMoidResult  as for exact_moid: the MOID, the true anomalies of the
///                                      closest points, whether the result is certified, and
///                                      the work done
/// Status:
///   certified true   no point of the object's orbit is closer to the planet's orbit than
///                    moid_au - tol, tol = 1e-10 au + 1e-13 (moid_au + planet.aphelion)
///   certified false  the work cap was reached first (Note 5 of exact_moid); moid_au is the
///                    least distance found, or NaN for bad input (Note 4)
/// Notes:
/// 1) The object's orbit is formed from q, never from a, so that it holds for every conic:
///    r = q (1 + e) / (1 + e cos f) at true anomaly f. Its angles are the degree values times
///    OrbitConstants::deg, as for exact_moid.
/// 2) Method: the search of exact_moid, on a parameter of the object's orbit (the eccentric
///    anomaly for an ellipse, the hyperbolic anomaly for a hyperbola, tan(f / 2) for a
///    parabola, each scaled to move like tan(f / 2) near perihelion). An ellipse whose aphelion
///    is at most q + 2 Q_p (Q_p = planet.aphelion) is searched over its whole turn, as
///    exact_moid does. Any other orbit is searched from its perihelion over the arc where its
///    distance from the Sun is at most Q_p plus the perihelion's distance from the planet's
///    orbit: every point beyond is farther from the planet's orbit than that, so the MOID is
///    not there. Near-parabolic orbits (|1 - e| down to 1e-15) keep their perihelion and
///    shape to rounding.
/// 3) Accuracy and work as for exact_moid: a certified result lies within tol of the exact
///    MOID, in practice within about 1e-12 au of it for orbits within tens of au. About 20 to
///    60 distance evaluations for open and near-parabolic orbits (bench/moid_bench.cpp).
/// 4) Bad input: e < 0, e or q not finite, q_au outside 0 < q_au <= 1e15, a NaN or infinite
///    angle, or an invalid planet give moid_au, object_anomaly and planet_anomaly NaN,
///    certified false and evaluations 0. Nothing is thrown.
/// 5) For an ellipse, exact_moid_conic with q = a (1 - e) and exact_moid with a agree within
///    their tolerances, not bit for bit: the orbit is formed from q here, from a there.
/// 6) Pure: no I/O, no allocation, no state kept between calls; about 36 KB of stack.
ExactMoidResult exact_moid_conic(const ExactMoidPlanet& planet, double argper_deg, double node_deg,
                                 double incl_deg, double e, double q_au);

/// exact_moid_conic with a ceiling, as exact_moid with ceiling_au is to exact_moid: the search
/// may stop once it shows that no point of the object's orbit comes within ceiling_au of the
/// planet's orbit.
///
/// Given:
///   planet, argper_deg, node_deg, incl_deg, e, q_au  as for exact_moid_conic above
///   ceiling_au  double  the ceiling (au); NaN or +inf: no ceiling, the result of the call
///                       above bit for bit
/// Returned:
///   (function value)  ExactMoidResult  as for exact_moid_conic above, and above_ceiling
/// Status:
///   above_ceiling false  as for exact_moid_conic above
///   above_ceiling true   certified is true, and no point of the object's orbit comes within
///                        ceiling_au of the planet's orbit, rounding included; moid_au is a
///                        distance between the named points above ceiling_au + tol, at or
///                        above the exact MOID by any amount (as for exact_moid with
///                        ceiling_au)
/// Notes:
///   The notes of exact_moid with ceiling_au hold, and bad input gives NaN as above, with
///   above_ceiling false.
ExactMoidResult exact_moid_conic(const ExactMoidPlanet& planet, double argper_deg, double node_deg,
                                 double incl_deg, double e, double q_au, double ceiling_au);

}  // namespace orbsieve

#endif
