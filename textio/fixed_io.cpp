#include "textio/fixed_io.h"

#include <cstring>
#include <string>

#include "textio/run_endings.h"
#include "textio/units.h"

namespace orbsieve {
namespace {

// The first `columns` bytes of the next line, as a view into the unit's input
// stage (valid until the stage is refilled), without its line end. Returns
// what follows the bytes in `head`. The line's bytes up to `head`'s end are
// taken; with LineTail::line_end its line end is taken too.
LineTail read_line_head(IoUnit& u, std::size_t columns, std::string_view& head) {
  InputStage& in = u.in;
  for (;;) {
    const char* start = in.data ? in.data.get() + in.pos : nullptr;
    const std::size_t avail = in.len - in.pos;
    // A line end within columns + 1 bytes (the content, then perhaps a CR)
    // ends a line that the layout takes whole.
    const std::size_t look = avail < columns + 1 ? avail : columns + 1;
    const char* lf = look > 0 ? static_cast<const char*>(std::memchr(start, '\n', look)) : nullptr;
    if (lf != nullptr) {
      std::size_t length = static_cast<std::size_t>(lf - start);
      std::size_t content = length > 0 && start[length - 1] == '\r' ? length - 1 : length;
      if (content < columns) {
        head = std::string_view(start, content);
        in.pos += length + 1;
        return LineTail::line_end;
      }
    }
    if (avail >= columns + 1 || (lf != nullptr)) {
      // The line holds at least `columns` bytes before its line end.
      head = std::string_view(start, columns);
      in.pos += columns;
      return LineTail::more;
    }
    if (!refill_input(u)) {
      // The file ends within this line, with no line feed: a CR here is an
      // ordinary byte.
      start = in.data ? in.data.get() + in.pos : nullptr;
      const std::size_t rest = in.len - in.pos;
      if (rest >= columns) {
        head = std::string_view(start, columns);
        in.pos += columns;
        return LineTail::more;
      }
      head = std::string_view(start, rest);
      in.pos = in.len;
      return LineTail::end_of_file;
    }
  }
}

// Passes over the rest of a line, its line feed included. Returns false when
// the file ends first.
bool skip_line_rest(IoUnit& u) {
  InputStage& in = u.in;
  for (;;) {
    if (in.pos < in.len) {
      const char* start = in.data.get() + in.pos;
      const void* lf = std::memchr(start, '\n', in.len - in.pos);
      if (lf != nullptr) {
        in.pos += static_cast<std::size_t>(static_cast<const char*>(lf) - start) + 1;
        return true;
      }
      in.pos = in.len;
    }
    if (!refill_input(u)) return false;
  }
}

// A read error is never taken for the end of the file: a catalogue that
// cannot be read to its end must not end the run as if it had been. A fault
// of compressed data is the unpacking read's, not the field transfer's.
void fail_on_read_error(IoUnit& u) {
  if (u.in.error == 0) return;
  report_fatal_io(u.in.error, is_compressed_data_code(u.in.error) ? "read" : "fmt");
}

}  // namespace

namespace fixed_io_detail {

bool begin_read(int n, const RecordLayout& layout, bool report_end, LineHead& head) {
  if (start_read(n, layout.text(), report_end) == ReadStart::end_of_file) return false;
  IoUnit& u = io_unit(n);
  head.tail = read_line_head(u, layout.columns(), head.bytes);
  ++u.in.line_number;
  u.in.line_head = head.bytes;
  return true;
}

ReadStatus finish_read(int n, LineTail tail, DecodeResult decoded, bool report_end) {
  IoUnit& u = io_unit(n);
  if (decoded.status == DecodeStatus::bad_character) {
    report_fatal_io(code_unexpected_character, "fmt");
  }
  u.in.line_head = {};  // the view may not outlive the read
  if (decoded.status == DecodeStatus::end_of_file) {
    // A field asked for a byte the file did not have.
    fail_on_read_error(u);
    u.at_end = true;
    if (report_end) return ReadStatus::end_of_file;
    report_fatal_io(code_end_of_file, "fmt");
  }
  // Every item is filled; the rest of the line is discarded.
  bool line_ended = tail == LineTail::line_end || (tail == LineTail::more && skip_line_rest(u));
  if (!line_ended) {
    fail_on_read_error(u);
    u.at_end = true;
    if (report_end) return ReadStatus::end_of_file;
  }
  end_fixed_statement();
  return ReadStatus::ok;
}

}  // namespace fixed_io_detail

ReadStatus read_fixed_record(int n, const RecordLayout& layout, std::span<const ReadItem> items,
                             bool report_end) {
  return read_fixed_record_with(n, layout, report_end, [&](std::string_view line, LineTail tail) {
    return decode_fixed_line(layout, line, tail, items);
  });
}

void write_fixed_record(int n, const RecordLayout& layout, std::span<const WriteItem> items) {
  start_write(n, layout.text());
  std::string line;
  line.reserve(layout.columns());
  encode_fixed_line(layout, items, line);
  write_unit_line(n, line);
  end_fixed_statement();
}

}  // namespace orbsieve
