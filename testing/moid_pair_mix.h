#ifndef ORBSIEVE_TESTING_MOID_PAIR_MIX_H
#define ORBSIEVE_TESTING_MOID_PAIR_MIX_H

// For tests and benchmarks only: pairs of ellipses, either or both eccentric, on which the
// exact MOID between two orbits is held against the reference (exact_moid_reference.h).

#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "dynamics/constants.h"
#include "dynamics/planets.h"
#include "testing/moid_conic_mix.h"
#include "testing/moid_orbit_mix.h"
#include "testing/moid_orbits.h"

namespace orbsieve::moid_testing {

/// The second orbit of a pair as the exact MOID takes a planet's (angles in radians).
inline PlanetOrbit as_planet(const Orbit& o) {
  return custom_planet(o.a, o.e, o.incl_deg, o.node_deg, o.argper_deg);
}

/// The mix of pairs, by kind (n % 5):
///   0  real: two orbits drawn from the list given (random pairs when it is empty)
///   1  random: both e uniform from 0 to 0.99, a log-uniform from 0.4 to 6 au
///   2  near-coplanar: the second within 1 deg of the first's plane (1e-6 deg in one of
///      four), e up to 0.99
///   3  crossing at a node: the second passes through the first's orbit at its ascending node
///      on the first's plane, with q scaled by 1 + delta, delta 0 or log-uniform from 1e-9 to
///      1e-3 (either sign); e up to 0.99
///   4  near-tangent: the second's perihelion toward the first's perihelion or aphelion,
///      within 1e-3 (relative) of its distance, inclination to the first below 1 deg, e up
///      to 0.99
/// Angles are uniform, except as said.
class PairMix {
 public:
  PairMix(std::vector<Orbit> real, std::uint64_t seed) : real_(std::move(real)), rng_(seed) {}

  static constexpr int kinds = 5;

  std::pair<Orbit, Orbit> next(std::int64_t n) {
    const auto kind = static_cast<std::size_t>(n % kinds);
    const std::int64_t variant = count_[kind]++;
    const Orbit one = random_orbit();
    switch (kind) {
      case 0:
        if (real_.size() >= 2) return {pick(), pick()};
        return {one, random_orbit()};
      case 1:
        return {one, random_orbit()};
      case 2: {
        const double incl = variant % 4 == 0 ? uniform(0, 1e-6) : uniform(0, 1);
        return {one, relative_to_planet(as_planet(one), uniform(0, 360), incl, uniform(0, 360),
                                        uniform(0, 0.99), log_uniform(0.4, 6))};
      }
      case 3: {
        const double pi = std::acos(-1.0);
        const double node = uniform(0, 360);
        const double e = uniform(0, 0.99);
        // The first orbit's distance from the Sun in the direction of the node.
        const double p_one = one.a * (1.0 - one.e) * (1.0 + one.e);
        const double r = p_one / (1.0 + one.e * std::cos(node * pi / 180.0));
        double argper = uniform(0, 360);
        if (1.0 + e * std::cos(argper * pi / 180.0) < 0.05) argper = std::fmod(argper + 180, 360);
        double q = r * (1.0 + e * std::cos(argper * pi / 180.0)) / (1.0 + e);
        if (variant % 3 != 0) {
          q *= 1.0 + (variant % 2 == 0 ? 1.0 : -1.0) * std::pow(10.0, uniform(-9, -3));
        }
        const double incl = variant % 5 == 0 ? uniform(0, 1e-3) : uniform(0, 180);
        return {one, relative_to_planet(as_planet(one), node, incl, argper, e, q / (1.0 - e))};
      }
      default: {
        const bool at_perihelion = variant % 2 == 0;
        const double target = one.a * (at_perihelion ? 1.0 - one.e : 1.0 + one.e);
        const double e = uniform(0, 0.99);
        const double q = target * (1.0 + uniform(-1e-3, 1e-3));
        // Perihelion along the first orbit's perihelion (node + argper = 0) or its aphelion.
        const double node = uniform(0, 360);
        const double argper = std::fmod(720.0 - node + (at_perihelion ? 0.0 : 180.0), 360.0);
        return {one,
                relative_to_planet(as_planet(one), node, uniform(0, 1), argper, e, q / (1.0 - e))};
      }
    }
  }

 private:
  double uniform(double lo, double hi) {
    return std::uniform_real_distribution<double>(lo, hi)(rng_);
  }
  double log_uniform(double lo, double hi) { return std::exp(uniform(std::log(lo), std::log(hi))); }
  Orbit random_orbit() {
    return {uniform(0, 360), uniform(0, 360), uniform(0, 180), uniform(0, 0.99),
            log_uniform(0.4, 6)};
  }
  const Orbit& pick() {
    const auto k = std::uniform_int_distribution<std::size_t>(0, real_.size() - 1)(rng_);
    return real_[k];
  }

  std::vector<Orbit> real_;
  std::mt19937_64 rng_;
  std::array<std::int64_t, kinds> count_{};
};

}  // namespace orbsieve::moid_testing

#endif
