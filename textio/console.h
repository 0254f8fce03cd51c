#ifndef ORBSIEVE_TEXTIO_CONSOLE_H
#define ORBSIEVE_TEXTIO_CONSOLE_H

#include <string_view>

namespace orbsieve {

/// Writes one console line on standard output (unit 6): a blank, `text` as it
/// is (trailing blanks kept, quotes not doubled) and a line end, handed to
/// the output before it returns. A failed console write goes unnoticed.
void write_console_line(std::string_view text);

/// Reads the answer at the prompt: the first byte of the next line of
/// standard input (unit 5), read in the layout "(a1)". An empty line gives a
/// blank; the rest of the line is discarded. End of input before any byte
/// ends the run with the fatal I/O report "fmt: end of file".
char read_answer();

}  // namespace orbsieve

#endif
