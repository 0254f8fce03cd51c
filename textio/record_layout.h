#ifndef ORBSIEVE_TEXTIO_RECORD_LAYOUT_H
#define ORBSIEVE_TEXTIO_RECORD_LAYOUT_H

// Record layouts: the column-by-column shape of every line the program reads or
// writes by position, written in the field notation "(A7,2F6.2,1X,...)":
//   Aw    text, w columns
//   Iw    32-bit signed integer, w columns
//   Fw.d  double, w columns, d digits after the decimal point
//   nX    n columns passed over (read) or blanks (write); X alone is 1X
// A count k in front of A, I or F repeats the field k times. Letters may be
// upper or lower case.
//
// The program's layouts are constants parsed when it is compiled
// (`record_layout<"(...)">`), each defined beside the records it describes;
// a malformed one does not compile. This header holds the notation and its
// parser only.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace orbsieve {

enum class FieldKind : std::uint8_t { text, integer, decimal, skip };

/// One field of a layout. `decimals` is used by `decimal` fields only (0 otherwise).
struct EditField {
  FieldKind kind;
  int width;     ///< columns; for a skip, the number of columns passed over
  int decimals;  ///< digits after the decimal point (Fw.d); 0 for other kinds

  friend constexpr bool operator==(const EditField&, const EditField&) = default;
};

/// What parsing a layout text found.
struct LayoutParse {
  std::size_t field_count = 0;  ///< fields with counts expanded ("2F6.2" is two)
  std::size_t error_at = 0;     ///< 1-based position of the fault; 0 for a good text
  std::string_view error;       ///< the fault, e.g. «expected "."»; empty for a good text
};

namespace layout_parsing {

// Counts, widths and decimals stay far below this, so sums of widths cannot
// overflow and every number fits an int.
inline constexpr int number_limit = 100000;

class LayoutParser {
 public:
  constexpr LayoutParser(std::string_view text, std::span<EditField> fields)
      : text_(text), fields_(fields) {}

  constexpr LayoutParse parse() {
    if (!expect('(')) return result_;
    for (;;) {
      if (!item()) return result_;
      if (at_end() || (text_[pos_] != ',' && text_[pos_] != ')')) {
        fail("expected \",\" or \")\"");
        return result_;
      }
      if (text_[pos_++] == ')') break;
    }
    if (!at_end()) fail("text after \")\"");
    return result_;
  }

 private:
  constexpr bool at_end() const { return pos_ >= text_.size(); }

  static constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }

  static constexpr char upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }

  // Records the fault at `at` (0-based); always false.
  constexpr bool fail_at(std::size_t at, std::string_view what) {
    result_.error_at = at + 1;
    result_.error = what;
    return false;
  }
  constexpr bool fail(std::string_view what) { return fail_at(pos_, what); }

  // '(' or '.' at pos_.
  constexpr bool expect(char c) {
    if (at_end() || text_[pos_] != c) return fail(c == '(' ? "expected \"(\"" : "expected \".\"");
    ++pos_;
    return true;
  }

  // A decimal number of at most five digits into `value`; -1 when no digit
  // stands at pos_. False when it is too large.
  constexpr bool number(int& value) {
    value = -1;
    const std::size_t start = pos_;
    while (!at_end() && is_digit(text_[pos_])) {
      value = (value < 0 ? 0 : value * 10) + (text_[pos_] - '0');
      ++pos_;
      if (value >= number_limit) return fail_at(start, "number too large");
    }
    return true;
  }

  constexpr bool add(FieldKind kind, int width, int decimals, int count) {
    for (int i = 0; i < (count < 0 ? 1 : count); ++i) {
      if (result_.field_count < fields_.size()) {
        fields_[result_.field_count] = {kind, width, decimals};
      }
      ++result_.field_count;
    }
    return true;
  }

  // One item: [k]Aw, [k]Iw, [k]Fw.d, nX or X.
  constexpr bool item() {
    const std::size_t count_at = pos_;
    int count = 0;
    if (!number(count)) return false;
    if (count == 0) return fail_at(count_at, "count 0");
    if (at_end()) return fail("expected a field");
    const char letter = upper(text_[pos_]);
    if (letter == 'X') {
      ++pos_;
      return add(FieldKind::skip, count < 0 ? 1 : count, 0, 1);
    }
    FieldKind kind = FieldKind::text;
    if (letter == 'I') {
      kind = FieldKind::integer;
    } else if (letter == 'F') {
      kind = FieldKind::decimal;
    } else if (letter != 'A') {
      return fail("expected a field");
    }
    ++pos_;
    const std::size_t width_at = pos_;
    int width = 0;
    if (!number(width)) return false;
    if (width < 0) return fail("expected a width");
    if (width == 0) return fail_at(width_at, "width 0");
    int decimals = 0;
    if (kind == FieldKind::decimal) {
      if (!expect('.') || !number(decimals)) return false;
      if (decimals < 0) return fail("expected decimals");
    }
    return add(kind, width, decimals, count);
  }

  std::string_view text_;
  std::span<EditField> fields_;
  std::size_t pos_ = 0;
  LayoutParse result_;
};

}  // namespace layout_parsing

/// Parses a layout text; usable when the program is compiled.
///
/// Given:    text    the layout, "(" ... ")", e.g. "(A7,2F6.2,1X,A1)"
/// Returned: fields  its first fields.size() fields, counts expanded; an
///                   empty span counts the fields only
/// Status:   LayoutParse: the field count, or the 1-based position of the
///           first fault and what it is: «expected "("», «expected a field»,
///           «expected "," or ")"», «expected "."», «expected a width»,
///           «expected decimals», «width 0», «count 0», «number too large»,
///           «text after ")"».
/// Notes:    every count, width and decimal count is a decimal number below
///           100000; counts and widths are at least 1. A layout holds at least
///           one field; nothing may follow the closing ")"; blanks are not
///           allowed anywhere. On a fault the fields before it are written
///           and the rest of `fields` is unchanged.
constexpr LayoutParse parse_record_layout(std::string_view text, std::span<EditField> fields) {
  return layout_parsing::LayoutParser(text, fields).parse();
}

/// A layout: its text and its fields, which it refers to and does not own.
/// The program's layouts are constants (`record_layout`), so both live as
/// long as the program.
class RecordLayout {
 public:
  /// Given: text, the layout's text; fields, its fields as parse_record_layout
  /// gives them. Both must outlive the layout.
  constexpr RecordLayout(std::string_view text, std::span<const EditField> fields)
      : text_(text), fields_(fields) {
    for (const EditField& field : fields) {
      columns_ += static_cast<std::size_t>(field.width);
      if (field.kind != FieldKind::skip) ++data_field_count_;
    }
  }

  /// The layout text exactly as given.
  constexpr std::string_view text() const { return text_; }
  /// The fields with counts expanded: "2F6.2" gives two F6.2 fields.
  constexpr std::span<const EditField> fields() const { return fields_; }
  /// Number of A, I and F fields: the number of items one read or write takes.
  constexpr std::size_t data_field_count() const { return data_field_count_; }
  /// Sum of all widths, skips included: the length of a line written whole.
  constexpr std::size_t columns() const { return columns_; }

 private:
  std::string_view text_;
  std::span<const EditField> fields_;
  std::size_t data_field_count_ = 0;
  std::size_t columns_ = 0;
};

/// A layout text as a template argument: record_layout<"(A7,F6.2)">.
template <std::size_t Size>
struct LayoutText {
  char chars[Size]{};
  // Implicit, so that a string literal is the argument.
  consteval LayoutText(const char (&text)[Size]) {
    for (std::size_t i = 0; i < Size; ++i) chars[i] = text[i];
  }
  constexpr std::string_view view() const { return {chars, Size - 1}; }
};

namespace layout_parsing {

template <LayoutText Text>
consteval auto parse_fields() {
  constexpr LayoutParse counted = parse_record_layout(Text.view(), {});
  static_assert(counted.error.empty(), "malformed record layout");
  std::array<EditField, counted.field_count> fields{};
  parse_record_layout(Text.view(), fields);
  return fields;
}

template <LayoutText Text>
inline constexpr auto fields_of = parse_fields<Text>();

}  // namespace layout_parsing

/// The layout `Text`, parsed when the program is compiled; a malformed text
/// does not compile.
template <LayoutText Text>
inline constexpr RecordLayout record_layout{Text.view(), layout_parsing::fields_of<Text>};

}  // namespace orbsieve

#endif
