#ifndef ORBSIEVE_TEXTIO_UNITS_H
#define ORBSIEVE_TEXTIO_UNITS_H

// Units and files: the connection between the program's unit numbers and its
// files, opening, the direction switch, closing with the cut of a written
// file, and the file-state part of the start of every read and write.
// Staging is in staging.h, the endings of the run and the fatal I/O report
// in run_endings.h.
//
// Unit numbers used by the program: 1 (parameter file, then catalogue),
// 2 (selection file), 3 (extended data file), 5 (standard input) and
// 6 (standard output). Unit 0 is standard error.

#include <cstdio>
#include <string>
#include <string_view>

#include "textio/staging.h"

namespace orbsieve {

inline constexpr int unit_count = 100;
inline constexpr int stderr_unit = 0;
inline constexpr int stdin_unit = 5;
inline constexpr int stdout_unit = 6;

/// One entry of the unit table.
struct IoUnit {
  std::FILE* stream = nullptr;  ///< none: the unit is not connected
  bool named = false;           ///< `file_name` holds a name (never for standard streams)
  std::string file_name;        ///< name the file was opened by, trailing blanks dropped
  bool seekable = false;        ///< not an interactive device
  bool formatted = false;       ///< records are text lines (always, in this program)
  bool can_read = false;
  bool can_write = false;
  bool at_end = false;          ///< end of file met; cleared only by closing or opening
  bool last_was_write = false;  ///< the latest operation wrote (or opening created the file)
  /// An input file (OpenStatus::none) that did not exist and was created empty by the opening:
  /// the run's ending removes it while it is still empty, so a run that stops on the missing
  /// input leaves no file behind.
  bool created_input = false;
  OutputStage out;              ///< staged output lines
  InputStage in;                ///< bytes read ahead
};

/// The run-wide input/output state that the fatal I/O report prints.
struct IoState {
  int current_unit = -1;         ///< unit of the latest opening, read or write; -1: none
  std::string_view last_format;  ///< format of the statement in force; empty: none
  bool reading = false;
  bool sequential = false;
  bool formatted = false;
  bool external = false;
  bool units_closed = false;     ///< the end-of-run closing has run
};

/// Whether `open_unit` may empty an existing file it can neither update nor read.
enum class OpenStatus {
  none,     ///< input files: an existing file is never emptied; only a missing one is created
  unknown,  ///< report files: an existing file is emptied (replaced, when it cannot be read)
};

/// Result of the start of a read statement that has an end-of-file branch.
enum class ReadStart { ok, end_of_file };

/// The unit table entry `n` (0..99). Out-of-range numbers are a programming error.
IoUnit& io_unit(int n);
/// The run's input/output state.
IoState& io_state();

/// Connects units 0, 5 and 6 to standard error, input and output, as at
/// start-up (`install_run_environment` calls it; tests and fuzz targets that
/// do not install the run environment call it alone).
void connect_standard_units();

/// Connects unit `n` (1..99) to standard input for reading, unnamed, as unit 5 is: a catalogue
/// read from a pipe. A file the unit had open is closed first. Standard input is never closed.
void connect_standard_input(int n);

/// Connects unit `n` to the file named by the fixed-length text `name_text`
/// (trailing blanks dropped, inner and leading blanks kept).
///
/// Given: n (1..99); name_text; status.
/// Notes: tries, in turn, to open the file for reading and writing, for
/// reading only, and to create it empty for writing only. With
/// OpenStatus::none the last step only creates a missing file, and a FIFO
/// is opened for reading only (which waits for its writer); with
/// OpenStatus::unknown a regular file opened for reading and writing is
/// emptied at once (a failure to empty it ends the run with "open" and the
/// system's text), while a read-only one is kept as it is, and a FIFO is
/// opened for writing only (which waits for its reader, the endings free),
/// so that its reader's going makes a write fail with EPIPE. Returns only
/// on success: an empty name ends the run with "open: null file name", a
/// failure of every step with "open" and the system's text for the error.
void open_unit(int n, std::string_view name_text, OpenStatus status = OpenStatus::none);

/// Whether unit `n` gives its file's bytes once only: a pipe, a FIFO, a socket or a character
/// device (a terminal, say), which cannot be positioned or read again from the start. False for
/// a regular file, a block device and a unit that is not connected.
bool unit_reads_once(int n);

/// Disconnects unit `n` and keeps its file. A file last written is cut
/// after the last line written; a failed cut ends the run with
/// "endfile: truncation failed in endfile", a failed write of the staged
/// lines with "write" and the system's text for the error. A unit that is
/// not connected, or a number above 99, is left as it is (no file touched).
void close_unit(int n);

/// Disconnects unit `n` (0..99) as `close_unit` does, for the end-of-run
/// closing: a failed write or cut is not reported and closing goes on.
void close_unit_unreported(int n);

/// The file-state part of the start of a read statement.
///
/// Given: n, a connected unit; format, the statement's layout text from its
/// opening parenthesis through its closing one, or empty for a free-form
/// read; end_branch, whether the statement takes end of file itself.
/// Returned: ReadStart::end_of_file when the unit has met its end and
/// end_branch is set; otherwise ReadStart::ok.
/// Notes: ends the run with "read start: end of file" when the unit has met
/// its end and there is no branch, and with "read start: can't read file"
/// when a unit last written cannot be switched to reading.
ReadStart start_read(int n, std::string_view format, bool end_branch = false);

/// The file-state part of the start of a write statement (format as for
/// `start_read`). Ends the run with "write start: can't write file" when the
/// unit cannot be switched to writing.
void start_write(int n, std::string_view format);

/// End of a fixed-width statement that completed normally: clears the
/// format in force.
void end_fixed_statement();

/// The next byte of a unit's file (0..255), or -1 when it has no more.
inline int unit_get(IoUnit& u) {
  if (u.in.pos == u.in.len && !refill_input(u)) return -1;
  return static_cast<unsigned char>(u.in.data[u.in.pos++]);
}

/// Puts back the byte that the latest `unit_get` took.
inline void unit_unget(IoUnit& u) { --u.in.pos; }

}  // namespace orbsieve

#endif
