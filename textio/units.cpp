#include "textio/units.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

namespace orbsieve {
namespace {

IoUnit units_[unit_count];
IoState state_;
FatalIoHook fatal_hook_ = nullptr;
StopHook stop_hook_ = nullptr;
volatile sig_atomic_t reporting_ = 0;

constexpr std::size_t stage_capacity = 64 * 1024;
constexpr std::size_t input_capacity = 128 * 1024;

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

// Holds off the interrupt and termination endings while a unit's stream or
// staged lines change, so that the signal endings always find a unit in a
// consistent state.
class SignalHold {
 public:
  SignalHold() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigprocmask(SIG_BLOCK, &set, &saved_);
  }
  ~SignalHold() { sigprocmask(SIG_SETMASK, &saved_, nullptr); }
  SignalHold(const SignalHold&) = delete;
  SignalHold& operator=(const SignalHold&) = delete;

 private:
  sigset_t saved_;
};

std::string_view trim_trailing_blanks(std::string_view text) {
  std::size_t n = text.size();
  while (n > 0 && text[n - 1] == ' ') --n;
  return text.substr(0, n);
}

bool is_regular(int fd) {
  struct stat st;
  return fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

// Points the unit's staging at its current stream; `base` is where the next
// written byte goes.
void attach_stage(IoUnit& u, long long base) {
  u.in.pos = u.in.len = 0;
  u.in.error = 0;
  u.out.fd = u.stream ? fileno(u.stream) : -1;
  u.out.regular = u.named && is_regular(u.out.fd);
  u.out.base = base;
  u.out.staged.store(0);
}

// Writes bytes at the stage's position: at its offset on a regular file,
// in sequence on anything else. Returns the count written; errno is set
// when it is short.
std::size_t put_bytes(const OutputStage& out, const char* data, std::size_t n) {
  std::size_t done = 0;
  while (done < n) {
    ssize_t k = out.regular
                    ? pwrite(out.fd, data + done, n - done, static_cast<off_t>(out.base) +
                                                                static_cast<off_t>(done))
                    : write(out.fd, data + done, n - done);
    if (k < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (k == 0) {
      errno = EIO;
      break;
    }
    done += static_cast<std::size_t>(k);
  }
  return done;
}

// Hands the staged lines to the file. Returns 0, or the system error number
// of a failed write; after a failure the file's position is the end of the
// last complete line that reached it, and the rest of the stage is dropped.
int flush_stage(IoUnit& u) {
  OutputStage& out = u.out;
  std::size_t n = out.staged.load();
  if (n == 0 || out.fd < 0) {
    out.staged.store(0);
    return 0;
  }
  SignalHold hold;
  std::size_t done = put_bytes(out, out.data.get(), n);
  int err = done == n ? 0 : (errno != 0 ? errno : EIO);
  if (err == 0) {
    out.base += static_cast<long long>(n);
    out.staged.store(0);
    return 0;
  }
  std::size_t good = done;
  while (good > 0 && out.data[good - 1] != '\n') --good;
  out.base += static_cast<long long>(good);
  out.staged.store(0);
  return err;
}

// Cuts a written file at the end of the lines written to it, when the file
// is longer. Returns false when the cut fails.
bool cut_file(IoUnit& u) {
  if (!u.named || !u.seekable || !u.out.regular) return true;
  struct stat st;
  if (fstat(u.out.fd, &st) != 0) return false;
  if (u.out.base >= static_cast<long long>(st.st_size)) return true;
  return ftruncate(u.out.fd, static_cast<off_t>(u.out.base)) == 0;
}

// Closes one unit as `close_unit` does. With `own` (a close of the
// program's own) failures end the run; during the end-of-run closing they
// are not reported.
void close_one(int n, bool own) {
  IoUnit& u = units_[n];
  if (u.stream == nullptr) {
    u.at_end = false;
    u.named = false;
    u.file_name.clear();
    return;
  }
  int write_error = 0;
  bool cut_ok = true;
  {
    SignalHold hold;
    if (u.last_was_write) {
      write_error = flush_stage(u);
      cut_ok = cut_file(u);
    }
    if (u.named) std::fclose(u.stream);
    u.stream = nullptr;
    u.out.fd = -1;
    u.out.staged.store(0);
    u.at_end = false;
    u.named = false;
    u.file_name.clear();
  }
  if (own && write_error != 0) {
    state_.current_unit = n;  // the report names the file that could not be written
    report_fatal_io(write_error, "write");
  }
  if (own && !cut_ok) report_fatal_io(code_truncation_failed, "endfile");
}

// --- Signal endings -------------------------------------------------------
// Everything below runs inside a signal handler and keeps to
// async-signal-safe calls: write, pwrite, ftruncate, sigaction, _exit and
// abort. It reads only the plain fields of the unit table, which change
// while the endings are held off (SignalHold).

void emergency_close_all() {
  if (state_.units_closed) return;
  state_.units_closed = true;
  for (IoUnit& u : units_) {
    OutputStage& out = u.out;
    if (u.stream == nullptr || out.fd < 0 || !u.last_was_write) continue;
    std::size_t n = out.staged.load();
    if (n > 0 && out.data) put_bytes(out, out.data.get(), n);
    if (out.regular) {
      struct stat st;
      long long end = out.base + static_cast<long long>(n);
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

extern "C" void on_interrupt(int sig) {
  write_stderr(sig == SIGINT ? "Interrupt\n" : "Killed\n");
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

void install_handler(int sig, void (*handler)(int)) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sigaddset(&sa.sa_mask, SIGINT);
  sigaddset(&sa.sa_mask, SIGTERM);
  sigaction(sig, &sa, nullptr);
}

void connect_standard(int n, std::FILE* stream, bool writes) {
  IoUnit& u = units_[n];
  u.stream = stream;
  u.named = false;
  u.file_name.clear();
  u.formatted = true;
  u.can_read = !writes;
  u.can_write = writes;
  u.at_end = false;
  u.last_was_write = writes;
  u.seekable = isatty(fileno(stream)) == 0;
  attach_stage(u, 0);
  u.out.flush_each_line = !u.seekable;
}

extern "C" void close_all_at_exit() { close_all_units(); }

// Reopens a named unit's file for reading and writing (or, when `or_read`,
// for reading only), at the position `pos`. Returns false when it fails;
// the unit then has no stream.
bool reopen_at(IoUnit& u, long long pos, bool or_read) {
  SignalHold hold;
  std::FILE* f = std::freopen(u.file_name.c_str(), "r+", u.stream);
  bool writable = f != nullptr;
  if (f == nullptr && or_read) f = std::fopen(u.file_name.c_str(), "r");
  if (f == nullptr) {
    u.stream = nullptr;
    u.out.fd = -1;
    return false;
  }
  u.stream = f;
  u.can_read = true;
  u.can_write = writable;
  std::fseek(f, static_cast<long>(pos), SEEK_SET);
  attach_stage(u, pos);
  lseek(u.out.fd, static_cast<off_t>(pos), SEEK_SET);
  return true;
}

void ensure_stage_memory(IoUnit& u) {
  if (u.out.data) return;
  u.out.data.reset(new char[stage_capacity]);
  u.out.capacity = stage_capacity;
}

}  // namespace

IoUnit& io_unit(int n) { return units_[n]; }
IoState& io_state() { return state_; }

void install_run_environment() {
  // A standard descriptor closed by the caller would be taken by the first
  // file opened, and the console would then write into that file: give each
  // missing one /dev/null instead (reading meets end of file, writing goes
  // nowhere, as with a closed stream).
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
      int null = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
      if (null >= 0 && null != fd) {
        dup2(null, fd);
        close(null);
      }
    }
  }
  struct sigaction old {};
  sigaction(SIGINT, nullptr, &old);
  if (old.sa_handler != SIG_IGN) install_handler(SIGINT, on_interrupt);
  install_handler(SIGTERM, on_interrupt);
  install_handler(SIGFPE, on_trap);
  install_handler(SIGABRT, on_trap);
  signal(SIGPIPE, SIG_IGN);

  connect_standard_units();
  std::atexit(close_all_at_exit);
}

void connect_standard_units() {
  connect_standard(stderr_unit, stderr, true);
  connect_standard(stdin_unit, stdin, false);
  connect_standard(stdout_unit, stdout, true);
}

void open_unit(int n, std::string_view name_text, OpenStatus status) {
  state_.external = true;
  state_.current_unit = n;
  IoUnit& u = units_[n];
  if (u.stream != nullptr) {
    if (u.named && name_text == u.file_name) return;
    close_one(n, true);
  }
  std::string_view name = trim_trailing_blanks(name_text);
  if (name.empty()) {
    u.named = true;
    u.file_name.clear();
    report_fatal_io(code_null_file_name, "open");
  }
  u.at_end = false;
  u.last_was_write = false;
  u.can_read = true;
  u.can_write = true;
  try {
    u.file_name.assign(name);
    u.named = true;
  } catch (const std::bad_alloc&) {
    report_fatal_io(code_no_memory, "no space");
  }
  if (u.file_name.find('\0') != std::string::npos) {
    // A name cannot hold a NUL byte: no file has such a name.
    report_fatal_io(ENOENT, "open");
  }

  SignalHold hold;
  const char* path = u.file_name.c_str();
  std::FILE* f = std::fopen(path, "r+");
  int err = errno;
  if (f == nullptr) {
    f = std::fopen(path, "r");
    if (f != nullptr) {
      u.can_write = false;
    } else {
      err = errno;
    }
  }
  if (f == nullptr) {
    // Reports are replaced in any case; an input file that exists is
    // never emptied: only a missing one is created.
    f = std::fopen(path, status == OpenStatus::unknown ? "w" : "wx");
    if (f != nullptr) {
      u.can_read = false;
      u.last_was_write = true;
    } else if (status == OpenStatus::unknown || errno != EEXIST) {
      err = errno;
    }
  }
  if (f == nullptr) report_fatal_io(err, "open");
  u.stream = f;
  u.formatted = true;
  u.seekable = isatty(fileno(f)) == 0;
  attach_stage(u, 0);
  u.out.flush_each_line = false;
}

void close_unit(int n) {
  if (n < 0 || n >= unit_count) return;
  close_one(n, true);
}

namespace {

// The statement part of the start of a read or write: the state that the
// fatal report prints. Returns the unit, which must be connected.
IoUnit& begin_statement(int n, std::string_view format, bool reading) {
  state_.reading = reading;
  state_.external = true;
  state_.formatted = true;
  if (!format.empty()) state_.sequential = true;
  state_.current_unit = n;
  state_.last_format = format.empty() ? std::string_view("list io") : format;
  IoUnit& u = units_[n];
  if (u.stream == nullptr) report_fatal_io(114, reading ? "read start" : "write start");
  return u;
}

}  // namespace

ReadStart start_read(int n, std::string_view format, bool end_branch) {
  IoUnit& u = begin_statement(n, format, true);
  if (u.last_was_write) {
    int err = flush_stage(u);
    if (err != 0) report_fatal_io(err, "write");
    if (u.can_read) {
      u.last_was_write = false;
      u.in.pos = u.in.len = 0;
      if (u.out.regular) lseek(u.out.fd, static_cast<off_t>(u.out.base), SEEK_SET);
    } else {
      if (!u.named || !reopen_at(u, u.out.base, true)) report_fatal_io(code_cannot_read, "read start");
      u.last_was_write = false;
    }
  }
  if (u.at_end) {
    if (end_branch) return ReadStart::end_of_file;
    report_fatal_io(code_end_of_file, "read start");
  }
  return ReadStart::ok;
}

void start_write(int n, std::string_view format) {
  IoUnit& u = begin_statement(n, format, false);
  if (!u.last_was_write) {
    // The position reached by reading: the file's offset less what was read ahead.
    off_t offset = lseek(fileno(u.stream), 0, SEEK_CUR);
    long pos = offset < 0 ? 0 : static_cast<long>(offset) - static_cast<long>(u.in.len - u.in.pos);
    if (pos < 0) pos = 0;
    if (u.can_write) {
      SignalHold hold;
      attach_stage(u, pos);
      u.last_was_write = true;
    } else {
      if (!u.named || !reopen_at(u, pos, false)) {
        u.stream = nullptr;
        u.out.fd = -1;
        report_fatal_io(code_cannot_write, "write start");
      }
      u.last_was_write = true;
    }
  }
  ensure_stage_memory(u);
}

void end_fixed_statement() { state_.last_format = {}; }

bool refill_input(IoUnit& u) {
  InputStage& in = u.in;
  if (!in.data) {
    in.data.reset(new char[input_capacity]);
    in.capacity = input_capacity;
  }
  if (in.pos == in.len) {
    in.pos = in.len = 0;
  } else if (in.pos > 0) {
    std::memmove(in.data.get(), in.data.get() + in.pos, in.len - in.pos);
    in.len -= in.pos;
    in.pos = 0;
  }
  if (in.len == in.capacity) {
    std::unique_ptr<char[]> wider(new char[2 * in.capacity]);
    std::memcpy(wider.get(), in.data.get(), in.len);
    in.data = std::move(wider);
    in.capacity *= 2;
  }
  int fd = u.stream != nullptr ? fileno(u.stream) : -1;
  for (;;) {
    ssize_t k = read(fd, in.data.get() + in.len, in.capacity - in.len);
    if (k > 0) {
      in.len += static_cast<std::size_t>(k);
      return true;
    }
    if (k < 0 && errno == EINTR) continue;
    if (k < 0) in.error = errno;
    return false;
  }
}

void write_unit_line(int n, std::string_view line) {
  IoUnit& u = units_[n];
  OutputStage& out = u.out;
  ensure_stage_memory(u);
  std::size_t staged = out.staged.load();
  if (staged + line.size() + 1 > out.capacity) {
    int err = flush_stage(u);
    if (err != 0 && n != stdout_unit) report_fatal_io(err, "write");
    staged = 0;
  }
  if (line.size() + 1 > out.capacity) {
    // A line longer than the stage goes to the file on its own.
    SignalHold hold;
    std::string whole(line);
    whole.push_back('\n');
    std::size_t done = put_bytes(out, whole.data(), whole.size());
    if (done == whole.size()) {
      out.base += static_cast<long long>(done);
    } else if (n != stdout_unit) {
      report_fatal_io(errno != 0 ? errno : EIO, "write");
    }
    return;
  }
  std::memcpy(out.data.get() + staged, line.data(), line.size());
  out.data[staged + line.size()] = '\n';
  out.staged.store(staged + line.size() + 1);
  if (out.flush_each_line) {
    int err = flush_stage(u);
    if (err != 0 && n != stdout_unit) report_fatal_io(err, "write");
  }
}

std::string io_message(int code) {
  if (code == code_end_of_file) return "end of file";
  if (code >= 100 && code <= 132) return message_table[code - 100];
  if (code >= 0 && code < 100) return std::strerror(code);
  return "illegal error number " + std::to_string(code);
}

std::string fatal_io_report_text(int code, std::string_view operation) {
  std::string text;
  text.append(operation).append(": ").append(io_message(code)).append("\n");
  text.append("apparent state: ");
  if (state_.current_unit < 0) {
    text.append("no unit\n");
  } else {
    const IoUnit& u = units_[state_.current_unit];
    text.append("unit ").append(std::to_string(state_.current_unit)).append(" ");
    if (u.named) {
      text.append("named ").append(u.file_name);
    } else {
      text.append("(unnamed)");
    }
    text.append("\n");
  }
  if (!state_.last_format.empty()) text.append("last format: ").append(state_.last_format).append("\n");
  text.append("lately ")
      .append(state_.reading ? "reading" : "writing")
      .append(state_.sequential ? " sequential" : " direct")
      .append(state_.formatted ? " formatted" : " unformatted")
      .append(state_.external ? " external" : " internal")
      .append(" IO\n");
  return text;
}

void report_fatal_io(int code, std::string_view operation) {
  if (reporting_ != 0) abort();  // a fault while reporting a fault
  reporting_ = 1;
  std::string text = fatal_io_report_text(code, operation);
  if (fatal_hook_ != nullptr) {
    reporting_ = 0;
    fatal_hook_(text, code, operation);
  }
  write_stderr(text.c_str());
  close_all_units();
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(SIGABRT, &dfl, nullptr);
  abort();
}

namespace {

// Hands every written file its staged lines and cuts it after them; a
// failure ends the run through the fatal report instead.
void finish_written_files() {
  for (int n = 0; n < unit_count; ++n) {
    IoUnit& u = units_[n];
    if (u.stream == nullptr || !u.last_was_write) continue;
    int err = flush_stage(u);
    if (err != 0 && n != stdout_unit) {
      state_.current_unit = n;  // the report names the file that could not be written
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
  if (state_.units_closed) return;
  state_.units_closed = true;
  for (int n = 0; n < unit_count; ++n) close_one(n, false);
}

void set_fatal_io_hook(FatalIoHook hook) { fatal_hook_ = hook; }
void set_stop_hook(StopHook hook) { stop_hook_ = hook; }

void reset_units_for_tests() {
  for (int n = 0; n < unit_count; ++n) {
    if (n == stderr_unit || n == stdin_unit || n == stdout_unit) continue;
    IoUnit& u = units_[n];
    if (u.stream != nullptr && u.named) std::fclose(u.stream);
    u.stream = nullptr;
    u.named = false;
    u.file_name.clear();
    u.at_end = u.last_was_write = u.can_read = u.can_write = false;
    u.out.fd = -1;
    u.out.staged.store(0);
  }
  state_ = IoState{};
  reporting_ = 0;
}

}  // namespace orbsieve
