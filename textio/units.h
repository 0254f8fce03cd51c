#ifndef ORBSIEVE_TEXTIO_UNITS_H
#define ORBSIEVE_TEXTIO_UNITS_H

// Units and files: the connection between the program's unit numbers and its
// files, the direction switch, the cut of a written file at its close, the
// end-of-run closing, the normal stop, the signal endings and the fatal I/O
// report that ends the run on every input/output fault.
//
// Unit numbers used by the program: 1 (parameter file, then catalogue),
// 2 (selection file), 3 (extended data file), 5 (standard input) and
// 6 (standard output). Unit 0 is standard error.

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace orbsieve {

inline constexpr int unit_count = 100;
inline constexpr int stderr_unit = 0;
inline constexpr int stdin_unit = 5;
inline constexpr int stdout_unit = 6;

/// Codes of the message table that the program can meet (system error numbers
/// lie below 100; -1 is end of file).
inline constexpr int code_end_of_file = -1;
inline constexpr int code_null_file_name = 107;
inline constexpr int code_truncation_failed = 111;
inline constexpr int code_list_input = 112;
inline constexpr int code_no_memory = 113;
inline constexpr int code_unexpected_character = 115;
inline constexpr int code_cannot_read = 126;
inline constexpr int code_cannot_write = 127;

/// Complete lines written to a unit and not yet handed to its stream.
///
/// Lines are staged here whole and handed to the stream in blocks of whole
/// lines, with the signal endings held off while a block is on its way, so
/// that an interrupt can always finish the file after its last complete
/// line without touching the platform's stream (see `install_run_environment`).
struct OutputStage {
  std::unique_ptr<char[]> data;         ///< capacity bytes, allocated at the first write
  std::size_t capacity = 0;
  std::atomic<std::size_t> staged{0};   ///< bytes of complete lines in `data`
  int fd = -1;                          ///< descriptor of the stream, -1 when none
  long long base = 0;                   ///< file offset of data[0] (seekable files)
  bool regular = false;                 ///< a regular file: offsets and cuts apply
  bool flush_each_line = false;         ///< hand every line over at once (terminal, console)
};

/// Bytes read from a unit's file and not yet taken by a reader. Every reader
/// of the program (fixed-width lines, free-form values, the answer) takes its
/// bytes from here; the platform's stream is used to open, position and
/// close the file.
struct InputStage {
  std::unique_ptr<char[]> data;
  std::size_t capacity = 0;
  std::size_t pos = 0;  ///< next byte to take
  std::size_t len = 0;  ///< bytes held
  int error = 0;        ///< system error number of a failed read, 0 if none
};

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
  unknown,  ///< report files: an unreadable existing file is replaced by an empty one
};

/// Result of the start of a read statement that has an end-of-file branch.
enum class ReadStart { ok, end_of_file };

/// The unit table entry `n` (0..99). Out-of-range numbers are a programming error.
IoUnit& io_unit(int n);
/// The run's input/output state.
IoState& io_state();

/// Installs the signal endings, connects units 0, 5 and 6 to standard error,
/// input and output, and registers `close_all_units` to run at exit. Call
/// once, first thing in `main`.
///
/// Notes: the signal endings are async-signal-safe. An interrupt (SIGINT) or
/// termination (SIGTERM) writes "Interrupt" or "Killed" on standard error,
/// hands every staged complete line to its file, cuts every written file
/// after its last complete line and exits with status 1; a floating-point or
/// abort trap does the same with "Floating Exception" or "IOT Trap" and then
/// aborts. An interrupt ignored when the program starts stays ignored.
/// SIGPIPE is ignored: a closed standard output is a failed console write
/// that the run does not notice.
void install_run_environment();

/// Connects units 0, 5 and 6 to standard error, input and output (part of
/// `install_run_environment`; alone, for tests and fuzzing).
void connect_standard_units();

/// Connects unit `n` to the file named by the fixed-length text `name_text`
/// (trailing blanks dropped, inner and leading blanks kept).
///
/// Given: n (1..99); name_text; status.
/// Notes: tries, in turn, to open the file for reading and writing, for
/// reading only, and to create it empty for writing only. With
/// OpenStatus::none the last step only creates a missing file. Returns only
/// on success: an empty name ends the run with "open: null file name", a
/// failure of every step with "open" and the system's text for the error.
void open_unit(int n, std::string_view name_text, OpenStatus status = OpenStatus::none);

/// Disconnects unit `n` and keeps its file. A file last written is cut
/// after the last line written; a failed cut ends the run with
/// "endfile: truncation failed in endfile", a failed write of the staged
/// lines with "write" and the system's text for the error. A unit that is
/// not connected, or a number above 99, is left as it is (no file touched).
void close_unit(int n);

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

/// Reads more of unit `u`'s file into its input stage, after moving the
/// untaken bytes to its front (the stage grows when it is full). Returns
/// false when the file has no more bytes: its end, or a read error (then
/// `in.error` holds the system error number). Never faults by itself.
bool refill_input(IoUnit& u);

/// The next byte of a unit's file (0..255), or -1 when it has no more.
inline int unit_get(IoUnit& u) {
  if (u.in.pos == u.in.len && !refill_input(u)) return -1;
  return static_cast<unsigned char>(u.in.data[u.in.pos++]);
}

/// Puts back the byte that the latest `unit_get` took.
inline void unit_unget(IoUnit& u) { --u.in.pos; }

/// End of a fixed-width statement that completed normally: clears the
/// format in force.
void end_fixed_statement();

/// Writes one complete line (without its line end) to unit `n`, which a
/// `start_write` has prepared; the line end is added. A failed write to a
/// file ends the run with "write" and the system's text; a failed write to
/// standard output goes unnoticed.
void write_unit_line(int n, std::string_view line);

/// Prints the fatal I/O report and ends the run abnormally; never returns.
///
/// Given: code, a system error number (0..99), -1 for end of file or a code
/// of the message table (100..132); operation, the operation name.
/// Notes: the report's lines go to standard error: "<operation>: <message>",
/// the state line, the format line when a format is in force, and the
/// "lately ..." line. Then every unit is closed (report files end after
/// their last line) and the process aborts.
[[noreturn]] void report_fatal_io(int code, std::string_view operation);

/// The text of the fatal I/O report for the current state (four lines or
/// three, each ending with a line feed), as `report_fatal_io` prints it.
std::string fatal_io_report_text(int code, std::string_view operation);

/// The message for a code: the message table for 100..132, "end of file"
/// for -1, the platform's text for a system error number, otherwise
/// "illegal error number <code>".
std::string io_message(int code);

/// Normal end of the run: hands every written line to its file, cuts each
/// written file after its last line, and exits with status 0, printing
/// nothing. A write or cut that fails there ends the run through the fatal
/// I/O report instead, never with status 0.
[[noreturn]] void stop_run();

/// Ends a run that refused to start (a refused parameter file): hands over
/// and closes every unit like `stop_run`, then exits with `status`.
[[noreturn]] void refuse_run(int status);

/// The end-of-run closing: closes units 0 to 99 in ascending order, failures
/// not reported. Runs at most once in a run.
void close_all_units();

/// For tests and fuzzing only: when set, `report_fatal_io` builds the
/// report and hands it to `hook` instead of printing it and aborting. The
/// hook must not return (it throws, typically); if it does, the run ends as
/// usual.
using FatalIoHook = void (*)(const std::string& report, int code, std::string_view operation);
void set_fatal_io_hook(FatalIoHook hook);

/// For tests and fuzzing only: when set, `stop_run` and `refuse_run` finish
/// the files as usual and then hand the exit status to `hook` instead of
/// ending the process. The hook must not return (it throws, typically).
using StopHook = void (*)(int status);
void set_stop_hook(StopHook hook);

/// For tests only: closes every unit except the standard streams and
/// resets the unit table and the state as at start-up.
void reset_units_for_tests();

}  // namespace orbsieve

#endif
