#include "textio/fixed_io.h"

#include <cstdio>
#include <string>

#include "textio/units.h"

namespace orbsieve {
namespace {

// Reads at most `cap` bytes of the next line into `buf` (its line end, LF or
// CR LF, is consumed but not stored). Returns what follows the bytes read.
LineTail read_line_head(std::FILE* f, char* buf, std::size_t cap, std::size_t& length) {
  length = 0;
  while (length < cap) {
    int c = getc_unlocked(f);
    if (c == EOF) return LineTail::end_of_file;
    if (c == '\n') return LineTail::line_end;
    if (c == '\r') {
      int next = getc_unlocked(f);
      if (next == '\n') return LineTail::line_end;
      buf[length++] = '\r';
      if (next == EOF) return LineTail::end_of_file;
      std::ungetc(next, f);
      continue;
    }
    buf[length++] = static_cast<char>(c);
  }
  return LineTail::more;
}

// Passes over the rest of a line, its line feed included. Returns false when
// the file ends first.
bool skip_line_rest(std::FILE* f) {
  for (;;) {
    int c = getc_unlocked(f);
    if (c == '\n') return true;
    if (c == EOF) return false;
  }
}

}  // namespace

ReadStatus read_fixed_record(int n, const RecordLayout& layout, std::span<const ReadItem> items,
                             bool report_end) {
  if (start_read(n, layout.text(), report_end) == ReadStart::end_of_file) {
    return ReadStatus::end_of_file;
  }
  IoUnit& u = io_unit(n);
  // One buffer for every read: no allocation once it has grown to the widest layout.
  static std::string line;
  if (line.size() < layout.columns()) line.resize(layout.columns());
  std::size_t length = 0;
  LineTail tail = read_line_head(u.stream, line.data(), layout.columns(), length);
  DecodeResult r = decode_fixed_line(layout, std::string_view(line.data(), length), tail, items);
  if (r.status == DecodeStatus::bad_character) {
    report_fatal_io(code_unexpected_character, "fmt");
  }
  if (r.status == DecodeStatus::end_of_file) {
    // A field asked for a byte the file did not have.
    u.at_end = true;
    if (report_end) return ReadStatus::end_of_file;
    report_fatal_io(code_end_of_file, "fmt");
  }
  // Every item is filled; the rest of the line is discarded.
  bool line_ended = tail == LineTail::line_end || (tail == LineTail::more && skip_line_rest(u.stream));
  if (!line_ended) {
    u.at_end = true;
    if (report_end) return ReadStatus::end_of_file;
  }
  end_fixed_statement();
  return ReadStatus::ok;
}

void write_fixed_record(int n, const RecordLayout& layout, std::span<const WriteItem> items) {
  start_write(n, layout.text());
  static std::string line;
  encode_fixed_line(layout, items, line);
  write_unit_line(n, line);
  end_fixed_statement();
}

}  // namespace orbsieve
