#include "textio/fixed_fields.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "catalogue/orbit_record.h"
#include "catalogue/orbit_record_items.h"

namespace orbsieve {
namespace {

// Short names for the table columns.
constexpr LineTail lf = LineTail::line_end;      // the line end follows
constexpr LineTail eof = LineTail::end_of_file;  // the file ends, no line feed
constexpr LineTail more = LineTail::more;        // the line goes on
constexpr DecodeStatus ok = DecodeStatus::ok;
constexpr DecodeStatus end = DecodeStatus::end_of_file;
constexpr DecodeStatus bad = DecodeStatus::bad_character;

// What an item holds before a read: a case expecting it means "left unchanged".
constexpr std::int32_t untouched_integer = 777;
constexpr double untouched_real = -777.0;

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

std::uint64_t bits(double value) { return std::bit_cast<std::uint64_t>(value); }

// Exact comparison that tells +0 from -0; both values shown in hex on failure.
::testing::AssertionResult same_double(double actual, double expected) {
  if (bits(actual) == bits(expected)) return ::testing::AssertionSuccess();
  char text[96];
  std::snprintf(text, sizeof text, "got %a (%.17g), want %a (%.17g)", actual, actual, expected,
                expected);
  return ::testing::AssertionFailure() << text;
}

std::string trace(const char* layout, std::string_view line) {
  return std::string(layout) + " over \"" + std::string(line) + "\"";
}

// ---------------------------------------------------------------------------
// Reading: one table per field kind.

struct IntegerReadCase {
  const char* layout;
  std::string_view line;
  LineTail tail;
  DecodeStatus status;
  std::int32_t value;
  std::size_t consumed;
};

TEST(ReadInteger, Table) {
  const IntegerReadCase cases[] = {
      {"(I4)", "  12", lf, ok, 12, 4},
      {"(I4)", " -7 ", lf, ok, -7, 4},
      {"(I4)", "1 2 ", lf, ok, 12, 4},
      {"(I4)", "    ", lf, ok, 0, 4},
      {"(I1)", "-", lf, ok, 0, 1},
      {"(I4)", "12a4", lf, bad, untouched_integer, 4},
      {"(I4)", " 1.0", lf, bad, untouched_integer, 4},
      {"(I4)", "+  5", lf, ok, 5, 4},
      {"(I4)", "- 5 ", lf, ok, -5, 4},
      {"(I4)", "+", lf, ok, 0, 1},
      {"(I4)", "0012", lf, ok, 12, 4},
      {"(I4)", "5-  ", lf, bad, untouched_integer, 4},
      {"(I4)", "--5 ", lf, bad, untouched_integer, 4},
      {"(I4)", "1E2 ", lf, bad, untouched_integer, 4},
      {"(I4)", "1\t2 ", lf, bad, untouched_integer, 4},  // only blanks are ignored
      {"(I4)", "\xB1" "12 ", lf, bad, untouched_integer, 4},
      // The line end cuts the text short and is not consumed.
      {"(I4)", "  1", lf, ok, 1, 3},
      {"(I4)", "", lf, ok, 0, 0},
      {"(I4)", "-", lf, ok, 0, 1},
      // A comma ends the field and is consumed with it.
      {"(I4)", "1,23", lf, ok, 1, 2},
      {"(I4)", ",123", lf, ok, 0, 1},
      {"(I4)", "-1 ,", lf, ok, -1, 4},
      // A byte asked for beyond the file's last byte meets end of file.
      {"(I4)", "  1", eof, end, untouched_integer, 0},
      {"(I4)", "", eof, end, untouched_integer, 0},
      {"(I4)", "  12", eof, ok, 12, 4},
      {"(I4)", "1,", eof, ok, 1, 2},
      {"(I4)", "  12xy", more, ok, 12, 4},
      // Wider fields than the program has: the full 32-bit range, no further.
      {"(I11)", "-2147483648", lf, ok, -2147483647 - 1, 11},
      {"(I11)", " 2147483647", lf, ok, 2147483647, 11},
      {"(I11)", " 2147483648", lf, bad, untouched_integer, 11},
      {"(I12)", "-2147483649 ", lf, bad, untouched_integer, 12},
      {"(I14)", "00000000000042", lf, ok, 42, 14},
  };
  for (const IntegerReadCase& c : cases) {
    SCOPED_TRACE(trace(c.layout, c.line));
    const RecordLayout layout(c.layout);
    std::int32_t value = untouched_integer;
    const ReadItem items[] = {ReadItem::of(value)};
    const DecodeResult result = decode_fixed_line(layout, c.line, c.tail, items);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.consumed, c.consumed);
    EXPECT_EQ(value, c.value);
  }
}

struct DecimalReadCase {
  const char* layout;
  std::string_view line;
  LineTail tail;
  DecodeStatus status;
  double value;
  std::size_t consumed;
};

TEST(ReadDecimal, Table) {
  const DecimalReadCase cases[] = {
      {"(F6.2)", "  1.50", lf, ok, 1.5, 6},
      {"(F6.2)", "  1234", lf, ok, 12.34, 6},  // implied decimals
      {"(F6.2)", "   12.", lf, ok, 12.0, 6},
      {"(F6.2)", "1 2 3 ", lf, ok, 1.23, 6},  // a blank never counts as a zero
      {"(F6.2)", "      ", lf, ok, 0.0, 6},
      {"(F6.2)", "-  0.5", lf, ok, -0.5, 6},
      {"(F6.2)", " 1.5-3", lf, ok, 0.0015, 6},  // a sign after the mantissa starts an exponent
      {"(F6.2)", "  15E1", lf, ok, 1.5, 6},
      {"(F9.2)", "  1.5D+02", lf, ok, 150.0, 9},
      {"(F6.2)", "1,5   ", lf, ok, 0.01, 2},
      {"(F6.2)", "  1.5E", lf, bad, untouched_real, 6},
      {"(F6.2)", " 1.2.3", lf, bad, untouched_real, 6},
      {"(F11.5)", "  162.68631", lf, ok, 162.68631, 11},
      {"(F11.7)", "  0.0791158", lf, ok, 0.0791158, 11},
      // Exponent letters in either case, blanks anywhere inside.
      {"(F8.2)", " 2.5e-1 ", lf, ok, 0.25, 8},
      {"(F8.2)", "  25d1  ", lf, ok, 2.5, 8},
      {"(F8.2)", "1.5 E 1 ", lf, ok, 15.0, 8},
      {"(F8.2)", "1.5E - 1", lf, ok, 0.15, 8},
      {"(F8.2)", "  1.5+1 ", lf, ok, 15.0, 8},
      {"(F8.2)", "1.-3    ", lf, ok, 0.001, 8},
      {"(F8.2)", "  1.5E+ ", lf, bad, untouched_real, 8},
      {"(F8.2)", "  1.5-  ", lf, bad, untouched_real, 8},
      {"(F8.2)", " 1.5E1.2", lf, bad, untouched_real, 8},
      {"(F8.2)", " 1.5E1E2", lf, bad, untouched_real, 8},
      {"(F8.2)", "  1.5EE2", lf, bad, untouched_real, 8},
      {"(F8.2)", "  1.5F2 ", lf, bad, untouched_real, 8},
      {"(F8.2)", "   --1.5", lf, bad, untouched_real, 8},
      {"(F6.2)", "\t1.5  ", lf, bad, untouched_real, 6},
      {"(F10.5)", "  1.1\xFF/345", lf, bad, untouched_real, 10},
      {"(F10.5)", "  1.12:345", lf, bad, untouched_real, 10},
      {"(F10.5)", "  1.12/345", lf, bad, untouched_real, 10},
      {"(F6.2)", "  1,5 ", lf, ok, 0.01, 4},
      // No non-zero mantissa digit: +0 whatever the sign and exponent.
      {"(F6.2)", " -0.00", lf, ok, 0.0, 6},
      {"(F6.2)", "     -", lf, ok, 0.0, 6},
      {"(F6.2)", "  -0E5", lf, ok, 0.0, 6},
      {"(F6.2)", "    E5", lf, ok, 0.0, 6},
      {"(F6.2)", "     .", lf, ok, 0.0, 6},
      {"(F6.2)", "    +.", lf, ok, 0.0, 6},
      {"(F6.2)", "", lf, ok, 0.0, 0},
      {"(F6.2)", "   -E5", lf, ok, 0.0, 6},
      {"(F6.2)", "    -5", lf, ok, -0.05, 6},
      {"(F6.2)", "   +-5", lf, ok, 0.0, 6},  // a sign, then an exponent: no mantissa
      // Implied decimals only without a point; leading zeros are no digits.
      {"(F6.2)", "     1", lf, ok, 0.01, 6},
      {"(F6.2)", "    1.", lf, ok, 1.0, 6},
      {"(F8.3)", "  .00012", lf, ok, 0.00012, 8},
      {"(F10.2)", "0000012345", lf, ok, 123.45, 10},
      {"(F6.0)", "  1234", lf, ok, 1234.0, 6},
      {"(F6.9)", "123456", lf, ok, 0.000123456, 6},
      // The line end cuts the text short; end of file meets the field.
      {"(F6.2)", "  15", lf, ok, 0.15, 4},
      {"(F6.2)", "  15", eof, end, untouched_real, 0},
      {"(F6.2)", "  1.50", eof, ok, 1.5, 6},
      {"(F6.2)", "  1.50xy", more, ok, 1.5, 6},
      // More digits than a fast conversion takes, rounded once.
      {"(F25.0)", "0.1234567890123456789012", lf, ok, 0.1234567890123456789012, 24},
      {"(F16.0)", "9007199254740993", lf, ok, 9007199254740992.0, 16},  // tie to even
      {"(F16.0)", "9007199254740995", lf, ok, 9007199254740996.0, 16},
      {"(F6.0)", "  1E22", lf, ok, 1e22, 6},
      {"(F6.0)", "  1E23", lf, ok, 1e23, 6},
      {"(F22.0)", "1.7976931348623157E308", lf, ok, 1.7976931348623157e308, 22},
      {"(F10.0)", "4.9E-324", lf, ok, 4.9406564584124654e-324, 8},
      // At most 40 significant digits: the 41st is dropped after the point, and
      // counts only as a place before it. Kept, it would break the tie upwards.
      {"(F42.0)", "9007199254740993.0000000000000000000000001", lf, ok, 9007199254740992.0, 42},
      {"(F42.0)", "9007199254740993.000000000000000000000001 ", lf, ok, 9007199254740994.0, 42},
      {"(F41.25)", "90071992547409930000000000000000000000001", lf, ok, 9007199254740992.0, 41},
      {"(F48.0)", "00000009007199254740993.0000000000000000000000001", lf, ok, 9007199254740992.0,
       48},
      {"(F44.0)", "9007199254740993000000000000000000000000000", lf, ok, 9.007199254740993e42, 43},
      // Exponents: above 99999999 with a non-zero mantissa is a bad character.
      {"(F12.0)", "1E99999999", lf, ok, inf, 10},
      {"(F12.0)", "-1E99999999", lf, ok, -inf, 11},
      {"(F12.0)", "1E-99999999", lf, ok, 0.0, 11},
      {"(F12.0)", "-1E-99999999", lf, ok, -0.0, 12},
      {"(F12.0)", "1E100000000", lf, bad, untouched_real, 11},
      {"(F12.0)", "1E-100000000", lf, bad, untouched_real, 12},
      {"(F12.0)", "0E100000000", lf, ok, 0.0, 11},
      {"(F12.0)", "1E0000000005", lf, ok, 1e5, 12},
      {"(F8.0)", "  1E400", lf, ok, inf, 7},
      {"(F8.0)", " -1E400", lf, ok, -inf, 7},
      {"(F8.0)", " 1E-400", lf, ok, 0.0, 7},
      {"(F9.0)", " -1E-400", lf, ok, -0.0, 8},
      {"(F10.0)", "2.4E-324", lf, ok, 0.0, 8},
  };
  for (const DecimalReadCase& c : cases) {
    SCOPED_TRACE(trace(c.layout, c.line));
    const RecordLayout layout(c.layout);
    double value = untouched_real;
    const ReadItem items[] = {ReadItem::of(value)};
    const DecodeResult result = decode_fixed_line(layout, c.line, c.tail, items);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.consumed, c.consumed);
    EXPECT_TRUE(same_double(value, c.value));
  }
}

struct TextReadCase {
  const char* layout;
  std::size_t length;  // of the item
  std::string_view line;
  LineTail tail;
  DecodeStatus status;
  std::string_view value;
  std::size_t consumed;
};

TEST(ReadText, Table) {
  const TextReadCase cases[] = {
      {"(A7)", 7, "12", lf, ok, "12     ", 2},
      {"(A5)", 3, "ABCDE", lf, ok, "CDE", 5},
      {"(A3)", 5, "ABC", lf, ok, "ABC  ", 3},
      {"(A5)", 3, "ABCD", lf, ok, "CD ", 4},
      {"(A5)", 3, "AB", lf, ok, "   ", 2},  // the line ends in the columns passed over
      {"(A3)", 5, "A", lf, ok, "A    ", 1},
      {"(A3)", 3, "", lf, ok, "   ", 0},
      {"(A4)", 4, "1,2 ", lf, ok, "1,2 ", 4},  // a comma is an ordinary byte here
      {"(A4)", 4, "\t\xFF\r.", lf, ok, "\t\xFF\r.", 4},
      {"(A3)", 3, "AB", eof, end, "zzz", 0},
      {"(A3)", 3, "ABC", eof, ok, "ABC", 3},
      {"(A5)", 3, "ABCD", eof, end, "zzz", 0},
      // The confirmation answer.
      {"(a1)", 1, "yes", more, ok, "y", 1},
      {"(a1)", 1, " y", more, ok, " ", 1},
      {"(a1)", 1, "", lf, ok, " ", 0},
      {"(a1)", 1, "Y", eof, ok, "Y", 1},
      {"(a1)", 1, "", eof, end, "z", 0},
  };
  for (const TextReadCase& c : cases) {
    SCOPED_TRACE(trace(c.layout, c.line));
    const RecordLayout layout(c.layout);
    std::string value(c.length, 'z');
    const ReadItem items[] = {ReadItem::of(value.data(), value.size())};
    const DecodeResult result = decode_fixed_line(layout, c.line, c.tail, items);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.consumed, c.consumed);
    EXPECT_EQ(value, c.value);
  }
}

struct SkipReadCase {
  const char* layout;
  std::string_view line;
  LineTail tail;
  DecodeStatus status;
  std::string_view first;
  std::string_view second;
  std::size_t consumed;
};

TEST(ReadSkip, Table) {
  const SkipReadCase cases[] = {
      {"(A1,2X,A1)", "a..b", lf, ok, "a", "b", 4},
      {"(A1,2X,A1)", "a1-b", lf, ok, "a", "b", 4},  // whatever the skipped bytes hold
      {"(A1,2X,A1)", "a.", lf, ok, "a", " ", 2},
      {"(A1,2X,A1)", "a", lf, ok, "a", " ", 1},
      {"(A1,2X,A1)", "a..", eof, end, "a", "z", 3},
      {"(A1,2X,A1)", "a.", eof, end, "a", "z", 1},
      {"(A1,X,X,A1)", "a..b", lf, ok, "a", "b", 4},
      {"(A1,A1,3X)", "ab", eof, ok, "a", "b", 2},  // a skip after the last item is not taken
  };
  for (const SkipReadCase& c : cases) {
    SCOPED_TRACE(trace(c.layout, c.line));
    const RecordLayout layout(c.layout);
    char first = 'z';
    char second = 'z';
    const ReadItem items[] = {ReadItem::of(&first, 1), ReadItem::of(&second, 1)};
    const DecodeResult result = decode_fixed_line(layout, c.line, c.tail, items);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.consumed, c.consumed);
    EXPECT_EQ(std::string_view(&first, 1), c.first);
    EXPECT_EQ(std::string_view(&second, 1), c.second);
  }
}

// ---------------------------------------------------------------------------
// Reading whole lines.

// The catalogue record's 19 items, in field order.
std::array<ReadItem, 19> read_items(OrbitRecord& r) { return orbit_record_read_items(r); }
std::array<WriteItem, 19> write_items(const OrbitRecord& r) { return orbit_record_write_items(r); }

// A record whose every member differs from what any line gives.
OrbitRecord junk_record() {
  OrbitRecord r;
  r.desig.fill('#');
  r.h_mag = r.g_slope = r.mean_anomaly = r.arg_perihelion = r.node = r.inclination =
      r.eccentricity = r.mean_motion = r.semimajor_axis = untouched_real;
  r.epoch_century = r.epoch_month = r.epoch_day = '#';
  r.epoch_year_tens = r.epoch_year_units = r.oppositions = untouched_integer;
  r.uncertainty.fill('#');
  r.reference.fill('#');
  r.tail.fill('#');
  return r;
}

std::string_view view(const auto& text) { return {text.data(), text.size()}; }

DecodeResult read_record(std::string_view line, LineTail tail, OrbitRecord& r) {
  const auto items = read_items(r);
  return decode_fixed_line(orbit_record_layout(), line, tail, items);
}

constexpr std::string_view eros =
    "00433   11.16  0.46 K1972  84.17190  178.83549  304.30424   10.82858  0.2227385  "
    "0.55973997   1.4581823  0 MPO467611  8406  52 1893-2019 0.69 M-v 38h MPCLINUX   1804    "
    "(433) Eros               20190509";

TEST(ReadRecord, CatalogueLine) {
  ASSERT_EQ(eros.size(), 202u);
  OrbitRecord r = junk_record();
  const DecodeResult result = read_record(eros, lf, r);
  EXPECT_EQ(result.status, ok);
  EXPECT_EQ(result.consumed, 202u);
  EXPECT_EQ(view(r.desig), "00433  ");
  EXPECT_TRUE(same_double(r.h_mag, 11.16));
  EXPECT_TRUE(same_double(r.g_slope, 0.46));
  EXPECT_EQ(r.epoch_century, 'K');
  EXPECT_EQ(r.epoch_year_tens, 1);
  EXPECT_EQ(r.epoch_year_units, 9);
  EXPECT_EQ(r.epoch_month, '7');
  EXPECT_EQ(r.epoch_day, '2');
  EXPECT_TRUE(same_double(r.mean_anomaly, 84.17190));
  EXPECT_TRUE(same_double(r.arg_perihelion, 178.83549));
  EXPECT_TRUE(same_double(r.node, 304.30424));
  EXPECT_TRUE(same_double(r.inclination, 10.82858));
  EXPECT_TRUE(same_double(r.eccentricity, 0.2227385));
  EXPECT_TRUE(same_double(r.mean_motion, 0.55973997));
  EXPECT_TRUE(same_double(r.semimajor_axis, 1.4581823));
  EXPECT_EQ(view(r.uncertainty), "  0");
  EXPECT_EQ(view(r.reference), " MPO467611  8406");
  EXPECT_EQ(r.oppositions, 52);
  EXPECT_EQ(view(r.tail),
            " 1893-2019 0.69 M-v 38h MPCLINUX   1804    (433) Eros               20190509");

  // The same line as the file's last, without a line feed: all 202 columns are
  // there, so the fields themselves meet no end of file.
  OrbitRecord last = junk_record();
  EXPECT_EQ(read_record(eros, eof, last).status, ok);
  EXPECT_EQ(view(last.tail), view(r.tail));
  // One column short of the layout at the end of the file: the A76 field asks
  // for a byte that is not there.
  EXPECT_EQ(read_record(eros.substr(0, 201), eof, last).status, end);
}

TEST(ReadRecord, ShortLinesGiveBlanksAndZeros) {
  // Ends after column 91: a, U, the reference, the oppositions and the tail
  // lie beyond the line end.
  OrbitRecord r = junk_record();
  DecodeResult result = read_record(eros.substr(0, 91), lf, r);
  EXPECT_EQ(result.status, ok);
  EXPECT_EQ(result.consumed, 91u);
  EXPECT_TRUE(same_double(r.mean_motion, 0.55973997));
  EXPECT_TRUE(same_double(r.semimajor_axis, 0.0));
  EXPECT_EQ(r.oppositions, 0);
  EXPECT_EQ(view(r.uncertainty), "   ");
  EXPECT_EQ(view(r.reference), std::string(16, ' '));
  EXPECT_EQ(view(r.tail), std::string(76, ' '));

  // Ends after column 150: the tail takes columns 127-150 and 52 blanks.
  r = junk_record();
  result = read_record(eros.substr(0, 150), lf, r);
  EXPECT_EQ(result.status, ok);
  EXPECT_EQ(r.oppositions, 52);
  EXPECT_EQ(view(r.tail), " 1893-2019 0.69 M-v 38h " + std::string(52, ' '));

  // An empty line: blanks and zeros throughout.
  r = junk_record();
  result = read_record("", lf, r);
  EXPECT_EQ(result.status, ok);
  EXPECT_EQ(result.consumed, 0u);
  std::string written;
  encode_fixed_line(orbit_record_layout(), write_items(r), written);
  const std::string zero_record = std::string(7, ' ') + "  0.00" + "  0.00" + " " + " " + "0" +
                                  "0" + " " + " " + "   0.00000" + "    0.00000" + "    0.00000" +
                                  "    0.00000" + "  0.0000000" + "  0.00000000" + "   0.0000000" +
                                  "   " + std::string(16, ' ') + "   0" + std::string(76, ' ');
  EXPECT_EQ(written, zero_record);
}

TEST(ReadRecord, LongLineStopsAtTheLayoutsEnd) {
  const std::string line = std::string(eros) + std::string(48, '@');
  OrbitRecord r = junk_record();
  // Given only the layout's 202 columns, with more of the line to follow...
  DecodeResult result = read_record(std::string_view(line).substr(0, 202), more, r);
  EXPECT_EQ(result.status, ok);
  EXPECT_EQ(result.consumed, 202u);
  // ...or given all 250: columns 203 to 250 are never looked at.
  result = read_record(line, lf, r);
  EXPECT_EQ(result.status, ok);
  EXPECT_EQ(result.consumed, 202u);
  EXPECT_EQ(view(r.tail).back(), '9');
}

TEST(ReadRecord, BadCharacterStopsAtItsField) {
  std::string line(eros);
  line[30] = 'x';  // inside the mean anomaly, columns 26-35
  OrbitRecord r = junk_record();
  DecodeResult result = read_record(line, lf, r);
  EXPECT_EQ(result.status, bad);
  EXPECT_EQ(result.consumed, 35u);
  EXPECT_EQ(r.epoch_day, '2');  // filled before the fault
  EXPECT_TRUE(same_double(r.mean_anomaly, untouched_real));  // the bad field
  EXPECT_TRUE(same_double(r.arg_perihelion, untouched_real));

  line = eros;
  line[124] = '\t';  // inside the oppositions, columns 123-126
  result = read_record(line, lf, r);
  EXPECT_EQ(result.status, bad);
  EXPECT_EQ(result.consumed, 126u);
}

TEST(ReadRecord, PackedEpochAndCommas) {
  OrbitRecord r = junk_record();
  const std::string line = std::string(20, ' ') + "K205V";
  EXPECT_EQ(read_record(line, lf, r).status, ok);
  EXPECT_EQ(r.epoch_century, 'K');
  EXPECT_EQ(r.epoch_year_tens, 2);
  EXPECT_EQ(r.epoch_year_units, 0);
  EXPECT_EQ(r.epoch_month, '5');
  EXPECT_EQ(r.epoch_day, 'V');

  // A comma moves every later field to the left.
  const RecordLayout pair("(I4,I4)");
  std::int32_t a = untouched_integer;
  std::int32_t b = untouched_integer;
  const ReadItem items[] = {ReadItem::of(a), ReadItem::of(b)};
  const DecodeResult result = decode_fixed_line(pair, "3,  7", lf, items);
  EXPECT_EQ(result.status, ok);
  EXPECT_EQ(result.consumed, 5u);
  EXPECT_EQ(a, 3);
  EXPECT_EQ(b, 7);
}

TEST(ReadRecord, TextOnlyLayoutsTakeAnyLine) {
  std::string line(202, '\0');
  for (std::size_t i = 0; i < line.size(); ++i) line[i] = static_cast<char>(i * 37 + 1);
  line[10] = '.';
  line[16] = '.';
  std::array<char, 10> head{};
  char col11 = 0;
  std::array<char, 5> middle{};
  char col17 = 0;
  std::array<char, 185> rest{};
  const ReadItem items[] = {ReadItem::of(head.data(), head.size()), ReadItem::of(&col11, 1),
                            ReadItem::of(middle.data(), middle.size()), ReadItem::of(&col17, 1),
                            ReadItem::of(rest.data(), rest.size())};
  const DecodeResult result = decode_fixed_line(data_line_search_layout(), line, more, items);
  EXPECT_EQ(result.status, ok);
  EXPECT_EQ(col11, '.');
  EXPECT_EQ(col17, '.');
  EXPECT_EQ(view(rest), std::string_view(line).substr(17));
}

TEST(ReadRecord, FewerItemsThanFieldsStopEarly) {
  const RecordLayout layout("(I1,I1)");
  std::int32_t a = untouched_integer;
  const ReadItem items[] = {ReadItem::of(a)};
  const DecodeResult result = decode_fixed_line(layout, "1x", lf, items);
  EXPECT_EQ(result.status, ok);  // the second field, never taken, holds no bad character
  EXPECT_EQ(result.consumed, 1u);
  EXPECT_EQ(a, 1);
}

// ---------------------------------------------------------------------------
// Whole catalogue lines. The record layout reads a line that holds all of its
// columns, or is followed by its line end, in one pass over fixed columns;
// every other layout, even one parsed from the same text, reads field by
// field. The two must agree on every line: status, consumed count and every
// item, bit for bit.

// The record layout read field by field.
const RecordLayout& field_by_field() {
  static const RecordLayout layout(orbit_record_layout().text());
  return layout;
}

// Which items a read fills: the record's own, text items of other lengths than
// their fields (A7 into 5 bytes, A76 into 80), items of the wrong kind (H into
// an integer, the oppositions into a double), or one item too few.
enum class ItemSet { record, other_lengths, other_kinds, one_short };

// Where the items of one read go, every byte junk to begin with.
struct Target {
  OrbitRecord r = junk_record();
  std::array<char, 5> short_desig;
  std::array<char, 80> long_tail;
  std::int32_t h_as_integer = untouched_integer;
  double oppositions_as_real = untouched_real;

  Target() {
    short_desig.fill('#');
    long_tail.fill('#');
  }

  DecodeResult read(const RecordLayout& layout, std::string_view line, LineTail tail, ItemSet set) {
    auto items = read_items(r);
    std::size_t count = items.size();
    switch (set) {
      case ItemSet::record:
        break;
      case ItemSet::other_lengths:
        items[0] = ReadItem::of(short_desig.data(), short_desig.size());
        items[18] = ReadItem::of(long_tail.data(), long_tail.size());
        break;
      case ItemSet::other_kinds:
        items[1] = ReadItem::of(h_as_integer);
        items[17] = ReadItem::of(oppositions_as_real);
        break;
      case ItemSet::one_short:
        --count;
        break;
    }
    return decode_fixed_line(layout, line, tail, std::span<const ReadItem>(items.data(), count));
  }
};

// What two targets hold differently, by member name; empty when they agree.
std::string differences(const Target& a, const Target& b) {
  std::string out;
  const auto text = [&](const char* name, std::string_view x, std::string_view y) {
    if (x != y) {
      out += std::string(" ") + name + " \"" + std::string(x) + "\" \"" + std::string(y) + "\"";
    }
  };
  const auto real = [&](const char* name, double x, double y) {
    if (bits(x) != bits(y)) {
      char both[80];
      std::snprintf(both, sizeof both, " %s %a %a", name, x, y);
      out += both;
    }
  };
  const auto integer = [&](const char* name, std::int32_t x, std::int32_t y) {
    if (x != y) out += std::string(" ") + name + " " + std::to_string(x) + " " + std::to_string(y);
  };
  text("desig", view(a.r.desig), view(b.r.desig));
  real("H", a.r.h_mag, b.r.h_mag);
  real("G", a.r.g_slope, b.r.g_slope);
  text("century", {&a.r.epoch_century, 1}, {&b.r.epoch_century, 1});
  integer("year tens", a.r.epoch_year_tens, b.r.epoch_year_tens);
  integer("year units", a.r.epoch_year_units, b.r.epoch_year_units);
  text("month", {&a.r.epoch_month, 1}, {&b.r.epoch_month, 1});
  text("day", {&a.r.epoch_day, 1}, {&b.r.epoch_day, 1});
  real("M", a.r.mean_anomaly, b.r.mean_anomaly);
  real("peri", a.r.arg_perihelion, b.r.arg_perihelion);
  real("node", a.r.node, b.r.node);
  real("i", a.r.inclination, b.r.inclination);
  real("e", a.r.eccentricity, b.r.eccentricity);
  real("n", a.r.mean_motion, b.r.mean_motion);
  real("a", a.r.semimajor_axis, b.r.semimajor_axis);
  text("U", view(a.r.uncertainty), view(b.r.uncertainty));
  text("reference", view(a.r.reference), view(b.r.reference));
  integer("oppositions", a.r.oppositions, b.r.oppositions);
  text("tail", view(a.r.tail), view(b.r.tail));
  text("short desig", view(a.short_desig), view(b.short_desig));
  text("long tail", view(a.long_tail), view(b.long_tail));
  integer("H as integer", a.h_as_integer, b.h_as_integer);
  real("oppositions as real", a.oppositions_as_real, b.oppositions_as_real);
  return out;
}

// Reads `line` in one pass and field by field, from a heap block of exactly
// its size (a read past its end is caught under AddressSanitizer). Empty when
// both reads agree, else what differs.
std::string compare_reads(std::string_view line, LineTail tail, ItemSet set) {
  const std::unique_ptr<char[]> block(new char[line.size()]);
  std::copy(line.begin(), line.end(), block.get());
  const std::string_view exact(block.get(), line.size());
  Target one_pass;
  Target by_field;
  const DecodeResult a = one_pass.read(orbit_record_layout(), exact, tail, set);
  const DecodeResult b = by_field.read(field_by_field(), exact, tail, set);
  std::string out = differences(one_pass, by_field);
  if (a.status != b.status) {
    out += " status " + std::to_string(static_cast<int>(a.status)) + " " +
           std::to_string(static_cast<int>(b.status));
  }
  if (a.consumed != b.consumed) {
    out += " consumed " + std::to_string(a.consumed) + " " + std::to_string(b.consumed);
  }
  return out;
}

// The catalogue line with `text` over its columns from `column` (1-based).
std::string eros_with(std::size_t column, std::string_view text) {
  std::string line(eros);
  line.replace(column - 1, text.size(), text);
  return line;
}

struct WholeLineDecimalCase {
  std::size_t column;
  std::string_view text;
  DecodeStatus status;
  double OrbitRecord::*member;
  double value;
  std::size_t consumed;
};

TEST(ReadRecord, DecimalsBesideTheUsualFormInAWholeLine) {
  const WholeLineDecimalCase cases[] = {
      {8, " 15.5 ", ok, &OrbitRecord::h_mag, 15.5, 202},  // H with one decimal
      {8, " -0.25", ok, &OrbitRecord::h_mag, -0.25, 202},
      {8, "  1550", ok, &OrbitRecord::h_mag, 15.5, 202},  // implied decimals
      {8, "      ", ok, &OrbitRecord::h_mag, 0.0, 202},
      {8, " -0.00", ok, &OrbitRecord::h_mag, 0.0, 202},
      {14, " +0.15", ok, &OrbitRecord::g_slope, 0.15, 202},
      {26, "  84.17190", ok, &OrbitRecord::mean_anomaly, 84.1719, 202},
      {26, "  84.1719 ", ok, &OrbitRecord::mean_anomaly, 84.1719, 202},
      {26, "084.171900", ok, &OrbitRecord::mean_anomaly, 84.1719, 202},
      {26, " 8 4.17190", ok, &OrbitRecord::mean_anomaly, 84.1719, 202},  // a blank is no zero
      {26, "  84.17 90", ok, &OrbitRecord::mean_anomaly, 84.179, 202},
      {26, "  84.1719E", bad, &OrbitRecord::mean_anomaly, untouched_real, 35},
      // Bytes 0x21 to 0x29 and bytes above 127 that end in a digit's nibble.
      {26, " !84.17190", bad, &OrbitRecord::mean_anomaly, untouched_real, 35},
      {26, " )84.17190", bad, &OrbitRecord::mean_anomaly, untouched_real, 35},
      {26, "  84.1\xB5" "190", bad, &OrbitRecord::mean_anomaly, untouched_real, 35},
      {26, "  84\xAE" "17190", bad, &OrbitRecord::mean_anomaly, untouched_real, 35},
      {26, "  84.1719\t", bad, &OrbitRecord::mean_anomaly, untouched_real, 35},
      {69, "  1.0012345", ok, &OrbitRecord::eccentricity, 1.0012345, 202},
      {69, " 12.0012345", ok, &OrbitRecord::eccentricity, 12.0012345, 202},  // 9 digits
      {80, "  0.55973997", ok, &OrbitRecord::mean_motion, 0.55973997, 202},
      {80, " 00.55973997", ok, &OrbitRecord::mean_motion, 0.55973997, 202},
      {80, "0 0.55973997", ok, &OrbitRecord::mean_motion, 0.55973997, 202},
      {80, "  1.23456789", ok, &OrbitRecord::mean_motion, 1.23456789, 202},
      {80, "  0:55973997", bad, &OrbitRecord::mean_motion, untouched_real, 91},
      {92, "  42.9876543", ok, &OrbitRecord::semimajor_axis, 42.9876543, 202},
      {92, "  -1.4581823", ok, &OrbitRecord::semimajor_axis, -1.4581823, 202},
      {92, " 1.4581823E0", ok, &OrbitRecord::semimajor_axis, 1.4581823, 202},
      {92, "   1.458182 ", ok, &OrbitRecord::semimajor_axis, 1.458182, 202},
  };
  for (const WholeLineDecimalCase& c : cases) {
    const std::string line = eros_with(c.column, c.text);
    SCOPED_TRACE("column " + std::to_string(c.column) + ": \"" + std::string(c.text) + "\"");
    OrbitRecord r = junk_record();
    const DecodeResult result = read_record(line, more, r);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.consumed, c.consumed);
    EXPECT_TRUE(same_double(r.*c.member, c.value));
    EXPECT_EQ(compare_reads(line, more, ItemSet::record), "");
  }
}

struct WholeLineIntegerCase {
  std::size_t column;
  std::string_view text;
  DecodeStatus status;
  std::int32_t OrbitRecord::*member;
  std::int32_t value;
  std::size_t consumed;
};

TEST(ReadRecord, IntegersBesideTheUsualFormInAWholeLine) {
  const WholeLineIntegerCase cases[] = {
      {123, "  52", ok, &OrbitRecord::oppositions, 52, 202},
      {123, "0052", ok, &OrbitRecord::oppositions, 52, 202},
      {123, " -52", ok, &OrbitRecord::oppositions, -52, 202},
      {123, "5 2 ", ok, &OrbitRecord::oppositions, 52, 202},
      {123, "52  ", ok, &OrbitRecord::oppositions, 52, 202},
      {123, "    ", ok, &OrbitRecord::oppositions, 0, 202},
      {123, "  5a", bad, &OrbitRecord::oppositions, untouched_integer, 126},
      {123, " %52", bad, &OrbitRecord::oppositions, untouched_integer, 126},
      {22, " ", ok, &OrbitRecord::epoch_year_tens, 0, 202},
      {22, "-", ok, &OrbitRecord::epoch_year_tens, 0, 202},
      {22, ",", ok, &OrbitRecord::epoch_year_tens, 0, 202},  // a comma ends the field at once
      {23, "\x29", bad, &OrbitRecord::epoch_year_units, untouched_integer, 23},
      {23, "\xB9", bad, &OrbitRecord::epoch_year_units, untouched_integer, 23},
  };
  for (const WholeLineIntegerCase& c : cases) {
    const std::string line = eros_with(c.column, c.text);
    SCOPED_TRACE("column " + std::to_string(c.column) + ": \"" + std::string(c.text) + "\"");
    OrbitRecord r = junk_record();
    const DecodeResult result = read_record(line, lf, r);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.consumed, c.consumed);
    EXPECT_EQ(r.*c.member, c.value);
    EXPECT_EQ(compare_reads(line, lf, ItemSet::record), "");
  }
}

// Bytes that matter to numbers: digits, blanks, signs, points, exponent
// letters, commas, a tab, the bytes just below and above the digits, and bytes
// above 127 whose low bits are those of a digit, a blank or a point.
constexpr std::string_view number_bytes =
    "0123456789  +-.eEdD,\t!\"#$%&'()*/:;?@\x10\x19\x7F\xA0\xAE\xB0\xB5\xB9\xFF";

// A random text of exactly the field's width: mostly the usual form (blanks,
// digits, the point before the last d digits), else that form broken in one of
// many ways, or any bytes.
std::string random_number_text(std::mt19937_64& random, const EditField& field,
                               unsigned usual_percent) {
  const std::size_t width = static_cast<std::size_t>(field.width);
  const bool integer = field.kind == FieldKind::integer;
  const std::size_t d = integer ? 0 : static_cast<std::size_t>(field.decimals);
  const std::size_t lead_room = integer ? width : width - d - 1;
  const auto digit = [&] { return static_cast<char>('0' + random() % 10); };
  const auto number_byte = [&] { return number_bytes[random() % number_bytes.size()]; };
  const auto at = [&](const std::string& t) { return random() % t.size(); };

  // The usual form, its lead mostly short as in the catalogue.
  std::size_t lead_digits = random() % (lead_room + 1);
  if (random() % 2 == 0) lead_digits = std::min<std::size_t>(lead_digits, 3);
  std::string text(lead_room - lead_digits, ' ');
  if (random() % 8 == 0) std::fill_n(text.begin(), random() % (text.size() + 1), '0');
  for (std::size_t i = 0; i < lead_digits; ++i) text += digit();
  if (!integer) {
    text += '.';
    for (std::size_t i = 0; i < d; ++i) text += digit();
  }
  if (random() % 100 < usual_percent) return text;

  switch (random() % 12) {
    case 0: {  // a sign among the leading blanks, or over the first byte
      const std::size_t blanks = std::min(text.find_first_not_of(' '), text.size());
      text[blanks == 0 ? 0 : random() % blanks] = random() % 2 == 0 ? '-' : '+';
      break;
    }
    case 1:  // one byte of any value
      text[at(text)] = static_cast<char>(random() % 256);
      break;
    case 2:  // one byte that matters to numbers
      text[at(text)] = number_byte();
      break;
    case 3:  // the point moved: fewer decimals and trailing blanks, or more
      if (random() % 2 == 0) {
        text.erase(0, 1);
        text += ' ';
      } else {
        text.erase(text.size() - 1);
        text.insert(0, 1, digit());
      }
      break;
    case 4:  // digits only: implied decimals, right- or left-aligned
      text.assign(width, ' ');
      for (std::size_t i = random() % (width + 1), j = 0; j < i; ++j) {
        text[random() % 2 == 0 ? width - 1 - j : j] = digit();
      }
      break;
    case 5:  // blanks, perhaps with a lone sign, point or zero
      text.assign(width, ' ');
      text[at(text)] = " -+.0"[random() % 5];
      break;
    case 6:  // a blank inside the number
      text.insert(at(text), 1, ' ');
      text.erase(text[0] == ' ' ? 0 : text.size() - 1, 1);
      break;
    case 7:  // any of the bytes that matter to numbers
      for (char& c : text) c = number_byte();
      break;
    case 8: {  // an exponent, right-aligned when it fits
      std::string e = std::string(1, digit()) + "." + digit() + "EeDd+-"[random() % 6];
      if (random() % 2 == 0) e += "+-"[random() % 2];
      e += digit();
      if (e.size() <= width) text = std::string(width - e.size(), ' ') + e;
      break;
    }
    case 9:  // a comma
      text[at(text)] = ',';
      break;
    case 10:  // a digit before the window, or zeros and blanks there
      for (std::size_t i = 0; i < lead_room; ++i) text[i] = " 0123456789"[random() % 11];
      break;
    default:  // two bytes that matter to numbers
      text[at(text)] = number_byte();
      text[at(text)] = number_byte();
      break;
  }
  return text;
}

// A random text field: printable bytes, now and then any byte.
std::string random_text(std::mt19937_64& random, std::size_t width) {
  std::string text(width, ' ');
  for (char& c : text) {
    c = random() % 16 == 0 ? static_cast<char>(random() % 256)
                           : static_cast<char>(' ' + random() % 95);
  }
  return text;
}

// A line of random length, cut short, whole or longer, and what follows it.
LineTail random_cut(std::mt19937_64& random, std::string& line) {
  const unsigned shape = static_cast<unsigned>(random() % 10);
  if (shape == 0) {
    line.resize(random() % line.size());
  } else if (shape == 1) {
    line += random_text(random, 1 + random() % 48);
  }
  constexpr LineTail tails[] = {lf, lf, eof, more};
  return tails[random() % std::size(tails)];
}

ItemSet random_item_set(std::mt19937_64& random) {
  constexpr ItemSet sets[] = {ItemSet::record,      ItemSet::record,   ItemSet::record,
                              ItemSet::record,      ItemSet::record,   ItemSet::other_lengths,
                              ItemSet::other_kinds, ItemSet::one_short};
  return sets[random() % std::size(sets)];
}

// Every numeric field of the record layout, each with its first column.
std::vector<std::pair<std::size_t, EditField>> numeric_fields() {
  std::vector<std::pair<std::size_t, EditField>> out;
  std::size_t column = 0;
  for (const EditField& field : orbit_record_layout().fields()) {
    if (field.kind == FieldKind::integer || field.kind == FieldKind::decimal) {
      out.emplace_back(column, field);
    }
    column += static_cast<std::size_t>(field.width);
  }
  return out;
}

// One numeric field of the catalogue line replaced by a random text.
TEST(ReadRecord, OnePassAgreesWithFieldByFieldOnRandomFields) {
  const auto fields = numeric_fields();
  std::mt19937_64 random(2718281828);
  std::string line;
  for (int n = 0; n < 1000000; ++n) {
    const auto& [column, field] = fields[random() % fields.size()];
    line.assign(eros);
    line.replace(column, static_cast<std::size_t>(field.width),
                 random_number_text(random, field, 20));
    // Mostly whole, now and then cut short within or after the field.
    LineTail tail = lf;
    if (random() % 8 == 0) {
      line.resize(column + random() % (static_cast<std::size_t>(field.width) + 8));
      tail = random() % 4 == 0 ? eof : lf;
    }
    const ItemSet set = n % 16 == 0 ? random_item_set(random) : ItemSet::record;
    ASSERT_EQ(compare_reads(line, tail, set), "") << "\"" << line << "\"";
  }
}

// Whole random lines: every field random, most numbers of the usual form.
TEST(ReadRecord, OnePassAgreesWithFieldByFieldOnRandomLines) {
  std::mt19937_64 random(1414213562);
  std::string line;
  for (int n = 0; n < 1000000; ++n) {
    line.clear();
    for (const EditField& field : orbit_record_layout().fields()) {
      if (field.kind == FieldKind::integer || field.kind == FieldKind::decimal) {
        line += random_number_text(random, field, 95);
      } else {
        line += random_text(random, static_cast<std::size_t>(field.width));
      }
    }
    const LineTail tail = random_cut(random, line);
    const ItemSet set = random_item_set(random);
    ASSERT_EQ(compare_reads(line, tail, set), "") << "\"" << line << "\"";
  }
}

// ---------------------------------------------------------------------------
// Writing: one table per field kind.

struct IntegerWriteCase {
  const char* layout;
  std::int32_t value;
  std::string_view written;
};

TEST(WriteInteger, Table) {
  const IntegerWriteCase cases[] = {
      {"(I6)", 1, "     1"},
      {"(I4)", 0, "   0"},
      {"(I2)", -1, "-1"},
      {"(I2)", -10, "**"},
      {"(I2)", 100, "**"},
      {"(I1)", 0, "0"},
      {"(I1)", -1, "*"},
      {"(I3)", -12, "-12"},
      {"(I4)", 52, "  52"},
      {"(I11)", -2147483647 - 1, "-2147483648"},
      {"(I10)", -2147483647 - 1, "**********"},
      {"(I12)", 2147483647, "  2147483647"},
  };
  for (const IntegerWriteCase& c : cases) {
    SCOPED_TRACE(std::string(c.layout) + " " + std::to_string(c.value));
    const RecordLayout layout(c.layout);
    const WriteItem items[] = {WriteItem::of(c.value)};
    std::string out;
    encode_fixed_line(layout, items, out);
    EXPECT_EQ(out, c.written);
  }
}

struct DecimalWriteCase {
  const char* layout;
  double value;
  std::string_view written;
};

TEST(WriteDecimal, Table) {
  const DecimalWriteCase cases[] = {
      {"(F9.4)", 0.0791158, "   0.0791"},
      {"(F9.4)", -0.0791158, "  -0.0791"},
      {"(F8.4)", -0.00004, "  0.0000"},  // rounds to zero: no sign
      {"(F8.4)", -1.2345678, " -1.2346"},
      {"(F8.4)", 0.99999, "  1.0000"},
      {"(F10.1)", 2459000.5, " 2459000.5"},
      {"(F12.7)", 2.7660512, "   2.7660512"},
      {"(F6.2)", 0.0, "  0.00"},
      {"(F6.2)", -0.0, "  0.00"},
      {"(F4.2)", 0.5, "0.50"},
      {"(F3.2)", 0.5, ".50"},  // the leading "0" gives way
      {"(F4.2)", -0.5, "-.50"},
      {"(F3.2)", -0.5, "***"},
      {"(F6.2)", 1234.5, "******"},
      {"(F9.4)", 9999.99999, "*********"},  // rounds to 10000.0000
      {"(F11.7)", 0.0791158, "  0.0791158"},
      {"(F6.2)", 12.34, " 12.34"},
      {"(F9.4)", 151.03125, " 151.0312"},  // an exact half: the platform's conversion decides
      {"(F4.2)", 0.999, "1.00"},
      {"(F3.2)", 0.999, "***"},  // "1.00" has no "0" to give way
      {"(F3.2)", 0.0, ".00"},
      {"(F3.2)", -0.001, ".00"},
      {"(F2.2)", 0.0, "**"},
      {"(F5.0)", 12.3, "  12."},  // the point stands even with no decimals
      {"(F2.0)", 0.4, "0."},
      {"(F1.0)", 0.4, "."},
      {"(F2.0)", -0.4, "0."},
      {"(F3.0)", -0.6, "-1."},
      {"(F2.0)", -0.6, "**"},
      {"(F6.2)", 9999.994, "******"},
      {"(F7.2)", 9999.994, "9999.99"},
      {"(F7.2)", -999.994, "-999.99"},
      {"(F7.2)", -999.996, "*******"},  // "1000.00" has no "0" to give way for the "-"
      {"(F30.2)", 1e25, " 10000000000000000905969664.00"},
      {"(F28.2)", 1e25, "****************************"},
      {"(F6.2)", inf, "******"},
      {"(F6.2)", -inf, "******"},
      {"(F6.2)", nan, "******"},
  };
  for (const DecimalWriteCase& c : cases) {
    SCOPED_TRACE(std::string(c.layout) + " " + std::to_string(c.value));
    const RecordLayout layout(c.layout);
    const WriteItem items[] = {WriteItem::of(c.value)};
    std::string out;
    encode_fixed_line(layout, items, out);
    EXPECT_EQ(out, c.written);
  }
}

struct TextWriteCase {
  const char* layout;
  std::string_view value;
  std::string_view written;
};

TEST(WriteText, Table) {
  const TextWriteCase cases[] = {
      {"(A5)", "abc", "  abc"},
      {"(A2)", "abc", "ab"},
      {"(A3)", "abc", "abc"},
      {"(A3)", "", "   "},
      {"(A4)", " a\t\xFF", " a\t\xFF"},  // every byte as it is
      {"(A2)", "  ", "  "},
  };
  for (const TextWriteCase& c : cases) {
    SCOPED_TRACE(std::string(c.layout) + " \"" + std::string(c.value) + "\"");
    const RecordLayout layout(c.layout);
    const WriteItem items[] = {WriteItem::of(c.value)};
    std::string out;
    encode_fixed_line(layout, items, out);
    EXPECT_EQ(out, c.written);
  }
}

struct SkipWriteCase {
  const char* layout;
  std::string_view written;
};

TEST(WriteSkip, Table) {
  const SkipWriteCase cases[] = {
      {"(I1,2X,I1)", "1  2"},
      {"(2X,I1,I1)", "  12"},
      {"(I1,X,X,I1)", "1  2"},
      {"(I1,I1,3X)", "12"},  // nothing after the last item
  };
  for (const SkipWriteCase& c : cases) {
    SCOPED_TRACE(c.layout);
    const RecordLayout layout(c.layout);
    const WriteItem items[] = {WriteItem::of(std::int32_t{1}), WriteItem::of(std::int32_t{2})};
    std::string out;
    encode_fixed_line(layout, items, out);
    EXPECT_EQ(out, c.written);
  }
}

// ---------------------------------------------------------------------------
// Writing whole lines.

TEST(WriteRecord, ListingLineAndReuseOfTheString) {
  const WriteItem items[] = {WriteItem::of(std::int32_t{12}), WriteItem::of("K10L64F"),
                             WriteItem::of(1.3421055),       WriteItem::of(0.1645012),
                             WriteItem::of(17.52069),        WriteItem::of("  8"),
                             WriteItem::of(3.0466),          WriteItem::of(-0.00004)};
  std::string out = "left over from an older line";
  encode_fixed_line(listing_layout(), items, out);
  EXPECT_EQ(out, "    12 K10L64F   1.3421   0.1645  17.5207  8  3.0466  0.0000");
  EXPECT_EQ(out.size(), listing_layout().columns());

  // Built again into the same string: same storage, no new allocation.
  const char* storage = out.data();
  const std::size_t capacity = out.capacity();
  encode_fixed_line(listing_layout(), items, out);
  EXPECT_EQ(out.data(), storage);
  EXPECT_EQ(out.capacity(), capacity);
  EXPECT_EQ(out.size(), 60u);
}

TEST(WriteRecord, FewerItemsOrWrongKinds) {
  const RecordLayout layout("(I1,2X,F4.1)");
  std::string out;
  const WriteItem one[] = {WriteItem::of(std::int32_t{7})};
  encode_fixed_line(layout, one, out);
  EXPECT_EQ(out, "7");
  EXPECT_FALSE(items_match(layout, std::span<const WriteItem>(one)));

  const WriteItem swapped[] = {WriteItem::of(7.0), WriteItem::of(std::int32_t{7})};
  encode_fixed_line(layout, swapped, out);
  EXPECT_EQ(out, "*  ****");
  EXPECT_FALSE(items_match(layout, std::span<const WriteItem>(swapped)));

  const WriteItem fitting[] = {WriteItem::of(std::int32_t{7}), WriteItem::of(7.0)};
  EXPECT_TRUE(items_match(layout, std::span<const WriteItem>(fitting)));

  OrbitRecord r;
  EXPECT_TRUE(items_match(orbit_record_layout(), std::span<const ReadItem>(read_items(r))));
  EXPECT_TRUE(items_match(orbit_record_layout(), std::span<const WriteItem>(write_items(r))));
}

// ---------------------------------------------------------------------------
// Property checks against the platform's own conversions.

// Plain decimal texts, as the catalogue holds them: the value must be the one
// std::from_chars gives for the same digits, whichever path converted it.
TEST(ReadDecimal, AgreesWithFromCharsOnRandomFields) {
  std::mt19937_64 random(20240611);
  std::string field;
  std::string reference;
  for (int n = 0; n < 400000; ++n) {
    const int digits = 1 + static_cast<int>(random() % 19);  // 1 to 19 digits
    const int decimals = static_cast<int>(random() % 10);
    const int style = static_cast<int>(random() % 4);  // point, implied, exponent, sign exponent
    field.clear();
    reference.clear();
    if (random() % 4 == 0) field += '-';
    std::string mantissa;
    for (int i = 0; i < digits; ++i) mantissa += static_cast<char>('0' + random() % 10);
    const int point_at = static_cast<int>(random() % static_cast<unsigned>(digits + 1));
    std::string with_point = mantissa;
    with_point.insert(static_cast<std::size_t>(point_at), 1, '.');
    const int exponent = static_cast<int>(random() % 61) - 30;
    switch (style) {
      case 0:
        field += with_point;
        reference = field;
        break;
      case 1:
        field += mantissa;
        reference = field + "e-" + std::to_string(decimals);
        break;
      case 2:
        field += with_point + "E" + std::to_string(exponent);
        reference = (field[0] == '-' ? "-" : "") + with_point + "e" + std::to_string(exponent);
        break;
      default:
        field += with_point + (exponent < 0 ? "-" : "+") + std::to_string(std::abs(exponent));
        reference = (field[0] == '-' ? "-" : "") + with_point + "e" + std::to_string(exponent);
        break;
    }
    field.insert(0, random() % 3, ' ');
    double expected = 0.0;
    const std::from_chars_result parsed =
        std::from_chars(reference.data(), reference.data() + reference.size(), expected);
    ASSERT_EQ(parsed.ec, std::errc()) << reference;
    if (expected == 0.0) expected = 0.0;  // no non-zero digit gives +0

    const std::string layout_text =
        "(F" + std::to_string(field.size()) + "." + std::to_string(decimals) + ")";
    const RecordLayout layout(layout_text);
    double value = untouched_real;
    const ReadItem items[] = {ReadItem::of(value)};
    const DecodeResult result = decode_fixed_line(layout, field, lf, items);
    ASSERT_EQ(result.status, ok) << layout_text << " over \"" << field << "\"";
    ASSERT_TRUE(same_double(value, expected)) << layout_text << " over \"" << field << "\"";
  }
}

// Blanks are ignored wherever they stand, so twenty more in front of a field
// must change neither its status nor its value. Fields that wide are never
// taken by the fast path for plain numbers, so this holds that path to the
// full parser on texts of every shape.
TEST(ReadNumbers, LeadingBlanksChangeNothing) {
  constexpr std::string_view alphabet = "  0123456789012345678901234567890..+-eEdD,\t\xB5";
  std::mt19937_64 random(99);
  const std::string padding(20, ' ');
  std::string text;
  for (int n = 0; n < 200000; ++n) {
    if (n % 2 == 0) {
      // A plain number, often with one byte changed.
      text.assign(random() % 4, ' ');
      if (random() % 3 == 0) text += random() % 2 == 0 ? '-' : '+';
      for (std::size_t i = random() % 6; i > 0; --i) text += static_cast<char>('0' + random() % 10);
      if (random() % 4 != 0) text += '.';
      for (std::size_t i = random() % 9; i > 0; --i) text += static_cast<char>('0' + random() % 10);
      text.append(random() % 3, ' ');
      if (text.empty()) text = " ";
      if (text.size() > 16) text.resize(16);
      if (random() % 2 == 0) text[random() % text.size()] = alphabet[random() % alphabet.size()];
    } else {
      text.assign(1 + random() % 16, ' ');
      for (char& c : text) c = alphabet[random() % alphabet.size()];
    }
    const std::string decimals = std::to_string(random() % 10);
    const std::string narrow = "(F" + std::to_string(text.size()) + "." + decimals + ")";
    const std::string wide = "(F" + std::to_string(text.size() + 20) + "." + decimals + ")";
    double narrow_value = untouched_real;
    double wide_value = untouched_real;
    const ReadItem narrow_item[] = {ReadItem::of(narrow_value)};
    const ReadItem wide_item[] = {ReadItem::of(wide_value)};
    const DecodeStatus narrow_status =
        decode_fixed_line(RecordLayout(narrow), text, lf, narrow_item).status;
    const DecodeStatus wide_status =
        decode_fixed_line(RecordLayout(wide), padding + text, lf, wide_item).status;
    ASSERT_EQ(narrow_status, wide_status) << narrow << " over \"" << text << "\"";
    ASSERT_TRUE(same_double(narrow_value, wide_value)) << narrow << " over \"" << text << "\"";

    const std::string narrow_i = "(I" + std::to_string(text.size()) + ")";
    const std::string wide_i = "(I" + std::to_string(text.size() + 20) + ")";
    std::int32_t narrow_integer = untouched_integer;
    std::int32_t wide_integer = untouched_integer;
    const ReadItem narrow_int_item[] = {ReadItem::of(narrow_integer)};
    const ReadItem wide_int_item[] = {ReadItem::of(wide_integer)};
    ASSERT_EQ(decode_fixed_line(RecordLayout(narrow_i), text, lf, narrow_int_item).status,
              decode_fixed_line(RecordLayout(wide_i), padding + text, lf, wide_int_item).status)
        << narrow_i << " over \"" << text << "\"";
    ASSERT_EQ(narrow_integer, wide_integer) << narrow_i << " over \"" << text << "\"";
  }
}

// The digits written are those of "%#.*f": random magnitudes, exact halves and
// values at the edge of every decimal count.
TEST(WriteDecimal, AgreesWithPrintfOnRandomValues) {
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const RecordLayout layouts[] = {RecordLayout("(F40.0)"), RecordLayout("(F40.1)"),
                                  RecordLayout("(F40.2)"), RecordLayout("(F40.4)"),
                                  RecordLayout("(F40.5)"), RecordLayout("(F40.7)"),
                                  RecordLayout("(F40.8)")};
  std::string out;
  char expected[64];
  for (int n = 0; n < 200000; ++n) {
    double value = 0.0;
    switch (n % 3) {
      case 0:  // any magnitude from 1e-10 to 1e12
        value = std::pow(10.0, -10.0 + 22.0 * unit(random));
        break;
      case 1:  // an exact binary half near a decimal half
        value = static_cast<double>(random() % 100000000) / 1024.0;
        break;
      default:  // five-decimal angles summed, as the derived longitudes are
        value = static_cast<double>(random() % 36000000) / 1e5 +
                static_cast<double>(random() % 36000000) / 1e5;
        break;
    }
    if (random() % 2 == 0) value = -value;
    const RecordLayout& layout = layouts[static_cast<std::size_t>(n) % std::size(layouts)];
    const int decimals = layout.fields()[0].decimals;
    const WriteItem items[] = {WriteItem::of(value)};
    encode_fixed_line(layout, items, out);
    std::snprintf(expected, sizeof expected, "%#.*f", decimals, value);
    std::string_view want = expected;
    // A text of zeros only loses its "-".
    if (want.front() == '-' && want.find_first_not_of("0.", 1) == std::string_view::npos) {
      want.remove_prefix(1);
    }
    const std::string_view got = std::string_view(out).substr(out.find_first_not_of(' '));
    ASSERT_EQ(got, want) << "value " << value;
  }
}

// ---------------------------------------------------------------------------
// Real catalogue lines, read and written back.

std::vector<std::string> read_lines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream file(path, std::ios::binary);
  std::string line;
  while (std::getline(file, line)) lines.push_back(line);
  return lines;
}

// Digits without leading zeros, or "0" alone.
bool plain_digits(std::string_view digits) {
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) {
    return false;
  }
  return digits.size() == 1 || digits.front() != '0';
}

// Does a numeric field's text carry what writing gives back: right-aligned, no
// leading zeros, exactly d decimals with a "0" before the point below 1, and a
// "-" only before a non-zero digit?
bool written_back_unchanged(std::string_view text, const EditField& field) {
  if (field.kind == FieldKind::text) return true;
  text.remove_prefix(std::min(text.find_first_not_of(' '), text.size()));
  const bool minus = !text.empty() && text.front() == '-';
  if (minus) text.remove_prefix(1);
  if (minus && text.find_first_not_of("0.") == std::string_view::npos) return false;
  if (field.kind == FieldKind::integer) return plain_digits(text);
  const std::size_t point = text.find('.');
  if (point == std::string_view::npos || !plain_digits(text.substr(0, point))) return false;
  const std::string_view decimals = text.substr(point + 1);
  return decimals.size() == static_cast<std::size_t>(field.decimals) &&
         decimals.find_first_not_of("0123456789") == std::string_view::npos;
}

TEST(CatalogueRoundTrip, NearEarthAsteroids) {
  const std::string path =
      ORBSIEVE_SOURCE_DIR "/../shared/data/real/dmitryduev__ztf-asteroids-demo/NEA.txt";
  const std::vector<std::string> lines = read_lines(path);
  if (lines.empty()) GTEST_SKIP() << "catalogue not found: " << path;

  const RecordLayout& layout = orbit_record_layout();
  OrbitRecord r;
  const auto read = read_items(r);
  std::string out;
  std::size_t whole_lines = 0;
  std::size_t unchanged_fields = 0;
  for (std::size_t n = 0; n < lines.size(); ++n) {
    const std::string& line = lines[n];
    ASSERT_EQ(line.size(), 202u) << "line " << n + 1;
    ASSERT_EQ(decode_fixed_line(layout, line, lf, read).status, ok) << "line " << n + 1;
    encode_fixed_line(layout, write_items(r), out);
    ASSERT_EQ(out.size(), 202u);

    // Field by field: whatever carries its decimals comes back unchanged.
    bool whole = true;
    std::size_t column = 0;
    for (const EditField& field : layout.fields()) {
      const std::size_t width = static_cast<std::size_t>(field.width);
      const std::string_view original = std::string_view(line).substr(column, width);
      if (field.kind == FieldKind::skip) {
        EXPECT_EQ(std::string_view(out).substr(column, width), std::string(width, ' '));
      } else if (written_back_unchanged(original, field)) {
        EXPECT_EQ(std::string_view(out).substr(column, width), original)
            << "line " << n + 1 << " column " << column + 1;
        ++unchanged_fields;
      } else {
        whole = false;
      }
      column += width;
    }
    if (whole) {
      EXPECT_EQ(out, line) << "line " << n + 1;
      ++whole_lines;
    }
  }
  // 28 lines carry every field's decimals; the other 20,032 write H or G
  // with fewer decimals or leave them blank.
  EXPECT_EQ(whole_lines, 28u);
  EXPECT_EQ(unchanged_fields, lines.size() * 19 - 20034);

  // H with one decimal, then blank H and G: rewritten with two decimals.
  struct Rewritten {
    std::size_t line;
    std::string_view written;
  };
  const Rewritten rewritten[] = {
      {2,
       "00719   15.50  0.15 K1972  63.48955  156.16594  183.88436   11.56493  0.5463278  "
       "0.22992624   2.6388236  0 MPO467616  1790  17 1911-2019 0.41 M-v 38h MPCLINUX   1804    "
       "(719) Albert             20190125"},
      {5298,
       "K10L64F  0.00  0.00 K1972 283.37046  239.61117   19.10043   17.52069  0.1645012  "
       "0.63390490   1.3421055  8 MPO460897    24   1    3 days 1.00 M-v 38h MPCW       3804    "
       "      2010 LF64          20100605"},
  };
  for (const Rewritten& c : rewritten) {
    SCOPED_TRACE("line " + std::to_string(c.line));
    ASSERT_EQ(decode_fixed_line(layout, lines[c.line - 1], lf, read).status, ok);
    encode_fixed_line(layout, write_items(r), out);
    EXPECT_EQ(out, c.written);
  }
}

}  // namespace
}  // namespace orbsieve
