#ifndef ORBSIEVE_CATALOGUE_OBJECT_NAMES_H
#define ORBSIEVE_CATALOGUE_OBJECT_NAMES_H

// Objects named as people write them and as the catalogues pack them: `3200`, `03200`,
// `(3200) Phaethon` and `Phaethon` all name the asteroid 3200; `109P`, `0109P` and
// `109P/Swift-Tuttle` the comet 109P; `P/1995 O1` and `PJ95O010` one comet by its provisional
// designation; `73P-B` a fragment. A name is parsed once into its parts (ObjectName), a record's
// designation fields and readable name into the same parts (ObjectIdentity), and the two are
// compared part by part.

#include <cstdint>
#include <string>
#include <string_view>

namespace orbsieve {

/// The parts that name one object. Every part may be absent.
struct ObjectIdentity {
  std::int32_t number = 0;  ///< permanent number (a comet's periodic number); 0: none
  char orbit_type = 0;      ///< comets: P, C, D, X, I or A; 0: not written as a comet
  char fragment = 0;        ///< a comet fragment's letter, A-Z; 0: none
  std::string provisional;  ///< without orbit type or fragment: "1995 O1", "2019 AB",
                            ///< "1998 SQ108", "2040 P-L"; empty: none
  std::string proper;       ///< proper name as written, blanks collapsed: "Phaethon",
                            ///< "Swift-Tuttle", "Hale-Bopp"; empty: none
};

/// A name as a user wrote it, and its parts.
struct ObjectName {
  std::string text;  ///< as written, without blanks at either end
  ObjectIdentity parts;

  bool empty() const { return text.empty(); }
};

/// Parses a name written by a user.
///
/// Given:
///   text  string_view  one name; blanks at either end are ignored. Forms:
///         - a number: `3200`, `(3200)`; packed: `03200`, `A0345`, `~0000`
///         - a number and a proper name or provisional designation: `(3200) Phaethon`,
///           `3200 Phaethon`, `(799966) 2024 DK18`
///         - a provisional designation: `2019 AB`, `1998 SQ108`, `2040 P-L`, `1995 O1`;
///           packed: `K19A00B`, `PLS2040`
///         - a numbered comet: `109P`, `0109P`, `3D`, `73P-B`, `109P/Swift-Tuttle`
///         - a comet by provisional designation: `P/1995 O1`, `C/1995 O1 (Hale-Bopp)`,
///           `P/2015 E61-B`, `C/2014 OE4`; packed with its type: `PJ95O010`, `PK15E61b`
///         - anything else: a proper name, `Phaethon`, `Swift-Tuttle`, `Hale-Bopp`
/// Returned:
///   (function value)  the text and its parts; empty() for a blank text
/// Notes:
///   The letters of a provisional designation are upper case as the MPC writes them (`2019 ab`
///   is a proper name); a fragment's letter and a numbered comet's orbit type may be written in
///   either case (`73p-b`). A name that follows none of the designation forms is a proper
///   name, never a fault. Pure; never fails.
ObjectName parse_object_name(std::string_view text);

/// The parts of an asteroid record's name.
///
/// Given:
///   designation    string_view  columns 1-7 of the orbit record: a packed number or packed
///                               provisional designation (catalogue/designations.h)
///   readable_name  string_view  columns 167-194: `(3200) Phaethon`, `Phaethon`,
///                               `(799966) 2024 DK18`, `2019 AB`, or blank
/// Returned:
///   (function value)  number and provisional designation from `designation`, completed
///                     (never overridden) by those of `readable_name`, and its proper name;
///                     orbit_type and fragment 0
/// Notes:
///   Fields that follow no rule leave their parts absent; never fails.
ObjectIdentity asteroid_identity(std::string_view designation, std::string_view readable_name);

/// The parts of a comet record's name.
///
/// Given:
///   designation    string_view  columns 1-12 of the comet record: periodic number (1-4),
///                               orbit type (5) and packed provisional designation (6-12); a
///                               numbered comet's fragment is its lower-case letter alone in
///                               column 12 (`0073P      t` is 73P-T)
///   readable_name  string_view  columns 103-158: `109P/Swift-Tuttle`,
///                               `C/1995 O1 (Hale-Bopp)`, `73P-T/Schwassmann-Wachmann`
/// Returned:
///   (function value)  number, orbit type, fragment and provisional designation from
///                     `designation`, completed (never overridden) by those of
///                     `readable_name`, and its proper name
/// Notes:
///   A `designation` shorter than 12 columns is read as if padded with blanks; never fails.
ObjectIdentity comet_identity(std::string_view designation, std::string_view readable_name);

/// Whether `name` names the object of `record`.
///
/// Returned:
///   - a name with a number: the record has that number, the same orbit type (a bare number
///     names an asteroid, `109P` a comet of type P) and the same fragment (`73P` is not 73P-B);
///   - otherwise a name with a provisional designation: the record has it, with the same
///     fragment, and the same orbit type when the name gives one (`1995 O1` names C/1995 O1
///     and P/1995 O1 alike);
///   - otherwise a proper name: the record's proper name, letter case and runs of blanks
///     ignored (`Schwassmann-Wachmann` names 29P, 31P, 73P and every fragment of 73P);
///   and besides, whatever the name gives beyond what it is matched on (the proper name of
///   `(3200) Phaethon`, the provisional designation of `(799966) 2024 DK18`) must not disagree
///   with the record where the record has it too.
///   An empty name matches nothing.
bool object_name_matches(const ObjectName& name, const ObjectIdentity& record);

}  // namespace orbsieve

#endif
