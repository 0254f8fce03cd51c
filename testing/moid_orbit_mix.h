#ifndef ORBSIEVE_TESTING_MOID_ORBIT_MIX_H
#define ORBSIEVE_TESTING_MOID_ORBIT_MIX_H

// For tests and benchmarks only: the mix of orbits on which the fast MOID
// search is compared with the literal one.

#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>

#include "dynamics/constants.h"
#include "dynamics/planets.h"
#include "testing/moid_orbits.h"

namespace orbsieve::moid_testing {

// The planet table's planet `number` (1..8); another number throws std::invalid_argument.
inline PlanetOrbit table_planet(std::int32_t number) {
  PlanetOrbit p;
  if (!choose_planet(number, p)) {
    throw std::invalid_argument("no planet " + std::to_string(number) + " in the table");
  }
  return p;
}

// A planet orbit not in the table: a_p in au, angles in degrees, as for the object.
inline PlanetOrbit custom_planet(double a_p, double e_p, double incl_deg, double node_deg,
                                 double argper_deg) {
  PlanetOrbit p;
  p.a_p = a_p;
  p.e_p = e_p;
  p.i_p = incl_deg * OrbitConstants::deg;
  p.node_p = node_deg * OrbitConstants::deg;
  p.argper_p = argper_deg * OrbitConstants::deg;
  p.steps = 1000;
  return p;
}

// Half random orbits over the whole range, half hard cases around the planet's orbit.
class OrbitMix {
 public:
  OrbitMix(const PlanetOrbit& planet, std::uint64_t seed) : p_(planet), rng_(seed) {}

  // Orbit number n at the given moid_max. The kind of orbit cycles with n and with n / 1000,
  // so that every kind meets every moid_max share; variant counts the orbits of each kind.
  Orbit next(std::int64_t n, double moid_max) {
    const auto kind = static_cast<std::size_t>((n + n / 1000) % 20);
    const std::int64_t variant = count_[kind]++;
    const double q_p = p_.a_p * (1.0 - p_.e_p);
    const double aphel_p = (1.0 + p_.e_p) * p_.a_p;
    Orbit o{uniform(0, 360), uniform(0, 360), uniform(0, 180), uniform(0, 0.999),
            std::exp(uniform(std::log(0.1), std::log(100.0)))};
    switch (kind) {
      case 0:  // near-parabolic, perihelion within the planet's reach
        o.e = 1.0 - std::pow(10.0, uniform(-9, -2));
        o.a = uniform(0.3 * q_p, 1.2 * aphel_p) / (1.0 - o.e);
        break;
      case 1:  // e of 1 or more (handed to taba)
        o.e = variant % 2 == 0 ? 1.0 : uniform(1.0, 1.5);
        o.a = uniform(0.5, 2.0) * p_.a_p;
        break;
      case 2:  // retrograde, crossing the planet's distances
        o.incl_deg = uniform(90, 180);
        o.e = uniform(0.1, 0.9);
        o.a = uniform(0.7, 1.5) * p_.a_p / (1.0 - 0.5 * o.e);
        break;
      case 3:  // near-coplanar, prograde or retrograde
        o.incl_deg = variant % 3 == 0   ? 0.0
                     : variant % 3 == 1 ? uniform(0, 0.01)
                                        : 180.0 - uniform(0, 0.01);
        o.a = uniform(0.6, 1.6) * p_.a_p;
        o.e = uniform(0, 0.5);
        break;
      case 4:  // perihelion near the planet's aphelion: near-tangent from outside
        o.e = uniform(0, 0.6);
        o.a = aphel_p * (1.0 + uniform(-3e-3, 3e-3)) / (1.0 - o.e);
        o.incl_deg = uniform(0, 5);
        break;
      case 5:  // aphelion near the planet's perihelion: near-tangent from inside
        o.e = uniform(0, 0.6);
        o.a = q_p * (1.0 + uniform(-3e-3, 3e-3)) / (1.0 + o.e);
        o.incl_deg = uniform(0, 5);
        break;
      case 6:  // near-circular near the planet
        o.e = uniform(0, 1e-4);
        o.a = p_.a_p * uniform(0.9, 1.1);
        o.incl_deg = uniform(0, 10);
        break;
      case 7: {  // through the planet's orbit at the ascending node
        o.e = uniform(0, 0.9);
        o.incl_deg = uniform(0, 60);
        const double anomaly_p = o.node_deg * OrbitConstants::deg - p_.node_p - p_.argper_p;
        const double r_p = p_.a_p * (1.0 - p_.e_p * p_.e_p) / (1.0 + p_.e_p * std::cos(anomaly_p));
        o.a = r_p * (1.0 + o.e * std::cos(o.argper_deg * OrbitConstants::deg)) / (1.0 - o.e * o.e) *
              (1.0 + uniform(-1e-4, 1e-4));
        break;
      }
      case 8: {  // circular, on a radius bound or one ulp outside it
        const double lower = q_p - 3.0 * moid_max;
        const double upper = aphel_p + 3.0 * moid_max;
        const bool use_lower = variant % 2 == 0;
        const double bound = use_lower ? lower : upper;
        o.e = 0.0;
        o.a = (variant / 2) % 2 == 0 ? bound : std::nextafter(bound, use_lower ? 0.0 : 1e9);
        if (!(o.a > 0.0)) o.a = aphel_p;
        break;
      }
      case 9:  // right angles
        o.argper_deg = static_cast<double>(variant % 4) * 90.0;
        o.node_deg = static_cast<double>((variant / 4) % 5) * 90.0;
        o.incl_deg = static_cast<double>((variant / 20) % 3) * 90.0;
        o.a = uniform(0.5, 1.5) * p_.a_p;
        o.e = uniform(0, 0.7);
        break;
      case 10:  // the planet's own orbit, nudged (one in ten times: every sample is searched)
        if (variant % 10 != 0) break;
        o.a = p_.a_p * (1.0 + uniform(-1e-6, 1e-6));
        o.e = p_.e_p;
        o.incl_deg = p_.i_p / OrbitConstants::deg + uniform(-1e-3, 1e-3);
        o.node_deg = p_.node_p / OrbitConstants::deg;
        o.argper_deg = p_.argper_p / OrbitConstants::deg;
        break;
      default:  // random over the whole range
        break;
    }
    return o;
  }

 private:
  double uniform(double lo, double hi) {
    return std::uniform_real_distribution<double>(lo, hi)(rng_);
  }

  PlanetOrbit p_;
  std::mt19937_64 rng_;
  std::array<std::int64_t, 20> count_{};
};

}  // namespace orbsieve::moid_testing

#endif
