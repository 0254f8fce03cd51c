#ifndef ORBSIEVE_DYNAMICS_ELLIPSE_NEAREST_H
#define ORBSIEVE_DYNAMICS_ELLIPSE_NEAREST_H

// The nearest point of an ellipse to a point of its plane, for the exact MOID (exact_moid.cpp).

namespace orbsieve {

/// Rotates the unit vector (c, s) by the angle delta (rad); a Taylor series in place of the
/// library's cosine and sine for |delta| <= 0.3, exact to rounding there.
void rotate(double& c, double& s, double delta);

/// Nearest point of an ellipse to a point of its plane.
///
/// Given:
///   a, b   double  semiaxes (au), a >= b > 0
///   gamma  double  (a^2 - b^2) / 2 (au^2)
///   x, y   double  the point, from the ellipse's centre along its major and minor axes (au)
/// Returned:
///   c, s   double  cosine and sine of the eccentric anomaly v of the nearest point
///                  (a cos v, b sin v)
///   (function value)  double  |(a x, b y)| (au^2)
/// Notes:
/// 1) Away from the major axis, where |(a x, b y)| > 10 gamma, the squared distance has a
///    single minimum in v: Halley's method on its derivative from the direction of (a x, b y),
///    stopped once a step is below 2e-4 rad, which leaves an error of about 1e-12 rad.
///    Elsewhere Newton's method on the Lagrange multiplier of the nearest-point problem, whose
///    root is unique (D. Eberly, "Distance from a Point to an Ellipse, an Ellipsoid, or a
///    Hyperellipsoid", Geometric Tools, 2013). The caller bounds what the last step may have
///    left from the slope of the squared distance at (c, s).
/// 2) A point on the major axis inside the evolute has two nearest points; the one with
///    s >= 0 is given. A point at the centre gives (0, +-1).
/// 3) Pure; no input is refused: values that are not finite give values that are not.
double nearest_on_ellipse(double a, double b, double gamma, double x, double y, double& c,
                          double& s);

}  // namespace orbsieve

#endif
