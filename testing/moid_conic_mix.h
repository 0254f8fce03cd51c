#ifndef ORBSIEVE_TESTING_MOID_CONIC_MIX_H
#define ORBSIEVE_TESTING_MOID_CONIC_MIX_H

// For tests and benchmarks only: orbits placed relative to the planet's, and the mix of conics
// (ellipses, parabolas, hyperbolas) on which the exact MOID is held against the reference.

#include <array>
#include <cmath>
#include <cstdint>
#include <random>

#include "dynamics/constants.h"
#include "dynamics/planets.h"
#include "testing/moid_orbits.h"

namespace orbsieve::moid_testing {

/// An object's elements from its orientation relative to the planet's orbit: node and argument
/// of perihelion counted from the planet's perihelion direction in the planet's plane,
/// inclination to that plane (deg). Returned as ecliptic elements in degrees, with e and the
/// last element (a, or q for a Conic) passed through.
inline Orbit relative_to_planet(const PlanetOrbit& p, double node_deg, double incl_deg,
                                double argper_deg, double e, double a) {
  const auto axes = [](double w, double n, double i, double out[2][3]) {
    const double cw = std::cos(w), sw = std::sin(w), cn = std::cos(n), sn = std::sin(n);
    const double ci = std::cos(i), si = std::sin(i);
    const double pv[3] = {cw * cn - sw * sn * ci, cw * sn + sw * cn * ci, sw * si};
    const double qv[3] = {-sw * cn - cw * sn * ci, -sw * sn + cw * cn * ci, cw * si};
    for (int k = 0; k < 3; ++k) {
      out[0][k] = pv[k];
      out[1][k] = qv[k];
    }
  };
  double planet[2][3];
  axes(p.argper_p, p.node_p, p.i_p, planet);
  const double pw[3] = {planet[0][1] * planet[1][2] - planet[0][2] * planet[1][1],
                        planet[0][2] * planet[1][0] - planet[0][0] * planet[1][2],
                        planet[0][0] * planet[1][1] - planet[0][1] * planet[1][0]};
  double rel[2][3];
  axes(argper_deg * std::acos(-1.0) / 180.0, node_deg * std::acos(-1.0) / 180.0,
       incl_deg * std::acos(-1.0) / 180.0, rel);
  double ecl[2][3];
  for (int v = 0; v < 2; ++v) {
    for (int k = 0; k < 3; ++k) {
      ecl[v][k] = rel[v][0] * planet[0][k] + rel[v][1] * planet[1][k] + rel[v][2] * pw[k];
    }
  }
  const double wx = ecl[0][1] * ecl[1][2] - ecl[0][2] * ecl[1][1];
  const double wy = ecl[0][2] * ecl[1][0] - ecl[0][0] * ecl[1][2];
  const double wz = ecl[0][0] * ecl[1][1] - ecl[0][1] * ecl[1][0];
  const double incl = std::atan2(std::sqrt(wx * wx + wy * wy), wz);
  double node = std::atan2(wx, -wy);
  double argper = std::atan2(ecl[0][2], ecl[1][2]);
  if (std::sin(incl) < 1e-12) {  // in the ecliptic: node 0, perihelion from the x axis
    node = 0.0;
    argper = std::atan2(ecl[0][1], ecl[0][0]) * (wz > 0.0 ? 1.0 : -1.0);
  }
  return {argper / OrbitConstants::deg, node / OrbitConstants::deg, incl / OrbitConstants::deg, e,
          a};
}

/// An object's elements for any conic: angles in deg, perihelion distance in au.
struct Conic {
  double argper_deg, node_deg, incl_deg, e, q;
};

/// The mix of conics, by kind (n % 6):
///   0  parabolas, e = 1 exactly
///   1  hyperbolas, e - 1 log-uniform from 1e-9 to 9
///   2  near-parabolic ellipses, 1 - e log-uniform from 1e-9 to 1e-2
///   3  orbits through the planet's orbit at their ascending node (MOID 0), the kinds above and
///      ellipses with e up to 0.9 in turn
///   4  ellipses, e uniform from 0 to 1
///   5  near-tangent: perihelion within 1e-3 (relative) of the planet's perihelion or aphelion
///      distance, inclination below 5 deg, e from 0.5 to 3
/// q is log-uniform from 0.005 to 30 au except in kinds 3 and 5; angles are uniform.
class ConicMix {
 public:
  ConicMix(const PlanetOrbit& planet, std::uint64_t seed) : p_(planet), rng_(seed) {}

  static constexpr int kinds = 6;
  static bool crossing(std::int64_t n) { return n % kinds == 3; }

  Conic next(std::int64_t n) {
    const auto kind = static_cast<std::size_t>(n % kinds);
    const std::int64_t variant = count_[kind]++;
    Conic o{uniform(0, 360), uniform(0, 360), uniform(0, 180), 1.0,
            std::exp(uniform(std::log(0.005), std::log(30.0)))};
    switch (kind) {
      case 0:
        break;
      case 1:
        o.e = 1.0 + std::pow(10.0, uniform(-9, std::log10(9.0)));
        break;
      case 2:
        o.e = 1.0 - std::pow(10.0, uniform(-9, -2));
        break;
      case 3: {
        const double es[] = {1.0, 1.0 + std::pow(10.0, uniform(-9, 0.9)),
                             1.0 - std::pow(10.0, uniform(-9, -1)), uniform(0, 0.9)};
        const double e = es[variant % 4];
        const double node = uniform(0, 360);
        const double pi = std::acos(-1.0);
        const double p_p = p_.a_p * (1.0 - p_.e_p) * (1.0 + p_.e_p);
        const double r_p = p_p / (1.0 + p_.e_p * std::cos(node * pi / 180.0));
        double argper = uniform(0, 360);
        // The node must lie on the orbit: 1 + e cos(argper) well above 0.
        if (1.0 + e * std::cos(argper * pi / 180.0) < 0.05)
          argper = std::fmod(argper + 180.0, 360.0);
        const double q = r_p * (1.0 + e * std::cos(argper * pi / 180.0)) / (1.0 + e);
        const double incl = variant % 7 == 0 ? uniform(0, 1e-3) : uniform(0, 180);
        const Orbit r = relative_to_planet(p_, node, incl, argper, e, q);
        o = {r.argper_deg, r.node_deg, r.incl_deg, r.e, r.a};
        break;
      }
      case 4:
        o.e = uniform(0, 1);
        break;
      default: {
        const double target = variant % 2 == 0 ? p_.a_p * (1.0 - p_.e_p) : p_.a_p * (1.0 + p_.e_p);
        o.q = target * (1.0 + uniform(-1e-3, 1e-3));
        o.e = uniform(0.5, 3.0);
        o.incl_deg = uniform(0, 5);
        break;
      }
    }
    return o;
  }

 private:
  double uniform(double lo, double hi) {
    return std::uniform_real_distribution<double>(lo, hi)(rng_);
  }

  PlanetOrbit p_;
  std::mt19937_64 rng_;
  std::array<std::int64_t, kinds> count_{};
};

}  // namespace orbsieve::moid_testing

#endif
