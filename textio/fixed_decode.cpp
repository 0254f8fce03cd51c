// Taking a line apart field by field, for any layout: the full parsers of
// integer and decimal texts, and decode_fixed_line.

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <limits>
#include <system_error>

#include "textio/fixed_fields.h"
#include "textio/plain_numbers.h"

namespace orbsieve {

namespace {

using fixed_detail::exact_powers_of_ten;
using fixed_detail::is_digit;
using fixed_detail::is_sign;
using fixed_detail::max_exact_mantissa;
using fixed_detail::max_exact_power;
using fixed_detail::max_u64_digits;

// Only this many significant mantissa digits enter a decimal value; further
// digits before the point count as zeros, further digits after it are dropped.
constexpr int max_significant_digits = 40;

// A written exponent above this (either sign) with a non-zero mantissa is
// rejected as a bad character.
constexpr std::int64_t max_exponent = 99999999;

// Passes over leading blanks and an optional sign; true for "-".
bool take_sign(const char*& p, const char* last) {
  while (p != last && *p == ' ') ++p;
  bool negative = false;
  if (p != last && is_sign(*p)) {
    negative = *p == '-';
    ++p;
  }
  return negative;
}

// Iw text [first,last) into `value`. False on a bad character or on a value
// outside the 32-bit range.
bool parse_integer(const char* first, const char* last, std::int32_t& value) {
  const char* p = first;
  const bool negative = take_sign(p, last);
  // One past the largest magnitude, 2^31, fits only when negative.
  constexpr std::int64_t limit = std::int64_t{1} << 31;
  std::int64_t magnitude = 0;
  for (; p != last; ++p) {
    const char c = *p;
    if (c == ' ') continue;
    if (!is_digit(c)) return false;
    magnitude = magnitude * 10 + (c - '0');
    if (magnitude > limit) return false;
  }
  if (!negative && magnitude == limit) return false;
  value = static_cast<std::int32_t>(negative ? -magnitude : magnitude);
  return true;
}

// The decimal value digits x 10^power (digits: 1 to 40 significant digits,
// the first non-zero), rounded once to the nearest double; beyond the double
// range, infinity or zero as strtod gives them.
double nearest_double(const char* digits, int digit_count, std::int64_t power) {
  std::array<char, max_significant_digits + 24> text{};
  std::memcpy(text.data(), digits, static_cast<std::size_t>(digit_count));
  char* end = text.data() + digit_count;
  *end++ = 'e';
  end = std::to_chars(end, text.data() + text.size(), power).ptr;
  double value = 0.0;
  const std::from_chars_result result =
      std::from_chars(text.data(), end, value, std::chars_format::scientific);
  if (result.ec == std::errc::result_out_of_range) {
    // The value lies in [10^(power + digit_count - 1), 10^(power + digit_count)):
    // at or above 1 it overflowed, below 1 it underflowed.
    value = power + digit_count - 1 >= 0 ? std::numeric_limits<double>::infinity() : 0.0;
  }
  return value;
}

// The mantissa of an Fw.d text. Its value is mantissa x 10^(places -
// fraction digits), where `places` counts the digits that follow the last
// significant digit kept.
struct Mantissa {
  std::uint64_t leading = 0;  // the first 19 significant digits
  int significant = 0;        // significant digits kept, at most 40
  std::int64_t places = 0;
  std::int64_t fraction_digits = 0;
  bool point = false;
};

// Scans digits, blanks and one point from `p`, which is left at the first
// other byte.
Mantissa scan_mantissa(const char*& p, const char* last) {
  Mantissa m;
  for (; p != last; ++p) {
    const char c = *p;
    if (c == ' ') continue;
    if (is_digit(c)) {
      if (m.point) ++m.fraction_digits;
      if (m.significant == 0 && c == '0') continue;
      if (m.significant < max_significant_digits) {
        if (m.significant < max_u64_digits) {
          m.leading = m.leading * 10 + static_cast<unsigned>(c - '0');
        }
        ++m.significant;
      } else {
        ++m.places;
      }
      continue;
    }
    if (c == '.' && !m.point) {
      m.point = true;
      continue;
    }
    break;
  }
  return m;
}

// The exponent that follows a mantissa at `p`: E, e, D or d with an optional
// sign, or a sign alone; then at least one digit, blanks anywhere. Nothing at
// all gives 0. False on a bad character; `too_large` when its digits exceed
// max_exponent.
bool scan_exponent(const char* p, const char* last, std::int64_t& exponent, bool& too_large) {
  exponent = 0;
  too_large = false;
  if (p == last) return true;
  bool negative = false;
  char c = *p++;
  if (c == 'E' || c == 'e' || c == 'D' || c == 'd') {
    while (p != last && *p == ' ') ++p;
    if (p != last && is_sign(*p)) {
      negative = *p == '-';
      ++p;
    }
  } else if (is_sign(c)) {
    negative = c == '-';
  } else {
    return false;
  }
  bool any_digit = false;
  for (; p != last; ++p) {
    c = *p;
    if (c == ' ') continue;
    if (!is_digit(c)) return false;
    any_digit = true;
    if (!too_large) {
      exponent = exponent * 10 + (c - '0');
      too_large = exponent > max_exponent;
    }
  }
  if (negative) exponent = -exponent;
  return any_digit;
}

// The magnitude of mantissa `m` x 10^power; the mantissa's text lies in
// [first, mantissa_end).
double decimal_magnitude(const Mantissa& m, std::int64_t power, const char* first,
                         const char* mantissa_end) {
  if (m.significant <= max_u64_digits && m.leading <= max_exact_mantissa &&
      power >= -max_exact_power && power <= max_exact_power) {
    const double mantissa = static_cast<double>(m.leading);
    return power < 0 ? mantissa / exact_powers_of_ten[static_cast<std::size_t>(-power)]
                     : mantissa * exact_powers_of_ten[static_cast<std::size_t>(power)];
  }
  // Gather the kept significant digits again and convert them as text.
  std::array<char, max_significant_digits> digits{};
  int count = 0;
  for (const char* q = first; q != mantissa_end && count < m.significant; ++q) {
    const char c = *q;
    if (!is_digit(c) || (count == 0 && c == '0')) continue;
    digits[static_cast<std::size_t>(count++)] = c;
  }
  return nearest_double(digits.data(), count, power);
}

// Fw.d text [first,last) into `value`; `implied` is d, the number of decimals
// a mantissa without a point carries. False on a bad character.
bool parse_decimal(const char* first, const char* last, int implied, double& value) {
  const char* p = first;
  const bool negative = take_sign(p, last);
  const Mantissa m = scan_mantissa(p, last);
  std::int64_t exponent = 0;
  bool exponent_too_large = false;
  if (!scan_exponent(p, last, exponent, exponent_too_large)) return false;

  // No non-zero mantissa digit: +0 whatever the sign and exponent.
  if (m.significant == 0) {
    value = 0.0;
    return true;
  }
  if (exponent_too_large) return false;

  const std::int64_t power = m.places - (m.point ? m.fraction_digits : implied) + exponent;
  const double magnitude = decimal_magnitude(m, power, first, p);
  value = negative ? -magnitude : magnitude;
  return true;
}

// Aw: `available` bytes of the field lie at `field`; the line end stands for
// the rest of its `width` columns.
void take_text(const ReadItem& item, const char* field, std::size_t available, std::size_t width) {
  const std::size_t length = item.length;
  // A field wider than its item leaves its first columns unread.
  const std::size_t skipped = width > length ? width - length : 0;
  const std::size_t copied =
      available > skipped ? std::min(available - skipped, length) : std::size_t{0};
  if (copied == 1) {
    *item.text = field[skipped];  // one-column fields are common; spare them a call
  } else if (copied > 0) {
    std::memcpy(item.text, field + skipped, copied);
  }
  if (copied < length) std::memset(item.text + copied, ' ', length - copied);
}

// Reads one integer or decimal field from `line` at `pos` into `item`,
// advancing `pos`. `available` of its bytes lie in the line; `file_ends` when
// a byte beyond them is one the file does not have.
DecodeStatus take_number(const EditField& field, std::string_view line, std::size_t& pos,
                         std::size_t available, bool file_ends, const ReadItem& item) {
  const char* const first = line.data() + pos;
  const char* last = first + available;
  const bool meets_end = file_ends && available < static_cast<std::size_t>(field.width);
  // Most fields hold plain numbers: such a text has no comma, so the field
  // spans all of its bytes.
  if (!meets_end) {
    if (field.kind == FieldKind::decimal) {
      double value = 0.0;
      if (fixed_detail::parse_plain_decimal(first, last, line.data(), field.decimals, value)) {
        if (item.kind == ItemKind::real) *item.real = value;
        pos += available;
        return DecodeStatus::ok;
      }
    } else {
      std::int32_t value = 0;
      if (fixed_detail::parse_plain_integer(first, last, value)) {
        if (item.kind == ItemKind::integer) *item.integer = value;
        pos += available;
        return DecodeStatus::ok;
      }
    }
  }
  // A comma ends the field early and is consumed with it.
  const void* comma = available > 0 ? std::memchr(first, ',', available) : nullptr;
  if (comma != nullptr) {
    last = static_cast<const char*>(comma);
    pos += static_cast<std::size_t>(last - first) + 1;
  } else {
    if (meets_end) return DecodeStatus::end_of_file;
    pos += available;
  }
  if (field.kind == FieldKind::integer) {
    std::int32_t value = 0;
    if (!parse_integer(first, last, value)) return DecodeStatus::bad_character;
    if (item.kind == ItemKind::integer) *item.integer = value;
  } else {
    double value = 0.0;
    if (!parse_decimal(first, last, field.decimals, value)) return DecodeStatus::bad_character;
    if (item.kind == ItemKind::real) *item.real = value;
  }
  return DecodeStatus::ok;
}

}  // namespace

DecodeResult decode_fixed_line(const RecordLayout& layout, std::string_view line, LineTail tail,
                               std::span<const ReadItem> items) {
  // Only a file that ends right after `line` makes a byte beyond it an error;
  // otherwise the line end follows and stands for every further byte.
  const bool file_ends = tail == LineTail::end_of_file;
  std::size_t pos = 0;
  std::size_t next_item = 0;
  for (const EditField& field : layout.fields()) {
    if (next_item == items.size()) break;
    const std::size_t width = static_cast<std::size_t>(field.width);
    const std::size_t available = std::min(width, line.size() - pos);
    if (field.kind == FieldKind::integer || field.kind == FieldKind::decimal) {
      const DecodeStatus status =
          take_number(field, line, pos, available, file_ends, items[next_item++]);
      if (status != DecodeStatus::ok) return {status, pos};
      continue;
    }
    // A skip or a text field: the line end stands for its missing bytes.
    if (available < width && file_ends) return {DecodeStatus::end_of_file, pos};
    if (field.kind == FieldKind::text) {
      const ReadItem& item = items[next_item++];
      if (item.kind == ItemKind::text) take_text(item, line.data() + pos, available, width);
    }
    pos += available;
  }
  return {DecodeStatus::ok, pos};
}

}  // namespace orbsieve
