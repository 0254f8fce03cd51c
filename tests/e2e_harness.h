#ifndef ORBSIEVE_TESTS_E2E_HARNESS_H
#define ORBSIEVE_TESTS_E2E_HARNESS_H

// Runs the real orbsieve binary in a fresh temporary directory and captures
// everything it leaves behind, for end-to-end tests that compare bytes.

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace orbsieve::e2e {

/// What standard input the program gets.
enum class Stdin {
  bytes,      ///< the given bytes, then end of input
  open_idle,  ///< a pipe that stays open and silent (the program waits at the prompt)
  closed,     ///< no standard input at all (descriptor 0 closed)
  dev_null,   ///< /dev/null
};

struct RunSpec {
  /// Command-line arguments after the program name (none: the dialogue run).
  std::vector<std::string> args;
  /// Files placed in the working directory before the run: name -> bytes.
  std::map<std::string, std::string> files;
  Stdin stdin_kind = Stdin::bytes;
  std::string stdin_bytes;
  /// Standard output goes to a pipe whose reader has gone (a closed listing).
  bool stdout_closed = false;
  /// The program starts with no standard output at all (descriptor 1 closed).
  bool stdout_fd_closed = false;
  /// When set, this signal is sent once standard output holds `signal_after`.
  int signal = 0;
  std::string signal_after;
  /// Runs the program as an unprivileged user (root ignores permission bits). The program is
  /// then started from a copy in a directory that user can reach, wherever the checkout is.
  bool unprivileged = false;
  /// The program to run; empty: the built orbsieve.
  std::filesystem::path program;
  /// Extra preparation of the working directory (permissions, links, ...).
  std::function<void(const std::filesystem::path&)> prepare;
  /// Called while the program runs, with its process id and the directory;
  /// the harness waits for the program after it returns.
  std::function<void(int pid, const std::filesystem::path&)> while_running;
  int timeout_seconds = 120;
};

struct RunResult {
  std::string out;           ///< standard output, exact bytes
  std::string err;           ///< standard error, exact bytes
  bool exited = false;       ///< ended by exit (else by a signal)
  int exit_status = -1;      ///< when exited
  int term_signal = 0;       ///< when ended by a signal
  bool timed_out = false;    ///< killed by the harness
  long max_rss_kb = 0;       ///< peak resident memory of the program
  /// Every regular file in the working directory afterwards: name -> bytes.
  std::map<std::string, std::string> files;
  std::filesystem::path dir;  ///< the working directory (removed with the result)

  RunResult() = default;
  RunResult(RunResult&&) noexcept;
  RunResult& operator=(RunResult&&) noexcept;
  ~RunResult();
};

/// Runs the program once. The directory stays until the result is destroyed.
/// Throws std::runtime_error when the program could not be started at all (its message begins
/// with "program could not be started"), so that such a failure is never read as empty output.
RunResult run_program(const RunSpec& setup);

/// The parameter file examples/template.ent (every window open, planet 0,
/// catalogue "mpcorb.dat", base name "sel") with the value lines of the
/// given pairs (1..31) replaced.
std::string parameter_file(const std::map<int, std::string>& values);

/// The input files of the golden case tests/golden/<name> (everything but its expected.*
/// files): file name -> bytes.
std::map<std::string, std::string> golden_inputs(const std::string& name);

/// A table written by --csv, read back: one map of column name -> field per line after the
/// heading (RFC 4180 quoting undone; no line breaks inside fields).
using CsvRow = std::map<std::string, std::string>;
std::vector<CsvRow> read_csv(const std::string& text);

/// The built orbsieve binary.
std::filesystem::path program_path();
/// The repository's root directory.
std::filesystem::path source_dir();
/// Bytes of a file; throws when it cannot be read.
std::string read_file(const std::filesystem::path& path);

}  // namespace orbsieve::e2e

#endif
