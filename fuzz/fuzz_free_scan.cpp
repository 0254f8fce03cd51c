// Fuzz target for the free-form value scanner: arbitrary bytes read as a
// sequence of text, double and integer values until a read faults or meets
// the end of the file, as the unit layer would. Every outcome is checked for
// consistency; a plain decimal number is also checked against strtod.
//
// The first byte steers the run: bits 0-5 choose the order of target kinds
// (all six set: the parameter file's order of 62 reads, so "?" followed by a
// parameter file reads it as the program does), bits 3-5 also the text field
// lengths, bit 6 a read error in place of the end of the file. The rest is
// the file.

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include "testing/string_free_source.h"
#include "textio/free_scan.h"

namespace {

using orbsieve::FreeOutcome;
using Kind = FreeOutcome::Kind;

constexpr int read_error_number = 5;
constexpr std::size_t guard = 16;
constexpr unsigned char fill = 0xA5;
constexpr std::array<std::size_t, 8> text_lengths = {0, 1, 7, 8, 12, 80, 127, 300};

void require(bool condition) {
  if (!condition) std::abort();
}

bool is_plain_terminator(std::string_view rest) {
  if (rest.empty()) return true;
  const char c = rest.front();
  return c == ' ' || c == '\t' || c == '\n' || c == ',' || c == '/' ||
         (c == '\r' && rest.size() > 1 && rest[1] == '\n');
}

// When the value that a number read starting at `at` will meet is a plain
// decimal ([+-]digits[.digits]) of at most 40 digits, standing alone before a
// blank, line end, separator or the end of the file, sets `expected` to what
// strtod makes of it (+0 for a number with no nonzero digit) and returns true.
bool plain_decimal(std::string_view at, bool integer_target, double& expected) {
  std::size_t i = 0;
  while (i < at.size() && (at[i] == ' ' || at[i] == '\t' || at[i] == '\n' ||
                           (at[i] == '\r' && i + 1 < at.size() && at[i + 1] == '\n'))) {
    ++i;
  }
  const std::size_t start = i;
  if (i < at.size() && (at[i] == '+' || at[i] == '-')) ++i;
  std::size_t digits = 0;
  bool nonzero = false;
  bool point = false;
  for (; i < at.size(); ++i) {
    const char c = at[i];
    if (c >= '0' && c <= '9') {
      ++digits;
      nonzero = nonzero || c != '0';
    } else if (c == '.' && !point && !integer_target) {
      point = true;
    } else {
      break;
    }
  }
  if (digits == 0 || digits > 40 || !is_plain_terminator(at.substr(i))) return false;
  const std::string token(at.substr(start, i - start));
  expected = nonzero ? std::strtod(token.c_str(), nullptr) : 0.0;
  return true;
}

// The target kind ('t', 'r' or 'i') and text length of read number `read`.
void choose(unsigned control, int read, char& target, std::size_t& length) {
  if ((control & 0x3FU) == 0x3FU) {
    const int pair = (read % 62) / 2 + 1;
    length = 80;
    if (read % 2 == 0) {
      target = 't';
    } else if (pair <= 2) {
      target = 't';
      length = pair == 1 ? 12 : 8;
    } else {
      target = pair >= 25 && pair <= 27 ? 'i' : 'r';
    }
    return;
  }
  const unsigned pick = (control >> (2 * (read % 3))) & 3U;
  target = pick == 0 ? 't' : pick == 1 ? 'r' : pick == 2 ? 'i' : "tri"[read % 3];
  length = text_lengths[((control >> 3) + static_cast<unsigned>(read)) % text_lengths.size()];
}

bool same_double(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

void check_fault(const FreeOutcome& outcome, char target) {
  const std::string_view op = outcome.fault.operation;
  const int code = outcome.fault.code;
  if (op == "list in") {
    require(code == -1 || code == read_error_number);
  } else if (op == "no space" || op == "realloc failure") {
    require(target == 't' && code == 113);
  } else if (op == "invalid number" || op == "bad repetition count" || op == "exponent field") {
    require(target != 't' && code == 112);
  } else {
    require(op == "invalid integer" && target == 'i' && code == 115);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const unsigned control = data[0];
  const std::string_view file(reinterpret_cast<const char*>(data + 1), size - 1);
  orbsieve::StringFreeSource source(file, (control & 0x40U) != 0 ? read_error_number : 0);

  // One field buffer with guard bytes on both sides.
  std::array<unsigned char, guard + 300 + guard> buffer{};
  for (int read = 0;; ++read) {
    char target = 't';
    std::size_t length = 0;
    choose(control, read, target, length);
    const std::string_view before = source.rest();
    FreeOutcome outcome{};

    if (target == 't') {
      buffer.fill(fill);
      char* field = reinterpret_cast<char*>(buffer.data() + guard);
      outcome = orbsieve::read_free_text_value(source, field, length);
      for (std::size_t i = 0; i < buffer.size(); ++i) {
        const bool in_field = i >= guard && i < guard + length;
        if (!in_field || outcome.kind != Kind::stored) {
          require(buffer[i] == fill);
        } else {
          // Stored bytes: blanks, or bytes of the file, never a NUL.
          const char c = static_cast<char>(buffer[i]);
          require(c != '\0' && (c == ' ' || before.find(c) != std::string_view::npos));
        }
      }
    } else if (target == 'r') {
      constexpr double sentinel = -7.75;
      double value = sentinel;
      double expected = 0.0;
      const bool plain = plain_decimal(before, false, expected);
      outcome = orbsieve::read_free_real_value(source, value);
      if (outcome.kind == Kind::stored) {
        require(!std::isnan(value));
        if (plain) require(same_double(value, expected));
      } else {
        require(same_double(value, sentinel));
      }
    } else {
      constexpr std::int32_t sentinel = 424242;
      std::int32_t value = sentinel;
      double expected = 0.0;
      const bool plain = plain_decimal(before, true, expected);
      outcome = orbsieve::read_free_integer_value(source, value);
      if (outcome.kind == Kind::stored) {
        if (plain) {
          const double whole = std::trunc(expected);
          const bool in_range = whole >= -2147483648.0 && whole <= 2147483647.0;
          require(value == (in_range ? static_cast<std::int32_t>(whole)
                                     : std::numeric_limits<std::int32_t>::min()));
        }
      } else {
        require(value == sentinel);
      }
    }

    require(!source.misused());
    const std::string_view after = source.rest();
    if (outcome.kind == Kind::fault) {
      check_fault(outcome, target);
      break;
    }
    require(after.size() < before.size());  // every read that ends well consumes something
    if (outcome.kind == Kind::ended_in_quote) require(target == 't' && outcome.met_end);
    if (outcome.met_end) {
      require(after.empty());
      break;  // the unit layer ends the next read with "read start"
    }
    // Otherwise the read passed over its line end: the next one starts a line.
    require(file[file.size() - after.size() - 1] == '\n');
  }
  return 0;
}
