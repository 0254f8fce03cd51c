/*
 * Sorts an orbit into a class by ordered rule chains in which the first rule that holds decides.
 * The public functions find a and Jupiter's semimajor axis and call classify, which rejects orbits
 * without a valid shape. It then runs the asteroid chain with the aphelion Q = a(1 + e), or the
 * comet chain with the Tisserand parameter against Jupiter. The name table shares the enum's
 * order, and both name lookups rely on it.
 */
#include "dynamics/orbit_class.h"

#include <array>
#include <cmath>

#include "dynamics/planets.h"

namespace orbsieve {
namespace {

// Indexed by the enum's value, so entries must stay in the enum's order.
constexpr std::array<std::string_view, orbit_class_count> names = {
    "IEO", "ATE", "APO", "AMO", "MCA", "IMB", "MBA", "OMB", "TJN", "CEN", "TNO",
    "PAA", "HYA", "AST", "HYP", "PAR", "JFc", "ETc", "CTc", "JFC", "HTC", "COM"};

// The boundaries of JPL's classes (au, years).
constexpr double earth_aphelion_au = 0.983;
constexpr double earth_perihelion_au = 1.017;
constexpr double amor_q_au = 1.3;
constexpr double mars_crosser_q_au = 1.666;
constexpr double inner_belt_a_au = 2.0;
constexpr double belt_a_au = 3.2;
constexpr double outer_belt_a_au = 4.6;
constexpr double trojan_a_au = 5.5;
constexpr double trojan_e = 0.3;
constexpr double neptune_a_au = 30.1;
constexpr double jupiter_family_period_y = 20.0;
constexpr double halley_type_period_y = 200.0;

// e is tested first because a and Q are NaN for open orbits. Example: q = 1.6, e = 0.55 gives a =
// 3.56, too large for MCA, so it falls through to OMB.
OrbitClass asteroid_class(double q, double e, double a, double big_q) {
  if (e > 1.0) return OrbitClass::HYA;
  if (e == 1.0) return OrbitClass::PAA;
  if (a < 1.0 && big_q < earth_aphelion_au) return OrbitClass::IEO;
  if (a < 1.0) return OrbitClass::ATE;
  if (q < earth_perihelion_au) return OrbitClass::APO;
  if (q < amor_q_au) return OrbitClass::AMO;
  if (q < mars_crosser_q_au && a < belt_a_au) return OrbitClass::MCA;
  if (a < inner_belt_a_au) return OrbitClass::IMB;
  if (a < belt_a_au) return OrbitClass::MBA;
  if (a < outer_belt_a_au) return OrbitClass::OMB;
  // a = 5.2 with e = 0.35 fails this and, being below 5.5, the centaur rule too, so it ends as
  // AST; a exactly 5.5 or 30.1 does the same.
  if (a < trojan_a_au && e < trojan_e) return OrbitClass::TJN;
  if (trojan_a_au < a && a < neptune_a_au) return OrbitClass::CEN;
  if (a > neptune_a_au) return OrbitClass::TNO;
  return OrbitClass::AST;
}

OrbitClass comet_class(double e, double a, double t_j, double a_j) {
  if (e > 1.0) return OrbitClass::HYP;
  if (e == 1.0) return OrbitClass::PAR;
  // T_J exactly 2 or 3, or a equal to a_j, falls through to the period rules.
  if (2.0 < t_j && t_j < 3.0) return OrbitClass::JFc;
  if (t_j > 3.0 && a < a_j) return OrbitClass::ETc;
  if (t_j > 3.0 && a > a_j) return OrbitClass::CTc;
  // Kepler's third law with a in au: a = 2 gives about 2.83 y (JFC), a = 100 gives 1000 y (COM).
  const double period_y = std::pow(a, 1.5);
  if (period_y < jupiter_family_period_y) return OrbitClass::JFC;
  if (jupiter_family_period_y < period_y && period_y < halley_type_period_y) {
    return OrbitClass::HTC;
  }
  return OrbitClass::COM;
}

// a is q / (1 - e) for closed orbits and NaN for open ones, which e alone decides.
OrbitClass classify(BodyKind kind, double q, double e, double a, double incl_deg, double a_j) {
  // An orbit without a valid shape passes no rule but the last. An open orbit is decided by e
  // alone (an asteroid line holds no q for it, only a and e).
  const bool shaped = e >= 0.0 && std::isfinite(incl_deg) && (e >= 1.0 || q > 0.0);
  if (!shaped) return kind == BodyKind::asteroid ? OrbitClass::AST : OrbitClass::COM;
  if (kind == BodyKind::asteroid) return asteroid_class(q, e, a, a * (1.0 + e));
  PlanetOrbit jupiter{};
  jupiter.a_p = a_j;
  // Only Jupiter's a_p is set. Open orbits get NaN, which comet_class never reads because it
  // returns on e first.
  const double t_j = e < 1.0 ? tisserand(jupiter, a, e, incl_deg) : NAN;
  return comet_class(e, a, t_j, a_j);
}

}  // namespace

OrbitClass orbit_class(BodyKind kind, double q_au, double e, double incl_deg, double a_jupiter_au) {
  // For example q = 1, e = 0.5 gives a = 2.
  const double a = e < 1.0 ? q_au / (1.0 - e) : NAN;
  return classify(kind, q_au, e, a, incl_deg, a_jupiter_au);
}

OrbitClass asteroid_orbit_class(const OrbitRecord& record) {
  PlanetOrbit jupiter{};
  choose_planet(5, jupiter);
  const double e = record.eccentricity;
  // The catalogue's own a, and q as the selection derives it from a and e.
  const double a = e < 1.0 ? record.semimajor_axis : NAN;
  // q is a(1 - e), so e = 1 gives q = 0, which is accepted because open orbits skip the q test.
  return classify(BodyKind::asteroid, record.semimajor_axis * (1.0 - e), e, a, record.inclination,
                  jupiter.a_p);
}

OrbitClass comet_orbit_class(const ConicOrbit& orbit) {
  PlanetOrbit jupiter{};
  choose_planet(5, jupiter);
  return orbit_class(BodyKind::comet, orbit.q_au, orbit.e, orbit.incl_deg, jupiter.a_p);
}

std::string_view orbit_class_name(OrbitClass c) { return names[static_cast<std::size_t>(c)]; }

std::optional<OrbitClass> orbit_class_from_name(std::string_view name) {
  for (std::size_t k = 0; k < names.size(); ++k) {
    if (names[k] == name) return static_cast<OrbitClass>(k);
  }
  return std::nullopt;
}

}  // namespace orbsieve
