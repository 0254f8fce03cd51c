/*
 * Converts CSV heading and data lines into a binary column table, and reads such tables back.
 * Every record is a 4-byte little-endian payload length followed by the payload, and
 * next_column_table_record also expects a newline right after the payload. The heading record
 * holds the magic, the column count, and each column's kind code and name. Each row record encodes
 * its fields by the column kinds taken from that heading. ColumnTableFields walks one row payload
 * field by field in heading order, and finish confirms that nothing is left over.
 */
#include "reports/column_table.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <span>

namespace orbsieve {
namespace {

// Reals are stored as the double's raw bits via bit_cast, so the encoding assumes binary64.
static_assert(std::numeric_limits<double>::is_iec559, "the form's reals are IEEE 754 binary64");

// read_column_table_heading maps codes 0 to 3 back in this same order, so the two must change
// together.
constexpr std::uint8_t kind_code(CsvKind kind) {
  switch (kind) {
    case CsvKind::text:
      return 0;
    case CsvKind::real:
      return 1;
    case CsvKind::integer:
      return 2;
    case CsvKind::boolean:
      return 3;
  }
  // Reached only for a value outside the enumerators, which is then written as text.
  return 0;
}

// Writes the lowest byte first, so 0x01020304 gives bytes 04 03 02 01.
void put_u32(std::string& out, std::uint32_t n) {
  for (int k = 0; k < 4; ++k) out += static_cast<char>((n >> (8 * k)) & 0xff);
}

void put_u64(std::string& out, std::uint64_t n) {
  for (int k = 0; k < 8; ++k) out += static_cast<char>((n >> (8 * k)) & 0xff);
}

// Walks from the last byte down, so bytes 04 03 02 01 give 0x01020304; callers pass at most 8
// bytes.
std::uint64_t get_le(std::string_view bytes) {
  std::uint64_t n = 0;
  for (std::size_t k = bytes.size(); k-- > 0;) {
    n = (n << 8) | static_cast<unsigned char>(bytes[k]);
  }
  return n;
}

// Counts and lengths are stored in 4 bytes, so larger values throw instead of being truncated.
std::uint32_t checked_length(std::size_t n) {
  if (n > 0xffffffffu) throw ColumnTableError("a field of the table is longer than 4 GiB");
  return static_cast<std::uint32_t>(n);
}

// Begins a record: room for its length, filled in by end_record.
void begin_record(std::string& out) { out.assign(4, '\0'); }

// Patches the payload size, excluding the 4 placeholder bytes, into the front; a 10-byte payload
// gives 0a 00 00 00.
void end_record(std::string& out) {
  const std::uint32_t n = checked_length(out.size() - 4);
  for (int k = 0; k < 4; ++k) out[static_cast<std::size_t>(k)] = static_cast<char>((n >> (8 * k)) & 0xff);
}

[[noreturn]] void bad_field(std::string_view field, const std::string& column, const char* what) {
  throw ColumnTableError("table field \"" + std::string(field) + "\" of column " + column +
                         " is not " + what);
}

}  // namespace

// Searches the lists in order and takes the first match; unknown names fall back to text, so their
// values are kept as strings.
CsvKind csv_column_kind(std::string_view name) {
  for (const std::span<const CsvColumn> list :
       {csv_columns(), csv_reference_columns(), csv_ephemeris_columns(true), csv_pair_columns()}) {
    for (const CsvColumn& column : list) {
      if (name == column.name) return column.kind;
    }
  }
  return CsvKind::text;
}

// Splits at every comma with no quote handling, so "a,,b" yields three names, the middle one
// empty, and an empty heading yields one empty name.
ColumnTableHeading column_table_heading(std::string_view csv_heading) {
  ColumnTableHeading heading;
  std::size_t at = 0;
  for (;;) {
    const std::size_t comma = csv_heading.find(',', at);
    const std::string_view name =
        csv_heading.substr(at, comma == std::string_view::npos ? std::string_view::npos : comma - at);
    heading.names.emplace_back(name);
    heading.kinds.push_back(csv_column_kind(name));
    if (comma == std::string_view::npos) break;
    at = comma + 1;
  }
  return heading;
}

std::string column_table_heading_record(const ColumnTableHeading& heading) {
  std::string out;
  begin_record(out);
  out += column_table_magic;
  put_u32(out, checked_length(heading.names.size()));
  for (std::size_t c = 0; c < heading.names.size(); ++c) {
    out += static_cast<char>(kind_code(heading.kinds[c]));
    put_u32(out, checked_length(heading.names[c].size()));
    out += heading.names[c];
  }
  end_record(out);
  return out;
}

// Each field but the last must be followed by a comma, and the last must end the line exactly, so
// extra or missing fields throw.
std::string column_table_row_record(std::string_view line, const ColumnTableHeading& heading) {
  std::string out;
  out.reserve(line.size() + 64);
  begin_record(out);
  std::string field;
  std::size_t at = 0;
  const std::size_t width = heading.names.size();
  for (std::size_t c = 0; c < width; ++c) {
    if (!next_csv_field(line, at, field)) {
      throw ColumnTableError("a quoted table field does not end");
    }
    const bool last = c + 1 == width;
    if (last ? at != line.size() : (at >= line.size() || line[at] != ',')) {
      throw ColumnTableError("a table line does not hold the heading's " + std::to_string(width) +
                             " fields");
    }
    // Steps past the comma; after the last field this leaves at unused.
    ++at;
    const char* first = field.data();
    const char* past = first + field.size();
    switch (heading.kinds[c]) {
      case CsvKind::real: {
        // An empty real field is stored as NaN.
        double x = NAN;
        if (!field.empty()) {
          const auto [ptr, ec] = std::from_chars(first, past, x);
          if (ec != std::errc() || ptr != past) bad_field(field, heading.names[c], "a number");
        }
        put_u64(out, std::bit_cast<std::uint64_t>(x));
        break;
      }
      case CsvKind::integer: {
        std::int64_t n = 0;
        if (!field.empty()) {
          const auto [ptr, ec] = std::from_chars(first, past, n);
          if (ec != std::errc() || ptr != past) {
            bad_field(field, heading.names[c], "a whole number");
          }
        }
        // Presence byte 1 for a value, 0 for an empty field, followed by 8 bytes; an empty field
        // stores 0.
        out += static_cast<char>(field.empty() ? 0 : 1);
        put_u64(out, static_cast<std::uint64_t>(n));
        break;
      }
      case CsvKind::boolean:
        if (field.empty()) {
          // Booleans take one byte: 1 true, 0 false, 2 empty.
          out += static_cast<char>(2);
        } else if (field == "true" || field == "false") {
          out += static_cast<char>(field == "true" ? 1 : 0);
        } else {
          bad_field(field, heading.names[c], "true or false");
        }
        break;
      case CsvKind::text:
        // Text is stored as a 4-byte length followed by the bytes.
        put_u32(out, checked_length(field.size()));
        out += field;
        break;
    }
  }
  end_record(out);
  return out;
}

// Returns nullopt while the buffer lacks a whole record and its newline, so the caller can wait
// for more bytes; the consumed size is payload plus 5.
std::optional<ColumnTableRecord> next_column_table_record(std::string_view bytes) {
  if (bytes.size() < 4) return std::nullopt;
  const std::uint64_t length = get_le(bytes.substr(0, 4));
  // Subtracting first keeps the check from overflowing; size is at least 4 here, and length fits
  // in 32 bits.
  if (bytes.size() - 4 < length + 1) return std::nullopt;
  const auto n = static_cast<std::size_t>(length);
  if (bytes[4 + n] != '\n') throw ColumnTableError("a column table record does not end its line");
  return ColumnTableRecord{bytes.substr(4, n), n + 5};
}

// Expects the payload of the heading record, without its length prefix or newline.
ColumnTableHeading read_column_table_heading(std::string_view body) {
  if (!body.starts_with(column_table_magic)) {
    throw ColumnTableError("not a column table of this build (its heading is not \"" +
                           std::string(column_table_magic) + "\")");
  }
  ColumnTableHeading heading;
  const std::string_view count_bytes = body.substr(column_table_magic.size(), 4);
  if (count_bytes.size() < 4) throw ColumnTableError("a column table heading is cut short");
  const std::uint64_t count = get_le(count_bytes);
  std::string_view rest = body.substr(column_table_magic.size() + 4);
  for (std::uint64_t c = 0; c < count; ++c) {
    if (rest.size() < 5) throw ColumnTableError("a column table heading is cut short");
    const auto code = static_cast<unsigned char>(rest[0]);
    if (code > 3) throw ColumnTableError("a column table heading names an unknown kind");
    const std::uint64_t length = get_le(rest.substr(1, 4));
    // Compares against the remaining size after the 5 fixed bytes, so a huge stated length cannot
    // wrap the sum.
    if (rest.size() - 5 < length) throw ColumnTableError("a column table heading is cut short");
    heading.kinds.push_back(code == 0   ? CsvKind::text
                            : code == 1 ? CsvKind::real
                            : code == 2 ? CsvKind::integer
                                        : CsvKind::boolean);
    heading.names.emplace_back(rest.substr(5, static_cast<std::size_t>(length)));
    rest.remove_prefix(5 + static_cast<std::size_t>(length));
  }
  // Trailing bytes mean the count and the names disagree, so the heading is rejected.
  if (!rest.empty()) throw ColumnTableError("a column table heading has bytes left over");
  return heading;
}

// Every reader goes through take, so a short row throws instead of reading past its end.
std::string_view ColumnTableFields::take(std::size_t n) {
  if (rest_.size() < n) throw ColumnTableError("a column table row is cut short");
  const std::string_view taken = rest_.substr(0, n);
  rest_.remove_prefix(n);
  return taken;
}

double ColumnTableFields::real() { return std::bit_cast<double>(get_le(take(8))); }

std::optional<std::int64_t> ColumnTableFields::integer() {
  // Both parts are consumed even when absent, keeping the cursor aligned with the writer's 9-byte
  // layout.
  const bool present = take(1)[0] != 0;
  const auto n = static_cast<std::int64_t>(get_le(take(8)));
  if (!present) return std::nullopt;
  return n;
}

std::optional<bool> ColumnTableFields::boolean() {
  const auto b = static_cast<unsigned char>(take(1)[0]);
  if (b > 2) throw ColumnTableError("a column table row holds a boolean that is not one");
  if (b == 2) return std::nullopt;
  return b == 1;
}

// The returned view points into the row's bytes and lives only as long as they do.
std::string_view ColumnTableFields::text() {
  const std::uint64_t n = get_le(take(4));
  return take(static_cast<std::size_t>(n));
}

// Call after reading every column, to catch a row holding more bytes than its heading describes.
void ColumnTableFields::finish() const {
  if (!rest_.empty()) throw ColumnTableError("a column table row has bytes left over");
}

}  // namespace orbsieve
