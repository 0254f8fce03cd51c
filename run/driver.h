#ifndef ORBSIEVE_RUN_DRIVER_H
#define ORBSIEVE_RUN_DRIVER_H

namespace orbsieve {

/// The whole run: banner and answer, parameter file, planet, catalogue,
/// reports and the record loop. Never returns: the run ends by the normal
/// stop (status 0), a refusal of the parameter file (status 2), the fatal
/// I/O report (abort) or a signal ending (status 1).
[[noreturn]] void run_orbsieve();

}  // namespace orbsieve

#endif
