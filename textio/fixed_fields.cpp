#include "textio/fixed_fields.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>
#include <utility>

namespace orbsieve {

namespace {

// Only this many significant mantissa digits enter a decimal value; further
// digits before the point count as zeros, further digits after it are dropped.
constexpr int max_significant_digits = 40;

// A written exponent above this (either sign) with a non-zero mantissa is
// rejected as a bad character.
constexpr std::int64_t max_exponent = 99999999;

// Mantissas up to 2^53 are exact doubles, and so are the powers of ten up to
// 10^22: the product or quotient of two exact doubles is rounded once, so it
// is the double nearest to the decimal value (the classic fast path of
// decimal-to-binary conversion).
static_assert(std::numeric_limits<double>::is_iec559 && FLT_EVAL_METHOD == 0,
              "each double operation must round to double once");
constexpr std::uint64_t max_exact_mantissa = std::uint64_t{1} << 53;
constexpr int max_exact_power = 22;
constexpr std::array<double, max_exact_power + 1> exact_powers_of_ten = {
    1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Digits that fit an unsigned 64-bit mantissa without overflow.
constexpr int max_u64_digits = 19;

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_sign(char c) { return c == '+' || c == '-'; }

// Iw text [first,last) into `value`. False on a bad character or on a value
// outside the 32-bit range.
bool parse_integer(const char* first, const char* last, std::int32_t& value) {
  const char* p = first;
  while (p != last && *p == ' ') ++p;
  bool negative = false;
  if (p != last && is_sign(*p)) {
    negative = *p == '-';
    ++p;
  }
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

// Fw.d text [first,last) into `value`; `implied` is d, the number of decimals
// a mantissa without a point carries. False on a bad character.
bool parse_decimal(const char* first, const char* last, int implied, double& value) {
  const char* p = first;
  while (p != last && *p == ' ') ++p;
  bool negative = false;
  if (p != last && is_sign(*p)) {
    negative = *p == '-';
    ++p;
  }

  // Mantissa. Its value is mantissa x 10^(places - fraction digits), where
  // `places` counts the digits that follow the last significant digit kept.
  std::uint64_t mantissa = 0;  // the first 19 significant digits
  int significant = 0;         // significant digits kept, at most 40
  std::int64_t places = 0;
  std::int64_t fraction_digits = 0;
  bool point = false;
  for (; p != last; ++p) {
    const char c = *p;
    if (c == ' ') continue;
    if (is_digit(c)) {
      if (point) ++fraction_digits;
      if (significant == 0 && c == '0') continue;
      if (significant < max_significant_digits) {
        if (significant < max_u64_digits) mantissa = mantissa * 10 + static_cast<unsigned>(c - '0');
        ++significant;
      } else {
        ++places;
      }
      continue;
    }
    if (c == '.' && !point) {
      point = true;
      continue;
    }
    break;
  }
  const char* const mantissa_end = p;

  // Exponent: E, e, D or d with an optional sign, or a sign alone; then at
  // least one digit.
  std::int64_t exponent = 0;
  bool exponent_too_large = false;
  if (p != last) {
    bool exponent_negative = false;
    char c = *p++;
    if (c == 'E' || c == 'e' || c == 'D' || c == 'd') {
      while (p != last && *p == ' ') ++p;
      if (p != last && is_sign(*p)) {
        exponent_negative = *p == '-';
        ++p;
      }
    } else if (is_sign(c)) {
      exponent_negative = c == '-';
    } else {
      return false;
    }
    bool any_digit = false;
    for (; p != last; ++p) {
      c = *p;
      if (c == ' ') continue;
      if (!is_digit(c)) return false;
      any_digit = true;
      if (!exponent_too_large) {
        exponent = exponent * 10 + (c - '0');
        exponent_too_large = exponent > max_exponent;
      }
    }
    if (!any_digit) return false;
    if (exponent_negative) exponent = -exponent;
  }

  // No non-zero mantissa digit: +0 whatever the sign and exponent.
  if (significant == 0) {
    value = 0.0;
    return true;
  }
  if (exponent_too_large) return false;

  const std::int64_t power = places - (point ? fraction_digits : implied) + exponent;
  double magnitude = 0.0;
  if (significant <= max_u64_digits && mantissa <= max_exact_mantissa &&
      power >= -max_exact_power && power <= max_exact_power) {
    magnitude = static_cast<double>(mantissa);
    if (power < 0) {
      magnitude /= exact_powers_of_ten[static_cast<std::size_t>(-power)];
    } else {
      magnitude *= exact_powers_of_ten[static_cast<std::size_t>(power)];
    }
  } else {
    // Gather the kept significant digits again and convert them as text.
    std::array<char, max_significant_digits> digits{};
    int count = 0;
    for (const char* q = first; q != mantissa_end && count < significant; ++q) {
      const char c = *q;
      if (!is_digit(c) || (count == 0 && c == '0')) continue;
      digits[static_cast<std::size_t>(count++)] = c;
    }
    magnitude = nearest_double(digits.data(), count, power);
  }
  value = negative ? -magnitude : magnitude;
  return true;
}

// The fast path. Nearly every number in a catalogue line has one shape:
// blanks, an optional sign, digits with at most one point among them, then
// blanks. Other texts (a comma, an exponent, a blank inside the number...)
// are left to the full parsers above. Where the fast path takes a text it
// gives the value they give: a text of at most 19 bytes has at most 19
// digits, none beyond the 40th significant one, and its value is the same
// mantissa scaled by the same power of ten.

constexpr std::uint64_t byte_ones = 0x0101010101010101;
constexpr std::uint64_t byte_highs = 0x8080808080808080;

constexpr std::array<std::uint64_t, 9> integer_powers_of_ten = {
    1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};

// Per byte of `word`, the top bit set when the byte is a digit. The top bit is
// cleared first so that no sum carries into the next byte; bytes above 127
// are no digits.
std::uint64_t digit_bytes(std::uint64_t word) {
  const std::uint64_t low7 = word & ~byte_highs;
  const std::uint64_t at_least_0 = low7 + byte_ones * (0x80 - '0');
  const std::uint64_t above_9 = low7 + byte_ones * (0x80 - '9' - 1);
  return at_least_0 & ~above_9 & ~word & byte_highs;
}

// The number written by eight digit values, one per byte, byte 0 (the lowest
// address on a little-endian load) the most significant: pairs, then fours,
// then the whole.
std::uint64_t eight_digit_value(std::uint64_t v) {
  v = v * 10 + (v >> 8);
  return (((v & 0x000000FF000000FF) * (100 + (std::uint64_t{1000000} << 32))) +
          (((v >> 16) & 0x000000FF000000FF) * (1 + (std::uint64_t{10000} << 32)))) >>
         32;
}

// The decimal point is mostly followed by the field's last digits, up to 8 of
// them: those are read with a single 8-byte load ending at the field's end,
// when `line_begin` leaves room for it and loads are little-endian (so that
// byte 0 of the load is its lowest). Returns false when a byte is no digit.
bool eight_byte_fraction(const char* fraction, const char* last, const char* line_begin,
                         std::uint64_t& value) {
  const auto count = static_cast<std::size_t>(last - fraction);
  if constexpr (std::endian::native != std::endian::little) return false;
  if (count == 0 || count > 8 || last - line_begin < 8) return false;
  std::uint64_t word = 0;
  std::memcpy(&word, last - 8, 8);
  // The fraction fills the top `count` bytes of the word.
  const std::uint64_t mine = ~std::uint64_t{0} << (8 * (8 - count));
  if ((digit_bytes(word) & mine) != (byte_highs & mine)) return false;
  // Digit values, zeros below the fraction, then eight digits at once.
  value = eight_digit_value(word & mine & (byte_ones * 0x0F));
  return true;
}

bool parse_plain_integer(const char* first, const char* last, std::int32_t& value) {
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

bool parse_plain_decimal(const char* first, const char* last, const char* line_begin, int implied,
                         double& value) {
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
    mantissa = mantissa * integer_powers_of_ten[static_cast<std::size_t>(decimals)] + fraction_value;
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

// ---------------------------------------------------------------------------
// Whole lines of the catalogue record layout.
//
// Nearly every catalogue line holds all of the layout's columns, and nearly
// every number in it is unsigned, right-aligned and carries exactly its
// field's decimals: «  84.17190». In such a line no field meets the line end
// and no comma moves a field, so every field lies at the column the layout
// gives it. The layout is known when this is compiled, so its columns and
// masks are constants, and each number is read with two or three 8-byte loads
// and checked with word operations, all numbers of the line side by side. A
// number not of the usual form is read by the plain parsers above. A line
// that they do not take either, a short line at the end of the file and every
// line of every other layout are read field by field.

// The catalogue record layout's fields, as orbit_record_layout() has them;
// whole_line_orbit_layout() makes sure that the two agree.
constexpr std::array<EditField, 20> orbit_record_fields = {{
    {FieldKind::text, 7, 0},      // designation
    {FieldKind::decimal, 6, 2},   // H
    {FieldKind::decimal, 6, 2},   // G
    {FieldKind::skip, 1, 0},      //
    {FieldKind::text, 1, 0},      // epoch: century
    {FieldKind::integer, 1, 0},   // year tens
    {FieldKind::integer, 1, 0},   // year units
    {FieldKind::text, 1, 0},      // month
    {FieldKind::text, 1, 0},      // day
    {FieldKind::decimal, 10, 5},  // M
    {FieldKind::decimal, 11, 5},  // argument of perihelion
    {FieldKind::decimal, 11, 5},  // node
    {FieldKind::decimal, 11, 5},  // i
    {FieldKind::decimal, 11, 7},  // e
    {FieldKind::decimal, 12, 8},  // n
    {FieldKind::decimal, 12, 7},  // a
    {FieldKind::text, 3, 0},      // U
    {FieldKind::text, 16, 0},     // reference and observations
    {FieldKind::integer, 4, 0},   // oppositions
    {FieldKind::text, 76, 0},     // the rest
}};

// Loads 8 bytes from `p` as one word, byte 0 the lowest.
std::uint64_t load_word(const char* p) {
  std::uint64_t word = 0;
  std::memcpy(&word, p, 8);
  return word;
}

// Bytes `first` to `last` - 1 of a word set to `byte` (0 <= first <= last <= 8).
constexpr std::uint64_t byte_span(std::size_t first, std::size_t last, std::uint64_t byte) {
  std::uint64_t word = 0;
  for (std::size_t i = first; i < last; ++i) word |= byte << (8 * i);
  return word;
}

// One data field at its columns.
//
// A decimal field of the usual form holds, before its point, blanks and then
// digits (the "lead"); the point stands at its column, end - d - 1, and the d
// columns after it are digits. Its last 8 columns without the point form its
// "window": the word loaded at end - 9 gives the lead's last 8 - d columns
// (its bytes 0 to 7 - d), the word at end - 8 the d decimals (its top d
// bytes). Lead columns before the window must be blanks or zeros, so that the
// window holds every digit that matters: at most 8. An integer field of at
// most 8 columns is a lead alone, and its window the word that ends with it.
struct FieldStep {
  FieldKind kind;
  bool by_words;       // a number that may be of the usual form
  std::size_t offset;  // of the field's first column
  std::size_t width;
  std::size_t decimals;
  std::size_t slot;             // index among the numeric fields
  std::size_t low_at;           // where the word with the lead's last columns starts
  std::size_t high_at;          // where the word with the decimals starts
  std::size_t outer_at;         // where the word with the lead's first columns starts
  std::uint64_t point_byte;     // the point's byte in the word at low_at
  std::uint64_t high_keep;      // the window's bytes taken from the word at high_at
  std::uint64_t window_bytes;   // the window's bytes that lie in the field
  std::uint64_t lead_sixteens;  // 0x10 in each lead byte of the window
  std::uint64_t outer_bytes;    // the lead's columns before the window, in the word at outer_at
};

constexpr FieldStep make_step(const EditField& field, std::size_t offset) {
  const std::size_t width = static_cast<std::size_t>(field.width);
  const std::size_t end = offset + width;
  FieldStep step{};
  step.kind = field.kind;
  step.offset = offset;
  step.width = width;
  step.decimals = static_cast<std::size_t>(field.decimals);
  // Every load must start within the line.
  if (field.kind == FieldKind::integer && width <= 8 && end >= 8) {
    step.by_words = true;
    step.low_at = step.high_at = step.outer_at = end - 8;
    step.window_bytes = byte_span(8 - width, 8, 0xFF);
    step.lead_sixteens = byte_span(8 - width, 8, 0x10);
  }
  const std::size_t d = step.decimals;
  if (field.kind == FieldKind::decimal && d >= 1 && d <= 8 && width > d) {
    const std::size_t lead = width - d - 1;
    const std::size_t lead_in_window = std::min(lead, 8 - d);
    const std::size_t outer = lead - lead_in_window;
    if (outer <= 8 && end >= (outer > 0 ? 17 : 9)) {
      step.by_words = true;
      step.low_at = end - 9;
      step.high_at = end - 8;
      step.outer_at = outer > 0 ? end - 17 : end - 8;
      step.point_byte = 8 - d;
      step.high_keep = byte_span(8 - d, 8, 0xFF);
      step.window_bytes = byte_span(8 - d - lead_in_window, 8, 0xFF);
      step.lead_sixteens = byte_span(8 - d - lead_in_window, 8 - d, 0x10);
      step.outer_bytes = byte_span(8 - outer, 8, 0xFF);
    }
  }
  return step;
}

// A layout's data fields at their columns, and by slot, one per numeric field
// (the count rounded up to even, so that the loops over them run in pairs),
// the lead bytes of each window and the divisor 10^d of each decimal field.
template <std::size_t Count, std::size_t Slots>
struct WholeLineLayout {
  std::array<FieldStep, Count> steps;
  std::array<std::uint64_t, Slots> lead_sixteens;
  std::array<double, Slots> divisors;
  std::size_t columns;
  std::size_t data_end;  // the column after the last data field: what a whole line consumes
};

template <std::size_t Size>
constexpr std::size_t count_fields(const std::array<EditField, Size>& fields, bool numeric) {
  std::size_t count = 0;
  for (const EditField& field : fields) {
    if (numeric ? field.kind == FieldKind::integer || field.kind == FieldKind::decimal
                : field.kind != FieldKind::skip) {
      ++count;
    }
  }
  return count;
}

template <std::size_t Count, std::size_t Slots, std::size_t Size>
constexpr WholeLineLayout<Count, Slots> whole_line_layout(
    const std::array<EditField, Size>& fields) {
  WholeLineLayout<Count, Slots> layout{};
  layout.divisors.fill(1.0);
  std::size_t offset = 0;
  std::size_t next = 0;
  std::size_t slot = 0;
  for (const EditField& field : fields) {
    if (field.kind != FieldKind::skip) {
      FieldStep& step = layout.steps[next++] = make_step(field, offset);
      if (field.kind != FieldKind::text) {
        step.slot = slot++;
        layout.lead_sixteens[step.slot] = step.lead_sixteens;
        if (field.kind == FieldKind::decimal &&
            step.decimals <= static_cast<std::size_t>(max_exact_power)) {
          layout.divisors[step.slot] = exact_powers_of_ten[step.decimals];
        }
      }
      layout.data_end = offset + step.width;
    }
    offset += static_cast<std::size_t>(field.width);
  }
  layout.columns = offset;
  return layout;
}

constexpr std::size_t orbit_record_numbers = count_fields(orbit_record_fields, true);
constexpr auto orbit_record_steps =
    whole_line_layout<count_fields(orbit_record_fields, false),
                      orbit_record_numbers + orbit_record_numbers % 2>(orbit_record_fields);

// The catalogue record layout, once it is known to have the fields above; null
// if it has not, or if words do not load with byte 0 lowest.
const RecordLayout* whole_line_orbit_layout() {
  static const RecordLayout* const layout = [] {
    const RecordLayout& orbit = orbit_record_layout();
    const bool same = std::ranges::equal(
        orbit.fields(), orbit_record_fields, [](const EditField& a, const EditField& b) {
          return a.kind == b.kind && a.width == b.width && a.decimals == b.decimals;
        });
    return same && std::endian::native == std::endian::little ? &orbit : nullptr;
  }();
  return layout;
}

// The window of numeric field S with "0" taken from each byte: a digit
// becomes 0 to 9 and a blank 0x10; bytes of other fields become 0. In `flaw`,
// non-zero when the point is not at its column or a lead column before the
// window holds other than a blank or a zero. A field that is never of the
// usual form is all flaw.
template <FieldStep S>
void take_window(const char* line, std::uint64_t& window, std::uint64_t& flaw) {
  if constexpr (!S.by_words) {
    window = 0;
    flaw = 1;
  } else {
    const std::uint64_t low = load_word(line + S.low_at);
    const std::uint64_t high = load_word(line + S.high_at);
    window = ((low ^ ((low ^ high) & S.high_keep)) ^ (byte_ones * '0')) & S.window_bytes;
    flaw = 0;
    if constexpr (S.kind == FieldKind::decimal) {
      flaw = (low ^ (std::uint64_t{'.'} << (8 * S.point_byte))) &
             (std::uint64_t{0xFF} << (8 * S.point_byte));
    }
    if constexpr (S.outer_bytes != 0) {
      // A blank or a "0", and nothing else, becomes "0" once 0x10 is set.
      flaw |=
          ((load_word(line + S.outer_at) | (byte_ones * 0x10)) ^ (byte_ones * '0')) & S.outer_bytes;
    }
  }
}

// The number written by the digit values of field S's window (0 to 9 in its
// bytes, 0 elsewhere). A window of few digits lies in its top bytes.
template <FieldStep S>
std::int32_t window_value(std::uint64_t values) {
  if constexpr (S.window_bytes == byte_span(7, 8, 0xFF)) {
    return static_cast<std::int32_t>(values >> 56);
  } else if constexpr ((S.window_bytes & byte_span(0, 4, 0xFF)) == 0) {
    std::uint64_t v = values >> 32;
    v = v * 10 + (v >> 8);  // pairs
    return static_cast<std::int32_t>((v & 0xFF) * 100 + ((v >> 16) & 0xFF));
  } else {
    return static_cast<std::int32_t>(eight_digit_value(values));
  }
}

// Numeric field S by the plain parsers, when its window has a flaw: the value
// into `integers` or `quotients`. False when the line must be read field by
// field.
template <FieldStep S, typename Integers, typename Quotients, typename Flaws>
bool take_plain_number(const char* line, const Flaws& flaws, Integers& integers,
                       Quotients& quotients) {
  if constexpr (S.kind == FieldKind::integer || S.kind == FieldKind::decimal) {
    if (flaws[S.slot] == 0) return true;
    const char* const first = line + S.offset;
    const char* const last = first + S.width;
    if constexpr (S.kind == FieldKind::integer) {
      return parse_plain_integer(first, last, integers[S.slot]);
    } else {
      return parse_plain_decimal(first, last, line, static_cast<int>(S.decimals),
                                 quotients[S.slot]);
    }
  } else {
    return true;
  }
}

// Aw over all of its `width` columns at `field` (take_text with no line end).
void take_whole_text(const ReadItem& item, const char* field, std::size_t width) {
  const std::size_t length = item.length;
  if (width >= length) {
    std::memcpy(item.text, field + (width - length), length);
  } else {
    std::memcpy(item.text, field, width);
    std::memset(item.text + width, ' ', length - width);
  }
}

// Data field S into its item.
template <FieldStep S, typename Integers, typename Quotients>
void fill_item(const char* line, const ReadItem& item, const Integers& integers,
               const Quotients& quotients) {
  if constexpr (S.kind == FieldKind::text) {
    if (item.kind == ItemKind::text) {
      // The usual item has the field's width: a copy of known length.
      if (item.length == S.width) {
        std::memcpy(item.text, line + S.offset, S.width);
      } else {
        take_whole_text(item, line + S.offset, S.width);
      }
    }
  } else if constexpr (S.kind == FieldKind::integer) {
    if (item.kind == ItemKind::integer) *item.integer = integers[S.slot];
  } else if constexpr (S.kind == FieldKind::decimal) {
    if (item.kind == ItemKind::real) *item.real = quotients[S.slot];
  }
}

// Reads every data field of a line that holds all of the layout's columns,
// one item per data field. False, with no item changed, when the line must be
// read field by field.
template <const auto& Layout, std::size_t... I>
bool take_whole_line(const char* line, std::span<const ReadItem> items, std::index_sequence<I...>) {
  constexpr std::size_t slots = Layout.divisors.size();
  std::array<std::uint64_t, slots> windows{};
  std::array<std::uint64_t, slots> flaws{};
  (
      [&] {
        constexpr FieldStep step = Layout.steps[I];
        if constexpr (step.kind == FieldKind::integer || step.kind == FieldKind::decimal) {
          take_window<step>(line, windows[step.slot], flaws[step.slot]);
        }
      }(),
      ...);

  // Every byte of a window must now be a digit, 0 to 9, but for the lead's
  // blanks (0x10), which must stand before its digits: a high nibble only in
  // the lead and only with a low nibble of 0, a low nibble of at most 9, and
  // no blank after a digit. The loop runs over all windows of the line at
  // once, two to a vector register where the compiler finds one.
  std::uint64_t any_flaw = 0;
  for (std::size_t k = 0; k < slots; ++k) {
    const std::uint64_t high_nibbles = windows[k] & (byte_ones * 0xF0);
    const std::uint64_t values = windows[k] & (byte_ones * 0x0F);
    const std::uint64_t lead = Layout.lead_sixteens[k];
    flaws[k] |= (high_nibbles & ~lead) | ((values + byte_ones * 6) & (byte_ones * 0xF0)) |
                ((values + byte_ones * 0x0F) & high_nibbles) |
                (((lead & ~high_nibbles) << 8) & high_nibbles);
    any_flaw |= flaws[k];
    windows[k] = values;
  }

  // The digits as an integer, blanks counting as leading zeros: at most 8
  // digits, within 32 bits. A decimal value is that mantissa divided by 10^d,
  // one correctly rounded division of two exact doubles as in parse_decimal,
  // and +0 when the mantissa is 0.
  std::array<std::int32_t, slots> integers{};
  (
      [&] {
        constexpr FieldStep step = Layout.steps[I];
        if constexpr (step.kind == FieldKind::integer || step.kind == FieldKind::decimal) {
          integers[step.slot] = window_value<step>(windows[step.slot]);
        }
      }(),
      ...);
  std::array<double, slots> quotients;
  for (std::size_t k = 0; k < slots; ++k) {
    quotients[k] = static_cast<double>(integers[k]) / Layout.divisors[k];
  }

  if (any_flaw != 0 &&
      !(take_plain_number<Layout.steps[I]>(line, flaws, integers, quotients) && ...)) {
    return false;
  }
  (fill_item<Layout.steps[I]>(line, items[I], integers, quotients), ...);
  return true;
}

// Reads a line of the layout whole when it can: `result` then tells how.
// A short line followed by its line end is read from a copy padded with
// blanks: the line end stands for a blank in a text field and ends a numeric
// field's text, in which blanks are ignored, so the items come out the same.
template <const auto& Layout>
bool decode_whole_line(std::string_view line, LineTail tail, std::span<const ReadItem> items,
                       DecodeResult& result) {
  constexpr std::size_t count = Layout.steps.size();
  if (items.size() != count) return false;
  if (line.size() >= Layout.columns) {
    result = {DecodeStatus::ok, Layout.data_end};
    return take_whole_line<Layout>(line.data(), items, std::make_index_sequence<count>());
  }
  if (tail == LineTail::end_of_file) return false;
  std::array<char, Layout.columns> padded;
  if (!line.empty()) std::memcpy(padded.data(), line.data(), line.size());
  std::memset(padded.data() + line.size(), ' ', Layout.columns - line.size());
  result = {DecodeStatus::ok, std::min(Layout.data_end, line.size())};
  return take_whole_line<Layout>(padded.data(), items, std::make_index_sequence<count>());
}

void put_asterisks(std::string& out, std::size_t width) { out.append(width, '*'); }

void put_text(std::string& out, std::string_view text, std::size_t width) {
  if (width > text.size()) {
    out.append(width - text.size(), ' ');
    out.append(text);
  } else {
    out.append(text.data(), width);
  }
}

void put_integer(std::string& out, std::int32_t value, std::size_t width) {
  const bool negative = value < 0;
  const std::int64_t magnitude = negative ? -std::int64_t{value} : std::int64_t{value};
  std::array<char, 16> digits{};
  const char* end = std::to_chars(digits.data(), digits.data() + digits.size(), magnitude).ptr;
  const std::size_t length = static_cast<std::size_t>(end - digits.data());
  const std::size_t needed = length + (negative ? 1 : 0);
  if (needed > width) {
    put_asterisks(out, width);
    return;
  }
  out.append(width - needed, ' ');
  if (negative) out.push_back('-');
  out.append(digits.data(), length);
}

void put_decimal(std::string& out, double value, std::size_t width, int decimals) {
  const std::size_t d = static_cast<std::size_t>(decimals);
  // Even a rounded zero without its leading "0" (".00") needs d + 1 columns.
  if (!std::isfinite(value) || d + 1 > width) {
    put_asterisks(out, width);
    return;
  }
  const bool negative = value < 0;  // a negative zero counts as zero
  const double magnitude = std::fabs(value);
  // At least width digits before the point can never fit: settle that before
  // converting, which also bounds the digits to convert.
  const bool small_width = width <= static_cast<std::size_t>(max_exact_power);
  if (small_width && magnitude >= exact_powers_of_ten[width]) {
    put_asterisks(out, width);
    return;
  }
  // Digits before the point, one more for a carry of the rounding: fewer than
  // width + 1 here, and no double has more than 309.
  const std::size_t integer_digits = (small_width ? width : std::size_t{309}) + 1;
  const std::size_t bound = integer_digits + 1 + d;  // integer digits, point, decimals

  // Convert straight into the tail of `out`, then move the text into place.
  const std::size_t start = out.size();
  out.resize(start + std::max(bound, width));
  char* const field = out.data() + start;
  const std::to_chars_result converted =
      std::to_chars(field, field + bound, magnitude, std::chars_format::fixed, decimals);
  if (converted.ec != std::errc()) {
    out.resize(start);
    put_asterisks(out, width);
    return;
  }
  char* text = field;
  char* text_end = converted.ptr;
  // "%#.*f" always writes the point, even with no decimals.
  if (d == 0) *text_end++ = '.';

  bool all_zero = true;
  for (const char* q = text; q != text_end; ++q) {
    if (*q != '0' && *q != '.') {
      all_zero = false;
      break;
    }
  }
  const bool sign = negative && !all_zero;
  std::size_t length = static_cast<std::size_t>(text_end - text);
  if (length + (sign ? 1 : 0) == width + 1 && *text == '0') {
    ++text;  // the leading "0" gives way to make the field fit
    --length;
  }
  if (length + (sign ? 1 : 0) > width) {
    std::memset(field, '*', width);
  } else {
    std::memmove(field + (width - length), text, length);
    std::memset(field, ' ', width - length);
    if (sign) field[width - length - 1] = '-';
  }
  out.resize(start + width);
}

bool kind_fits(FieldKind field, ItemKind item) {
  switch (field) {
    case FieldKind::text:
      return item == ItemKind::text;
    case FieldKind::integer:
      return item == ItemKind::integer;
    case FieldKind::decimal:
      return item == ItemKind::real;
    case FieldKind::skip:
      break;
  }
  return false;
}

template <typename Item>
bool items_match_impl(const RecordLayout& layout, std::span<const Item> items) {
  if (items.size() != layout.data_field_count()) return false;
  std::size_t next = 0;
  for (const EditField& field : layout.fields()) {
    if (field.kind == FieldKind::skip) continue;
    if (!kind_fits(field.kind, items[next++].kind)) return false;
  }
  return true;
}

}  // namespace

bool items_match(const RecordLayout& layout, std::span<const ReadItem> items) {
  return items_match_impl(layout, items);
}

bool items_match(const RecordLayout& layout, std::span<const WriteItem> items) {
  return items_match_impl(layout, items);
}

namespace {

// Field by field from column 1, as the layout and the line give them.
DecodeResult decode_field_by_field(const RecordLayout& layout, std::string_view line, LineTail tail,
                                   std::span<const ReadItem> items) {
  const char* const bytes = line.data();
  const std::size_t size = line.size();
  // Only a file that ends right after `line` makes a byte beyond it an error;
  // otherwise the line end follows and stands for every further byte.
  const bool file_ends = tail == LineTail::end_of_file;
  std::size_t pos = 0;
  std::size_t next_item = 0;

  for (const EditField& field : layout.fields()) {
    if (next_item == items.size()) break;
    const std::size_t width = static_cast<std::size_t>(field.width);
    const std::size_t available = std::min(width, size - pos);
    const bool short_of_bytes = available < width;

    switch (field.kind) {
      case FieldKind::skip:
        if (short_of_bytes && file_ends) return {DecodeStatus::end_of_file, pos};
        pos += available;
        break;

      case FieldKind::text: {
        if (short_of_bytes && file_ends) return {DecodeStatus::end_of_file, pos};
        const ReadItem& item = items[next_item++];
        if (item.kind == ItemKind::text) take_text(item, bytes + pos, available, width);
        pos += available;
        break;
      }

      case FieldKind::integer:
      case FieldKind::decimal: {
        const char* const first = bytes + pos;
        const char* last = first + available;
        // Most fields hold plain numbers (see parse_plain_decimal): such a
        // text has no comma, so the field spans all of its bytes.
        if (!(short_of_bytes && file_ends)) {
          const ReadItem& item = items[next_item];
          if (field.kind == FieldKind::decimal) {
            double value = 0.0;
            if (parse_plain_decimal(first, last, bytes, field.decimals, value)) {
              if (item.kind == ItemKind::real) *item.real = value;
              ++next_item;
              pos += available;
              break;
            }
          } else {
            std::int32_t value = 0;
            if (parse_plain_integer(first, last, value)) {
              if (item.kind == ItemKind::integer) *item.integer = value;
              ++next_item;
              pos += available;
              break;
            }
          }
        }
        // A comma ends the field early and is consumed with it.
        const void* comma = available > 0 ? std::memchr(first, ',', available) : nullptr;
        if (comma != nullptr) {
          last = static_cast<const char*>(comma);
          pos += static_cast<std::size_t>(last - first) + 1;
        } else {
          if (short_of_bytes && file_ends) return {DecodeStatus::end_of_file, pos};
          pos += available;
        }
        const ReadItem& item = items[next_item++];
        bool good = false;
        if (field.kind == FieldKind::integer) {
          std::int32_t value = 0;
          good = parse_integer(first, last, value);
          if (good && item.kind == ItemKind::integer) *item.integer = value;
        } else {
          double value = 0.0;
          good = parse_decimal(first, last, field.decimals, value);
          if (good && item.kind == ItemKind::real) *item.real = value;
        }
        if (!good) return {DecodeStatus::bad_character, pos};
        break;
      }
    }
  }
  return {DecodeStatus::ok, pos};
}

}  // namespace

DecodeResult decode_fixed_line(const RecordLayout& layout, std::string_view line, LineTail tail,
                               std::span<const ReadItem> items) {
  DecodeResult result{};
  if (&layout == whole_line_orbit_layout() &&
      decode_whole_line<orbit_record_steps>(line, tail, items, result)) {
    return result;
  }
  return decode_field_by_field(layout, line, tail, items);
}

void encode_fixed_line(const RecordLayout& layout, std::span<const WriteItem> items,
                       std::string& out) {
  out.clear();
  std::size_t next_item = 0;
  std::size_t pending_blanks = 0;  // skips wait for the next data field
  for (const EditField& field : layout.fields()) {
    const std::size_t width = static_cast<std::size_t>(field.width);
    if (field.kind == FieldKind::skip) {
      pending_blanks += width;
      continue;
    }
    if (next_item == items.size()) break;
    out.append(pending_blanks, ' ');
    pending_blanks = 0;
    const WriteItem& item = items[next_item++];
    if (!kind_fits(field.kind, item.kind)) {
      put_asterisks(out, width);
      continue;
    }
    switch (field.kind) {
      case FieldKind::text:
        put_text(out, item.text, width);
        break;
      case FieldKind::integer:
        put_integer(out, item.integer, width);
        break;
      case FieldKind::decimal:
        put_decimal(out, item.real, width, field.decimals);
        break;
      case FieldKind::skip:
        break;
    }
  }
}

}  // namespace orbsieve
