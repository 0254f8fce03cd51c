#ifndef ORBSIEVE_TESTING_FIXED_TESTING_H
#define ORBSIEVE_TESTING_FIXED_TESTING_H

// Tools of the fixed-width codec's tests: an exact comparison of doubles, and
// random field texts and lines for the proofs that the one-pass decoder gives
// what the field-by-field decoder gives.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <random>
#include <string>
#include <string_view>

#include "textio/fixed_fields.h"
#include "textio/record_layout.h"

namespace orbsieve::testing_fixed {

/// Short names for the columns of the decoding tables (`using namespace` in a test).
namespace decode_table {
inline constexpr LineTail lf = LineTail::line_end;      ///< the line end follows
inline constexpr LineTail eof = LineTail::end_of_file;  ///< the file ends, no line feed
inline constexpr LineTail more = LineTail::more;        ///< the line goes on
inline constexpr DecodeStatus ok = DecodeStatus::ok;
inline constexpr DecodeStatus end = DecodeStatus::end_of_file;
inline constexpr DecodeStatus bad = DecodeStatus::bad_character;
/// What an item holds before a read: a case expecting it means "left unchanged".
inline constexpr std::int32_t untouched_integer = 777;
inline constexpr double untouched_real = -777.0;
}  // namespace decode_table

inline std::uint64_t bits(double value) { return std::bit_cast<std::uint64_t>(value); }

/// Exact comparison that tells +0 from -0; both values shown in hex on failure.
inline ::testing::AssertionResult same_double(double actual, double expected) {
  if (bits(actual) == bits(expected)) return ::testing::AssertionSuccess();
  char text[96];
  std::snprintf(text, sizeof text, "got %a (%.17g), want %a (%.17g)", actual, actual, expected,
                expected);
  return ::testing::AssertionFailure() << text;
}

// Bytes that matter to numbers: digits, blanks, signs, points, exponent
// letters, commas, a tab, the bytes just below and above the digits, and bytes
// above 127 whose low bits are those of a digit, a blank or a point.
inline constexpr std::string_view number_bytes =
    "0123456789  +-.eEdD,\t!\"#$%&'()*/:;?@\x10\x19\x7F\xA0\xAE\xB0\xB5\xB9\xFF";

// A random text of exactly the field's width: mostly the usual form (blanks,
// digits, the point before the last d digits), else that form broken in one of
// many ways, or any bytes.
inline std::string random_number_text(std::mt19937_64& random, const EditField& field,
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
inline std::string random_text(std::mt19937_64& random, std::size_t width) {
  std::string text(width, ' ');
  for (char& c : text) {
    c = random() % 16 == 0 ? static_cast<char>(random() % 256)
                           : static_cast<char>(' ' + random() % 95);
  }
  return text;
}

// A line of random length, cut short, whole or longer, and what follows it.
inline LineTail random_cut(std::mt19937_64& random, std::string& line) {
  const unsigned shape = static_cast<unsigned>(random() % 10);
  if (shape == 0) {
    line.resize(random() % line.size());
  } else if (shape == 1) {
    line += random_text(random, 1 + random() % 48);
  }
  constexpr LineTail tails[] = {LineTail::line_end, LineTail::line_end, LineTail::end_of_file,
                                LineTail::more};
  return tails[random() % std::size(tails)];
}

}  // namespace orbsieve::testing_fixed

#endif
