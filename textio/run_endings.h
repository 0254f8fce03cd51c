#ifndef ORBSIEVE_TEXTIO_RUN_ENDINGS_H
#define ORBSIEVE_TEXTIO_RUN_ENDINGS_H

// How a run ends: the normal stop, the refusal, the fatal I/O report that
// ends the run on every input/output fault, the signal endings, and the
// end-of-run closing that runs before the process goes in every case.

#include <string>
#include <string_view>

namespace orbsieve {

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

/// Codes of faults in compressed data (a catalogue read as a gzip stream),
/// beyond the message table. Their reports carry the operation name "read".
inline constexpr int code_compressed_corrupt = 150;
inline constexpr int code_compressed_truncated = 151;
inline constexpr int code_compressed_crc = 152;
inline constexpr int code_compressed_length = 153;
inline constexpr int code_compressed_trailing_garbage = 154;

/// Codes of values that a catalogue line cannot hold (a comet line), beyond the message table:
/// their reports carry the field and its columns as the operation name.
inline constexpr int code_blank_field = 160;
inline constexpr int code_impossible_date = 161;

/// Whether `code` is one of the code_compressed_* codes.
inline bool is_compressed_data_code(int code) {
  return code >= code_compressed_corrupt && code <= code_compressed_trailing_garbage;
}

/// Installs the signal endings, connects units 0, 5 and 6 to standard error,
/// input and output, and registers `close_all_units` to run at exit. Call
/// once, first thing in `main`.
///
/// Notes: the signal endings are async-signal-safe. An interrupt (SIGINT)
/// writes "Interrupt" on standard error, a termination (SIGTERM) or hangup
/// (SIGHUP: the terminal or session closed) "Killed"; each then
/// hands every staged complete line to its file (to a pipe, FIFO or terminal only what it has
/// room for: an ending never waits for a reader), cuts every written file
/// after its last complete line and exits with status 1; a floating-point or
/// abort trap does the same with "Floating Exception" or "IOT Trap" and then
/// aborts. An interrupt or hangup ignored when the program starts stays
/// ignored.
/// SIGPIPE is ignored: a closed standard output is a failed console write
/// that the run does not notice.
void install_run_environment();

/// Prints the fatal I/O report and ends the run abnormally; never returns.
///
/// Given: code, a system error number (0..99), -1 for end of file, a code
/// of the message table (100..132) or of compressed data (150..154);
/// operation, the operation name.
/// Notes: the report's lines go to standard error: "<operation>: <message>",
/// the state line, the format line when a format is in force, and the
/// "lately ..." line. Then every unit is closed (report files end after
/// their last line) and the process aborts.
[[noreturn]] void report_fatal_io(int code, std::string_view operation);

/// Work that must be done before a fatal I/O report ends the run: the run's
/// report lines still held back (lines that wait for a computation, written
/// in order once it is done), so that a fault in the catalogue loses none of
/// the objects selected before it.
///
/// Given: prelude, called at most once, on the first fatal report, after the
/// report's text is taken and before it is printed; null: none.
/// Notes: a fault inside the prelude ends the run with its own report. The
/// prelude runs on the thread that met the fault, which is the run's own.
using FatalIoPrelude = void (*)();
void set_fatal_io_prelude(FatalIoPrelude prelude);

/// What a run adds to the fatal I/O report: for example the number and the designation of the
/// catalogue line where the fault was met.
///
/// Given: detail, called by `fatal_io_report_text` with the report's code; it returns the
/// lines to add after the report's own, each ending with a line feed, or nothing. Null (as
/// at start-up): the report has its own lines only.
using FatalIoDetail = std::string (*)(int code);
void set_fatal_io_detail(FatalIoDetail detail);

/// Lets a run finish the work it has read before an interrupt or termination
/// request ends it: the report lines that wait for a computation on the
/// objects already read.
///
/// Given: on, whether the first request waits for the run to finish.
/// Notes: while on, the first SIGINT or SIGTERM only records the request
/// (`finish_requested`): readers then meet the end of their input, even one
/// that is waiting for more, and the run writes what it holds and ends
/// through `end_if_finish_requested`. A second request ends the run at once,
/// as every request does while off. Off when the program starts.
void set_finish_before_ending(bool on);

/// Whether the first interrupt or termination request waits for the run to finish.
bool finish_before_ending_active();

/// Whether an interrupt or termination request waits for the run to finish.
bool finish_requested();

/// Ends the run when an interrupt or termination request waits for it, as
/// that signal's ending does: its line on standard error ("Interrupt" or
/// "Killed"), every written file handed its lines and cut after the last
/// complete one, exit status 1. Returns when no request waits.
void end_if_finish_requested();

/// Ends the run at once for the interrupt or termination request that waits for it
/// (`finish_requested`), where finishing would wait for a reader (a write to a pipe that has no
/// room): its line on standard error, every written file handed what it takes without waiting
/// and cut after its last complete line, exit status 1.
[[noreturn]] void end_at_request_now();

/// The text of the fatal I/O report for the current state (four lines or
/// three, each ending with a line feed, then the run's detail: `set_fatal_io_detail`), as
/// `report_fatal_io` prints it.
std::string fatal_io_report_text(int code, std::string_view operation);

/// The message for a code: the message table for 100..132, "end of file"
/// for -1, the compressed data messages for 150..154, "blank required field" for 160,
/// "impossible date" for 161, the platform's text
/// for a system error number, otherwise "illegal error number <code>".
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

}  // namespace orbsieve

#endif
