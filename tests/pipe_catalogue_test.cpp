// A catalogue that gives its bytes once: a named FIFO, in both run forms, with plain and gzipped
// data, and a pipe named by the shell's process substitution (/dev/fd/N). The heading is
// searched for in one pass, and the run is byte for byte the run on the same file; a FIFO that
// cannot be read is refused as a file is.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <sstream>
#include <thread>

#include "testing/gzip_writer.h"
#include "tests/e2e_harness.h"

namespace orbsieve::e2e {
namespace {

namespace fs = std::filesystem;

// The 43 heading lines of the bundled example and its first 3,000 records: far more than the
// program reads ahead at a time, so a second opening of a pipe would find its first objects gone.
const std::string& catalogue() {
  static const std::string text = [] {
    std::istringstream in(read_file(source_dir() / "examples/nea2019.dat"));
    std::string lines;
    std::string line;
    for (int k = 0; k < 43 + 3000 && std::getline(in, line); ++k) lines += line + "\n";
    return lines;
  }();
  return text;
}

// Writes `bytes` into the FIFO once the program has opened it for reading, then closes it.
void feed_fifo(const fs::path& fifo, const std::string& bytes) {
  int fd = -1;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // Without a reader a non-blocking opening fails with ENXIO: the test never hangs here.
  while ((fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK)) < 0 && errno == ENXIO &&
         std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_GE(fd, 0) << "the program never opened the FIFO";
  ASSERT_EQ(fcntl(fd, F_SETFL, 0), 0);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t k = write(fd, bytes.data() + done, bytes.size() - done);
    ASSERT_GT(k, 0);
    done += static_cast<std::size_t>(k);
  }
  close(fd);
}

void make_fifo(const fs::path& dir) { ASSERT_EQ(mkfifo((dir / "cat.fifo").c_str(), 0644), 0); }

// The run on the catalogue given once matches the run on the file: status, console and every
// file it leaves beside the catalogue and the parameter file.
void expect_same_run(const RunResult& r, const RunResult& file) {
  EXPECT_FALSE(r.timed_out);
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, file.out);
  const auto reports = [](std::map<std::string, std::string> files) {
    for (const char* input : {"cat.dat", "cat.gz", "orbsieve.ent"}) files.erase(input);
    return files;
  };
  EXPECT_EQ(reports(r.files), reports(file.files));
}

const std::vector<std::string> pha_options = {"--planet", "3",  "--moid", ":0.05",
                                              "--csv",    "-o", "x"};

std::vector<std::string> with(std::vector<std::string> args, const std::string& catalogue) {
  args.push_back(catalogue);
  return args;
}

TEST(PipeCatalogue, AFifoGivesWhatTheSameFileGivesInBothRunForms) {
  RunSpec file_line;
  file_line.files["cat.dat"] = catalogue();
  file_line.args = with(pha_options, "cat.dat");
  const RunResult by_file_line = run_program(file_line);
  ASSERT_EQ(by_file_line.exit_status, 0);
  ASSERT_GT(by_file_line.out.size(), 1000u) << "the selection must not be empty";

  RunSpec file_dialogue;
  file_dialogue.files["cat.dat"] = catalogue();
  file_dialogue.files["orbsieve.ent"] = parameter_file({{1, "cat.dat"}, {27, "3"}, {31, "0.05"}});
  file_dialogue.stdin_bytes = "y\n";
  const RunResult by_file_dialogue = run_program(file_dialogue);
  ASSERT_EQ(by_file_dialogue.exit_status, 0);

  struct Case {
    const char* name;
    bool dialogue;
    std::string bytes;
  };
  for (const Case& c :
       {Case{"command line", false, catalogue()},
        Case{"command line, gzip through the FIFO", false, gzip_testing::gzip(catalogue())},
        Case{"dialogue", true, catalogue()},
        Case{"dialogue, gzip through the FIFO", true, gzip_testing::gzip(catalogue())}}) {
    SCOPED_TRACE(c.name);
    RunSpec setup;
    if (c.dialogue) {
      setup.files["orbsieve.ent"] = parameter_file({{1, "cat.fifo"}, {27, "3"}, {31, "0.05"}});
      setup.stdin_bytes = "y\n";
    } else {
      setup.args = with(pha_options, "cat.fifo");
    }
    setup.prepare = make_fifo;
    setup.while_running = [&](int, const fs::path& dir) { feed_fifo(dir / "cat.fifo", c.bytes); };
    setup.timeout_seconds = 60;
    expect_same_run(run_program(setup), c.dialogue ? by_file_dialogue : by_file_line);
  }
}

TEST(PipeCatalogue, ProcessSubstitutionGivesWhatTheFileGives) {
  RunSpec file;
  file.files["cat.dat"] = catalogue();
  file.args = with(pha_options, "cat.dat");
  const RunResult by_file = run_program(file);
  ASSERT_EQ(by_file.exit_status, 0);

  // As a user types it: orbsieve ... <(zcat MPCORB.DAT.gz); the program sees /dev/fd/N.
  std::string command = "exec \"$0\"";
  for (const std::string& arg : pha_options) command += " " + arg;
  for (const char* source : {"<(gzip -dc cat.gz)", "<(cat cat.gz)"}) {
    SCOPED_TRACE(source);
    RunSpec setup;
    setup.program = "/bin/bash";
    setup.args = {"-c", command + " " + source, program_path().string()};
    setup.files["cat.gz"] = gzip_testing::gzip(catalogue());
    setup.timeout_seconds = 60;
    expect_same_run(run_program(setup), by_file);
  }
}

TEST(PipeCatalogue, AFifoThatCannotBeReadIsRefused) {
  RunSpec setup;
  setup.args = {"-o", "sel", "cat.fifo"};
  setup.prepare = [](const fs::path& dir) {
    ASSERT_EQ(mkfifo((dir / "cat.fifo").c_str(), 0200), 0);
  };
  setup.unprivileged = true;  // root reads whatever the permission bits say
  setup.stdin_kind = Stdin::dev_null;
  const RunResult r = run_program(setup);
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.exit_status, 2);
  EXPECT_EQ(r.err, "orbsieve: cannot read catalogue cat.fifo: Permission denied\n");
  EXPECT_TRUE(r.files.empty());
}

}  // namespace
}  // namespace orbsieve::e2e
