// The interrupt and termination endings in the middle of the record loop:
// the catalogue comes through a FIFO, so the test knows exactly which
// records the program has taken when the signal arrives. Both report files
// must end after the last complete record, and the listing must hold every
// object reported. The same holds for a gzipped catalogue, unpacked on the
// program's second thread while the signal arrives.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "testing/gzip_writer.h"
#include "tests/e2e_harness.h"

namespace orbsieve::e2e {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> catalogue_lines() {
  std::istringstream in(read_file(source_dir() / "tests/data/real/Distant.txt"));
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

void write_all(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t k = write(fd, bytes.data() + done, bytes.size() - done);
    ASSERT_GT(k, 0);
    done += static_cast<std::size_t>(k);
  }
}

// Whether every thread of the process sleeps (blocked in a read or a wait)
// and the FIFO holds nothing.
bool drained_and_waiting(int pid, int fifo) {
  int pending = 0;
  if (ioctl(fifo, FIONREAD, &pending) != 0 || pending != 0) return false;
  const fs::path tasks = "/proc/" + std::to_string(pid) + "/task";
  std::error_code ec;
  for (const auto& task : fs::directory_iterator(tasks, ec)) {
    std::ifstream stat(task.path() / "stat");
    std::string text;
    std::getline(stat, text);
    std::size_t paren = text.rfind(')');
    if (paren == std::string::npos || text.size() <= paren + 2 || text[paren + 2] != 'S') {
      return false;
    }
  }
  return !ec;
}

// What the test writes into the FIFO: the lines as they are, or a gzip
// member of them flushed so that the program can unpack all it was sent.
class Feed {
 public:
  explicit Feed(bool gzipped) : gzipped_(gzipped) {}
  std::string bytes(const std::string& lines) {
    if (!gzipped_) return lines;
    writer_ = std::make_unique<gzip_testing::MemberWriter>();  // a new stream at each opening
    return writer_->add(lines, true);
  }

 private:
  bool gzipped_;
  std::unique_ptr<gzip_testing::MemberWriter> writer_;
};

TEST(Signals, InterruptInTheRecordLoopKeepsEveryCompleteRecord) {
  const std::vector<std::string> lines = catalogue_lines();
  const int records = 700;
  struct Case {
    int signal;
    const char* line;
    bool gzipped;
  };
  for (const Case& c : {Case{SIGINT, "Interrupt\n", false}, Case{SIGTERM, "Killed\n", false},
                        Case{SIGHUP, "Killed\n", false}, Case{SIGINT, "Interrupt\n", true},
                        Case{SIGTERM, "Killed\n", true}}) {
    SCOPED_TRACE(std::string(c.line) + (c.gzipped ? " (gzipped catalogue)" : ""));
    Feed feed(c.gzipped);
    RunSpec setup;
    setup.files["orbsieve.ent"] = parameter_file({{1, "cat.fifo"}});
    // Older, longer report files: they must be cut too.
    setup.files["sel     .mpc"] = std::string(400000, 'o') + "\n";
    setup.files["sel     .dat"] = std::string(400000, 'o') + "\n";
    setup.stdin_bytes = "y\n";
    setup.prepare = [](const fs::path& dir) { ASSERT_EQ(mkfifo((dir / "cat.fifo").c_str(), 0644), 0); };
    setup.while_running = [&](int pid, const fs::path& dir) {
      // The catalogue is read in one pass: its heading, then the records.
      int fd = open((dir / "cat.fifo").c_str(), O_WRONLY);
      ASSERT_GE(fd, 0);
      std::string body = "heading\n";
      for (int k = 0; k < records; ++k) body += lines[static_cast<std::size_t>(k)] + "\n";
      write_all(fd, feed.bytes(body));
      const auto start = std::chrono::steady_clock::now();
      while (!drained_and_waiting(pid, fd) &&
             std::chrono::steady_clock::now() - start < std::chrono::seconds(30)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      kill(pid, c.signal);
      close(fd);
    };
    RunResult r = run_program(setup);
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.err, c.line);
    const std::string& mpc = r.files.at("sel     .mpc");
    const std::string& dat = r.files.at("sel     .dat");
    EXPECT_EQ(std::count(mpc.begin(), mpc.end(), '\n'), records + 1);
    EXPECT_EQ(std::count(dat.begin(), dat.end(), '\n'), records + 1);
    ASSERT_FALSE(mpc.empty());
    EXPECT_EQ(mpc.back(), '\n');
    // The last record written is the last one fed (its designation, cols 1-7).
    EXPECT_EQ(mpc.substr(mpc.size() - 203, 7), lines[records - 1].substr(0, 7));
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 16 + 1 + 1 + records);
  }
}

// The heading and the first 2,000 records of the bundled example (near-Earth asteroids).
std::string nea_catalogue() {
  std::istringstream in(read_file(source_dir() / "examples/nea2019.dat"));
  std::string text;
  std::string line;
  for (int k = 0; k < 43 + 2000 && std::getline(in, line); ++k) text += line + "\n";
  return text;
}

// With exact MOIDs, selected objects wait in batches for them, computed on worker threads. An
// interrupt or termination request stops the reading, and every object read before it that
// passes its windows is computed and written first: the files are those of the run on the
// catalogue that was read, byte for byte, and the run ends as the signal ends it.
TEST(Signals, AnInterruptFirstWritesEveryObjectReadBeforeIt) {
  struct Case {
    const char* name;
    std::vector<std::string> options;
    std::string catalogue;
    int signal;
    const char* line;
    bool gzipped = false;
    bool listing = false;  // the listing on standard output, a pipe, as well
  };
  std::string distant = "heading\n";
  for (const std::string& line : catalogue_lines()) distant += line + "\n";
  const Case cases[] = {
      {"the table", {"--planet", "8", "--csv"}, distant, SIGINT, "Interrupt\n"},
      {"the table and a MOID window",
       {"--planet", "3", "--moid", ":0.05", "--csv"}, nea_catalogue(), SIGTERM, "Killed\n"},
      {"an exact MOID window",
       {"--planet", "3", "--moid", ":0.05", "--moid-model", "exact"}, nea_catalogue(), SIGTERM,
       "Killed\n"},
      {"the epoch MOID window and the table",
       {"--planet", "3", "--moid", ":0.05", "--moid-model", "epoch", "--csv"}, nea_catalogue(),
       SIGINT, "Interrupt\n"},
      {"the table and a MOID window, gzipped",
       {"--planet", "3", "--moid", ":0.05", "--csv"}, nea_catalogue(), SIGTERM, "Killed\n", true},
      {"the table, a MOID window and the listing",
       {"--planet", "3", "--moid", ":0.05", "--csv"}, nea_catalogue(), SIGINT, "Interrupt\n",
       false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunSpec file;
    file.args = c.options;
    if (!c.listing) file.args.push_back("-q");
    for (const char* arg : {"-o", "sel", "cat.dat"}) file.args.push_back(arg);
    file.files["cat.dat"] = c.catalogue;
    RunResult whole = run_program(file);
    ASSERT_EQ(whole.exit_status, 0);
    ASSERT_GT(whole.files.at("sel.mpc").size(), 203u * 100) << "at least 100 objects selected";

    RunSpec setup;
    setup.args = c.options;
    if (!c.listing) setup.args.push_back("-q");
    for (const char* arg : {"-o", "sel", "cat.fifo"}) setup.args.push_back(arg);
    setup.prepare = [](const fs::path& dir) {
      ASSERT_EQ(mkfifo((dir / "cat.fifo").c_str(), 0644), 0);
    };
    setup.while_running = [&](int pid, const fs::path& dir) {
      const int fd = open((dir / "cat.fifo").c_str(), O_WRONLY);
      ASSERT_GE(fd, 0);
      // A gzip member flushed but not finished: the program can unpack all it was sent.
      gzip_testing::MemberWriter member;
      write_all(fd, c.gzipped ? member.add(c.catalogue, true) : c.catalogue);
      // The writer stays: the program waits for more, its batches still open.
      const auto begin = std::chrono::steady_clock::now();
      while (!drained_and_waiting(pid, fd) &&
             std::chrono::steady_clock::now() - begin < std::chrono::seconds(30)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      kill(pid, c.signal);
      // The run ends by itself, the writer still there.
      siginfo_t info{};
      const auto sent = std::chrono::steady_clock::now();
      while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT | WNOHANG) == 0 &&
             info.si_pid == 0 &&
             std::chrono::steady_clock::now() - sent < std::chrono::seconds(30)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      EXPECT_EQ(info.si_pid, pid) << "the run waited for its writer after the signal";
      close(fd);
    };
    RunResult r = run_program(setup);
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.err, c.line);
    EXPECT_TRUE(r.out == whole.out) << "the interrupted run's listing differs";
    for (const auto& [name, bytes] : whole.files) {
      if (name == "cat.dat") continue;
      SCOPED_TRACE(name);
      ASSERT_EQ(r.files.count(name), 1u);
      EXPECT_TRUE(r.files.at(name) == bytes) << "the interrupted run's file differs";
    }
  }
}

// A hangup (a closed terminal) ends the run as a termination request does, and even a run
// killed outright leaves in its report files only lines of its own: they are emptied when
// they are opened, so the longer files of an earlier run cannot show through. Both run forms.
TEST(Signals, HangupAndKillLeaveOnlyTheRunsOwnLines) {
  const std::vector<std::string> lines = catalogue_lines();
  const int records = 700;
  struct Case {
    bool command_line;
    int signal;
  };
  for (const Case& c :
       {Case{false, SIGHUP}, Case{true, SIGHUP}, Case{false, SIGKILL}, Case{true, SIGKILL}}) {
    SCOPED_TRACE(std::string(c.command_line ? "command line, " : "dialogue, ") +
                 (c.signal == SIGHUP ? "SIGHUP" : "SIGKILL"));
    const std::string base = c.command_line ? "sel" : "sel     ";
    RunSpec setup;
    if (c.command_line) {
      setup.args = {"-q", "-o", "sel", "cat.fifo"};
    } else {
      setup.files["orbsieve.ent"] = parameter_file({{1, "cat.fifo"}});
      setup.stdin_bytes = "y\n";
    }
    // An earlier run's reports, longer than this run's will be.
    const std::string earlier(400000, 'o');
    setup.files[base + ".mpc"] = earlier + "\n";
    setup.files[base + ".dat"] = earlier + "\n";
    setup.prepare = [](const fs::path& dir) {
      ASSERT_EQ(mkfifo((dir / "cat.fifo").c_str(), 0644), 0);
    };
    setup.while_running = [&](int pid, const fs::path& dir) {
      const int fd = open((dir / "cat.fifo").c_str(), O_WRONLY);
      ASSERT_GE(fd, 0);
      const auto wait_until_drained = [&] {
        const auto begin = std::chrono::steady_clock::now();
        while (!drained_and_waiting(pid, fd) &&
               std::chrono::steady_clock::now() - begin < std::chrono::seconds(30)) {
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
      };
      // The FIFO is read once, from its heading on.
      std::string body = "heading\n";
      for (int k = 0; k < records; ++k) body += lines[static_cast<std::size_t>(k)] + "\n";
      write_all(fd, body);
      wait_until_drained();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      kill(pid, c.signal);
      close(fd);
    };
    RunResult r = run_program(setup);
    if (c.signal == SIGHUP) {
      EXPECT_TRUE(r.exited);
      EXPECT_EQ(r.exit_status, 1);
      EXPECT_EQ(r.err, "Killed\n");
    } else {
      EXPECT_FALSE(r.exited);
      EXPECT_EQ(r.term_signal, SIGKILL);
    }
    for (const char* suffix : {".mpc", ".dat"}) {
      const std::string& file = r.files.at(base + suffix);
      EXPECT_EQ(file.find('o' + std::string(9, 'o')), std::string::npos)
          << suffix << ": the earlier run's lines show through";
      const auto count = std::count(file.begin(), file.end(), '\n');
      if (c.signal == SIGHUP) {
        EXPECT_EQ(count, records + 1) << suffix;
        ASSERT_FALSE(file.empty());
        EXPECT_EQ(file.back(), '\n');
      } else {
        EXPECT_LE(count, records + 1) << suffix;  // lines still staged are lost with the process
      }
    }
    // The selection file holds this run's heading and objects, in order, as far as it goes.
    const std::string& mpc = r.files.at(base + ".mpc");
    std::istringstream in(mpc);
    std::string line;
    std::getline(in, line);  // the heading
    for (std::size_t k = 0; std::getline(in, line); ++k) {
      ASSERT_LT(k, lines.size());
      if (in.eof()) break;  // a last line without its line end: cut by the kill
      EXPECT_EQ(line.substr(0, 7), lines[k].substr(0, 7)) << k;  // the designation
    }
  }
}

// A report that is a FIFO is written as a pipe: when its reader goes, the run ends with the
// fatal report of a broken pipe, and while its reader takes nothing, a write waits with the
// endings free, so that an interrupt or termination request ends the run with status 1 (at
// once, also when the request would first let the run finish its batches).
TEST(Signals, AReportFifoNeverHoldsTheRun) {
  struct Case {
    const char* name;
    std::vector<std::string> options;
    int signal;  // 0: the reader takes 1000 bytes and goes
  };
  const Case cases[] = {
      {"the reader goes", {"--csv"}, 0},
      {"the reader goes, exact MOIDs", {"--planet", "3", "--moid", ":0.2", "--csv"}, 0},
      {"the reader stalls, termination", {"--csv"}, SIGTERM},
      {"the reader stalls, interrupt while batches wait", {"--planet", "3", "--moid", ":0.2", "--csv"},
       SIGINT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunSpec setup;
    setup.args = c.options;
    for (const char* arg : {"-q", "-o", "r", "cat.dat"}) setup.args.push_back(arg);
    setup.files["cat.dat"] = nea_catalogue();
    setup.timeout_seconds = 30;
    setup.prepare = [](const fs::path& dir) {
      ASSERT_EQ(mkfifo((dir / "r.csv").c_str(), 0644), 0);
    };
    setup.while_running = [&](int pid, const fs::path& dir) {
      const int fd = open((dir / "r.csv").c_str(), O_RDONLY | O_NONBLOCK);
      ASSERT_GE(fd, 0);
      const auto begin = std::chrono::steady_clock::now();
      const auto waited = [&] { return std::chrono::steady_clock::now() - begin; };
      if (c.signal == 0) {
        std::size_t got = 0;
        char buffer[1000];
        while (got < sizeof buffer && waited() < std::chrono::seconds(20)) {
          const ssize_t k = read(fd, buffer, sizeof buffer - got);
          if (k > 0) got += static_cast<std::size_t>(k);
          if (k <= 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        EXPECT_EQ(got, sizeof buffer);
        close(fd);
        return;
      }
      // The pipe fills up and stays full: the program waits for room.
      int held = 0;
      for (int last = -1; waited() < std::chrono::seconds(20);) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ASSERT_EQ(ioctl(fd, FIONREAD, &held), 0);
        if (held > 16384 && held == last) break;
        last = held;
      }
      EXPECT_GT(held, 16384);
      kill(pid, c.signal);
      siginfo_t info{};
      const auto sent = std::chrono::steady_clock::now();
      while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT | WNOHANG) == 0 &&
             info.si_pid == 0 &&
             std::chrono::steady_clock::now() - sent < std::chrono::seconds(10)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      EXPECT_EQ(info.si_pid, pid) << "the run did not end at the request";
      close(fd);
    };
    RunResult r = run_program(setup);
    EXPECT_FALSE(r.timed_out);
    if (c.signal == 0) {
      EXPECT_EQ(r.term_signal, SIGABRT);
      EXPECT_EQ(r.err.substr(0, r.err.find('\n')), "write: Broken pipe");
      EXPECT_NE(r.err.find("apparent state: unit 4 named r.csv\n"), std::string::npos) << r.err;
    } else {
      EXPECT_TRUE(r.exited);
      EXPECT_EQ(r.exit_status, 1);
      EXPECT_EQ(r.err, c.signal == SIGINT ? "Interrupt\n" : "Killed\n");
    }
    for (const char* name : {"r.mpc", "r.dat"}) {
      ASSERT_EQ(r.files.count(name), 1u) << name;
      const std::string& file = r.files.at(name);
      ASSERT_FALSE(file.empty()) << name;
      EXPECT_EQ(file.back(), '\n') << name;
    }
  }
}

}  // namespace
}  // namespace orbsieve::e2e
