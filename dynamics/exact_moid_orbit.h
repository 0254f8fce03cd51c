#ifndef ORBSIEVE_DYNAMICS_EXACT_MOID_ORBIT_H
#define ORBSIEVE_DYNAMICS_EXACT_MOID_ORBIT_H

// The object's orbit as the exact MOID's search reads it (exact_moid.cpp): a point and its
// derivatives at a parameter t, bounds on those derivatives over an arc of t, and the range of
// t. One type per kind of conic, each with the same members, so that one search serves all:
//
//   EllipseOrbit    t = u / rate, u the eccentric anomaly: X = (q - a (1 - cos u), b sin u)
//   HyperbolaOrbit  t = H / rate, H the hyperbolic anomaly: X = (q - alpha (cosh H - 1),
//                   beta sinh H), alpha = q / (e - 1), beta = q sqrt((e + 1) / (e - 1))
//   ParabolaOrbit   t = tan(f / 2), f the true anomaly: X = (q (1 - t^2), 2 q t)
//
// X is given in the object's perifocal frame (toward perihelion, 90 degrees ahead of it); p and
// qv carry it into the planet's. The rates make every conic's t close to tan(f / 2) near
// perihelion, where X' is (0, 2 q): rate = 2 sqrt(|1 - e| / (1 + e)). An ellipse whose whole
// turn is searched keeps rate 1, its parameter the eccentric anomaly itself.
//
// Each orbit's derivatives obey X''' = kappa X' (rate^2 for the hyperbola, -rate^2 for the
// ellipse, 0 for the parabola), which is what the valley bound (exact_moid_bounds.h) needs of
// the third and fourth derivatives. Only a whole ellipse is a trigonometric polynomial in t,
// so only it carries the Fourier amplitudes of the squared distance.
//
// Range. A bound orbit searched whole is periodic, t in [0, 2 pi). Otherwise t runs over
// [-t_max, t_max], where the distance from the Sun r(t), which grows with |t|, reaches
// r_clip: every point beyond is farther than r_clip - (planet's aphelion) from the planet's
// orbit. half_range gives t_max with rounding to spare.

#include <cmath>
#include <limits>
#include <numbers>

namespace orbsieve::exact_moid_detail {

constexpr double kEps = std::numeric_limits<double>::epsilon();

struct Vec3 {
  double x, y, z;
};

inline double dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline double square(double x) { return x * x; }
inline double cube(double x) { return x * x * x; }
// Smaller and larger of two numbers that are never NaN (no call into the library).
inline double lesser(double a, double b) { return a < b ? a : b; }
inline double greater(double a, double b) { return a > b ? a : b; }

/// The object's point and its first two derivatives in t, in its perifocal frame.
struct OrbitPoint {
  double xo, yo;      // position (au)
  double dxo, dyo;    // X' (au per unit of t)
  double ddxo, ddyo;  // X''
  double radial;      // the part of xo's size that q - xo leaves out: a (1 - cos u) and kin (au)
  double speed;       // >= |X'|
  double accel;       // >= |X''|
};

/// What every orbit holds: its frame in the planet's, its perihelion distance, and the Fourier
/// amplitudes of the squared distance (a whole ellipse only). Each orbit adds: periodic (t
/// covers a whole turn, [0, 2 pi)), fourier (the amplitudes hold), and kappa() and
/// kappa_abs(), with X''' = kappa X'; constants where the kind of orbit fixes them.
struct OrbitCommon {
  Vec3 p{}, qv{};  // perifocal unit vectors in the planet's frame
  double q = 0;    // perihelion distance (au)
  // Fourier amplitudes of g for the harmonics (1,0), (2,0), (0,1), (0,2), (1,1), (1,-1).
  double c10 = 0, c20 = 0, c01 = 0, c02 = 0, c11 = 0, c1m = 0;
  // Fourier amplitudes of |(A x, B y)|^2 in u: first and second harmonic.
  double v1 = 0, v2 = 0;
};

// A margin on bounds formed from the library's hyperbolic functions and square roots.
constexpr double kLibraryMargin = 1.0 + 16.0 * kEps;

/// An ellipse, 0 <= e < 1: whole (kWhole, searched over its full turn with rate 1), or an arc
/// of it around perihelion.
template <bool kWhole>
struct EllipseOrbitT : OrbitCommon {
  static constexpr bool periodic = kWhole;
  static constexpr bool fourier = kWhole;
  double a = 0, b = 0;
  double a2mb2 = 0;  // a^2 - b^2
  double amb = 0;    // a - b
  double b2 = 0;     // b^2
  double e = 0;
  double rate_ = 1;  // du/dt of an arc
  // a and b times rate and rate^2, and a - b times rate.
  double ar = 0, br = 0, arr = 0, brr = 0, ambr = 0;

  double rate() const {
    if constexpr (kWhole) {
      return 1.0;
    } else {
      return rate_;
    }
  }
  double kappa() const { return -kappa_abs(); }
  double kappa_abs() const { return rate() * rate(); }

  void angles(double t, double& c, double& s) const {
    const double u = rate() * t;
    c = std::cos(u);
    s = std::sin(u);
  }

  OrbitPoint point(double, double c, double s) const {
    OrbitPoint pt;
    // a (cos u - e) = q - a (1 - cos u), with 1 - cos u taken without cancellation, so that
    // orbits with e near 1 keep their perihelion to rounding.
    const double omc = c > 0.0 ? s * s / (1.0 + c) : 1.0 - c;
    pt.radial = a * omc;
    pt.xo = q - pt.radial;
    pt.yo = b * s;
    pt.dxo = -ar * s;
    pt.dyo = br * c;
    // X'' = -rate^2 (a cos u, b sin u).
    pt.ddxo = -arr * c;
    pt.ddyo = -brr * s;
    pt.speed = ar * std::fabs(s) + br * std::fabs(c);
    pt.accel = arr * std::fabs(c) + brr * std::fabs(s);
    return pt;
  }

  // |X'| = rate sqrt(b^2 + (a^2 - b^2) sin^2 u), convex in |sin u| and so below its chord
  // rate (b + (a - b) |sin u|); over [t - tau, t + tau], |sin u| grows by at most rate tau.
  double speed_bound(double, double, double s, double tau) const {
    return br + ambr * lesser(1.0, std::fabs(s) + rate() * tau);
  }
  // |X''| likewise, with |cos u|.
  double accel_bound(double, double c, double, double tau) const {
    return brr + ambr * rate() * lesser(1.0, std::fabs(c) + rate() * tau);
  }

  // The t at which r = a (1 - e cos u) = q + 2 a e sin^2(u / 2) reaches r_clip.
  double half_range(double r_clip) const {
    const double x = (r_clip - q) / (2.0 * a * e);
    if (!(x < 1.0)) return std::numbers::pi / rate();
    return 2.0 * std::asin(std::sqrt(x)) / rate() * kLibraryMargin;
  }
};

using EllipseOrbit = EllipseOrbitT<true>;
using EllipseArcOrbit = EllipseOrbitT<false>;

/// A hyperbola, e > 1.
struct HyperbolaOrbit : OrbitCommon {
  static constexpr bool periodic = false;
  static constexpr bool fourier = false;
  double alpha = 0, beta = 0;  // q / (e - 1) and q sqrt((e + 1) / (e - 1)) (au)
  double e = 0;
  double rate = 0;  // dH/dt
  // alpha and beta times rate and rate^2.
  double alr = 0, ber = 0, alrr = 0, berr = 0;

  double kappa() const { return rate * rate; }
  double kappa_abs() const { return rate * rate; }

  void angles(double t, double& c, double& s) const {
    const double h = rate * t;
    c = std::cosh(h);
    s = std::sinh(h);
  }

  OrbitPoint point(double, double c, double s) const {
    OrbitPoint pt;
    // cosh H - 1 = sinh^2 H / (cosh H + 1), without cancellation.
    pt.radial = alpha * (s * s / (c + 1.0));
    pt.xo = q - pt.radial;
    pt.yo = beta * s;
    pt.dxo = -alr * s;
    pt.dyo = ber * c;
    // X'' = rate^2 (-alpha cosh H, beta sinh H).
    pt.ddxo = -alrr * c;
    pt.ddyo = berr * s;
    pt.speed = alr * std::fabs(s) + ber * c;
    pt.accel = alrr * c + berr * std::fabs(s);
    return pt;
  }

  // |X'| <= rate (alpha |sinh H| + beta cosh H), growing with |H|, and |H| grows by at most
  // rate tau over [t - tau, t + tau].
  double speed_bound(double t, double, double, double tau) const {
    const double h = std::fabs(rate * t) + rate * tau;
    return (alr * std::sinh(h) + ber * std::cosh(h)) * kLibraryMargin;
  }
  double accel_bound(double t, double, double, double tau) const {
    const double h = std::fabs(rate * t) + rate * tau;
    return (alrr * std::cosh(h) + berr * std::sinh(h)) * kLibraryMargin;
  }

  // r = alpha (e cosh H - 1) = q + 2 alpha e sinh^2(H / 2).
  double half_range(double r_clip) const {
    const double x = (r_clip - q) / (2.0 * alpha * e);
    return 2.0 * std::asinh(std::sqrt(x)) / rate * kLibraryMargin;
  }
};

/// A parabola, e = 1.
struct ParabolaOrbit : OrbitCommon {
  static constexpr bool periodic = false;
  static constexpr bool fourier = false;
  static constexpr double kappa() { return 0.0; }
  static constexpr double kappa_abs() { return 0.0; }

  void angles(double t, double& c, double& s) const {
    c = 1.0;
    s = t;
  }

  OrbitPoint point(double t, double, double) const {
    OrbitPoint pt;
    pt.radial = q * (t * t);
    pt.xo = q - pt.radial;
    pt.yo = 2.0 * q * t;
    pt.dxo = -2.0 * q * t;
    pt.dyo = 2.0 * q;
    pt.ddxo = -2.0 * q;
    pt.ddyo = 0.0;
    pt.speed = 2.0 * q * (1.0 + std::fabs(t));
    pt.accel = 2.0 * q;
    return pt;
  }

  // |X'| = 2 q sqrt(1 + t^2) <= 2 q (1 + |t|); X'' is constant.
  double speed_bound(double t, double, double, double tau) const {
    return 2.0 * q * (1.0 + std::fabs(t) + tau) * kLibraryMargin;
  }
  double accel_bound(double, double, double, double) const { return 2.0 * q; }

  // r = q (1 + t^2).
  double half_range(double r_clip) const { return std::sqrt((r_clip - q) / q) * kLibraryMargin; }
};

}  // namespace orbsieve::exact_moid_detail

#endif
