#ifndef ORBSIEVE_CATALOGUE_COMET_RECORD_H
#define ORBSIEVE_CATALOGUE_COMET_RECORD_H

// The MPC's comet elements (CometEls.txt, one comet a line): the record, its layout, and how a
// line of it is told from a line of the orbit record (the asteroid layout). Heliocentric
// osculating elements on the J2000 ecliptic, times in TT. Layout from the MPC's description of
// its "Ephemerides and Orbital Elements" format, checked on every line of a real file.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "textio/fixed_fields.h"
#include "textio/record_layout.h"

namespace orbsieve {

/// Columns of a comet line that the record keeps as the line itself (the MPC's lines are 162 to
/// 172 columns long; columns past this are never read).
inline constexpr std::size_t comet_line_columns = 200;

/// One comet line, columns 1-200. Angles in degrees, q in AU, times TT.
struct CometRecord {
  std::int32_t number = 0;           ///< cols 1-4: periodic comet number; 0 when blank
  char orbit_type = ' ';             ///< col 5: C, P, D, X, I or A
  std::array<char, 7> desig{};       ///< cols 6-12: packed provisional designation
  std::int32_t peri_year = 0;        ///< cols 15-18: perihelion time T, year
  std::int32_t peri_month = 0;       ///< cols 20-21: month of T
  double peri_day = 0;               ///< cols 23-29: day of T with its fraction
  double perihelion_au = 0;          ///< cols 31-39: perihelion distance q (au)
  double eccentricity = 0;           ///< cols 42-49: e
  double arg_perihelion = 0;         ///< cols 52-59: argument of perihelion (deg)
  double node = 0;                   ///< cols 62-69: longitude of the ascending node (deg)
  double inclination = 0;            ///< cols 72-79: i (deg)
  std::int32_t epoch_year = 0;       ///< cols 82-85: epoch of osculation, 0 when blank
  std::int32_t epoch_month = 0;      ///< cols 86-87
  std::int32_t epoch_day = 0;        ///< cols 88-89
  double h_mag = 0;                  ///< cols 92-95: absolute magnitude; NaN when blank
  double g_slope = 0;                ///< cols 97-100: slope parameter; NaN when blank
  std::array<char, 56> name{};       ///< cols 103-158: designation and name as printed
  std::array<char, 41> reference{};  ///< cols 160-200: reference
  /// The line as read, without its line end: its first `line_length` columns (at most 200).
  std::array<char, comet_line_columns> line{};
  std::size_t line_length = 0;

  std::string_view text() const { return {line.data(), line_length}; }
};

/// The comet line, columns 1-200.
inline constexpr RecordLayout comet_record_layout = record_layout<
    "(I4,A1,A7,2X,I4,1X,I2,1X,F7.4,1X,F9.6,2X,F8.6,2X,F8.4,2X,F8.4,2X,F8.4,2X,I4,2I2,2X,F4.1,1X,"
    "F4.1,2X,A56,1X,A41)">;

inline constexpr std::size_t comet_record_item_count = comet_record_layout.data_field_count();

/// Where a read of one comet line puts each field (pointers into `r`; the line is not one).
constexpr std::array<ReadItem, comet_record_item_count> comet_record_read_items(CometRecord& r) {
  return {ReadItem::of(r.number),
          ReadItem::of(&r.orbit_type, 1),
          ReadItem::of(r.desig.data(), r.desig.size()),
          ReadItem::of(r.peri_year),
          ReadItem::of(r.peri_month),
          ReadItem::of(r.peri_day),
          ReadItem::of(r.perihelion_au),
          ReadItem::of(r.eccentricity),
          ReadItem::of(r.arg_perihelion),
          ReadItem::of(r.node),
          ReadItem::of(r.inclination),
          ReadItem::of(r.epoch_year),
          ReadItem::of(r.epoch_month),
          ReadItem::of(r.epoch_day),
          ReadItem::of(r.h_mag),
          ReadItem::of(r.g_slope),
          ReadItem::of(r.name.data(), r.name.size()),
          ReadItem::of(r.reference.data(), r.reference.size())};
}

static_assert(comet_record_layout.columns() == comet_line_columns);
static_assert(
    [] {
      CometRecord r;
      return items_match(comet_record_layout, comet_record_read_items(r));
    }(),
    "every member of CometRecord fits its field of the comet layout, in order");

/// Whether `line` (without its line end) is a comet line: an orbit type letter (C, P, D, X, I,
/// A) in column 5, the year of T in columns 15-18 and the decimal points of T's day, q, e and
/// the three angles in columns 25, 33, 43, 55, 65 and 75, blanks between the fields.
/// No line of the orbit record layout passes (its column 25 holds the epoch's day code).
bool is_comet_line(std::string_view line);

/// Whether `line` may be a comet line whose values are damaged (a blank q, a negative e, a
/// tab, ...): an orbit type letter in column 5 and the year of T in columns 15-18, as no
/// heading line and no line of the orbit record layout has them. Such a line met before the
/// first data line is read as the first comet line, so that its fault is reported, not
/// taken for a heading.
bool may_be_comet_line(std::string_view line);

/// Whether `line` holds nothing but blanks (or nothing): a comet catalogue's blank line, which
/// holds no comet (a file's trailing blank lines, say).
bool is_blank_line(std::string_view line);

/// Whether `line` is a data line of the orbit record layout: a full stop in columns 11 and 17
/// (the decimal points of H and G).
bool is_orbit_data_line(std::string_view line);

/// Takes a comet line apart into `r`, the line itself included.
///
/// Given, Returned, Status and Notes: as decode_fixed_line(comet_record_layout, line, tail,
/// comet_record_read_items(r)); and r.line, r.line_length hold `line` (at most 200 columns);
/// a blank H or G (columns 92-95, 97-100) is NaN, not 0.
DecodeResult decode_comet_record(std::string_view line, LineTail tail, CometRecord& r);

/// What is wrong with a comet line whose fields were read without a fault.
struct CometLineFault {
  enum class Kind {
    none,
    blank_field,      ///< a required field is blank (or past the line's end)
    impossible_date,  ///< T or the epoch is not a date of the calendar
  };
  Kind kind = Kind::none;
  /// The field and its columns, for example "e (columns 42-49)"; empty for none.
  std::string_view field;
};

/// Checks a comet line that decode_comet_record read.
///
/// Given: line, the line as read (without its line end); r, its record.
/// Returned: the first fault met, in column order, or Kind::none.
/// Notes: the required fields are T (year, month, day: columns 15-29), q, e, the argument of
/// perihelion, the node and i; each must hold a value (a blank field would be read as 0). The
/// month of T and of the epoch is 1 to 12, the day of T at least 1 and below the month's last
/// day plus 1 (Gregorian calendar), the epoch's day 1 to the month's last. The epoch (columns
/// 82-89) may be blank as a whole (the elements then hold at T), and H and G may be blank.
CometLineFault comet_line_fault(std::string_view line, const CometRecord& r);

/// A comet catalogue's line as its reading takes it.
struct CometLineTaken {
  DecodeResult decoded{DecodeStatus::ok, 0};
  /// A blank line (not followed by more of the line): no comet, passed over.
  bool blank = false;
  /// The file's last line, without its line end: a comet line as any other, read as if its
  /// line end followed.
  bool unended = false;
  /// For a line decoded without a fault: what comet_line_fault finds.
  CometLineFault fault;
};

/// Takes a line of a comet catalogue, as every reader of one does.
///
/// Given: line, its first comet_line_columns columns at most (without the line end); tail,
/// what follows them, as for decode_comet_record.
/// Returned: blank for a blank line with tail not `more` (r untouched); a line of the orbit
/// record layout (is_orbit_data_line) is a change of layout, decoded as bad_character; else
/// decode_comet_record(line, tail, r), tail end_of_file read as line_end (and `unended` set),
/// and for a line decoded ok, comet_line_fault(line, r).
CometLineTaken take_comet_line(std::string_view line, LineTail tail, CometRecord& r);

/// The designation of a catalogue line as it stands in the line: columns 1-12 of a comet line,
/// 1-7 of an orbit record, blanks at either end dropped. A line is a comet line in a comet
/// catalogue (`comet_catalogue`) unless it is_orbit_data_line, and in an orbit catalogue if it
/// is_comet_line (the layout the line shows).
std::string_view catalogue_line_designation(std::string_view line, bool comet_catalogue);

/// The remark on a comet line whose values cannot be an orbit (it is never selected), without
/// the program's name: "catalogue line N (DESIG): values that cannot be an orbit ...".
std::string not_an_orbit_remark(std::int64_t line_number, std::string_view designation);

}  // namespace orbsieve

#endif
