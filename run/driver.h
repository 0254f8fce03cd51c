#ifndef ORBSIEVE_RUN_DRIVER_H
#define ORBSIEVE_RUN_DRIVER_H

namespace orbsieve {

/// The whole run: banner and answer, parameter file, planet, catalogue,
/// reports and the record loop. Never returns: the run ends by the normal
/// stop (status 0), a refusal of the parameter file (status 2), the fatal
/// I/O report (abort) or a signal ending (status 1).
[[noreturn]] void run_orbsieve();

/// The run after a "y" at the prompt (the line of plus signs, the parameter
/// file, the catalogue, the reports); never returns, as `run_orbsieve`.
[[noreturn]] void run_confirmed();

}  // namespace orbsieve

#endif
