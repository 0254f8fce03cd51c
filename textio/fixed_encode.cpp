// Putting one line together from values, for any layout: encode_fixed_line.

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <system_error>

#include "textio/fixed_fields.h"
#include "textio/plain_numbers.h"

namespace orbsieve {

namespace {

using fixed_detail::exact_powers_of_ten;
using fixed_detail::max_exact_power;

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

}  // namespace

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
    if (!item_fits(field.kind, item.kind)) {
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
