#include "textio/console.h"

#include <string>

#include "textio/run_endings.h"
#include "textio/units.h"

namespace orbsieve {

namespace {
constexpr std::string_view answer_format = "(a1)";
}  // namespace

void write_console_line(std::string_view text) {
  start_write(stdout_unit, {});
  std::string line;
  line.reserve(text.size() + 1);
  line.push_back(' ');
  line.append(text);
  IoUnit& u = io_unit(stdout_unit);
  bool was = u.out.flush_each_line;
  u.out.flush_each_line = true;
  write_unit_line(stdout_unit, line);
  u.out.flush_each_line = was;
}

char read_answer() {
  start_read(stdin_unit, answer_format);
  IoUnit& u = io_unit(stdin_unit);
  int c = unit_get(u);
  if (c < 0) {
    u.at_end = true;
    report_fatal_io(code_end_of_file, "fmt");
  }
  // The answer is the line's first byte; a line end (LF, or CR LF) first
  // gives a blank. The rest of the line, its line end included, is
  // discarded.
  char answer = static_cast<char>(c);
  bool line_done = c == '\n';
  if (line_done) {
    answer = ' ';
  } else if (c == '\r') {
    int next = unit_get(u);
    if (next == '\n') {
      answer = ' ';
      line_done = true;
    } else if (next >= 0) {
      unit_unget(u);
    } else {
      u.at_end = true;
      line_done = true;
    }
  }
  while (!line_done) {
    c = unit_get(u);
    if (c < 0) u.at_end = true;
    line_done = c == '\n' || c < 0;
  }
  end_fixed_statement();
  return answer;
}

}  // namespace orbsieve
