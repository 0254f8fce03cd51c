#ifndef ORBSIEVE_DYNAMICS_ORBIT_CLASS_H
#define ORBSIEVE_DYNAMICS_ORBIT_CLASS_H

// The orbit classes of JPL's Small-Body Database, from an object's osculating elements: the
// first rule that holds, in a fixed order, gives the class.

#include <cstdint>
#include <optional>
#include <string_view>

#include "catalogue/orbit_record.h"
#include "dynamics/conic.h"

namespace orbsieve {

/// JPL's orbit classes; the asteroid classes first, then the comet classes.
enum class OrbitClass : std::uint8_t {
  // Asteroids.
  IEO,  ///< Atira: a < 1 au and Q < 0.983 au
  ATE,  ///< Aten: a < 1 au
  APO,  ///< Apollo: q < 1.017 au
  AMO,  ///< Amor: q < 1.3 au
  MCA,  ///< Mars-crosser: q < 1.666 au and a < 3.2 au
  IMB,  ///< inner main belt: a < 2.0 au
  MBA,  ///< main belt: a < 3.2 au
  OMB,  ///< outer main belt: a < 4.6 au
  TJN,  ///< Jupiter trojan: a < 5.5 au and e < 0.3
  CEN,  ///< centaur: 5.5 au < a < 30.1 au
  TNO,  ///< trans-Neptunian object: a > 30.1 au
  PAA,  ///< parabolic asteroid: e = 1
  HYA,  ///< hyperbolic asteroid: e > 1
  AST,  ///< any other asteroid orbit
  // Comets.
  HYP,  ///< hyperbolic comet: e > 1
  PAR,  ///< parabolic comet: e = 1
  JFc,  ///< Jupiter-family comet: 2 < T_J < 3
  ETc,  ///< Encke-type comet: T_J > 3 and a < a_J
  CTc,  ///< Chiron-type comet: T_J > 3 and a > a_J
  JFC,  ///< Jupiter-family comet, classical: P < 20 y
  HTC,  ///< Halley-type comet, classical: 20 y < P < 200 y
  COM,  ///< any other comet orbit
};

/// The number of classes; each has the bit 1 << class in a set of classes.
inline constexpr int orbit_class_count = static_cast<int>(OrbitClass::COM) + 1;

/// Whether the object is catalogued as an asteroid or as a comet: the two kinds have classes of
/// their own.
enum class BodyKind : std::uint8_t { asteroid, comet };

/// The class of an orbit.
///
/// Given:
///   kind          BodyKind  asteroid or comet
///   q_au          double    perihelion distance (au)
///   e             double    eccentricity
///   incl_deg      double    inclination to the ecliptic (deg)
///   a_jupiter_au  double    Jupiter's semimajor axis (au), from the planet table
/// Returned:
///   (function value)  OrbitClass  an asteroid class for an asteroid, a comet class for a comet
/// Notes:
/// 1) a = q / (1 - e) and Q = a (1 + e) for e < 1; P = a^1.5 years; T_J is the Tisserand
///    parameter with Jupiter, a_J / a + 2 sqrt((a / a_J)(1 - e^2)) cos i. Every comparison is
///    strict, as JPL states the rules: a value on a boundary falls through to a later rule
///    (an asteroid with a = 5.5 au exactly is AST).
/// 2) An open orbit (e >= 1) is HYA, PAA, HYP or PAR whatever q. A closed orbit with q <= 0,
///    an e below 0 or a NaN fails every rule and is AST or COM.
OrbitClass orbit_class(BodyKind kind, double q_au, double e, double incl_deg, double a_jupiter_au);

/// The class of an asteroid record: as orbit_class(asteroid, a (1 - e), e, i, a_J) with the
/// record's a, e and i, a_J from the planet table, but with the record's own a where the rules
/// use a (not q / (1 - e), which may differ from it in the last bit). For e >= 1 a is not used.
OrbitClass asteroid_orbit_class(const OrbitRecord& record);

/// The class of a comet: as orbit_class(comet, q, e, i, a_J) with the conic's q, e and i and a_J
/// from the planet table.
OrbitClass comet_orbit_class(const ConicOrbit& orbit);

/// The class's three-letter name, as JPL writes it ("APO", "JFc").
std::string_view orbit_class_name(OrbitClass c);

/// The class with the name `name` (case as JPL writes it: "JFc" and "JFC" differ); none when
/// no class has that name.
std::optional<OrbitClass> orbit_class_from_name(std::string_view name);

}  // namespace orbsieve

#endif
