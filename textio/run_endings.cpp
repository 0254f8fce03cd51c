#include "textio/run_endings.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "textio/signal_hold.h"
#include "textio/staging.h"
#include "textio/units.h"
#include "textio/units_testing.h"

namespace orbsieve {
namespace {

FatalIoHook fatal_hook_ = nullptr;
StopHook stop_hook_ = nullptr;
FatalIoPrelude prelude_ = nullptr;
FatalIoDetail detail_ = nullptr;
volatile sig_atomic_t reporting_ = 0;
volatile sig_atomic_t finish_first_ = 0;    // set_finish_before_ending
volatile sig_atomic_t finish_signal_ = 0;   // the request that waits for the run to finish

// The message table, codes 100 to 132.
constexpr const char* message_table[] = {
    "error in format",                         // 100
    "illegal unit number",                     // 101
    "formatted io not allowed",                // 102
    "unformatted io not allowed",              // 103
    "direct io not allowed",                   // 104
    "sequential io not allowed",               // 105
    "can't backspace file",                    // 106
    "null file name",                          // 107
    "can't stat file",                         // 108
    "unit not connected",                      // 109
    "off end of record",                       // 110
    "truncation failed in endfile",            // 111
    "incomprehensible list input",             // 112
    "out of free space",                       // 113
    "unit not connected",                      // 114
    "read unexpected character",               // 115
    "bad logical input field",                 // 116
    "bad variable type",                       // 117
    "bad namelist name",                       // 118
    "variable not in namelist",                // 119
    "no end record",                           // 120
    "variable count incorrect",                // 121
    "subscript for scalar variable",           // 122
    "invalid array section",                   // 123
    "substring out of bounds",                 // 124
    "subscript out of bounds",                 // 125
    "can't read file",                         // 126
    "can't write file",                        // 127
    "'new' file exists",                       // 128
    "can't append to file",                    // 129
    "non-positive record number",              // 130
    "I/O started while already doing I/O",     // 131
    "Temporary file name (TMPDIR?) too long",  // 132
};

// Faults of compressed data, codes 150 to 154.
constexpr const char* compressed_messages[] = {
    "compressed data corrupt",                  // 150
    "compressed data truncated",                // 151
    "compressed data fail their CRC check",     // 152
    "compressed data fail their length check",  // 153
    "trailing garbage after compressed data",   // 154
};

// --- Signal endings -------------------------------------------------------
// Everything down to the end of this section runs inside a signal handler
// and keeps to async-signal-safe calls: write, pwrite, poll, ftruncate, sigaction,
// _exit and abort. It reads only the plain fields of the unit table, which
// change while the endings are held off (SignalHold).

// Removes an input file that the run created by opening it (a missing parameter file or
// catalogue) while it is still empty: nothing of the run's own is lost, and no empty file is
// left to be taken for the real one next time.
void remove_created_input(const IoUnit& u) {
  if (!u.created_input || u.stream == nullptr) return;
  struct stat st;
  if (fstat(fileno(u.stream), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0) {
    unlink(u.file_name.c_str());
  }
}

void emergency_close_all() {
  IoState& state = io_state();
  if (state.units_closed) return;
  state.units_closed = true;
  for (int n = 0; n < unit_count; ++n) {
    IoUnit& u = io_unit(n);
    remove_created_input(u);
    OutputStage& out = u.out;
    if (u.stream == nullptr || out.fd < 0 || !u.last_was_write) continue;
    std::size_t staged = out.staged.load();
    put_staged_without_waiting(out);
    if (out.regular) {
      struct stat st;
      long long end = out.base + static_cast<long long>(staged);
      if (fstat(out.fd, &st) == 0 && end < static_cast<long long>(st.st_size)) {
        if (ftruncate(out.fd, static_cast<off_t>(end)) != 0) continue;
      }
    }
  }
}

void write_stderr(const char* text) {
  std::size_t n = std::strlen(text);
  while (n > 0) {
    ssize_t k = write(STDERR_FILENO, text, n);
    if (k <= 0) {
      if (k < 0 && errno == EINTR) continue;
      return;
    }
    text += k;
    n -= static_cast<std::size_t>(k);
  }
}

const char* ending_line(int sig) { return sig == SIGINT ? "Interrupt\n" : "Killed\n"; }

extern "C" void on_interrupt(int sig) {
  if (finish_first_ != 0 && finish_signal_ == 0) {
    finish_signal_ = sig;  // the run finishes what it has read, then ends
    return;
  }
  write_stderr(ending_line(sig));
  emergency_close_all();
  _exit(1);
}

extern "C" void on_trap(int sig) {
  write_stderr(sig == SIGFPE ? "Floating Exception\n" : "IOT Trap\n");
  emergency_close_all();
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(SIGABRT, &dfl, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGABRT);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  abort();
}

// --- End of the signal endings --------------------------------------------

void install_handler(int sig, void (*handler)(int)) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sigaddset(&sa.sa_mask, SIGINT);
  sigaddset(&sa.sa_mask, SIGTERM);
  sigaddset(&sa.sa_mask, SIGHUP);
  sigaction(sig, &sa, nullptr);
}

extern "C" void close_all_at_exit() { close_all_units(); }

// A standard descriptor closed by the caller would be taken by the first
// file opened, and the console would then write into that file: give each
// missing one /dev/null instead (reading meets end of file, writing goes
// nowhere, as with a closed stream).
void fill_missing_standard_descriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
      int null = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
      if (null >= 0 && null != fd) {
        dup2(null, fd);
        close(null);
      }
    }
  }
}

// Hands every written file its staged lines and cuts it after them; a
// failure ends the run through the fatal report instead.
void finish_written_files() {
  for (int n = 0; n < unit_count; ++n) {
    IoUnit& u = io_unit(n);
    if (u.stream == nullptr || !u.last_was_write) continue;
    int err = flush_stage(u);
    if (err != 0 && n != stdout_unit) {
      io_state().current_unit = n;  // the report names the file that could not be written
      report_fatal_io(err, "write");
    }
    if (!cut_file(u)) report_fatal_io(code_truncation_failed, "endfile");
  }
}

[[noreturn]] void end_process(int status) {
  if (stop_hook_ != nullptr) {
    close_all_units();
    stop_hook_(status);
  }
  std::exit(status);
}

}  // namespace

void install_run_environment() {
  fill_missing_standard_descriptors();
  // An interrupt or a hangup ignored when the program starts (a background job, nohup) stays
  // ignored; a hangup otherwise ends the run as a termination request does.
  for (int sig : {SIGINT, SIGHUP}) {
    struct sigaction old {};
    sigaction(sig, nullptr, &old);
    if (old.sa_handler != SIG_IGN) install_handler(sig, on_interrupt);
  }
  install_handler(SIGTERM, on_interrupt);
  install_handler(SIGFPE, on_trap);
  install_handler(SIGABRT, on_trap);
  signal(SIGPIPE, SIG_IGN);

  connect_standard_units();
  std::atexit(close_all_at_exit);
}

std::string io_message(int code) {
  if (code == code_end_of_file) return "end of file";
  if (code >= 100 && code <= 132) return message_table[code - 100];
  if (is_compressed_data_code(code)) return compressed_messages[code - code_compressed_corrupt];
  if (code == code_blank_field) return "blank required field";
  if (code == code_impossible_date) return "impossible date";
  if (code >= 0 && code < 100) return std::strerror(code);
  return "illegal error number " + std::to_string(code);
}

std::string fatal_io_report_text(int code, std::string_view operation) {
  const IoState& state = io_state();
  std::string text;
  text.append(operation).append(": ").append(io_message(code)).append("\n");
  text.append("apparent state: ");
  if (state.current_unit < 0) {
    text.append("no unit\n");
  } else {
    const IoUnit& u = io_unit(state.current_unit);
    text.append("unit ").append(std::to_string(state.current_unit)).append(" ");
    if (u.named) {
      text.append("named ").append(u.file_name);
    } else {
      text.append("(unnamed)");
    }
    text.append("\n");
  }
  if (!state.last_format.empty()) text.append("last format: ").append(state.last_format).append("\n");
  text.append("lately ")
      .append(state.reading ? "reading" : "writing")
      .append(state.sequential ? " sequential" : " direct")
      .append(state.formatted ? " formatted" : " unformatted")
      .append(state.external ? " external" : " internal")
      .append(" IO\n");
  if (detail_ != nullptr) text.append(detail_(code));
  return text;
}

void report_fatal_io(int code, std::string_view operation) {
  if (fatal_hook_ != nullptr) fatal_hook_(fatal_io_report_text(code, operation), code, operation);
  if (reporting_ != 0) abort();  // a fault while reporting a fault
  // The report describes the state at the fault, not what the prelude does after it.
  std::string text = fatal_io_report_text(code, operation);
  if (const FatalIoPrelude prelude = prelude_; prelude != nullptr) {
    prelude_ = nullptr;
    prelude();
  }
  reporting_ = 1;
  write_stderr(text.c_str());
  close_all_units();
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(SIGABRT, &dfl, nullptr);
  abort();
}

void stop_run() {
  // Every written file must be complete before the run may report success.
  finish_written_files();
  end_process(0);
}

void refuse_run(int status) {
  finish_written_files();
  end_process(status);
}

void close_all_units() {
  SignalHold hold;
  IoState& state = io_state();
  if (state.units_closed) return;
  state.units_closed = true;
  for (int n = 0; n < unit_count; ++n) {
    remove_created_input(io_unit(n));
    close_unit_unreported(n);
  }
}

void set_finish_before_ending(bool on) { finish_first_ = on ? 1 : 0; }

bool finish_before_ending_active() { return finish_first_ != 0; }

bool finish_requested() { return finish_signal_ != 0; }

void end_if_finish_requested() {
  if (finish_signal_ == 0) return;
  write_stderr(ending_line(finish_signal_));
  end_process(1);
}

void end_at_request_now() {
  write_stderr(ending_line(finish_signal_ != 0 ? finish_signal_ : SIGTERM));
  emergency_close_all();
  _exit(1);
}

void set_fatal_io_hook(FatalIoHook hook) { fatal_hook_ = hook; }
void set_stop_hook(StopHook hook) { stop_hook_ = hook; }
void set_fatal_io_prelude(FatalIoPrelude prelude) { prelude_ = prelude; }
void set_fatal_io_detail(FatalIoDetail detail) { detail_ = detail; }

}  // namespace orbsieve
