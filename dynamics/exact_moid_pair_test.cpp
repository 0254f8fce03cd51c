// The exact MOID between two orbits of which the second, the one exact_moid takes as the planet,
// is eccentric: the hard pairs in both orders, orbits that are nearly parabolic, and the
// comparison with the independent reference on 20,000 pairs of real and made-up orbits (slow).

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "dynamics/constants.h"
#include "dynamics/exact_moid.h"
#include "dynamics/planets.h"
#include "testing/exact_moid_reference.h"
#include "testing/moid_conic_mix.h"
#include "testing/moid_orbit_mix.h"
#include "testing/moid_orbits.h"
#include "testing/moid_pair_mix.h"

namespace orbsieve {
namespace {

using moid_testing::as_planet;
using moid_testing::Orbit;

constexpr double deg = OrbitConstants::deg;

// The MOID of `object` against `second` as the planet.
ExactMoidResult between(const Orbit& object, const Orbit& second) {
  const PlanetOrbit p = as_planet(second);
  return exact_moid(make_exact_moid_planet(p, p.a_p), object.argper_deg, object.node_deg,
                    object.incl_deg, object.e, object.a);
}

exact::Ellipse reference_ellipse(const Orbit& o) {
  return exact::object_ellipse(o.argper_deg, o.node_deg, o.incl_deg, o.e, o.a);
}

// Heliocentric ecliptic position at true anomaly f.
std::array<double, 3> position(const Orbit& o, double f) {
  const double argper = o.argper_deg * deg, node = o.node_deg * deg, incl = o.incl_deg * deg;
  const double r = o.a * (1.0 - o.e) * (1.0 + o.e) / (1.0 + o.e * std::cos(f));
  const double u = argper + f;
  return {r * (std::cos(u) * std::cos(node) - std::sin(u) * std::sin(node) * std::cos(incl)),
          r * (std::cos(u) * std::sin(node) + std::sin(u) * std::cos(node) * std::cos(incl)),
          r * std::sin(u) * std::sin(incl)};
}

// Distance between the points that a result names, worked out apart from the search.
double apart(const Orbit& object, const Orbit& second, const ExactMoidResult& r) {
  const auto a = position(object, r.object_anomaly);
  const auto b = position(second, r.planet_anomaly);
  return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
}

struct Outcome {
  bool good;
  std::string why;
};

// Both orders certified, equal within 1e-12 au, each within 1e-9 au of the reference (a
// distance between two points of the orbits, so a result below it by more is as wrong as one
// above it), and each naming points that are its MOID apart.
Outcome check_pair(const Orbit& one, const Orbit& two, double reference) {
  const ExactMoidResult r12 = between(one, two);
  const ExactMoidResult r21 = between(two, one);
  char buf[512];
  std::snprintf(buf, sizeof buf,
                "one %.17g %.17g %.17g %.17g %.17g two %.17g %.17g %.17g %.17g %.17g: "
                "%.17g (%d, %d evaluations) and %.17g (%d, %d) against %.17g",
                one.argper_deg, one.node_deg, one.incl_deg, one.e, one.a, two.argper_deg,
                two.node_deg, two.incl_deg, two.e, two.a, r12.moid_au, r12.certified ? 1 : 0,
                r12.evaluations, r21.moid_au, r21.certified ? 1 : 0, r21.evaluations, reference);
  const double rounding = 1e-12 + 1e-13 * (one.a + two.a);
  const bool good =
      r12.certified && r21.certified && std::fabs(r12.moid_au - r21.moid_au) <= 1e-12 &&
      std::fabs(r12.moid_au - reference) <= 1e-9 && std::fabs(r21.moid_au - reference) <= 1e-9 &&
      std::fabs(apart(one, two, r12) - r12.moid_au) <= rounding &&
      std::fabs(apart(two, one, r21) - r21.moid_au) <= rounding;
  return {good, buf};
}

// (3200) Phaethon and (68063) 2000 YJ66, as examples/nea2019.dat gives them (argument of
// perihelion, node, inclination in deg, e, a in au). Against Phaethon as the planet the search
// used to stop at its work cap with 0.327 au, uncertified; the other order gave 0.0422 au.
constexpr Orbit kPhaethon{322.18571, 265.21623, 22.26029, 0.8898946, 1.2713460};
constexpr Orbit k2000Yj66{50.32373, 308.85807, 5.72122, 0.4576416, 2.3327181};

TEST(ExactMoidPair, PhaethonAnd2000Yj66InBothOrders) {
  const exact::PairMoid ref =
      exact::exact_moid_between(reference_ellipse(kPhaethon), reference_ellipse(k2000Yj66));
  EXPECT_NEAR(ref.distance, 0.0421925892, 1e-10);
  const Outcome o = check_pair(k2000Yj66, kPhaethon, ref.distance);
  EXPECT_TRUE(o.good) << o.why;
  EXPECT_LE(between(k2000Yj66, kPhaethon).evaluations, 100);
}

// Pairs on which the search failed before it could bound an arc without a single nearest
// point on the second orbit: uncertified at the work cap, and some far above the MOID (the
// eccentric orbit second in each; the first is the less eccentric, except where both are).
TEST(ExactMoidPair, EccentricSecondOrbits) {
  const struct {
    Orbit one, two;
  } cases[] = {
      {{292.605, 216.71, 63.6635, 0.642863, 0.782214},
       {192.199, 186.27, 156.016, 0.920498, 3.11306}},
      {{7.76782, 314.863, 10.9531, 0.729489, 2.23782},
       {83.3021, 223.642, 170.281, 0.90047, 1.71014}},
      {{46.8421, 264.8, 170.317, 0.778495, 2.27857}, {324.5, 62.0103, 144.334, 0.678744, 2.73954}},
      {{151.409, 98.7412, 151.471, 0.402045, 1.47183},
       {287.251, 162.651, 78.2088, 0.939193, 3.17227}},
      {{111.282, 313.869, 27.709, 0.911504, 2.85292}, {211.8, 196.55, 4.43877, 0.715749, 1.40884}},
      {{144.854, 240.323, 17.343, 0.97262, 3.00389},
       {343.303, 241.782, 149.501, 0.450561, 2.50183}},
      // Both very eccentric, their MOID 0.051 au.
      {{167.826, 337.755, 72.4348, 0.9743, 0.921664},
       {158.348, 322.395, 121.684, 0.956938, 1.73562}},
      // Nearly coplanar (same node, inclinations 0.48 and 0.05 deg).
      {{231.506, 185.466, 0.490375, 0.95, 1.15275}, {221.791, 185.466, 0.0369106, 0.99, 0.986983}},
  };
  for (const auto& c : cases) {
    for (const bool swap : {false, true}) {
      const Orbit& one = swap ? c.two : c.one;
      const Orbit& two = swap ? c.one : c.two;
      const exact::PairMoid ref =
          exact::exact_moid_between(reference_ellipse(one), reference_ellipse(two));
      const Outcome o = check_pair(one, two, ref.distance);
      EXPECT_TRUE(o.good) << o.why;
    }
  }
}

// Second orbits nearly parabolic (1 - e down to 1e-9: a needle whose two sides lie 1e-4 of a
// apart), against ellipses and against open orbits, which exact_moid_conic takes: certified,
// and within 1e-9 au of the reference, whose distance to such an ellipse is exact.
TEST(ExactMoidPair, NearlyParabolicSecondOrbits) {
  const struct {
    double e_p, a_p;
    moid_testing::Conic object;
  } cases[] = {
      {1.0 - 1e-9, 1.2, {30.0, 40.0, 50.0, 1.0, 0.7}},      // a parabola
      {1.0 - 1e-9, 2.5, {200.0, 10.0, 120.0, 1.5, 1.1}},    // a hyperbola
      {1.0 - 1e-7, 0.9, {100.0, 300.0, 5.0, 0.6, 0.4}},     // an ellipse
      {1.0 - 1e-6, 3.0, {10.0, 20.0, 170.0, 0.999, 0.05}},  // near-parabolic both
      {0.99, 1.0, {45.0, 135.0, 30.0, 3.0, 0.005}},         // a fast hyperbola
  };
  for (const auto& c : cases) {
    const PlanetOrbit p = moid_testing::custom_planet(c.a_p, c.e_p, 12.0, 34.0, 56.0);
    const moid_testing::Conic& o = c.object;
    const ExactMoidResult r = exact_moid_conic(make_exact_moid_planet(p, p.a_p), o.argper_deg,
                                               o.node_deg, o.incl_deg, o.e, o.q);
    const double ref =
        exact::exact_moid(exact::object_conic(o.argper_deg, o.node_deg, o.incl_deg, o.e, o.q),
                          exact::planet_ellipse(p))
            .distance;
    EXPECT_TRUE(r.certified) << "e_p " << c.e_p << " e " << o.e;
    EXPECT_NEAR(r.moid_au, ref, 1e-9) << "e_p " << c.e_p << " e " << o.e;
  }
}

// Real near-parabolic comets of tests/data/comets/CometEls.txt (the MPC's elements: q in au,
// e, argument of perihelion, node, inclination in deg) against the table's planets, in both
// orders: the comet as the object (exact_moid_conic, from q) and the planet's orbit as the
// object against the comet's orbit taken as the planet, a needle reaching 1e4 to 5e5 au. The
// two agree within 1e-12 au, and the first within 1e-12 au of the reference, whose distance to
// a planet's orbit is exact. With the comet as the planet, the differences between the points
// were once formed from that ellipse's centre, up to 2.5e5 au from the Sun, and the MOID came
// out up to 2.3e-11 au lower than in the other order (C/2018 B1 against Jupiter).
TEST(ExactMoidPair, NearParabolicCometsAgainstThePlanetsInBothOrders) {
  const struct {
    const char* name;
    moid_testing::Conic comet;
  } comets[] = {
      {"C/2018 B1 (Lemmon)", {68.3252, 133.1908, 162.4201, 0.999980, 5.119646}},
      {"C/2021 C1 (Rankin)", {336.3098, 186.8941, 143.0425, 0.999915, 3.481186}},
      {"C/2020 R7 (ATLAS)", {347.8262, 268.2788, 114.8924, 0.999790, 2.956156}},
      {"C/2017 D2 (Barros)", {334.6002, 330.9435, 31.2586, 0.999717, 2.494651}},
      {"C/2016 M1 (PANSTARRS)", {209.9267, 92.2271, 90.9587, 0.999926, 2.213719}},
      {"C/2017 T1 (Heinze)", {96.9834, 102.3960, 96.8639, 0.999955, 0.584473}},
  };
  for (const auto& [name, c] : comets) {
    const PlanetOrbit comet_orbit =
        moid_testing::custom_planet(c.q / (1.0 - c.e), c.e, c.incl_deg, c.node_deg, c.argper_deg);
    const ExactMoidPlanet comet = make_exact_moid_planet(comet_orbit, comet_orbit.a_p);
    ASSERT_TRUE(comet.valid) << name;
    for (std::int32_t number = 1; number <= 8; ++number) {
      const PlanetOrbit p = moid_testing::planet(number);
      const ExactMoidResult forward =
          exact_moid_conic(make_exact_moid_planet(p, p.a_p), c.argper_deg, c.node_deg,
                           c.incl_deg, c.e, c.q);
      const ExactMoidResult reverse =
          exact_moid(comet, p.argper_p / deg, p.node_p / deg, p.i_p / deg, p.e_p, p.a_p);
      const double ref =
          exact::exact_moid(exact::object_conic(c.argper_deg, c.node_deg, c.incl_deg, c.e, c.q),
                            exact::planet_ellipse(p))
              .distance;
      EXPECT_TRUE(forward.certified && reverse.certified) << name << " planet " << number;
      EXPECT_NEAR(reverse.moid_au, forward.moid_au, 1e-12) << name << " planet " << number;
      EXPECT_NEAR(forward.moid_au, ref, 1e-12) << name << " planet " << number;
    }
  }
}

// 20,000 pairs of the pair mix (moid_pair_mix.h), the real ones drawn from the bundled real
// catalogues, each in both orders against the reference of both orders.
TEST(ExactMoidPairReference, AgreesOnTwentyThousandPairs) {
  std::vector<Orbit> real;
  for (const char* name : moid_testing::real_catalogues) {
    for (const Orbit& o :
         moid_testing::read_catalogue_orbits(std::string(ORBSIEVE_SOURCE_DIR) + "/" + name)) {
      if (o.e >= 0.0 && o.e < 1.0 && o.a > 0.0 && o.a < 100.0) real.push_back(o);
    }
  }
  ASSERT_GT(real.size(), 1000u);
  moid_testing::PairMix mix(real, 3030);
  int bad = 0;
  int per_kind[moid_testing::PairMix::kinds] = {};
  for (std::int64_t n = 0; n < 20000; ++n) {
    const auto [one, two] = mix.next(n);
    const exact::PairMoid ref =
        exact::exact_moid_between(reference_ellipse(one), reference_ellipse(two));
    const Outcome o = check_pair(one, two, ref.distance);
    if (!o.good) {
      ++per_kind[n % moid_testing::PairMix::kinds];
      if (++bad <= 10) std::printf("kind %d: %s\n", static_cast<int>(n % 5), o.why.c_str());
    }
  }
  EXPECT_EQ(bad, 0) << "real " << per_kind[0] << ", random " << per_kind[1] << ", coplanar "
                    << per_kind[2] << ", node " << per_kind[3] << ", tangent " << per_kind[4];
}

}  // namespace
}  // namespace orbsieve
