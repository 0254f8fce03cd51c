/*
 * Runs the program under test once in a fresh temporary directory and captures what it leaves
 * behind, plus small helpers that build its input files and read back its CSV table. run_program
 * writes the spec's files, forks, and the child sets the directory, the three streams, the signal
 * dispositions and the user before exec. A close-on-exec pipe tells the parent whether exec
 * happened. The parent then polls until the child exits or times out, and copies stdout, stderr
 * and every top-level regular file into a RunResult. That RunResult owns the directory and deletes
 * it when destroyed.
 */
#include "tests/e2e_harness.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace orbsieve::e2e {

namespace fs = std::filesystem;

std::filesystem::path program_path() { return ORBSIEVE_BINARY; }
std::filesystem::path source_dir() { return ORBSIEVE_SOURCE_DIR; }

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string parameter_file(const std::map<int, std::string>& values) {
  std::istringstream in(read_file(source_dir() / "examples/template.ent"));
  std::string out;
  int n = 0;
  for (std::string line; std::getline(in, line);) {
    ++n;
    auto it = values.find(n / 2);
    out += (n % 2 == 0 && it != values.end() ? it->second : line) + "\n";
  }
  return out;
}

std::map<std::string, std::string> golden_inputs(const std::string& name) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(source_dir() / "tests/golden" / name)) {
    const std::string file = entry.path().filename().string();
    // rfind at position 0 is a prefix test, so any file named expected.* is left out.
    if (file.rfind("expected.", 0) != 0) files[file] = read_file(entry.path());
  }
  return files;
}

namespace {

// A doubled quote inside quotes yields one quote, and commas split fields only outside quotes. For
// example a,"b,""c""" gives the fields a and b,"c". An empty line gives one empty field.
std::vector<std::string> split_csv(const std::string& line) {
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (std::size_t k = 0; k < line.size(); ++k) {
    const char c = line[k];
    if (quoted && c == '"' && k + 1 < line.size() && line[k + 1] == '"') {
      fields.back() += '"';
      ++k;
    } else if (c == '"') {
      quoted = !quoted;
    } else if (c == ',' && !quoted) {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

}  // namespace

std::vector<CsvRow> read_csv(const std::string& text) {
  std::istringstream in(text);
  std::string line;
  // The first line is the heading, and empty text gives a single empty column name and no rows.
  std::getline(in, line);
  const std::vector<std::string> names = split_csv(line);
  std::vector<CsvRow> rows;
  while (std::getline(in, line)) {
    const std::vector<std::string> fields = split_csv(line);
    // A blank line splits to one field, so it throws unless the table has exactly one column.
    if (fields.size() != names.size()) {
      throw std::runtime_error("csv line with " + std::to_string(fields.size()) + " fields for " +
                               std::to_string(names.size()) + " columns: " + line);
    }
    CsvRow row;
    for (std::size_t k = 0; k < names.size(); ++k) row[names[k]] = fields[k];
    rows.push_back(row);
  }
  return rows;
}

namespace {

void write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  // Checked after writing, so this catches a failed open as well as a failed write.
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

fs::path make_temp_dir(const char* stem) {
  std::string pattern = (fs::temp_directory_path() / (std::string(stem) + "-XXXXXX")).string();
  // mkdtemp fills in the XXXXXX inside the string's own buffer and creates the directory with mode
  // 0700. The string then names the real directory.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  return pattern;
}

// A copy of the program that any user can run: the checkout may lie in a directory that other
// users cannot enter (a home directory of mode 700, a private temporary folder).
fs::path reachable_copy(const fs::path& program, const fs::path& dir) {
  const fs::path copy = dir / program.filename();
  fs::copy_file(program, copy, fs::copy_options::overwrite_existing);
  const fs::perms read_run = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec;
  // The 0700 directory itself must let others search it, or they cannot reach the copy.
  fs::permissions(dir, read_run);
  fs::permissions(copy, read_run);
  return copy;
}

// Reports why the child could not start the program, through a pipe closed on exec.
[[noreturn]] void child_failed(int report_fd, const char* step) {
  // errno is saved before snprintf or write can change it.
  const int code = errno;
  char text[160];
  const int n = snprintf(text, sizeof text, "%s: %s", step, strerror(code));
  if (n > 0 && write(report_fd, text, static_cast<std::size_t>(n)) < 0) _exit(125);
  // _exit skips the parent's atexit handlers and stdio flushing, which the forked child shares.
  // The parent reads only the reported text, not this status.
  _exit(127);
}

}  // namespace

RunResult::RunResult(RunResult&& other) noexcept { *this = std::move(other); }

RunResult& RunResult::operator=(RunResult&& other) noexcept {
  out = std::move(other.out);
  err = std::move(other.err);
  exited = other.exited;
  exit_status = other.exit_status;
  term_signal = other.term_signal;
  timed_out = other.timed_out;
  files = std::move(other.files);
  dir = std::move(other.dir);
  // This leaves the moved-from result with an empty dir, so its destructor removes nothing and
  // only one owner deletes the directory.
  other.dir.clear();
  return *this;
}

RunResult::~RunResult() {
  if (dir.empty()) return;
  // The error_code overloads keep the destructor from throwing.
  std::error_code ec;
  // Restore permissions a test may have taken away, then remove everything.
  for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    // Adding owner_all lets remove_all enter and empty directories a test locked. Symlinks are
    // skipped so that their targets outside the directory keep their modes.
    if (!it->is_symlink()) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  fs::remove_all(dir, ec);
}

RunResult run_program(const RunSpec& setup) {
  RunResult result;
  result.dir = make_temp_dir("orbsieve-run");
  // The captures live outside the working directory so they never show up in result.files.
  const fs::path capture = make_temp_dir("orbsieve-out");
  const fs::path out_path = capture / "stdout";
  const fs::path err_path = capture / "stderr";

  for (const auto& [name, bytes] : setup.files) write_file(result.dir / name, bytes);
  if (setup.prepare) setup.prepare(result.dir);
  // Mode 0777 lets the unprivileged user create files in the directory.
  if (setup.unprivileged) fs::permissions(result.dir, fs::perms::all);

  fs::path program = setup.program.empty() ? program_path() : setup.program;
  fs::path program_copy_dir;
  if (setup.unprivileged && getuid() == 0) {
    program_copy_dir = make_temp_dir("orbsieve-bin");
    program = reachable_copy(program, program_copy_dir);
  }
  std::vector<std::string> argv_text{program.string()};
  argv_text.insert(argv_text.end(), setup.args.begin(), setup.args.end());
  std::vector<char*> argv;
  // These pointers point into argv_text, which must stay alive, and unchanged, until execv.
  for (std::string& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);

  int report_pipe[2];
  // A successful exec closes the write end, so the parent's read returns 0. Any bytes mean that a
  // step failed.
  if (pipe2(report_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");

  int in_pipe[2] = {-1, -1};
  if (setup.stdin_kind == Stdin::bytes || setup.stdin_kind == Stdin::open_idle) {
    if (pipe(in_pipe) != 0) throw std::runtime_error("pipe failed");
  }

  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // Child: the working directory, the three streams, the user, then the program.
    close(report_pipe[0]);
    const int report_fd = report_pipe[1];
    if (chdir(result.dir.c_str()) != 0) child_failed(report_fd, "chdir");
    switch (setup.stdin_kind) {
      case Stdin::bytes:
      case Stdin::open_idle:
        dup2(in_pipe[0], 0);
        close(in_pipe[0]);
        close(in_pipe[1]);
        break;
      case Stdin::closed:
        // The capture file opened next may take descriptor 0, but it is closed once duplicated, so
        // 0 stays closed.
        close(0);
        break;
      case Stdin::dev_null: {
        int fd = open("/dev/null", O_RDONLY);
        dup2(fd, 0);
        close(fd);
        break;
      }
    }
    int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (setup.stdout_closed) {
      int broken[2];
      if (pipe(broken) != 0) child_failed(report_fd, "pipe");
      close(broken[0]);
      close(out);
      // The read end is already closed, so writes to standard output fail with a broken pipe.
      out = broken[1];
    }
    int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (out < 0 || err < 0) child_failed(report_fd, "open capture file");
    dup2(out, 1);
    dup2(err, 2);
    close(out);
    close(err);
    // This runs after both dup2 calls, so descriptor 1 is absent when exec happens.
    if (setup.stdout_fd_closed) close(1);
    // The program starts with the default dispositions, as from a shell.
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    signal(SIGHUP, SIG_DFL);
    signal(SIGPIPE, SIG_DFL);
    if (setup.unprivileged && getuid() == 0) {
      // The group changes first, because once the user ID is dropped setgid would be refused.
      if (setgid(65534) != 0 || setuid(65534) != 0) child_failed(report_fd, "setuid");
    }
    // execv does no PATH search, so argv[0] must be the program's full path.
    execv(argv[0], argv.data());
    child_failed(report_fd, "exec");
  }

  // Parent. A report on the pipe means the program never ran.
  close(report_pipe[1]);
  char why[160];
  // The read blocks until exec closes the pipe or the child reports a failure and exits.
  const ssize_t why_len = read(report_pipe[0], why, sizeof why);
  close(report_pipe[0]);
  if (why_len > 0) {
    // The failed child is reaped here so it does not linger as a zombie.
    waitpid(pid, nullptr, 0);
    if (in_pipe[0] >= 0) close(in_pipe[0]);
    if (in_pipe[1] >= 0) close(in_pipe[1]);
    if (!program_copy_dir.empty()) fs::remove_all(program_copy_dir);
    fs::remove_all(capture);
    throw std::runtime_error("program could not be started: " + program.string() + ": " +
                             std::string(why, static_cast<std::size_t>(why_len)));
  }
  if (in_pipe[0] >= 0) close(in_pipe[0]);
  if (setup.stdin_kind == Stdin::bytes) {
    // Feed the input from a thread so that a program that stops reading
    // early cannot block the harness.
    std::string bytes = setup.stdin_bytes;
    int fd = in_pipe[1];
    std::thread([bytes, fd] {
      // This disposition covers the whole harness process, not only the thread. A write to an
      // exited reader then fails with an error instead of killing the process.
      signal(SIGPIPE, SIG_IGN);
      std::size_t done = 0;
      while (done < bytes.size()) {
        ssize_t k = write(fd, bytes.data() + done, bytes.size() - done);
        if (k <= 0) break;
        done += static_cast<std::size_t>(k);
      }
      close(fd);
    }).detach();
  }

  if (setup.while_running) setup.while_running(pid, result.dir);

  const auto start = std::chrono::steady_clock::now();
  // With no signal requested, the run starts as already signalled. An empty signal_after matches
  // at the first poll.
  bool signalled = setup.signal == 0;
  int status = 0;
  for (;;) {
    struct rusage usage {};
    // Polling with WNOHANG lets the loop also watch stdout and the clock. ru_maxrss is in
    // kilobytes on Linux.
    pid_t done = wait4(pid, &status, WNOHANG, &usage);
    if (done == pid) {
      result.max_rss_kb = usage.ru_maxrss;
      break;
    }
    if (!signalled) {
      std::string out;
      try {
        // Standard output is read again from the file on every 2 ms poll. A read error simply
        // means no match yet.
        out = read_file(out_path);
      } catch (const std::exception&) {
      }
      if (out.find(setup.signal_after) != std::string::npos) {
        kill(pid, setup.signal);
        signalled = true;
      }
    }
    if (std::chrono::steady_clock::now() - start > std::chrono::seconds(setup.timeout_seconds)) {
      kill(pid, SIGKILL);
      // The killed child is reaped so its status still fills the fields below.
      waitpid(pid, &status, 0);
      result.timed_out = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // The write end stays open for the whole run so the program sees no end of input at its prompt.
  if (setup.stdin_kind == Stdin::open_idle) close(in_pipe[1]);

  result.exited = WIFEXITED(status);
  result.exit_status = result.exited ? WEXITSTATUS(status) : -1;
  result.term_signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  // read_file throws if a capture file is missing, for example when the child could not create it.
  result.out = read_file(out_path);
  result.err = read_file(err_path);
  fs::remove_all(capture);
  if (!program_copy_dir.empty()) fs::remove_all(program_copy_dir);

  // Only top-level regular files are collected, so subdirectories are ignored. The symlink test
  // excludes links, which is_regular_file alone would follow.
  for (const auto& entry : fs::directory_iterator(result.dir)) {
    if (entry.is_regular_file() && !entry.is_symlink()) {
      std::error_code ec;
      // owner_read is added so files made unreadable can still be captured. A failure to change
      // the mode is ignored, and read_file reports it.
      fs::permissions(entry.path(), fs::perms::owner_read, fs::perm_options::add, ec);
      result.files[entry.path().filename().string()] = read_file(entry.path());
    }
  }
  return result;
}

}  // namespace orbsieve::e2e
