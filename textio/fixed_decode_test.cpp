#include "textio/fixed_fields.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <system_error>

#include "testing/fixed_testing.h"
#include "testing/parsed_layout.h"
#include "textio/record_layout.h"
#include "textio/whole_line_decode.h"

namespace orbsieve {
namespace {

using namespace testing_fixed::decode_table;
using testing_fixed::same_double;

constexpr double inf = std::numeric_limits<double>::infinity();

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
    const ParsedLayout layout(c.layout);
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
    const ParsedLayout layout(c.layout);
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
    const ParsedLayout layout(c.layout);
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
    const ParsedLayout layout(c.layout);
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

TEST(ReadRecord, CommaMovesEveryLaterField) {
  const ParsedLayout pair("(I4,I4)");
  std::int32_t a = untouched_integer;
  std::int32_t b = untouched_integer;
  const ReadItem items[] = {ReadItem::of(a), ReadItem::of(b)};
  const DecodeResult result = decode_fixed_line(pair, "3,  7", lf, items);
  EXPECT_EQ(result.status, ok);
  EXPECT_EQ(result.consumed, 5u);
  EXPECT_EQ(a, 3);
  EXPECT_EQ(b, 7);
}

TEST(ReadRecord, FewerItemsThanFieldsStopEarly) {
  const ParsedLayout layout("(I1,I1)");
  std::int32_t a = untouched_integer;
  const ReadItem items[] = {ReadItem::of(a)};
  const DecodeResult result = decode_fixed_line(layout, "1x", lf, items);
  EXPECT_EQ(result.status, ok);  // the second field, never taken, holds no bad character
  EXPECT_EQ(result.consumed, 1u);
  EXPECT_EQ(a, 1);
}

// ---------------------------------------------------------------------------
// Property checks against the platform's own conversion.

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
    const ParsedLayout layout(layout_text);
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
        decode_fixed_line(ParsedLayout(narrow), text, lf, narrow_item).status;
    const DecodeStatus wide_status =
        decode_fixed_line(ParsedLayout(wide), padding + text, lf, wide_item).status;
    ASSERT_EQ(narrow_status, wide_status) << narrow << " over \"" << text << "\"";
    ASSERT_TRUE(same_double(narrow_value, wide_value)) << narrow << " over \"" << text << "\"";

    const std::string narrow_i = "(I" + std::to_string(text.size()) + ")";
    const std::string wide_i = "(I" + std::to_string(text.size() + 20) + ")";
    std::int32_t narrow_integer = untouched_integer;
    std::int32_t wide_integer = untouched_integer;
    const ReadItem narrow_int_item[] = {ReadItem::of(narrow_integer)};
    const ReadItem wide_int_item[] = {ReadItem::of(wide_integer)};
    ASSERT_EQ(decode_fixed_line(ParsedLayout(narrow_i), text, lf, narrow_int_item).status,
              decode_fixed_line(ParsedLayout(wide_i), padding + text, lf, wide_int_item).status)
        << narrow_i << " over \"" << text << "\"";
    ASSERT_EQ(narrow_integer, wide_integer) << narrow_i << " over \"" << text << "\"";
  }
}

// ---------------------------------------------------------------------------
// The one-pass decoder, made for layouts other than the catalogue's (whose
// own proofs are catalogue/record_layouts_test.cpp): fields too near the
// line's start for a word load, integers of 9 columns, decimals with no or
// many digits before the window, with 0, 1 or 8 decimals, and skips. Every
// field can be read without the field-by-field decoder, so whole lines are
// read in one pass. On every line and every item count it must give what the
// field-by-field decoder gives.

constexpr RecordLayout near_the_start =
    record_layout<"(I3,F6.1,I4,F10.8,A2,I9,F19.3,F12.1,F9.8,2X,F14.2)">;
constexpr RecordLayout wide_fields = record_layout<"(A12,F17.4,I8,F11.5,F19.2,3X,I1,F9.0,A3)">;

template <const RecordLayout& Layout>
std::string differences_on(std::string_view line, LineTail tail, std::size_t item_count) {
  constexpr std::size_t count = Layout.data_field_count();
  struct Target {
    std::array<std::array<char, 24>, count> texts{};
    std::array<std::int32_t, count> integers{};
    std::array<double, count> reals{};
    std::array<ReadItem, count> items{};
    Target() {
      std::size_t k = 0;
      for (const EditField& field : Layout.fields()) {
        if (field.kind == FieldKind::skip) continue;
        texts[k].fill('#');
        integers[k] = untouched_integer;
        reals[k] = untouched_real;
        items[k] = field.kind == FieldKind::text
                       ? ReadItem::of(texts[k].data(), static_cast<std::size_t>(field.width))
                   : field.kind == FieldKind::integer ? ReadItem::of(integers[k])
                                                      : ReadItem::of(reals[k]);
        ++k;
      }
    }
  };
  // From a heap block of exactly the line's size: a read past it is caught
  // under AddressSanitizer.
  const std::unique_ptr<char[]> block(new char[line.size()]);
  std::copy(line.begin(), line.end(), block.get());
  const std::string_view exact(block.get(), line.size());
  Target one_pass;
  Target by_field;
  const DecodeResult a = decode_whole_line<Layout>(
      exact, tail, std::span<const ReadItem>(one_pass.items.data(), item_count));
  const DecodeResult b = decode_fixed_line(
      Layout, exact, tail, std::span<const ReadItem>(by_field.items.data(), item_count));
  std::string out;
  if (a.status != b.status) out += " status";
  if (a.consumed != b.consumed) out += " consumed";
  for (std::size_t k = 0; k < count; ++k) {
    if (one_pass.texts[k] != by_field.texts[k]) out += " text " + std::to_string(k);
    if (one_pass.integers[k] != by_field.integers[k]) out += " integer " + std::to_string(k);
    if (testing_fixed::bits(one_pass.reals[k]) != testing_fixed::bits(by_field.reals[k])) {
      out += " real " + std::to_string(k);
    }
  }
  return out;
}

template <const RecordLayout& Layout>
void compare_on_random_lines(std::uint64_t seed) {
  std::mt19937_64 random(seed);
  std::string line;
  for (int n = 0; n < 200000; ++n) {
    line.clear();
    for (const EditField& field : Layout.fields()) {
      if (field.kind == FieldKind::integer || field.kind == FieldKind::decimal) {
        line += testing_fixed::random_number_text(random, field, 90);
      } else {
        line += testing_fixed::random_text(random, static_cast<std::size_t>(field.width));
      }
    }
    const LineTail tail = testing_fixed::random_cut(random, line);
    const std::size_t items =
        n % 8 == 0 ? random() % (Layout.data_field_count() + 1) : Layout.data_field_count();
    ASSERT_EQ(differences_on<Layout>(line, tail, items), "") << "\"" << line << "\"";
  }
}

TEST(ReadWholeLine, AgreesWithFieldByFieldOnOtherLayouts) {
  compare_on_random_lines<near_the_start>(31415926);
  compare_on_random_lines<wide_fields>(27182818);
}

}  // namespace
}  // namespace orbsieve
