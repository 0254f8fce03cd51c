#ifndef ORBSIEVE_TEXTIO_WHOLE_LINE_DECODE_H
#define ORBSIEVE_TEXTIO_WHOLE_LINE_DECODE_H

// Whole lines of a layout known when the program is compiled, in one pass.
//
// Nearly every catalogue line holds all of its layout's columns, and nearly
// every number in it is unsigned, right-aligned and carries exactly its
// field's decimals: «  84.17190». In such a line no field meets the line end
// and no comma moves a field, so every field lies at the column the layout
// gives it. The layout is a template argument, so its columns and masks are
// constants, and each number is read with two or three 8-byte loads and
// checked with word operations, all numbers of the line side by side. A
// number not of the usual form is read by the plain parsers
// (plain_numbers.h). A line that they do not take either, and a short line at
// the end of the file, are read field by field by decode_fixed_line.
//
// Each instance is code of its own: the owner of a layout whose lines are
// read by the million instantiates it once, in one source file.

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <tuple>
#include <utility>

#include "textio/fixed_fields.h"
#include "textio/plain_numbers.h"
#include "textio/record_layout.h"

namespace orbsieve {

namespace fixed_detail {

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

// The numeric fields of a layout, rounded up to even.
constexpr std::size_t numeric_slots(const RecordLayout& layout) {
  std::size_t count = 0;
  for (const EditField& field : layout.fields()) {
    if (field.kind == FieldKind::integer || field.kind == FieldKind::decimal) ++count;
  }
  return count + count % 2;
}

template <std::size_t Count, std::size_t Slots>
constexpr WholeLineLayout<Count, Slots> whole_line_layout(const RecordLayout& record) {
  WholeLineLayout<Count, Slots> layout{};
  layout.divisors.fill(1.0);
  std::size_t offset = 0;
  std::size_t next = 0;
  std::size_t slot = 0;
  for (const EditField& field : record.fields()) {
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

// The steps of `Layout`, worked out when the program is compiled.
template <const RecordLayout& Layout>
inline constexpr auto whole_line_steps =
    whole_line_layout<Layout.data_field_count(), numeric_slots(Layout)>(Layout);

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
inline void take_whole_text(const ReadItem& item, const char* field, std::size_t width) {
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
// one item per data field (`items[k]` gives the k-th). False, with no item
// changed, when the line must be read field by field.
template <const auto& Layout, typename Items, std::size_t... I>
bool take_whole_line(const char* line, const Items& items, std::index_sequence<I...>) {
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
template <const auto& Layout, typename Items>
bool take_line(std::string_view line, LineTail tail, const Items& items, DecodeResult& result) {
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

// The items of `record` that MakeItems gives, each made where it is used: once
// inlined, an item's kind and length are constants and its target an address
// in the record, and no array of items is built.
template <auto MakeItems, typename Record>
struct ItemsMadeOnUse {
  Record& record;
  static constexpr std::size_t size() {
    return std::tuple_size_v<decltype(MakeItems(std::declval<Record&>()))>;
  }
  ReadItem operator[](std::size_t k) const { return MakeItems(record)[k]; }
};

}  // namespace fixed_detail

/// Takes one line of `Layout` apart, in one pass over fixed columns when the
/// line allows it.
///
/// Given, Returned, Status and Notes: as decode_fixed_line(Layout, line, tail,
/// items), which this gives the same results as, bit for bit, on every line
/// and every items (fewer, other kinds, other lengths); such items and lines
/// that the one pass does not take are handed to it. On a machine that does
/// not load words with byte 0 lowest every line is.
template <const RecordLayout& Layout>
DecodeResult decode_whole_line(std::string_view line, LineTail tail,
                               std::span<const ReadItem> items) {
  if constexpr (std::endian::native == std::endian::little) {
    DecodeResult result{};
    if (fixed_detail::take_line<fixed_detail::whole_line_steps<Layout>>(line, tail, items,
                                                                        result)) {
      return result;
    }
  }
  return decode_fixed_line(Layout, line, tail, items);
}

/// The same into the items of `record` that `MakeItems(record)` gives (a
/// constexpr function returning a std::array of ReadItem), as
/// decode_whole_line(line, tail, MakeItems(record)) does; but a line read in
/// one pass has each item made where its field is filled, and no array of
/// items is built.
template <const RecordLayout& Layout, auto MakeItems, typename Record>
DecodeResult decode_whole_line_into(std::string_view line, LineTail tail, Record& record) {
  if constexpr (std::endian::native == std::endian::little) {
    DecodeResult result{};
    const fixed_detail::ItemsMadeOnUse<MakeItems, Record> items{record};
    if (fixed_detail::take_line<fixed_detail::whole_line_steps<Layout>>(line, tail, items,
                                                                        result)) {
      return result;
    }
  }
  const auto items = MakeItems(record);
  return decode_fixed_line(Layout, line, tail, items);
}

}  // namespace orbsieve

#endif
