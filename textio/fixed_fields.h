#ifndef ORBSIEVE_TEXTIO_FIXED_FIELDS_H
#define ORBSIEVE_TEXTIO_FIXED_FIELDS_H

// The fixed-width field codec: takes one line apart into values by a
// RecordLayout, and puts values together into one line. Pure: no I/O, no state,
// no allocation once the output string has grown to its line length. Files,
// line ends and the end-of-file flag belong to the caller.
//
// decode_fixed_line reads any layout field by field (fixed_decode.cpp);
// decode_whole_line (whole_line_decode.h) is a faster decoder made, when the
// program is compiled, for one layout known then. encode_fixed_line is in
// fixed_encode.cpp.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "textio/record_layout.h"

namespace orbsieve {

enum class ItemKind : std::uint8_t { text, integer, real };

/// Where one data field's value goes: a fixed-length text (A), an integer (I)
/// or a double (F). Only the member named by `kind` is used.
struct ReadItem {
  ItemKind kind;
  char* text;
  std::size_t length;
  std::int32_t* integer;
  double* real;

  /// A blank-padded text item of `length` bytes at `text`.
  static constexpr ReadItem of(char* text, std::size_t length) {
    return {ItemKind::text, text, length, nullptr, nullptr};
  }
  static constexpr ReadItem of(std::int32_t& value) {
    return {ItemKind::integer, nullptr, 0, &value, nullptr};
  }
  static constexpr ReadItem of(double& value) {
    return {ItemKind::real, nullptr, 0, nullptr, &value};
  }
};

/// One data field's value. Only the member named by `kind` is used.
struct WriteItem {
  ItemKind kind;
  std::string_view text;
  std::int32_t integer;
  double real;

  static constexpr WriteItem of(std::string_view text) { return {ItemKind::text, text, 0, 0.0}; }
  static constexpr WriteItem of(std::int32_t value) { return {ItemKind::integer, {}, value, 0.0}; }
  static constexpr WriteItem of(double value) { return {ItemKind::real, {}, 0, value}; }
};

/// What follows the bytes handed to the decoder.
enum class LineTail : std::uint8_t {
  line_end,     ///< the line's end (a line feed, possibly with CR) follows: the line is complete
  end_of_file,  ///< the file ends right after these bytes, with no line feed
  more,         ///< more bytes of the same line follow (only when line.size() >= layout.columns())
};

enum class DecodeStatus : std::uint8_t { ok, end_of_file, bad_character };

struct DecodeResult {
  DecodeStatus status;
  std::size_t consumed;  ///< bytes of `line` taken by the fields (commas included)
};

/// True when an item of kind `item` fits a field of kind `field`: A text,
/// I integer, F real. No item fits a skip.
constexpr bool item_fits(FieldKind field, ItemKind item) {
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

namespace fixed_detail {

template <typename Item>
constexpr bool items_match(const RecordLayout& layout, std::span<const Item> items) {
  if (items.size() != layout.data_field_count()) return false;
  std::size_t next = 0;
  for (const EditField& field : layout.fields()) {
    if (field.kind != FieldKind::skip && !item_fits(field.kind, items[next++].kind)) return false;
  }
  return true;
}

}  // namespace fixed_detail

/// True when `items` has one item per data field of `layout`, each fitting
/// its field (see item_fits). Every read and write of the program satisfies
/// it: the owner of each layout asserts it when the program is compiled.
constexpr bool items_match(const RecordLayout& layout, std::span<const ReadItem> items) {
  return fixed_detail::items_match(layout, items);
}
constexpr bool items_match(const RecordLayout& layout, std::span<const WriteItem> items) {
  return fixed_detail::items_match(layout, items);
}

/// Takes one line apart, field by field.
///
/// Given:    layout  the line's layout
///           line    the line's first bytes, without its line end; at most
///                   layout.columns() are looked at (fields never take more)
///           tail    what follows `line` (see LineTail)
///           items   where the values go, in data-field order
/// Returned: the items, filled field by field from the left
/// Status:   ok             every item filled
///           end_of_file    a field or skip asked for a byte beyond `line` and
///                          tail is end_of_file; items before that field are
///                          filled, the rest are unchanged
///           bad_character  an I or F field's text is not a number; items
///                          before it are filled, it and the rest are unchanged
/// Notes:
/// - Fields take bytes left to right. Once the line end is reached every
///   further byte a field asks for is the line end, which is not consumed: a
///   blank for a text field, the end of a numeric field's text.
/// - Aw into an item of length L: w >= L passes over w - L bytes and takes L;
///   w < L takes w bytes and pads with blanks. Bytes are taken unchanged.
/// - Iw and Fw.d: the text is the next w bytes, cut short by the line end or
///   by a comma (consumed; the next field starts after it). Blanks anywhere are
///   ignored. Fw.d without a decimal point has d implied decimals. Exponents:
///   E, e, D, d or a bare sign after the mantissa. At most 40 significant
///   mantissa digits count. The value is the double nearest to the decimal
///   value; beyond the double range it is +-infinity or +-0. No non-zero
///   mantissa digit gives +0. An exponent whose digits exceed 99999999
///   (whatever its sign) with a non-zero mantissa is a bad character, and so
///   is an Iw value outside the 32-bit range.
/// - nX passes over n bytes, or fewer at the line end.
/// - Processing stops after the last item: fields without an item, and a
///   skip after the last data field, are not taken. An item of a kind that
///   does not fit its field (see item_fits) is left unchanged, its field's
///   bytes taken and checked all the same.
/// - tail == more with fewer than layout.columns() bytes breaks the contract;
///   the bytes given are then read as a complete line. Nothing past `line`
///   is ever read.
DecodeResult decode_fixed_line(const RecordLayout& layout, std::string_view line, LineTail tail,
                               std::span<const ReadItem> items);

/// Builds one line, without its line end.
///
/// Given:    layout  the line's layout
///           items   the values, in data-field order
/// Returned: out     cleared first, then the line; its capacity is kept, so a
///                   string reused from line to line allocates nothing
/// Notes:
/// - Aw from an item of length L: w - L blanks and the item when w > L, else
///   the item's first w bytes.
/// - Iw: right-justified; w asterisks when sign and digits need more than w.
/// - Fw.d: rounded to d decimals as the C conversion "%#.*f" does; "-" only
///   when a non-zero digit remains; the "0" before the point is dropped when
///   only that makes it fit; otherwise w asterisks. An infinity or NaN gives
///   w asterisks.
/// - nX: n blanks before the next data field; nothing after the last one.
/// - Writing stops at the first data field without an item. An item of a
///   kind that does not fit its field (see item_fits) gives w asterisks.
void encode_fixed_line(const RecordLayout& layout, std::span<const WriteItem> items,
                       std::string& out);

}  // namespace orbsieve

#endif
