#ifndef ORBSIEVE_TEXTIO_RECORD_LAYOUT_H
#define ORBSIEVE_TEXTIO_RECORD_LAYOUT_H

// Record layouts: the column-by-column shape of every line the program reads or
// writes by position, written in the field notation "(A7,2F6.2,1X,...)":
//   Aw    text, w columns
//   Iw    32-bit signed integer, w columns
//   Fw.d  double, w columns, d digits after the decimal point
//   nX    n columns passed over (read) or blanks (write); X alone is 1X
// A count k in front of A, I or F repeats the field k times. Letters may be
// upper or lower case.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace orbsieve {

enum class FieldKind : std::uint8_t { text, integer, decimal, skip };

/// One field of a layout. `decimals` is used by `decimal` fields only (0 otherwise).
struct EditField {
  FieldKind kind;
  int width;     ///< columns; for a skip, the number of columns passed over
  int decimals;  ///< digits after the decimal point (Fw.d); 0 for other kinds
};

/// A parsed layout. Layouts are program constants, built once and never changed.
class RecordLayout {
 public:
  /// Given:    text  the layout, "(" ... ")", e.g. "(A7,2F6.2,1X,A1)". Kept by
  ///                 reference: it must outlive the layout (a string literal).
  /// Notes:    every count, width and decimal count is a decimal number below
  ///           100000; counts and widths are at least 1. A layout holds at least
  ///           one field; nothing may follow the closing ")"; blanks are not
  ///           allowed anywhere.
  /// Throws:   std::invalid_argument on a malformed text, with a message giving
  ///           the 1-based character position, e.g.
  ///           «bad record layout "(A7,F6)" at 7: expected "."». A malformed
  ///           layout is a fault of the program, never of its input.
  explicit RecordLayout(std::string_view text);

  /// The layout text exactly as given.
  std::string_view text() const { return text_; }
  /// The fields with counts expanded: "2F6.2" gives two F6.2 fields.
  std::span<const EditField> fields() const { return fields_; }
  /// Number of A, I and F fields: the number of items one read or write takes.
  std::size_t data_field_count() const { return data_field_count_; }
  /// Sum of all widths, skips included: the length of a line written whole.
  std::size_t columns() const { return columns_; }

 private:
  std::string_view text_;
  std::vector<EditField> fields_;
  std::size_t data_field_count_ = 0;
  std::size_t columns_ = 0;
};

/// The program's layouts. Each is parsed on its first use and shared after that.

/// Catalogue record, columns 1-202 (read; written back to the selection file).
const RecordLayout& orbit_record_layout();
/// Search for the first data line: sets apart columns 11 and 17.
const RecordLayout& data_line_search_layout();
/// A catalogue heading line passed over: the whole 202 columns as text.
const RecordLayout& heading_skip_layout();
/// Heading line of each report file, 158 columns.
const RecordLayout& report_heading_layout();
/// Extended data file record, 151 columns.
const RecordLayout& extended_record_layout();
/// Console listing line, 60 columns.
const RecordLayout& listing_layout();
/// The one-character confirmation answer.
const RecordLayout& answer_layout();

}  // namespace orbsieve

#endif
