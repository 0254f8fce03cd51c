// The console dialogue at the start of a run: banner, answer, decline, end of
// input and the signal endings while the program waits at the prompt.

#include <gtest/gtest.h>
#include <signal.h>

#include "tests/e2e_harness.h"

namespace orbsieve::e2e {
namespace {

const std::string& banner() {
  static const std::string text = read_file(source_dir() / "tests/golden/banner.txt");
  return text;
}

const std::string plus_line = " " + std::string(54, '+') + "\n";

TEST(Entry, AnythingButYEndsNormallyAfterTheBanner) {
  for (const char* answer : {"n\n", "N\n", "x\n", "\n", " y\n", "\r\n", "no thanks"}) {
    SCOPED_TRACE(answer);
    RunSpec setup;
    setup.stdin_bytes = answer;
    RunResult r = run_program(setup);
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.out, banner());
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(r.files.empty());
  }
}

TEST(Entry, YStartsTheRun) {
  // The run goes on to the parameter file, which is missing here: it is
  // created empty, its first read meets the end of the file, and the ending
  // removes it again.
  for (const char* answer : {"yes\n", "Y\n", "Y", "y\r\n"}) {
    SCOPED_TRACE(answer);
    RunSpec setup;
    setup.stdin_bytes = answer;
    RunResult r = run_program(setup);
    EXPECT_FALSE(r.exited);
    EXPECT_EQ(r.term_signal, SIGABRT);
    EXPECT_EQ(r.out, banner() + plus_line);
    EXPECT_EQ(r.err,
              "list in: end of file\n"
              "apparent state: unit 1 named orbsieve.ent\n"
              "last format: list io\n"
              "lately reading sequential formatted external IO\n");
    EXPECT_TRUE(r.files.empty());
  }
}

TEST(Entry, EndOfInputAtThePromptIsAFatalReport) {
  for (Stdin kind : {Stdin::bytes, Stdin::closed, Stdin::dev_null}) {
    SCOPED_TRACE(static_cast<int>(kind));
    RunSpec setup;
    setup.stdin_kind = kind;
    RunResult r = run_program(setup);
    EXPECT_FALSE(r.exited);
    EXPECT_EQ(r.term_signal, SIGABRT);
    EXPECT_EQ(r.out, banner());
    EXPECT_EQ(r.err,
              "fmt: end of file\n"
              "apparent state: unit 5 (unnamed)\n"
              "last format: (a1)\n"
              "lately reading sequential formatted external IO\n");
    EXPECT_TRUE(r.files.empty());
  }
}

TEST(Entry, SignalsAtThePromptEndWithStatusOne) {
  struct Case {
    int signal;
    const char* line;
  };
  for (const Case& c : {Case{SIGINT, "Interrupt\n"}, Case{SIGTERM, "Killed\n"}}) {
    SCOPED_TRACE(c.line);
    RunSpec setup;
    setup.stdin_kind = Stdin::open_idle;
    setup.signal = c.signal;
    setup.signal_after = "ready to run (y/n) ?";
    RunResult r = run_program(setup);
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.err, c.line);
    EXPECT_EQ(r.out, banner());
    EXPECT_TRUE(r.files.empty());
  }
}

TEST(Entry, TrapSignalsAtThePromptEndWithAnAbort) {
  struct Case {
    int signal;
    const char* line;
  };
  for (const Case& c : {Case{SIGFPE, "Floating Exception\n"}, Case{SIGABRT, "IOT Trap\n"}}) {
    SCOPED_TRACE(c.line);
    RunSpec setup;
    setup.stdin_kind = Stdin::open_idle;
    setup.signal = c.signal;
    setup.signal_after = "ready to run (y/n) ?";
    RunResult r = run_program(setup);
    EXPECT_FALSE(r.exited);
    EXPECT_EQ(r.term_signal, SIGABRT);
    EXPECT_EQ(r.err, c.line);
    EXPECT_TRUE(r.files.empty());
  }
}

}  // namespace
}  // namespace orbsieve::e2e
