// The interrupt and termination endings when the run finishes what it has read first: the first
// request only stops the reading, even a read that waits on a pipe whose writer stays; a second
// ends the run at once. Each case runs in a child process (death tests), since the endings end
// the process.

#include "textio/run_endings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "textio/staging.h"
#include "textio/units.h"

namespace orbsieve {
namespace {

using testing::StrEq;

// Standard input becomes a pipe whose writer stays open and silent, read on unit 1.
void read_a_silent_pipe_on_unit_1() {
  int fds[2];
  if (pipe(fds) != 0 || dup2(fds[0], 0) < 0) std::abort();
  connect_standard_input(1);
}

// Sends `sig` to the calling thread after `ms`, from a thread that never takes it.
std::thread signal_later(int sig, int ms) {
  const pthread_t target = pthread_self();
  sigset_t all;
  sigfillset(&all);
  sigset_t saved;
  pthread_sigmask(SIG_SETMASK, &all, &saved);
  std::thread sender([=] {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    pthread_kill(target, sig);
  });
  pthread_sigmask(SIG_SETMASK, &saved, nullptr);
  return sender;
}

TEST(RunEndingsDeathTest, AFirstRequestStopsAReadThatWaitsAndTheRunEndsAfterItsWork) {
  struct Case {
    int sig;
    const char* line;
  };
  for (const Case& c : {Case{SIGINT, "Interrupt\n"}, Case{SIGTERM, "Killed\n"}}) {
    SCOPED_TRACE(c.line);
    EXPECT_EXIT(
        {
          install_run_environment();
          read_a_silent_pipe_on_unit_1();
          set_finish_before_ending(true);
          std::thread sender = signal_later(c.sig, 100);
          // Without the request this read would wait for the writer for ever.
          const bool more = refill_input(io_unit(1));
          sender.join();
          if (more || !finish_requested()) std::_Exit(3);
          if (refill_input(io_unit(1))) std::_Exit(4);  // and every read after it
          set_finish_before_ending(false);
          end_if_finish_requested();
          std::_Exit(5);
        },
        testing::ExitedWithCode(1), StrEq(c.line));
  }
}

TEST(RunEndingsDeathTest, ASecondRequestEndsTheRunAtOnce) {
  EXPECT_EXIT(
      {
        install_run_environment();
        set_finish_before_ending(true);
        raise(SIGTERM);
        if (!finish_requested()) std::_Exit(3);
        raise(SIGINT);
        std::_Exit(4);
      },
      testing::ExitedWithCode(1), StrEq("Interrupt\n"));
}

TEST(RunEndingsDeathTest, WithoutFinishingFirstARequestEndsTheRunAtOnce) {
  EXPECT_EXIT(
      {
        install_run_environment();
        raise(SIGTERM);
        std::_Exit(4);
      },
      testing::ExitedWithCode(1), StrEq("Killed\n"));
  // Finishing first, switched off again before the request.
  EXPECT_EXIT(
      {
        install_run_environment();
        set_finish_before_ending(true);
        set_finish_before_ending(false);
        raise(SIGINT);
        std::_Exit(4);
      },
      testing::ExitedWithCode(1), StrEq("Interrupt\n"));
}

}  // namespace
}  // namespace orbsieve
