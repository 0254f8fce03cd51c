#ifndef ORBSIEVE_REPORTS_COLUMN_TABLE_H
#define ORBSIEVE_REPORTS_COLUMN_TABLE_H

// The column table: the table (csv_table.h) in a binary form that the Python module fills its
// numpy columns from without reading numbers back from text. It is the program's internal
// hand-over to the module (--column-table FILE), written beside the table, object for object
// with it, and its form belongs to the program and the module of one build.
//
// The file is a run of records. Every record is
//   u32 L            the length of the record's body, little-endian
//   L bytes          the body
//   '\n'             the line end the program writes after every record of a report file
// so that a file cut after its last complete line (as a run ending on a fault leaves every
// report file) ends after a whole record.
//
// The first record is the heading:
//   "ORBSIEVE COLUMNS 1"   18 bytes, the form's name and version
//   u32 N                  the number of columns
//   N times: u8 kind (0 text, 1 real, 2 integer, 3 boolean), u32 length, the column's name
// Each further record is one row of the table (one object), its N fields in order:
//   real     f64, little-endian IEEE 754 binary64; NaN for an empty field
//   integer  u8 1 and i64 little-endian; or u8 0 and i64 0 for an empty field
//   boolean  u8 0 false, 1 true, 2 empty
//   text     u32 length and the field's bytes (UTF-8, as the table's field without its quotes)
// The values are the table's own: a real is the double whose shortest text the table holds
// (the text reads back to it exactly), so the two files never disagree.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "reports/csv_table.h"

namespace orbsieve {

/// The name and version at the start of the heading record.
inline constexpr std::string_view column_table_magic = "ORBSIEVE COLUMNS 1";

/// A record that does not follow the form (a column table from another build, or bytes that
/// are not one), or a table line whose fields are not its heading's columns.
struct ColumnTableError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

/// The table's columns as a heading line names them: each name's kind is the one the table's
/// column lists give it (csv_columns, csv_reference_columns, csv_pair_columns); a name they do
/// not hold is text, so that its fields pass unchanged.
struct ColumnTableHeading {
  std::vector<std::string> names;
  std::vector<CsvKind> kinds;
};

/// The columns of a table heading line (without line end; names are not quoted).
ColumnTableHeading column_table_heading(std::string_view csv_heading);

/// The kind of the column named `name` in the table's column lists; text when none holds it.
CsvKind csv_column_kind(std::string_view name);

/// The heading record (without its line end) of `heading`.
std::string column_table_heading_record(const ColumnTableHeading& heading);

/// The row record (without its line end) of one table line (without line end) of the table
/// whose columns are `heading`'s. Throws ColumnTableError when the line does not hold one
/// field per column, or a field does not read as its column's kind (a real as from_chars reads
/// it, an integer as a 64-bit whole number, a boolean as true or false; any may be empty).
std::string column_table_row_record(std::string_view csv_line, const ColumnTableHeading& heading);

/// The body of the first whole record of `bytes`, and the bytes it takes with its length and
/// line end; nullopt when `bytes` holds no whole record yet. Throws ColumnTableError when the
/// byte after the body is not a line end.
struct ColumnTableRecord {
  std::string_view body;
  std::size_t size = 0;
};
std::optional<ColumnTableRecord> next_column_table_record(std::string_view bytes);

/// The columns of a heading record's body. Throws ColumnTableError when it is not one.
ColumnTableHeading read_column_table_heading(std::string_view body);

/// Reads a row record's fields in order, each by its column's kind. Every call throws
/// ColumnTableError when the body has too few bytes left; finish() when bytes are left over.
class ColumnTableFields {
 public:
  explicit ColumnTableFields(std::string_view body) : rest_(body) {}
  double real();                            ///< NaN for an empty field
  std::optional<std::int64_t> integer();    ///< nullopt for an empty field
  std::optional<bool> boolean();            ///< nullopt for an empty field
  std::string_view text();
  void finish() const;

 private:
  std::string_view take(std::size_t n);
  std::string_view rest_;
};

}  // namespace orbsieve

#endif
