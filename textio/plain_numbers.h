#ifndef ORBSIEVE_TEXTIO_PLAIN_NUMBERS_H
#define ORBSIEVE_TEXTIO_PLAIN_NUMBERS_H

// Building blocks shared by the two line decoders (fixed_decode.cpp,
// whole_line_decode.h): the exact powers of ten, word operations on 8 bytes
// of a line, and the fast reading of the plain number texts that nearly every
// catalogue field holds. Not for other callers.
//
// A plain number text is blanks, an optional sign, digits with at most one
// point among them, then blanks. Other texts (a comma, an exponent, a blank
// inside the number...) are left to the full parsers of fixed_decode.cpp.
// Where the plain parsers take a text they give the value the full parsers
// give: a text of at most 19 bytes has at most 19 digits, none beyond the
// 40th significant one, and its value is the same mantissa scaled by the
// same power of ten.

#include <array>
#include <bit>
#include <cfloat>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

namespace orbsieve::fixed_detail {

// Mantissas up to 2^53 are exact doubles, and so are the powers of ten up to
// 10^22: the product or quotient of two exact doubles is rounded once, so it
// is the double nearest to the decimal value (the classic fast path of
// decimal-to-binary conversion).
static_assert(std::numeric_limits<double>::is_iec559 && FLT_EVAL_METHOD == 0,
              "each double operation must round to double once");
inline constexpr std::uint64_t max_exact_mantissa = std::uint64_t{1} << 53;
inline constexpr int max_exact_power = 22;
inline constexpr std::array<double, max_exact_power + 1> exact_powers_of_ten = {
    1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Digits that fit an unsigned 64-bit mantissa without overflow.
inline constexpr int max_u64_digits = 19;

inline constexpr std::uint64_t byte_ones = 0x0101010101010101;
inline constexpr std::uint64_t byte_highs = 0x8080808080808080;

inline constexpr std::array<std::uint64_t, 9> integer_powers_of_ten = {
    1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }
inline bool is_sign(char c) { return c == '+' || c == '-'; }

/// Loads 8 bytes from `p` as one word, byte 0 the lowest on a little-endian
/// machine.
inline std::uint64_t load_word(const char* p) {
  std::uint64_t word = 0;
  std::memcpy(&word, p, 8);
  return word;
}

/// Bytes `first` to `last` - 1 of a word set to `byte` (0 <= first <= last <= 8).
constexpr std::uint64_t byte_span(std::size_t first, std::size_t last, std::uint64_t byte) {
  std::uint64_t word = 0;
  for (std::size_t i = first; i < last; ++i) word |= byte << (8 * i);
  return word;
}

/// Per byte of `word`, the top bit set when the byte is a digit. The top bit
/// is cleared first so that no sum carries into the next byte; bytes above
/// 127 are no digits.
inline std::uint64_t digit_bytes(std::uint64_t word) {
  const std::uint64_t low7 = word & ~byte_highs;
  const std::uint64_t at_least_0 = low7 + byte_ones * (0x80 - '0');
  const std::uint64_t above_9 = low7 + byte_ones * (0x80 - '9' - 1);
  return at_least_0 & ~above_9 & ~word & byte_highs;
}

/// The number written by eight digit values, one per byte, byte 0 (the lowest
/// address on a little-endian load) the most significant: pairs, then fours,
/// then the whole.
inline std::uint64_t eight_digit_value(std::uint64_t v) {
  v = v * 10 + (v >> 8);
  return (((v & 0x000000FF000000FF) * (100 + (std::uint64_t{1000000} << 32))) +
          (((v >> 16) & 0x000000FF000000FF) * (1 + (std::uint64_t{10000} << 32)))) >>
         32;
}

/// The decimal point is mostly followed by the field's last digits, up to 8
/// of them: those are read with a single 8-byte load ending at the field's
/// end `last`, when `line_begin` leaves room for it and loads are
/// little-endian (so that byte 0 of the load is its lowest). False when a
/// byte is no digit.
inline bool eight_byte_fraction(const char* fraction, const char* last, const char* line_begin,
                                std::uint64_t& value) {
  const auto count = static_cast<std::size_t>(last - fraction);
  if constexpr (std::endian::native != std::endian::little) return false;
  if (count == 0 || count > 8 || last - line_begin < 8) return false;
  const std::uint64_t word = load_word(last - 8);
  // The fraction fills the top `count` bytes of the word.
  const std::uint64_t mine = ~std::uint64_t{0} << (8 * (8 - count));
  if ((digit_bytes(word) & mine) != (byte_highs & mine)) return false;
  // Digit values, zeros below the fraction, then eight digits at once.
  value = eight_digit_value(word & mine & (byte_ones * 0x0F));
  return true;
}

/// Iw text [first,last) of the plain form into `value`; false, `value`
/// unchanged, for any other text or one of more than 9 bytes.
inline bool parse_plain_integer(const char* first, const char* last, std::int32_t& value) {
  // Nine digits cannot overflow 32 bits.
  if (last - first > 9) return false;
  const char* p = first;
  while (p != last && *p == ' ') ++p;
  bool negative = false;
  if (p != last && is_sign(*p)) {
    negative = *p == '-';
    ++p;
  }
  std::int32_t magnitude = 0;
  for (; p != last && is_digit(*p); ++p) magnitude = magnitude * 10 + (*p - '0');
  while (p != last && *p == ' ') ++p;
  if (p != last) return false;
  value = negative ? -magnitude : magnitude;
  return true;
}

/// Fw.d text [first,last) of the plain form into `value`, `implied` being d;
/// `line_begin` is the start of the line, which bounds the 8-byte loads.
/// False, `value` unchanged, for any other text or one of more than 19 bytes.
inline bool parse_plain_decimal(const char* first, const char* last, const char* line_begin,
                                int implied, double& value) {
  if (last - first > max_u64_digits) return false;
  const char* p = first;
  while (p != last && *p == ' ') ++p;
  bool negative = false;
  if (p != last && is_sign(*p)) {
    negative = *p == '-';
    ++p;
  }
  std::uint64_t mantissa = 0;
  for (; p != last && is_digit(*p); ++p) mantissa = mantissa * 10 + static_cast<unsigned>(*p - '0');
  int decimals = implied;
  if (p != last && *p == '.') {
    const char* const fraction = ++p;
    std::uint64_t fraction_value = 0;
    if (eight_byte_fraction(fraction, last, line_begin, fraction_value)) {
      p = last;
    } else {
      for (; p != last && is_digit(*p); ++p) {
        fraction_value = fraction_value * 10 + static_cast<unsigned>(*p - '0');
      }
    }
    decimals = static_cast<int>(p - fraction);
    if (decimals > 8) return false;
    mantissa =
        mantissa * integer_powers_of_ten[static_cast<std::size_t>(decimals)] + fraction_value;
  }
  while (p != last && *p == ' ') ++p;
  if (p != last || mantissa > max_exact_mantissa || decimals > max_exact_power) return false;
  // A single correctly rounded division of two exact doubles; a zero mantissa
  // gives +0 whatever the sign.
  const double magnitude =
      static_cast<double>(mantissa) / exact_powers_of_ten[static_cast<std::size_t>(decimals)];
  value = negative && mantissa != 0 ? -magnitude : magnitude;
  return true;
}

}  // namespace orbsieve::fixed_detail

#endif
