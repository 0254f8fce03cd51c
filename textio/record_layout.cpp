/*
 * Parses layout texts at run time into fields with counts expanded, and builds each of the
 * program's named layouts once, on its first call, as a function-local static. The RecordLayout
 * constructor hands its text to LayoutParser, which appends the fields to fields_; it then sums
 * the widths into columns_ and counts the fields that are not skips. The parser walks one position
 * pos_: "(" first, then items separated by commas up to ")", with nothing after it. Any fault
 * throws std::invalid_argument naming the text and the 1-based position.
 */
#include "textio/record_layout.h"

#include <stdexcept>
#include <string>

namespace orbsieve {

namespace {

// Counts, widths and decimals stay far below this, so sums of widths cannot
// overflow and every number fits an int.
constexpr int number_limit = 100000;

class LayoutParser {
 public:
  explicit LayoutParser(std::string_view text) : text_(text) {}

  // Appends the fields of text_ to `fields`; throws std::invalid_argument.
  void parse(std::vector<EditField>& fields) {
    expect('(');
    while (true) {
      parse_item(fields);
      // Reaching the end right after an item means the closing ")" is missing.
      if (at_end()) fail("expected \",\" or \")\"");
      const char c = text_[pos_];
      if (c == ')') break;
      if (c != ',') fail("expected \",\" or \")\"");
      ++pos_;
    }
    // Steps over the ")" that ended the loop, so that any later byte counts as trailing text.
    ++pos_;
    if (!at_end()) fail("text after \")\"");
  }

 private:
  bool at_end() const { return pos_ >= text_.size(); }

  static bool is_digit(char c) { return c >= '0' && c <= '9'; }

  static char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

  [[noreturn]] void fail(const char* what) const {
    throw std::invalid_argument("bad record layout \"" + std::string(text_) + "\" at " +
                                std::to_string(pos_ + 1) + ": " + what);
  }

  void expect(char c) {
    if (at_end() || text_[pos_] != c) {
      // Built as a char array so that the expected character c goes into the message.
      const char message[] = {'e', 'x', 'p', 'e', 'c', 't', 'e', 'd', ' ', '"', c, '"', '\0'};
      fail(message);
    }
    ++pos_;
  }

  // A decimal number of at most five digits; -1 when no digit stands at pos_.
  int number() {
    if (at_end() || !is_digit(text_[pos_])) return -1;
    const std::size_t start = pos_;
    int value = 0;
    while (!at_end() && is_digit(text_[pos_])) {
      value = value * 10 + (text_[pos_] - '0');
      ++pos_;
      // Checked after each digit, so "100000" fails at its sixth digit; pos_ goes back to the
      // first digit so the message points at the number.
      if (value >= number_limit) {
        pos_ = start;
        fail("number too large");
      }
    }
    return value;
  }

  // One item: [k]Aw, [k]Iw, [k]Fw.d, nX or X.
  void parse_item(std::vector<EditField>& fields) {
    const std::size_t count_pos = pos_;
    const int count = number();
    // -1 means no count was written; an explicit 0 is rejected at the count's own position.
    if (count == 0) {
      pos_ = count_pos;
      fail("count 0");
    }
    if (at_end()) fail("expected a field");
    const char letter = upper(text_[pos_]);
    if (letter == 'X') {
      ++pos_;
      // For X the count is the width: "3X" is one skip of 3 columns, and "X" is one of 1.
      fields.push_back({FieldKind::skip, count < 0 ? 1 : count, 0});
      return;
    }
    FieldKind kind{};
    if (letter == 'A') {
      kind = FieldKind::text;
    } else if (letter == 'I') {
      kind = FieldKind::integer;
    } else if (letter == 'F') {
      kind = FieldKind::decimal;
    } else {
      fail("expected a field");
    }
    ++pos_;
    const std::size_t width_pos = pos_;
    const int width = number();
    if (width < 0) fail("expected a width");
    if (width == 0) {
      pos_ = width_pos;
      fail("width 0");
    }
    int decimals = 0;
    if (kind == FieldKind::decimal) {
      expect('.');
      decimals = number();
      if (decimals < 0) fail("expected decimals");
    }
    const int repeat = count < 0 ? 1 : count;
    // "2F6.2" pushes two {decimal, 6, 2} fields.
    for (int i = 0; i < repeat; ++i) fields.push_back({kind, width, decimals});
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace

RecordLayout::RecordLayout(std::string_view text) : text_(text) {
  // If parse throws, the constructor throws too and no layout exists.
  LayoutParser(text).parse(fields_);
  for (const EditField& field : fields_) {
    columns_ += static_cast<std::size_t>(field.width);
    if (field.kind != FieldKind::skip) ++data_field_count_;
  }
}

const RecordLayout& orbit_record_layout() {
  static const RecordLayout layout(
      "(A7,2F6.2,1X,A1,2I1,2A1,F10.5,3F11.5,F11.7,F12.8,F12.7,A3,A16,I4,A76)");
  return layout;
}

const RecordLayout& data_line_search_layout() {
  static const RecordLayout layout("(A10,A1,A5,A1,A185)");
  return layout;
}

const RecordLayout& heading_skip_layout() {
  static const RecordLayout layout("(2A80,A42)");
  return layout;
}

const RecordLayout& report_heading_layout() {
  static const RecordLayout layout("(2A50,A58)");
  return layout;
}

const RecordLayout& extended_record_layout() {
  static const RecordLayout layout(
      "(A7,2F12.7,4F10.5,F10.1,F6.2,A3,I4,F10.6,F11.5,2F9.4,2F8.4,I2)");
  return layout;
}

const RecordLayout& listing_layout() {
  static const RecordLayout layout("(I6,1X,A7,3F9.4,A3,2F8.4)");
  return layout;
}

const RecordLayout& answer_layout() {
  // Lower case is accepted, since upper maps 'a' to 'A'.
  static const RecordLayout layout("(a1)");
  return layout;
}

}  // namespace orbsieve
