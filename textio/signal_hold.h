#ifndef ORBSIEVE_TEXTIO_SIGNAL_HOLD_H
#define ORBSIEVE_TEXTIO_SIGNAL_HOLD_H

// Used by the unit, staging and run-ending code of textio, and by the reports of a run that
// write an object's lines to several files.

#include <signal.h>

namespace orbsieve {

/// Holds off the interrupt and termination endings for its lifetime, so that
/// a signal ending never finds a unit's stream or staged lines half changed.
///
/// Notes: blocks SIGINT, SIGTERM and SIGHUP in the calling thread and restores the
/// previous mask when it goes; a signal that arrives meanwhile is delivered
/// then. Holds nest.
class SignalHold {
 public:
  SignalHold() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    sigprocmask(SIG_BLOCK, &set, &saved_);
  }
  ~SignalHold() { sigprocmask(SIG_SETMASK, &saved_, nullptr); }
  SignalHold(const SignalHold&) = delete;
  SignalHold& operator=(const SignalHold&) = delete;

 private:
  sigset_t saved_;
};

}  // namespace orbsieve

#endif
