#include "textio/free_scan.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <new>
#include <system_error>
#include <vector>

namespace orbsieve {

namespace {

constexpr int end_of_file = FreeSource::end_of_file;
constexpr int line_feed = '\n';
constexpr int carriage_return = '\r';

// Codes of the fatal report's message table met by this scanner.
constexpr int code_end_of_file = -1;
constexpr int code_list_input = 112;
constexpr int code_no_memory = 113;
constexpr int code_unexpected_character = 115;

// A number keeps at most this many significant digits; later ones only move
// the decimal exponent.
constexpr int max_digits = 40;
// An exponent written after the digits may not exceed this.
constexpr std::int32_t max_exponent_field = 99999999;
// The decimal exponent counts one per digit beyond the kept ones and one per
// leading zero of a fraction, so a hostile line of digits could drive it
// anywhere. It is held in 64 bits and saturates at this bound: past it the
// value is certainly out of any double's range (the exponent field can pull it
// back by at most 99999999, the kept digits by 40), so saturating never
// changes the stored infinity or zero.
constexpr std::int64_t exponent_clamp = 1'000'000'000'000'000;
// Decimal magnitudes (digit count plus exponent) beyond these give infinity
// or zero without consulting the conversion: a double lies between 1e-324
// and 1e309. The margin keeps every borderline case in the conversion.
constexpr std::int64_t overflow_magnitude = 400;
constexpr std::int64_t underflow_magnitude = -400;

bool is_blank(int c) { return c == ' ' || c == '\t'; }
bool is_separator(int c) { return c == ',' || c == '/'; }
bool is_quote(int c) { return c == '\'' || c == '"'; }
bool is_sign(int c) { return c == '+' || c == '-'; }
bool is_digit(int c) { return c >= '0' && c <= '9'; }
bool is_exponent_letter(int c) { return c == 'D' || c == 'E' || c == 'd' || c == 'e'; }

// The bytes of the source as the scanner sees them: a carriage return that
// stands just before a line feed is folded into it, so a line end is always
// one line feed. One character can be put back. Once the source has reported
// end of file it is not asked again.
class LineReader {
 public:
  explicit LineReader(FreeSource& source) : source_(source) {}

  int get() {
    if (has_back_) {
      has_back_ = false;
      return back_;
    }
    if (ended_) return end_of_file;
    const int byte = source_.get();
    if (byte == end_of_file) {
      ended_ = true;
      return end_of_file;
    }
    if (byte == carriage_return) {
      // Deciding needs the next byte; the source holds it back when it is
      // not the line feed, so this reader's own put-back stays free.
      const int next = source_.get();
      if (next == line_feed) return line_feed;
      if (next == end_of_file) {
        ended_ = true;
      } else {
        source_.unget(next);
      }
    }
    return byte;
  }

  void unget(int c) {
    back_ = c;
    has_back_ = true;
  }

  // The source has reported end of file during this read.
  bool ended() const { return ended_; }

 private:
  FreeSource& source_;
  int back_ = 0;
  bool has_back_ = false;
  bool ended_ = false;
};

FreeOutcome fault(std::string_view operation, int code, const LineReader& in) {
  return {FreeOutcome::Kind::fault, {operation, code}, in.ended()};
}

FreeOutcome ending(FreeOutcome::Kind kind, const LineReader& in) { return {kind, {}, in.ended()}; }

// Step of the read that finds the value: passes over blanks and line ends and
// returns the first other character (a separator, end of file or the value's
// first character, which the caller puts back).
int find_value(LineReader& in) {
  int c = in.get();
  while (is_blank(c) || c == line_feed) c = in.get();
  return c;
}

// Last step of every read that ends with or without a value: the rest of the
// line, up to and including its line end. Nothing is read once the end of the
// file has been met.
void pass_over_line(LineReader& in) {
  if (in.ended()) return;
  int c = in.get();
  while (c != line_feed && c != end_of_file) c = in.get();
}

// ---------------------------------------------------------------------------
// Text values

// The text value being collected. It has no length limit; its storage grows in
// whole steps of 128 bytes, doubling each time so that a long value costs
// linear time.
class TextBuffer {
 public:
  // Takes room for the first 128 bytes; false when there is no memory.
  bool start() {
    try {
      bytes_.reserve(step);
    } catch (const std::bad_alloc&) {
      return false;
    }
    return true;
  }

  // false when the value cannot grow for lack of memory.
  bool append(int c) {
    if (bytes_.size() == bytes_.capacity()) {
      try {
        bytes_.reserve(std::max(step, 2 * bytes_.capacity()));
      } catch (const std::bad_alloc&) {
        return false;
      }
    }
    bytes_.push_back(static_cast<char>(c));
    return true;
  }

  void clear() { bytes_.clear(); }
  bool ends_with_backslash() const { return !bytes_.empty() && bytes_.back() == '\\'; }
  void replace_last(int c) { bytes_.back() = static_cast<char>(c); }
  std::string_view view() const { return {bytes_.data(), bytes_.size()}; }

 private:
  static constexpr std::size_t step = 128;
  std::vector<char> bytes_;
};

enum class TextScan : std::uint8_t { value, null_value, ended_in_quote, no_memory };

// Unquoted value whose first character `c` is already known: characters up to
// a blank, line end, comma or slash (put back) or the end of the file.
TextScan scan_unquoted(LineReader& in, TextBuffer& text, int c) {
  while (true) {
    if (!text.append(c)) return TextScan::no_memory;
    c = in.get();
    if (c == end_of_file) return TextScan::value;
    if (is_blank(c) || c == line_feed || is_separator(c)) {
      in.unget(c);
      return TextScan::value;
    }
  }
}

// Quoted value opened by `quote`: a doubled quote stands for one, a line end is
// dropped unless the value so far ends with a backslash, which then becomes a
// line feed. The end of the file inside the value ends the read.
TextScan scan_quoted(LineReader& in, TextBuffer& text, int quote) {
  while (true) {
    const int c = in.get();
    if (c == end_of_file) return TextScan::ended_in_quote;
    if (c == quote) {
      const int next = in.get();
      if (next != quote) {
        in.unget(next);
        return TextScan::value;
      }
      if (!text.append(quote)) return TextScan::no_memory;
    } else if (c == line_feed) {
      if (text.ends_with_backslash()) text.replace_last(line_feed);
    } else if (!text.append(c)) {
      return TextScan::no_memory;
    }
  }
}

TextScan scan_text(LineReader& in, TextBuffer& text) {
  int c = in.get();
  if (is_digit(c)) {
    // Leading digits: the value's beginning and a possible repetition count.
    bool count_nonzero = false;
    while (is_digit(c)) {
      count_nonzero = count_nonzero || c != '0';
      if (!text.append(c)) return TextScan::no_memory;
      c = in.get();
    }
    if (c == end_of_file) return TextScan::value;
    if (is_blank(c) || c == line_feed || is_separator(c)) {
      in.unget(c);
      return TextScan::value;
    }
    if (c != '*' || !count_nonzero) return scan_unquoted(in, text, c);
    // A repetition count: dropped, and the value itself starts after the star.
    text.clear();
    c = in.get();
  }
  if (is_quote(c)) return scan_quoted(in, text, c);
  if (is_blank(c) || is_separator(c) || c == end_of_file) {
    in.unget(c);
    return TextScan::null_value;
  }
  // Anything else starts an unquoted value, a line end too: a count standing
  // at the end of its line makes the line feed the value's first character.
  return scan_unquoted(in, text, c);
}

void store_text(std::string_view value, char* text, std::size_t length) {
  value = value.substr(0, value.find('\0'));
  const std::size_t kept = std::min(value.size(), length);
  std::copy_n(value.data(), kept, text);
  std::fill(text + kept, text + length, ' ');
}

// ---------------------------------------------------------------------------
// Numbers

enum class NumberScan : std::uint8_t { value, null_value, fault };

struct Number {
  std::array<char, max_digits> digits{};  // significant digits, first one nonzero
  int digit_count = 0;
  std::int64_t exponent = 0;  // value = digits * 10^exponent
  bool minus = false;
  bool digit_seen = false;
  bool count_taken = false;
  FreeFault fault{};

  void raise_exponent() { exponent = std::min(exponent + 1, exponent_clamp); }
  void lower_exponent() { exponent = std::max(exponent - 1, -exponent_clamp); }
  void collect(int c) { digits[static_cast<std::size_t>(digit_count++)] = static_cast<char>(c); }

  NumberScan fail(std::string_view operation, int code) {
    fault = {operation, code};
    return NumberScan::fault;
  }
};

NumberScan scan_number(LineReader& in, bool integer_target, Number& n) {
  int c = 0;
  while (true) {
    c = in.get();
    // Sign.
    if (c == '+') {
      c = in.get();
    } else if (c == '-') {
      n.minus = true;
      c = in.get();
    }
    // Leading zeros are seen but never collected.
    while (c == '0') {
      n.digit_seen = true;
      c = in.get();
    }
    // Integer digits.
    while (is_digit(c)) {
      n.digit_seen = true;
      if (n.digit_count < max_digits) {
        n.collect(c);
      } else {
        n.raise_exponent();
      }
      c = in.get();
    }
    // Repetition count: only one per read, positive, of at most 40 digits.
    if (c != '*' || n.count_taken) break;
    if (n.digit_count == 0 || n.exponent > 0 || n.minus) {
      return n.fail("bad repetition count", code_list_input);
    }
    n.count_taken = true;
    n.minus = false;
    n.digit_seen = false;
    n.digit_count = 0;
  }

  // Fraction.
  if (c == '.') {
    if (integer_target) return n.fail("invalid integer", code_unexpected_character);
    c = in.get();
    if (n.digit_count == 0) {
      while (c == '0') {
        n.digit_seen = true;
        n.lower_exponent();
        c = in.get();
      }
    }
    while (is_digit(c)) {
      n.digit_seen = true;
      if (n.digit_count < max_digits) {
        n.collect(c);
        n.lower_exponent();
      }
      c = in.get();
    }
  }

  // Exponent: a bare sign starts one at once, a letter only after a digit.
  bool has_exponent = false;
  bool exponent_minus = false;
  if (is_sign(c)) {
    has_exponent = true;
    exponent_minus = c == '-';
    c = in.get();
  } else if (n.digit_seen && is_exponent_letter(c)) {
    if (integer_target) return n.fail("invalid integer", code_unexpected_character);
    has_exponent = true;
    c = in.get();
    if (is_sign(c)) {
      exponent_minus = c == '-';
      c = in.get();
    }
  }
  if (has_exponent) {
    if (!is_digit(c)) return n.fail("exponent field", code_list_input);
    std::int32_t field = 0;
    while (is_digit(c)) {
      field = field * 10 + (c - '0');
      if (field > max_exponent_field) return n.fail("exponent field", code_list_input);
      c = in.get();
    }
    n.exponent += exponent_minus ? -field : field;
  }

  in.unget(c);
  if (n.digit_seen) return NumberScan::value;
  if (is_separator(c) || (n.count_taken && (is_blank(c) || c == line_feed))) {
    return NumberScan::null_value;
  }
  return n.fail("invalid number", code_list_input);
}

// The collected digits times ten to the exponent, rounded once to the nearest
// double; zero when no digit was collected (so «-0» is +0).
double number_value(const Number& n) {
  if (n.digit_count == 0) return 0.0;
  constexpr double infinity = std::numeric_limits<double>::infinity();
  // The value lies in [10^(magnitude-1), 10^magnitude).
  const std::int64_t magnitude = n.digit_count + n.exponent;
  double value = 0.0;
  if (magnitude > overflow_magnitude) {
    value = infinity;
  } else if (magnitude >= underflow_magnitude) {
    std::array<char, max_digits + 24> text{};
    char* end = std::copy_n(n.digits.data(), n.digit_count, text.data());
    *end++ = 'e';
    end = std::to_chars(end, text.data() + text.size(), n.exponent).ptr;
    const auto result = std::from_chars(text.data(), end, value);
    if (result.ec == std::errc::result_out_of_range) value = magnitude > 0 ? infinity : 0.0;
  }
  return n.minus ? -value : value;
}

std::int32_t truncate_to_int32(double value) {
  const double whole = std::trunc(value);
  constexpr double lowest = std::numeric_limits<std::int32_t>::min();
  constexpr double highest = std::numeric_limits<std::int32_t>::max();
  if (!(whole >= lowest && whole <= highest)) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(whole);
}

// One number read up to, not including, the store.
struct NumberRead {
  FreeOutcome outcome;
  double value;
};

NumberRead read_number(FreeSource& source, bool integer_target) {
  LineReader in(source);
  const int first = find_value(in);
  if (first == end_of_file) return {fault("list in", code_end_of_file, in), 0.0};
  if (is_separator(first)) {
    pass_over_line(in);
    return {ending(FreeOutcome::Kind::null_value, in), 0.0};
  }
  in.unget(first);

  Number n;
  const NumberScan scan = scan_number(in, integer_target, n);
  if (scan == NumberScan::fault) return {fault(n.fault.operation, n.fault.code, in), 0.0};
  if (const int error = source.read_error(); error != 0) return {fault("list in", error, in), 0.0};
  pass_over_line(in);
  if (scan == NumberScan::null_value) return {ending(FreeOutcome::Kind::null_value, in), 0.0};
  return {ending(FreeOutcome::Kind::stored, in), number_value(n)};
}

}  // namespace

FreeOutcome read_free_text_value(FreeSource& source, char* text, std::size_t length) {
  LineReader in(source);
  const int first = find_value(in);
  if (first == end_of_file) return fault("list in", code_end_of_file, in);
  if (is_separator(first)) {
    pass_over_line(in);
    return ending(FreeOutcome::Kind::null_value, in);
  }
  in.unget(first);

  TextBuffer value;
  if (!value.start()) return fault("no space", code_no_memory, in);
  const TextScan scan = scan_text(in, value);
  switch (scan) {
    case TextScan::no_memory:
      return fault("realloc failure", code_no_memory, in);
    case TextScan::ended_in_quote:
      // The read ends at once: nothing stored, the rest of the file unread.
      return ending(FreeOutcome::Kind::ended_in_quote, in);
    case TextScan::value:
    case TextScan::null_value:
      break;
  }
  if (const int error = source.read_error(); error != 0) return fault("list in", error, in);
  if (scan == TextScan::value) store_text(value.view(), text, length);
  pass_over_line(in);
  return ending(scan == TextScan::value ? FreeOutcome::Kind::stored : FreeOutcome::Kind::null_value,
                in);
}

FreeOutcome read_free_real_value(FreeSource& source, double& value) {
  const NumberRead read = read_number(source, false);
  if (read.outcome.kind == FreeOutcome::Kind::stored) value = read.value;
  return read.outcome;
}

FreeOutcome read_free_integer_value(FreeSource& source, std::int32_t& value) {
  const NumberRead read = read_number(source, true);
  if (read.outcome.kind == FreeOutcome::Kind::stored) value = truncate_to_int32(read.value);
  return read.outcome;
}

}  // namespace orbsieve
