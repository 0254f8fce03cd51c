#ifndef ORBSIEVE_TEXTIO_FREE_SCAN_H
#define ORBSIEVE_TEXTIO_FREE_SCAN_H

// The free-form value scanner: finds one value on the lines of a byte source,
// scans it as a text or a number, stores it into its target and passes over
// the rest of its line.
//
// It is pure: it reads bytes from a `FreeSource`, owns no unit, prints
// nothing, never aborts and never throws. Every fault comes back as a
// `FreeOutcome` that the unit layer (`read_free_text`, `read_free_real`,
// `read_free_integer`) hands to the fatal I/O report; the same layer turns
// `FreeOutcome::met_end` into the unit's `at_end`, and does the start-of-read
// check before calling in.
//
// Line ends: a line feed ends a line, and a carriage return standing just
// before a line feed belongs to that line end; the scanner sees the pair as a
// single line feed, so a line end contributes exactly one line-feed byte
// wherever it becomes part of a text value. A carriage return not followed by
// a line feed is an ordinary byte.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace orbsieve {

/// A byte source: one unit's stream, with one byte of push-back.
class FreeSource {
 public:
  static constexpr int end_of_file = -1;
  virtual ~FreeSource() = default;
  /// Next byte 0..255, or `end_of_file` (also after a read error).
  virtual int get() = 0;
  /// Puts back the byte just read (at most one, before the next get).
  virtual void unget(int byte) = 0;
  /// The system error number of a read error the stream reported, else 0.
  virtual int read_error() const = 0;
};

/// A fault that ends the run: the unit layer passes these to the fatal report.
/// `operation` is one of "list in", "invalid number", "bad repetition count",
/// "exponent field", "invalid integer", "no space", "realloc failure"; `code`
/// is -1 for end of file, 112, 113 or 115, or the system error number of a
/// read error (with "list in").
struct FreeFault {
  std::string_view operation;
  int code;
};

/// How one read ended.
struct FreeOutcome {
  enum class Kind : std::uint8_t {
    stored,          ///< a value was stored into the target
    null_value,      ///< a comma, a slash or a repetition count without value: target unchanged
    ended_in_quote,  ///< end of file inside a quoted text: target unchanged, met_end set
    fault,           ///< see `fault`; target unchanged
  } kind;
  FreeFault fault;  ///< meaningful only when kind == fault
  bool met_end;     ///< the source reported end of file at some point in this read
};

// Each read below takes one value: it passes over blanks, tabs and empty
// lines to the value, scans it, stores it and passes over the rest of the
// line on which the value ends (nothing of it when the end of the file has
// been met). The next read therefore starts at the beginning of a line.
//
// Given:    source  the unit's byte source, positioned where the previous read ended
// Returned: the target, written only when kind == stored
// Status:   FreeOutcome; its faults, by condition:
//             end of file (or a read error) before the value    {"list in", -1}
//             a read error met while scanning the value         {"list in", errno}
//             number without any digit, not a null value        {"invalid number", 112}
//             number: repetition count without digit, above 40
//               digits or negative                              {"bad repetition count", 112}
//             number: exponent without digits or above 99999999 {"exponent field", 112}
//             integer target: decimal point or exponent letter  {"invalid integer", 115}
//             text: no memory for the first 128 bytes           {"no space", 113}
//             text: no memory to grow the value                 {"realloc failure", 113}

/// Text target: `text` of `length` bytes. A stored value is cut at its first
/// NUL byte, then cut to `length` bytes or padded with blanks on the right.
/// An empty quoted value ('' or "") stores `length` blanks; a null value and
/// an unclosed quote store nothing.
FreeOutcome read_free_text_value(FreeSource& source, char* text, std::size_t length);

/// Double target: the decimal value correctly rounded to the nearest double
/// (from the first 40 significant digits); beyond the range of a double it
/// is +-infinity, below it +-0.
FreeOutcome read_free_real_value(FreeSource& source, double& value);

/// 32-bit integer target: the value as for a double, truncated toward zero;
/// a result outside -2147483648..2147483647 is stored as -2147483648.
FreeOutcome read_free_integer_value(FreeSource& source, std::int32_t& value);

}  // namespace orbsieve

#endif
