#ifndef ORBSIEVE_CATALOGUE_DESIGNATIONS_H
#define ORBSIEVE_CATALOGUE_DESIGNATIONS_H

// The MPC's packed numbers and provisional designations, made readable: `a0017` is 360017,
// `J98SA8Q` is 1998 SQ108, `PLS2040` is 2040 P-L, and a comet's `0001P` is 1P (MPC "Packed
// Designations" rules).

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace orbsieve {

/// A readable number and provisional designation; either may be absent.
struct Designation {
  std::int32_t number = 0;  ///< permanent number (a comet's periodic number); 0: none
  std::array<char, 16> provisional_text{};
  std::size_t provisional_size = 0;  ///< 0: no provisional designation

  /// The provisional designation, e.g. "1998 SQ108", "C/2014 OE4"; empty when there is none.
  std::string_view provisional() const {
    return std::string_view(provisional_text.data(), provisional_size);
  }
};

/// Unpacks the designation field of the asteroid layout.
///
/// Given:
///   packed  string_view  columns 1-7, blank padded: a packed number in columns 1-5
///                        (`03202`, `A0345`, `~0000`) or a packed provisional designation
///                        (`J95X01L`, `K07Tf8A`, `PLS2040`, `T1S3138`)
/// Returned:
///   (function value)  the number alone or the provisional designation alone
/// Notes:
///   A field that follows none of the packing rules gives an empty Designation (number 0, no
///   provisional designation); so does a blank one. Never fails, never reads beyond `packed`.
Designation unpack_asteroid_designation(std::string_view packed);

/// Unpacks the designation fields of the comet layout.
///
/// Given:
///   number_field       string_view  columns 1-4: periodic number, zero-padded, or blank
///   orbit_type         char         column 5: P, C, D, X, I or A
///   provisional_field  string_view  columns 6-12: packed provisional designation, or blank
/// Returned:
///   (function value)  number: the periodic number (1 for `0001P`), 0 when blank;
///                     provisional: the type, a slash and the designation, e.g. "C/1995 O1",
///                     "P/2015 E61-B" (fragment), "C/2014 OE4" (an asteroid-style one)
/// Notes:
///   A field that follows none of the rules leaves that part empty; the other part is kept.
Designation unpack_comet_designation(std::string_view number_field, char orbit_type,
                                     std::string_view provisional_field);

}  // namespace orbsieve

#endif
