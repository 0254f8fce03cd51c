#include "textio/units.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>

#include "textio/run_endings.h"
#include "textio/signal_hold.h"
#include "textio/units_testing.h"

namespace orbsieve {
namespace {

IoUnit units_[unit_count];
IoState state_;

// What the opening ladder achieved.
enum class Opened {
  for_update,          // for reading and writing, at the start (a report emptied)
  read_only,           // for reading only
  created_write_only,  // created empty (or, for a report, emptied; a report FIFO) for writing only
  failed,              // every step failed
};

struct OpenOutcome {
  std::FILE* stream = nullptr;  // none when failed
  Opened how = Opened::failed;
  int error = 0;  // when failed: the system error number to report
};

bool is_fifo(const char* path) {
  struct stat st;
  return stat(path, &st) == 0 && S_ISFIFO(st.st_mode);
}

// Empties the file of `f` when it is a regular one (a device or a pipe has
// nothing to empty). Returns 0, or the system error number of a failure.
int empty_regular_file(std::FILE* f) {
  struct stat st {};
  if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) return 0;
  return ftruncate(fileno(f), 0) == 0 ? 0 : errno;
}

// The opening ladder: for reading and writing; failing that, for reading
// only; failing that, created for writing only. Reports are replaced in any
// case: one opened for update is emptied at once, so that a run killed
// before its closing leaves none of an earlier run's lines behind it. An
// input file that exists is never emptied: only a missing one is created.
// The error reported when every step fails is that of the last step that
// says something about the file.
OpenOutcome open_by_ladder(const char* path, OpenStatus status) {
  if (status == OpenStatus::none && is_fifo(path)) {
    // Opened for update, an input FIFO would have the program among its writers, and its end
    // would never come. Opening it for reading waits for a writer, as reading it would.
    if (std::FILE* f = std::fopen(path, "r")) return {f, Opened::read_only, 0};
    return {nullptr, Opened::failed, errno};
  }
  if (status == OpenStatus::unknown && is_fifo(path)) {
    // Opened for update, a report FIFO would have the program among its readers: a write would
    // wait for room forever once its reader had gone, where it must fail as a broken pipe does.
    // Opening it for writing only waits for a reader, with the endings free.
    if (std::FILE* f = std::fopen(path, "w")) return {f, Opened::created_write_only, 0};
    return {nullptr, Opened::failed, errno};
  }
  if (std::FILE* f = std::fopen(path, "r+")) {
    if (const int err = status == OpenStatus::unknown ? empty_regular_file(f) : 0; err != 0) {
      std::fclose(f);
      return {nullptr, Opened::failed, err};
    }
    return {f, Opened::for_update, 0};
  }
  if (std::FILE* f = std::fopen(path, "r")) return {f, Opened::read_only, 0};
  int err = errno;
  if (std::FILE* f = std::fopen(path, status == OpenStatus::unknown ? "w" : "wx")) {
    return {f, Opened::created_write_only, 0};
  }
  if (status == OpenStatus::unknown || errno != EEXIST) err = errno;
  return {nullptr, Opened::failed, err};
}

std::string_view trim_trailing_blanks(std::string_view text) {
  std::size_t n = text.size();
  while (n > 0 && text[n - 1] == ' ') --n;
  return text.substr(0, n);
}

// Keeps the file name of `name_text` on the unit; a name that no file can
// have ends the run.
void name_unit(IoUnit& u, std::string_view name_text) {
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
  stop_unpacking(u.in);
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

// Reopens a named unit's file for reading and writing (or, when `or_read`,
// for reading only), at the position `pos`. Returns false when it fails;
// the unit then has no stream.
bool reopen_at(IoUnit& u, long long pos, bool or_read) {
  stop_unpacking(u.in);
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

IoUnit& io_unit(int n) { return units_[n]; }
IoState& io_state() { return state_; }

void connect_standard_units() {
  connect_standard(stderr_unit, stderr, true);
  connect_standard(stdin_unit, stdin, false);
  connect_standard(stdout_unit, stdout, true);
}

void connect_standard_input(int n) {
  state_.external = true;
  state_.current_unit = n;
  if (units_[n].stream != nullptr) close_one(n, true);
  connect_standard(n, stdin, false);
}

void open_unit(int n, std::string_view name_text, OpenStatus status) {
  state_.external = true;
  state_.current_unit = n;
  IoUnit& u = units_[n];
  if (u.stream != nullptr) {
    if (u.named && name_text == u.file_name) return;
    close_one(n, true);
  }
  name_unit(u, name_text);

  // Opening a FIFO waits for its writer: with the endings free, so that Ctrl+C ends that wait.
  const OpenOutcome opened = open_by_ladder(u.file_name.c_str(), status);
  SignalHold hold;
  if (opened.how == Opened::failed) report_fatal_io(opened.error, "open");
  u.stream = opened.stream;
  u.can_read = opened.how != Opened::created_write_only;
  u.can_write = opened.how != Opened::read_only;
  u.last_was_write = opened.how == Opened::created_write_only;
  u.created_input = status == OpenStatus::none && opened.how == Opened::created_write_only;
  u.formatted = true;
  u.seekable = isatty(fileno(u.stream)) == 0;
  attach_stage(u, 0);
  u.out.flush_each_line = false;
}

bool unit_reads_once(int n) {
  const IoUnit& u = units_[n];
  struct stat st;
  if (u.stream == nullptr || fstat(fileno(u.stream), &st) != 0) return false;
  return S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) || S_ISCHR(st.st_mode);
}

void close_unit(int n) {
  if (n < 0 || n >= unit_count) return;
  close_one(n, true);
}

void close_unit_unreported(int n) { close_one(n, false); }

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

void reset_units_for_tests() {
  for (int n = 0; n < unit_count; ++n) {
    if (n == stderr_unit || n == stdin_unit || n == stdout_unit) continue;
    IoUnit& u = units_[n];
    stop_unpacking(u.in);
    if (u.stream != nullptr && u.named) std::fclose(u.stream);
    u.stream = nullptr;
    u.named = false;
    u.file_name.clear();
    u.at_end = u.last_was_write = u.can_read = u.can_write = false;
    u.out.fd = -1;
    u.out.staged.store(0);
  }
  state_ = IoState{};
}

}  // namespace orbsieve
