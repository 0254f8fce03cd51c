#include "textio/free_scan.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <new>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "testing/string_free_source.h"

// Memory exhaustion is injected by replacing the global allocation functions:
// while `allocations_until_failure` is positive, the allocation that brings it
// to zero throws std::bad_alloc.
namespace {
int allocations_until_failure = 0;
}  // namespace

// Kept out of line, so that the compiler never sees malloc paired with delete.
[[gnu::noinline]] void* operator new(std::size_t size) {
  if (allocations_until_failure > 0 && --allocations_until_failure == 0) throw std::bad_alloc();
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* block) noexcept { std::free(block); }
[[gnu::noinline]] void operator delete(void* block, std::size_t) noexcept { std::free(block); }

namespace orbsieve {
namespace {

using Kind = FreeOutcome::Kind;
using Value = std::variant<std::monostate, std::string, double, std::int32_t>;

constexpr std::int32_t int_min = std::numeric_limits<std::int32_t>::min();
constexpr double infinity = std::numeric_limits<double>::infinity();

// The faults, by operation name and code.
constexpr FreeFault end_of_file{"list in", -1};
constexpr FreeFault invalid_number{"invalid number", 112};
constexpr FreeFault bad_count{"bad repetition count", 112};
constexpr FreeFault exponent_field{"exponent field", 112};
constexpr FreeFault invalid_integer{"invalid integer", 115};
constexpr FreeFault read_start{"read start", -1};  // raised by the unit layer, see ParameterFile

struct Expect {
  Kind kind;
  Value value;
  FreeFault fault{"", 0};
};
Expect stored(std::string text) { return {Kind::stored, std::move(text)}; }
Expect stored(double value) { return {Kind::stored, value}; }
Expect stored(std::int32_t value) { return {Kind::stored, value}; }
Expect fails(FreeFault fault) { return {Kind::fault, {}, fault}; }
const Expect null_value{Kind::null_value, {}};
const Expect quote_open{Kind::ended_in_quote, {}};

// Where the next read starts: the unread rest of the input, and whether the
// read met the end of the file. Not checked after a fault, which ends the run.
struct Next {
  std::string rest;
  bool met_end = false;
  bool checked = true;
};
Next next(std::string rest) { return {std::move(rest), false, true}; }
const Next at_end{"", true, true};
const Next not_checked{"", false, false};

struct Case {
  std::string input;
  Expect expect;
  Next after = not_checked;
  int read_error = 0;  // errno the source reports at its end instead of end of file
};

enum class Target : std::uint8_t { text, real, integer };

// Text of `length` bytes: `text` padded with blanks.
std::string padded(std::string_view text, std::size_t length) {
  std::string field(text);
  field.resize(length, ' ');
  return field;
}
std::string field12(std::string_view text) { return padded(text, 12); }
std::string label(std::string_view text) { return padded(text, 80); }

// The input with its control bytes made visible, for failure messages.
std::string shown(std::string_view input) {
  std::string out;
  for (const char c : input.substr(0, 60)) {
    switch (c) {
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\0':
        out += "\\0";
        break;
      default:
        out += c;
    }
  }
  if (input.size() > 60) out += "... (" + std::to_string(input.size()) + " bytes)";
  return out;
}

std::uint64_t bits(double value) { return std::bit_cast<std::uint64_t>(value); }

void check(const Case& c, Target target) {
  SCOPED_TRACE("input «" + shown(c.input) + "»");
  StringFreeSource source(c.input, c.read_error);
  FreeOutcome outcome{};
  Value result;
  bool unchanged = false;
  switch (target) {
    case Target::text: {
      const auto* expected = std::get_if<std::string>(&c.expect.value);
      const std::string before(expected ? expected->size() : 12, '#');
      std::string field = before;
      outcome = read_free_text_value(source, field.data(), field.size());
      unchanged = field == before;
      result = field;
      break;
    }
    case Target::real: {
      constexpr double before = -123.25;
      double value = before;
      outcome = read_free_real_value(source, value);
      unchanged = bits(value) == bits(before);
      result = value;
      break;
    }
    case Target::integer: {
      constexpr std::int32_t before = 12345;
      std::int32_t value = before;
      outcome = read_free_integer_value(source, value);
      unchanged = value == before;
      result = value;
      break;
    }
  }
  EXPECT_FALSE(source.misused());
  ASSERT_EQ(outcome.kind, c.expect.kind);
  if (outcome.kind == Kind::fault) {
    EXPECT_EQ(outcome.fault.operation, c.expect.fault.operation);
    EXPECT_EQ(outcome.fault.code, c.expect.fault.code);
  }
  if (outcome.kind == Kind::stored) {
    ASSERT_EQ(result.index(), c.expect.value.index()) << "table row of the wrong target kind";
    if (const auto* real = std::get_if<double>(&result)) {
      EXPECT_EQ(bits(*real), bits(std::get<double>(c.expect.value)))
          << *real << " != " << std::get<double>(c.expect.value);
    } else {
      EXPECT_EQ(result, c.expect.value);
    }
  } else {
    EXPECT_TRUE(unchanged) << "the target was written";
  }
  if (c.after.checked) {
    EXPECT_EQ(source.rest(), c.after.rest);
    EXPECT_EQ(outcome.met_end, c.after.met_end);
  }
}

std::string repeated(std::string_view part, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += part;
  return out;
}

TEST(FreeScanText, Table) {
  const std::vector<Case> cases = {
      // Unquoted values end at a blank, tab, line end, comma or slash.
      {"mpcorb.dat extra\nnext", stored("mpcorb.dat  "), next("next")},
      {"verylongcatalogue.dat\nnext", stored("verylongcata"), next("next")},
      {"data/mpcorb.dat\nnext", stored("data        "), next("next")},
      {"ab,cd\nnext", stored("ab          "), next("next")},
      {"ab\tcd\nnext", stored("ab          "), next("next")},
      {"a'b\"c*\\9\n", stored("a'b\"c*\\9    "), next("")},
      {"1) catalogue\nnext", stored(label("1)")), next("next")},
      {"semimajor axis range\nnext", stored(label("semimajor")), next("next")},
      // Blanks, tabs and empty or blank-only lines before the value.
      {" \t\n\n\t  \nabc\nnext", stored("abc         "), next("next")},
      // Quoted values.
      {"'mpc orb.dat'\nnext", stored("mpc orb.dat "), next("next")},
      {"'it''s.dat'\nnext", stored("it's.dat    "), next("next")},
      {"\"it's\"\nnext", stored("it's        "), next("next")},
      {"'a\"b,c/d'\n", stored("a\"b,c/d     "), next("")},
      {"\"a\"\"b\"\n", stored("a\"b         "), next("")},
      {"''''\n", stored("'           "), next("")},
      {"''\nnext", stored("            "), next("next")},
      {"\"\"\nnext", stored("            "), next("next")},
      {"'abc'def\nnext", stored("abc         "), next("next")},
      {"'semimajor axis' (AU)\nnext", stored(label("semimajor axis")), next("next")},
      // A quoted value runs over line ends; a backslash before one becomes a line feed.
      {"'abc\ndef'\nnext", stored("abcdef      "), next("next")},
      {"'abc\\\ndef'\nnext", stored("abc\ndef     "), next("next")},
      {"'abc\\\n\ndef'\n", stored("abc\ndef     "), next("")},
      {"'ab\\\\\ncd'\n", stored("ab\\\ncd      "), next("")},
      {"'ab\r\ncd'\n", stored("abcd        "), next("")},
      {"'ab\\\r\ncd'\n", stored("ab\ncd       "), next("")},
      // Null values.
      {",\nnext", null_value, next("next")},
      {"/abc\nnext", null_value, next("next")},
      {"\n\n  ,abc\nnext", null_value, next("next")},
      // Repetition counts.
      {"3*abc\nnext", stored("abc         "), next("next")},
      {"3* abc\nnext", null_value, next("next")},
      {"3*,abc\nnext", null_value, next("next")},
      {"3*/\nnext", null_value, next("next")},
      {"3*'a b'\nnext", stored("a b         "), next("next")},
      {"3*''\n", stored("            "), next("")},
      {"3*3*x\n", stored("3*x         "), next("")},
      {"10*abc\n", stored("abc         "), next("")},
      {"0*abc\nnext", stored("0*abc       "), next("next")},
      {"00*abc\n", stored("00*abc      "), next("")},
      {"12abc\nnext", stored("12abc       "), next("next")},
      {"12'x'\n", stored("12'x'       "), next("")},
      {"12 abc\nnext", stored("12          "), next("next")},
      {"12,abc\n", stored("12          "), next("")},
      {"12/abc\n", stored("12          "), next("")},
      // A count at the end of a line: the line end (one line feed, also when it
      // is written as a carriage return and line feed) starts the value.
      {"3*\nabc def\nnext", stored("\nabc        "), next("next")},
      {"3*\r\nabc def\r\nnext", stored("\nabc        "), next("next")},
      {"3*\n\nnext", stored("\n           "), next("next")},
      // Carriage returns: part of the line end only just before a line feed.
      {"abc\r\nnext", stored("abc         "), next("next")},
      {"ab\rc d\nnext", stored("ab\rc        "), next("next")},
      {"\r\n\r\nabc\r\nnext", stored("abc         "), next("next")},
      {"\rabc\n", stored("\rabc        "), next("")},
      {"ab\r\r\nnext", stored("ab\r         "), next("next")},
      // The stored value is cut at its first NUL byte.
      {std::string("ab\0cd\nnext", 10), stored("ab          "), next("next")},
      {std::string("'\0x'\n", 5), stored("            "), next("")},
      // Values longer than one 128-byte step of the buffer.
      {repeated("x", 300) + "\nnext", stored(repeated("x", 80)), next("next")},
      {repeated("y", 200) + std::string(1, '\0') + "z\n", stored(repeated("y", 80)), next("")},
  };
  for (const Case& c : cases) check(c, Target::text);
}

TEST(FreeScanReal, Table) {
  const std::string digits50 = "12345678901234567890123456789012345678901234567890";
  const std::vector<Case> cases = {
      {"0.5 2.0\nnext", stored(0.5), next("next")},
      {" \t 0.25\nnext", stored(0.25), next("next")},
      {"\n\n0.25\nnext", stored(0.25), next("next")},
      {"\r\n\r\n0.25\r\nnext", stored(0.25), next("next")},
      // The number ends at the first byte that cannot continue it.
      {"1,5\nnext", stored(1.0), next("next")},
      {"30au\nnext", stored(30.0), next("next")},
      {"1.5x\n", stored(1.5), next("")},
      {"1.2.3\n", stored(1.2), next("")},
      {"1.5q3\n", stored(1.5), next("")},
      {"1/2\n", stored(1.0), next("")},
      {"7\r\nnext", stored(7.0), next("next")},
      // Exponents: a letter after a digit, or a bare sign.
      {"1.5d3\n", stored(1500.0), next("")},
      {"1.5E3\n", stored(1500.0), next("")},
      {"1.5e+3\n", stored(1500.0), next("")},
      {"1.5+3\n", stored(1500.0), next("")},
      {"1.5D-3\n", stored(0.0015), next("")},
      {"1.5-3\n", stored(0.0015), next("")},
      {".5e1\n", stored(5.0), next("")},
      {"1e000000000000000005\n", stored(1e5), next("")},
      {"0e5\n", stored(0.0), next("")},
      {"0.5deg\n", fails(exponent_field)},
      {"2.5E\n", fails(exponent_field)},
      {"2.5E+x\n", fails(exponent_field)},
      {"1d\n", fails(exponent_field)},
      {"1e123456789\n", fails(exponent_field)},
      {"1e100000000\n", fails(exponent_field)},
      {"1e99999999\n", stored(infinity), next("")},
      {"1e-99999999\n", stored(0.0), next("")},
      // Signs, leading zeros and fractions.
      {"+.5\n", stored(0.5), next("")},
      {"-2.5\n", stored(-2.5), next("")},
      {"007.250\n", stored(7.25), next("")},
      {"0.000123\n", stored(0.000123), next("")},
      {"0\n", stored(0.0), next("")},
      {"-0\n", stored(0.0), next("")},
      {"-0.000e7\n", stored(0.0), next("")},
      {"0000000000000000000000000000000000000000000001.5\n", stored(1.5), next("")},
      // No digit at all.
      {".\n", fails(invalid_number)},
      {"-\n", fails(invalid_number)},
      {"+\n", fails(invalid_number)},
      {"abc\n", fails(invalid_number)},
      {"E5\n", fails(invalid_number)},
      {"'1.5'\n", fails(invalid_number)},
      {"-+5\n", fails(invalid_number)},
      {"\r5\n", fails(invalid_number)},
      // Repetition counts and null values.
      {"3*0.5\nnext", stored(0.5), next("next")},
      {"3*-0.5\n", stored(-0.5), next("")},
      {"+3*1\n", stored(1.0), next("")},
      {"3*4*5\n", stored(4.0), next("")},
      {repeated("1", 40) + "*5\n", stored(5.0), next("")},
      {"3*\nnext", null_value, next("next")},
      {"3*,\nnext", null_value, next("next")},
      {"3* 5\nnext", null_value, next("next")},
      {"3*\t5\n", null_value, next("")},
      {"3*/\n", null_value, next("")},
      {",\nnext", null_value, next("next")},
      {"/\nnext", null_value, next("next")},
      {"-,\n", null_value, next("")},
      {"3*x\n", fails(invalid_number)},
      {"3**\n", fails(invalid_number)},
      {"-3*1\n", fails(bad_count)},
      {"0*1\n", fails(bad_count)},
      {"*5\n", fails(bad_count)},
      {repeated("1", 41) + "*5\n", fails(bad_count)},
      // At most 40 significant digits; later integer digits only scale the value.
      {digits50 + "\n", stored(1234567890123456789012345678901234567890e10), next("")},
      // Just above the midpoint between 1 and the next double: the digits
      // past the 40th are dropped, so the value rounds down.
      {"1.00000000000000011102230246251565404236316680908203125001\n", stored(1.0), next("")},
      // The decimal exponent of very long numbers (over a million digits).
      {"1" + std::string(2'000'000, '0') + "-2000000\n", stored(1.0), next("")},
      {"0." + std::string(3'000'000, '0') + "15e3000001\n", stored(1.5), next("")},
      {"1" + std::string(2'000'000, '0') + "\n", stored(infinity), next("")},
      {"0." + std::string(2'000'000, '0') + "1\n", stored(0.0), next("")},
      // Range limits of a double: one correctly rounded conversion.
      {"1.7976931348623158e308\n", stored(1.7976931348623157e308), next("")},
      {"1.7976931348623159e308\n", stored(infinity), next("")},
      {"-1e400\n", stored(-infinity), next("")},
      {"4.9e-324\n", stored(4.9406564584124654e-324), next("")},
      {"2.4703282292062328e-324\n", stored(4.9406564584124654e-324), next("")},
      {"2.4703282292062327e-324\n", stored(0.0), next("")},
      {"-1e-400\n", stored(-0.0), next("")},
  };
  for (const Case& c : cases) check(c, Target::real);
}

TEST(FreeScanInteger, Table) {
  const std::vector<Case> cases = {
      {"7\nnext", stored(7), next("next")},
      {"07\n", stored(7), next("")},
      {"+7\n", stored(7), next("")},
      {"-7\n", stored(-7), next("")},
      {"1 2\nnext", stored(1), next("next")},
      {"1,2\nnext", stored(1), next("next")},
      {"3*4\nnext", stored(4), next("next")},
      {"7q\n", stored(7), next("")},
      // A decimal point or an exponent letter is refused, a bare sign is an exponent.
      {"7.\n", fails(invalid_integer)},
      {".5\n", fails(invalid_integer)},
      {"7e2\n", fails(invalid_integer)},
      {"7E\n", fails(invalid_integer)},
      {"7d\n", fails(invalid_integer)},
      {"e5\n", fails(invalid_number)},
      {"5+2\n", stored(500), next("")},
      {"5-2\n", stored(0), next("")},
      {"5+\n", fails(exponent_field)},
      // Truncation toward zero, and the one value for everything out of range.
      {"21474836475-1\n", stored(2147483647), next("")},
      {"-21474836475-1\n", stored(-2147483647), next("")},
      {"2147483647\n", stored(2147483647), next("")},
      {"-2147483648\n", stored(int_min), next("")},
      {"2147483648\n", stored(int_min), next("")},
      {"3000000000\n", stored(int_min), next("")},
      {"-2147483649\n", stored(int_min), next("")},
      {"1+400\n", stored(int_min), next("")},
      // Null values and faults shared with doubles.
      {"3*\nnext", null_value, next("next")},
      {",\nnext", null_value, next("next")},
      {"abc\n", fails(invalid_number)},
      {"-3*1\n", fails(bad_count)},
  };
  for (const Case& c : cases) check(c, Target::integer);
}

// Each read on its own: the end of the file, and a read error in its place.
TEST(FreeScanEndOfFile, Table) {
  constexpr int eio = 5;
  constexpr FreeFault read_error{"list in", eio};
  struct EndCase {
    Target target;
    Case c;
  };
  const std::vector<EndCase> cases = {
      {Target::text, {"", fails(end_of_file), at_end}},
      {Target::real, {" \t\n\r\n\n  ", fails(end_of_file), at_end}},
      {Target::integer, {"\n", fails(end_of_file), at_end}},
      // A last line without a line end is read normally.
      {Target::text, {"abc", stored("abc         "), at_end}},
      {Target::text, {"abc\r", stored("abc\r        "), at_end}},
      {Target::text, {"12", stored("12          "), at_end}},
      {Target::text, {"'abc'", stored("abc         "), at_end}},
      {Target::text, {"abc\n", stored("abc         "), next("")}},
      {Target::real, {"1.5", stored(1.5), at_end}},
      {Target::integer, {"-7", stored(-7), at_end}},
      {Target::integer, {"7\r", stored(7), at_end}},
      {Target::real, {"2.5E", fails(exponent_field)}},
      // Null values at the end.
      {Target::text, {"3*", null_value, at_end}},
      {Target::real, {",", null_value, at_end}},
      {Target::real, {"3*,", null_value, at_end}},
      // A count alone at the end of the file has no blank or line end after it.
      {Target::real, {"3*", fails(invalid_number)}},
      // A quote still open at the end of the file ends the read at once.
      {Target::text, {"'abc", quote_open, at_end}},
      {Target::text, {"'abc\ndef\n", quote_open, at_end}},
      {Target::text, {"'a''", quote_open, at_end}},
      {Target::text, {"3*'abc\\\n", quote_open, at_end}},
      // A read error: before the value it counts as the end of the file; once
      // the value is scanned it is reported with its error number.
      {Target::text, {"  \n", fails(end_of_file), not_checked, eio}},
      {Target::text, {"abc", fails(read_error), not_checked, eio}},
      {Target::text, {"3*", fails(read_error), not_checked, eio}},
      {Target::real, {"1.5", fails(read_error), not_checked, eio}},
      // A read error while passing over the rest of the line is only its end.
      {Target::real, {"3*,", null_value, at_end, eio}},
      {Target::text, {"abc def", stored("abc         "), at_end, eio}},
      {Target::integer, {"7", fails(read_error), not_checked, eio}},
      {Target::real, {"1.5e", fails(exponent_field), not_checked, eio}},
      {Target::text, {"'abc", quote_open, at_end, eio}},
      {Target::real, {"1.5\n", stored(1.5), next(""), eio}},
  };
  for (const EndCase& e : cases) check(e.c, e.target);
}

// Running out of memory while a text value grows.
TEST(FreeScanText, OutOfMemory) {
  struct MemoryCase {
    int failing_allocation;  // 1: the value's first 128 bytes
    std::string input;
    Expect expect;
  };
  const std::vector<MemoryCase> cases = {
      {1, "abc\n", fails({"no space", 113})},
      {1, ",\n", null_value},
      {2, repeated("x", 128) + "\n", stored(field12("xxxxxxxxxxxx"))},
      {2, repeated("x", 129) + "\n", fails({"realloc failure", 113})},
      {2, "'" + repeated("x", 129) + "'\n", fails({"realloc failure", 113})},
      {2, repeated("1", 129) + "*abc\n", fails({"realloc failure", 113})},
      {3, repeated("x", 300) + "\n", fails({"realloc failure", 113})},
  };
  for (const MemoryCase& m : cases) {
    SCOPED_TRACE("input «" + shown(m.input) + "»");
    StringFreeSource source(m.input);
    std::string field(12, '#');
    allocations_until_failure = m.failing_allocation;
    const FreeOutcome outcome = read_free_text_value(source, field.data(), field.size());
    allocations_until_failure = 0;
    ASSERT_EQ(outcome.kind, m.expect.kind);
    if (outcome.kind == Kind::fault) {
      EXPECT_EQ(outcome.fault.operation, m.expect.fault.operation);
      EXPECT_EQ(outcome.fault.code, m.expect.fault.code);
    }
    if (outcome.kind == Kind::stored) {
      EXPECT_EQ(field, std::get<std::string>(m.expect.value));
    } else {
      EXPECT_EQ(field, "############");
    }
  }
}

// Plain decimal numbers of up to 25 digits, with and without exponents (into
// the overflow and underflow ranges), must convert exactly as the C library's
// correctly rounded strtod does.
TEST(FreeScanReal, MatchesStrtodOnPlainDecimals) {
  std::mt19937_64 random(20240613);
  const auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  for (int i = 0; i < 200'000; ++i) {
    std::string number;
    if (below(3) == 0) number += below(2) == 0 ? '-' : '+';
    const int digit_count = 1 + below(25);
    const int point = below(digit_count + 2) - 1;  // -1: no decimal point
    for (int d = 0; d < digit_count; ++d) {
      if (d == point) number += '.';
      number += static_cast<char>('0' + (d == 0 && below(4) != 0 ? 1 + below(9) : below(10)));
    }
    std::string exponent;
    if (below(4) != 0) {
      exponent = std::to_string(below(700) - 350);
      if (exponent[0] != '-' && below(2) == 0) exponent.insert(0, "+");
    }
    // The exponent letter, or none before a signed exponent.
    std::string letter(1, "eEdD"[below(4)]);
    if (!exponent.empty() && (exponent[0] == '-' || exponent[0] == '+') && below(3) == 0) {
      letter.clear();
    }
    std::string input = number + (exponent.empty() ? "" : letter + exponent);
    const double expected =
        std::strtod((number + (exponent.empty() ? "" : "e" + exponent)).c_str(), nullptr);
    input += "\n";
    StringFreeSource source(input);
    double value = 0.0;
    const FreeOutcome outcome = read_free_real_value(source, value);
    ASSERT_EQ(outcome.kind, Kind::stored) << input;
    // A number written without a nonzero digit is +0 whatever its sign.
    const bool all_zero = number.find_first_of("123456789") == std::string::npos;
    const double reference = all_zero ? 0.0 : expected;
    ASSERT_EQ(bits(value), bits(reference)) << shown(input) << " gives " << value;
  }
}

// The unit layer around the scanner, for whole parameter files: a read on a
// unit whose end an earlier read has met faults at its start.
class ParameterFile {
 public:
  explicit ParameterFile(std::string text) : text_(std::move(text)), source_(text_) {}

  // Reads the 31 label and value pairs; returns the first fault, or an empty
  // operation when all 62 reads end without one.
  FreeFault read_all() {
    std::array<char, 80> label_field{};
    for (int pair = 1; pair <= 31; ++pair) {
      if (!read([&] { return read_free_text_value(source_, label_field.data(), 80); })) break;
      bool ok = false;
      if (pair == 1) {
        ok = read([&] { return read_free_text_value(source_, catalogue.data(), 12); });
      } else if (pair == 2) {
        ok = read([&] { return read_free_text_value(source_, base.data(), 8); });
      } else if (pair >= 25 && pair <= 27) {
        std::int32_t& integer = integers[static_cast<std::size_t>(pair - 25)];
        ok = read([&] { return read_free_integer_value(source_, integer); });
      } else {
        double& real = reals[static_cast<std::size_t>(pair < 25 ? pair - 3 : pair - 6)];
        ok = read([&] { return read_free_real_value(source_, real); });
      }
      if (!ok) break;
    }
    return fault_;
  }

  int reads = 0;  // reads that started, the faulting one included
  std::array<char, 12> catalogue{};
  std::array<char, 8> base{};
  std::array<double, 26> reals{};
  std::array<std::int32_t, 3> integers{};

 private:
  template <typename Read>
  bool read(Read scan) {
    ++reads;
    if (at_end_) {
      fault_ = read_start;
      return false;
    }
    const FreeOutcome outcome = scan();
    at_end_ = at_end_ || outcome.met_end;
    if (outcome.kind != Kind::fault) return true;
    fault_ = outcome.fault;
    return false;
  }

  std::string text_;
  StringFreeSource source_;
  bool at_end_ = false;
  FreeFault fault_{"", 0};
};

// 62 lines of labels and values, written the many ways the reader allows.
// clang-format off
const std::vector<std::string> parameter_lines = {
    "catalogue file name",       "'MPCORB.DAT'  the full catalogue",
    "report base name",          "res",
    "a minimum (AU)",            "0.5",
    "a maximum (AU)\r",          "2.0   upper end\r",
    "e minimum",                 "\t0",
    "e maximum",                 "0.99",
    "i minimum (deg)",           "0.",
    "i maximum (deg)",           "1.8D2",
    "q minimum (AU)",            "0",
    "q maximum (AU)",            "1.3,2.6",
    "Q minimum (AU)",            "0",
    "Q maximum (AU)",            "1e2",
    "H minimum",                 "-5",
    "H maximum",                 "30.",
    "argument of perihelion minimum (deg)", "0",
    "argument of perihelion maximum (deg)", "360",
    "node minimum (deg)",        "0",
    "node maximum (deg)",        "360",
    "M minimum (deg)",           "0",
    "M maximum (deg)",           "360",
    "longitude of perihelion minimum (deg)", "0",
    "longitude of perihelion maximum (deg)", "360",
    "mean longitude minimum (deg)", "0",
    "mean longitude maximum (deg)", "3.6+2",
    "oppositions minimum",       "1",
    "oppositions maximum",       "999",
    "planet (1..8, 0 none)",     "3 Earth",
    "Tisserand minimum",         "-1d1",
    "Tisserand maximum",         "3.0",
    "MOID minimum (AU)",         "0",
    "MOID maximum (AU)",         "0.05",
};
// clang-format on

// The first `count` lines, each with its line end, except the last one when
// `last_line_end` is false.
std::string parameter_file(std::size_t count, bool last_line_end = true) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += parameter_lines[i] + "\n";
  if (!last_line_end && !text.empty()) text.pop_back();
  return text;
}

TEST(FreeScanParameterFile, ReadsAllSixtyTwoValuesInOrder) {
  ParameterFile file(parameter_file(62));
  const FreeFault fault = file.read_all();
  EXPECT_EQ(fault.operation, "");
  EXPECT_EQ(file.reads, 62);
  EXPECT_EQ(std::string(file.catalogue.data(), 12), "MPCORB.DAT  ");
  EXPECT_EQ(std::string(file.base.data(), 8), "res     ");
  const std::array<double, 26> reals = {0.5,   2.0,   0.0,  0.99,  0.0,   180.0, 0.0,   1.3, 0.0,
                                        100.0, -5.0,  30.0, 0.0,   360.0, 0.0,   360.0, 0.0, 360.0,
                                        0.0,   360.0, 0.0,  360.0, -10.0, 3.0,   0.0,   0.05};
  EXPECT_EQ(file.reals, reals);
  EXPECT_EQ(file.integers, (std::array<std::int32_t, 3>{1, 999, 3}));
}

TEST(FreeScanParameterFile, EndOfFileTable) {
  std::vector<std::string> blank_label = parameter_lines;
  blank_label[4] = "";  // the label of a_min
  std::vector<std::string> open_quote = parameter_lines;
  open_quote[8] = "'e minimum";
  const auto joined = [](const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
  };
  struct FileCase {
    std::string text;
    int reads;
    FreeFault fault;
  };
  const FreeFault none{"", 0};
  const std::vector<FileCase> cases = {
      {parameter_file(62), 62, none},
      {parameter_file(62, false), 62, none},
      {parameter_file(62) + "\n\n  \n", 62, none},
      {"", 1, end_of_file},
      {parameter_file(61), 62, end_of_file},
      {parameter_file(61, false), 62, read_start},
      {parameter_file(20, false), 21, read_start},
      // A blank label line: the label read takes «0.5», the a_min read meets
      // the next label and faults.
      {joined(blank_label), 6, invalid_number},
      // An unclosed quote in a label swallows the rest of the file.
      {joined(open_quote), 10, read_start},
  };
  for (const FileCase& f : cases) {
    SCOPED_TRACE("file «" + shown(f.text.substr(f.text.size() > 40 ? f.text.size() - 40 : 0)) +
                 "»");
    ParameterFile file(f.text);
    const FreeFault fault = file.read_all();
    EXPECT_EQ(fault.operation, f.fault.operation);
    EXPECT_EQ(fault.code, f.fault.code);
    EXPECT_EQ(file.reads, f.reads);
  }
}

}  // namespace
}  // namespace orbsieve
