#ifndef ORBSIEVE_CATALOGUE_MPC_FLAGS_H
#define ORBSIEVE_CATALOGUE_MPC_FLAGS_H

// The MPC's flags of an orbit, columns 162-165 of the asteroid layout: four hexadecimal digits
// whose low 6 bits hold the MPC's orbit type (1 Atira, 2 Aten, 3 Apollo, 4 Amor, ...) and whose
// higher bits mark NEOs, NEOs of 1 km or larger, critical-list numbered objects and potentially
// hazardous asteroids. The field is informative: a blank or unreadable one is never a fault.

#include <array>
#include <cstdint>
#include <string_view>

#include "catalogue/orbit_record.h"

namespace orbsieve {

/// The flag bits the MPC documents.
enum MpcFlagBit : std::uint16_t {
  mpc_neo = 2048,        ///< near-Earth object
  mpc_km_neo = 4096,     ///< NEO of 1 km or larger
  mpc_critical = 16384,  ///< critical-list numbered object
  mpc_pha = 32768,       ///< potentially hazardous asteroid
  mpc_orbit_type_mask = 63,
};

/// The flags field read.
struct MpcFlags {
  bool valid = false;          ///< false: the field is blank or not four hexadecimal digits
  std::uint16_t value = 0;     ///< the field's value; 0 when not valid
  std::array<char, 4> text{};  ///< the four digits as written

  std::uint16_t orbit_type() const { return value & mpc_orbit_type_mask; }
  /// Whether every bit of `bits` is set (false when the field is not valid).
  bool has(std::uint16_t bits) const { return valid && (value & bits) == bits; }
};

/// Reads a flags field: four hexadecimal digits, upper or lower case.
///
/// Given:
///   field  string_view  columns 162-165 (any other length is not valid)
/// Returned:
///   (function value)  the flags; valid false for a blank or unreadable field
MpcFlags read_mpc_flags(std::string_view field);

/// The flags of an orbit record: columns 162-165 of its text tail.
MpcFlags mpc_flags(const OrbitRecord& record);

}  // namespace orbsieve

#endif
