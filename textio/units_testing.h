#ifndef ORBSIEVE_TEXTIO_UNITS_TESTING_H
#define ORBSIEVE_TEXTIO_UNITS_TESTING_H

// For tests and fuzzing only: the program never calls these. They let a test
// catch the run's endings instead of ending the process, and start each case
// from a fresh unit table. testing/fatal_io_testing.h holds a hook that
// throws.

#include <string>
#include <string_view>

#include "textio/run_endings.h"
#include "textio/units.h"

namespace orbsieve {

/// When set, `report_fatal_io` builds the report and hands it to `hook`
/// instead of printing it and aborting. The hook must not return (it
/// throws, typically); if it does, the run ends as usual.
using FatalIoHook = void (*)(const std::string& report, int code, std::string_view operation);
void set_fatal_io_hook(FatalIoHook hook);

/// When set, `stop_run` and `refuse_run` finish the files as usual and then
/// hand the exit status to `hook` instead of ending the process. The hook
/// must not return (it throws, typically).
using StopHook = void (*)(int status);
void set_stop_hook(StopHook hook);

/// Closes every unit except the standard streams and resets the unit table
/// and the state as at start-up.
void reset_units_for_tests();

}  // namespace orbsieve

#endif
