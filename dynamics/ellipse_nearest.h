#ifndef ORBSIEVE_DYNAMICS_ELLIPSE_NEAREST_H
#define ORBSIEVE_DYNAMICS_ELLIPSE_NEAREST_H

// The nearest point of an ellipse to a point of its plane, for the exact MOID (exact_moid.cpp).

#include <cmath>
#include <limits>

namespace orbsieve {

/// Rotates the unit vector (c, s) by the angle delta (rad); a Taylor series in place of the
/// library's cosine and sine for |delta| <= 0.3, exact to rounding there.
inline void rotate(double& c, double& s, double delta) {
  double cd, sd;
  const double t = delta * delta;
  if (std::fabs(delta) <= 1e-3) {
    // Taylor series; the first terms left out are below 1e-17 and 2e-21.
    sd = delta * (1.0 + t * (-1.0 / 6.0));
    cd = 1.0 + t * (-0.5 + t * (1.0 / 24.0));
  } else if (std::fabs(delta) <= 0.3) {
    // Taylor series, exact to rounding for |delta| <= 0.3 (the first term left out is below
    // 3e-17), with the coefficients as products so that no division is done.
    sd = delta *
         (1.0 + t * (-1.0 / 6.0 +
                     t * (1.0 / 120.0 +
                          t * (-1.0 / 5040.0 + t * (1.0 / 362880.0 + t * (-1.0 / 39916800.0))))));
    cd = 1.0 +
         t * (-0.5 + t * (1.0 / 24.0 + t * (-1.0 / 720.0 +
                                            t * (1.0 / 40320.0 + t * (-1.0 / 3628800.0 +
                                                                      t * (1.0 / 479001600.0))))));
  } else {
    cd = std::cos(delta);
    sd = std::sin(delta);
  }
  const double c2 = c * cd - s * sd;
  s = s * cd + c * sd;
  c = c2;
}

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

// Inlined into its one caller, the exact MOID's evaluation of a point, as it is that call's
// main work.
[[gnu::always_inline]] inline double nearest_on_ellipse(double a, double b, double gamma, double x,
                                                        double y, double& c, double& s) {
  const double ax = a * x;
  const double by = b * y;
  const double r_half = std::sqrt(ax * ax + by * by);
  const double two_gamma = 2.0 * gamma;
  if (r_half > 10.0 * gamma && r_half > 0.0) {
    // The squared distance to the ellipse's point at eccentric anomaly v is
    // psi(v) = C0 + gamma cos 2v - R cos(v - theta), with R = 2 |(a x, b y)| and theta its
    // direction. Halley's method on psi'(v) from v = theta: psi has a single minimum, within
    // asin(2 gamma / R) of theta, and is convex there. At theta itself, with (C, S) = (a x, b y)
    // and r = |(C, S)|, psi'/2 = -2 gamma C S / r^2, psi''/2 = r - 2 gamma (C^2 - S^2) / r^2 and
    // psi'''/2 = 8 gamma C S / r^2, so the first step needs no normalised (cos, sin).
    const double big_f = r_half * r_half * r_half - two_gamma * (ax * ax - by * by);
    const double cs = ax * by;
    double delta = two_gamma * cs * big_f / (big_f * big_f + 8.0 * gamma * gamma * cs * cs);
    const double inv = 1.0 / r_half;
    c = ax * inv;
    s = by * inv;
    for (int it = 0; it < 8; ++it) {
      rotate(c, s, delta);
      // Halley's step leaves an error of about |delta|^3 / 6 here, at most about 1e-12 rad once
      // |delta| <= 2e-4; the bounds take what is left from g_v.
      if (std::fabs(delta) <= 2e-4) {
        // One step of 1/sqrt(n) near n = 1 keeps (c, s) on the unit circle.
        const double k = 1.5 - 0.5 * (c * c + s * s);
        c *= k;
        s *= k;
        return r_half;
      }
      const double f1 = s * (ax - two_gamma * c) - by * c;              // psi' / 2
      const double f2 = ax * c + by * s - two_gamma * (c * c - s * s);  // psi'' / 2
      const double f3 = by * c - ax * s + 4.0 * two_gamma * s * c;      // psi''' / 2
      delta = -2.0 * f1 * f2 / (2.0 * f2 * f2 - f1 * f3);
    }
  }
  // Near the major axis, or if Halley's method on the angle did not settle: the Lagrange
  // multiplier t of the nearest-point problem. The nearest point is
  // (a^2 x / (t + a^2), b^2 y / (t + b^2)), where t is the unique root above -b^2 of
  // G(t) = (a x / (t + a^2))^2 + (b y / (t + b^2))^2 - 1, convex and decreasing there.
  const double x0 = std::fabs(x);
  const double y0 = std::fabs(y);
  const double a2 = a * a;
  const double b2 = b * b;
  if (y0 == 0.0) {
    // On the major axis: the vertex, or the symmetric pair inside the evolute.
    if (a * x0 >= two_gamma || two_gamma == 0.0) {
      c = x < 0.0 ? -1.0 : 1.0;
      s = 0.0;
    } else {
      c = a * x / two_gamma;
      s = std::sqrt(std::fmax(0.0, 1.0 - c * c));
    }
    return r_half;
  }
  if (x0 == 0.0) {
    c = 0.0;
    s = y < 0.0 ? -1.0 : 1.0;
    return r_half;
  }
  const double ax0 = a * x0;
  const double by0 = b * y0;
  double t_lo = b * y0 - b2;  // G(t_lo) >= 0
  double t = std::fmax(t_lo, r_half - 0.5 * (a2 + b2));
  for (int it = 0; it < 200; ++it) {
    const double ea = t + a2;
    const double eb = t + b2;
    const double fa = ax0 / ea;
    const double fb = by0 / eb;
    const double big_g = fa * fa + fb * fb - 1.0;
    if (big_g == 0.0) break;
    if (big_g > 0.0) t_lo = std::fmax(t_lo, t);
    const double slope = 2.0 * (fa * fa / ea + fb * fb / eb);  // -G'(t)
    double t_new = t + big_g / slope;
    if (!(t_new >= t_lo)) t_new = t_lo;  // from the right of the root: back to the left bound
    if (std::fabs(t_new - t) <=
        4.0 * std::numeric_limits<double>::epsilon() * (std::fabs(t) + a2)) {
      t = t_new;
      break;
    }
    t = t_new;
  }
  c = a * x / (t + a2);
  s = b * y / (t + b2);
  const double n = std::sqrt(c * c + s * s);
  c /= n;
  s /= n;
  return r_half;
}

/// One Newton step on the derivative of the squared distance, for a nearest point already found
/// by nearest_on_ellipse (same arguments; c, s updated in place).
///
/// Notes:
/// 1) nearest_on_ellipse leaves up to about 1e-12 rad in the anomaly, which puts the distance
///    about a 1e-12 rad of its speed too high where the point lies on the ellipse or nearly so.
///    One step takes that error to rounding; it is skipped where the squared distance is not
///    convex in v (psi'' <= 0).
/// 2) Pure; no input is refused.
inline void polish_nearest(double a, double b, double gamma, double x, double y, double& c,
                           double& s) {
  const double ax = a * x;
  const double by = b * y;
  const double two_gamma = 2.0 * gamma;
  const double f1 = s * (ax - two_gamma * c) - by * c;              // psi' / 2
  const double f2 = ax * c + by * s - two_gamma * (c * c - s * s);  // psi'' / 2
  if (!(f2 > 0.0)) return;
  rotate(c, s, -f1 / f2);
  const double k = 1.5 - 0.5 * (c * c + s * s);
  c *= k;
  s *= k;
}

}  // namespace orbsieve

#endif
