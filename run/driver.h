#ifndef ORBSIEVE_RUN_DRIVER_H
#define ORBSIEVE_RUN_DRIVER_H

#include <string_view>
#include <vector>

#include "catalogue/catalogue.h"
#include "catalogue/object_names.h"
#include "dynamics/search_limits.h"
#include "reports/reports.h"
#include "run/ephemerides.h"
#include "run/moid_models.h"
#include "run/reference.h"

namespace orbsieve {

/// The whole run: banner and answer, parameter file, planet, catalogue,
/// reports and the record loop. Never returns: the run ends by the normal
/// stop (status 0), a refusal of the parameter file (status 2), the fatal
/// I/O report (abort) or a signal ending (status 1).
[[noreturn]] void run_orbsieve();

/// The run after a "y" at the prompt (the line of plus signs, the parameter
/// file, the catalogue, the reports); never returns, as `run_orbsieve`.
[[noreturn]] void run_confirmed();

/// The command-line run (any argument given): the options, the parameter file they name, the
/// checks of the files named, then `run_selection` without banner and prompt. Never returns:
/// a refused command line or parameter file ends with one line on standard error and status 2,
/// before any file is created or changed; --help and --version print and end with status 0.
[[noreturn]] void run_command_line(int argc, char** argv);

/// Where a run's catalogue comes from.
struct CatalogueSource {
  std::string_view name;        ///< the file's name (trailing blanks dropped when opened)
  bool standard_input = false;  ///< read from standard input instead, in one pass
  /// The command-line run: the first data line may be a comet line (the MPC's CometEls.txt),
  /// and a change of layout partway ends the run.
  bool either_layout = false;
  /// Unit 1 is connected to it already (connect_catalogue), its first bytes perhaps read ahead.
  bool connected = false;
  /// Positioned at its first data line already (the layout found is `layout`).
  bool located = false;
  CatalogueLayout layout = CatalogueLayout::orbit;
};

/// The run from the planet choice on, as both the dialogue and the command line make it:
/// planet, catalogue, reports and the record loop, then the normal stop.
///
/// Given: limits, the run's windows (a_min is raised to 0.0001 here); catalogue, the
/// catalogue's file or standard input; files, where the selection goes;
/// moid_options, the MOID the window tests and the exact MOIDs of the table (the dialogue run:
/// the sampled search alone). A comet catalogue's MOID window is exact by default, and the
/// sampled model, given, is refused (status 2, one line) before any report file is made.
/// reference, the reference orbit and its windows (null: none), tested after every other
/// window the reading thread decides (its MOID window on the worker threads); pairs_d_max,
/// the largest distance of the pairs table (files.pairs_name), written after the selection;
/// object_names, the objects kept by name (--object; none: every object passes on to the
/// windows): an object named by none of them is passed over before any window.
/// Counts of objects whose epoch MOID could not be computed (epoch outside the planet model's
/// span) and of comet lines whose values cannot be an orbit go to standard error before the
/// stop, and so does a line for each name that named no object of the catalogue and each that
/// named several (all kept). ephemerides, the run's ephemerides and sky windows (null: none),
/// decided after every other window; the count of objects without an ephemeris goes to
/// standard error too.
[[noreturn]] void run_selection(SearchLimits& limits, const CatalogueSource& catalogue,
                                const ReportFiles& files, const MoidOptions& moid_options = {},
                                const ReferenceSieve* reference = nullptr,
                                double pairs_d_max = 0,
                                const std::vector<ObjectName>& object_names = {},
                                RunEphemerides* ephemerides = nullptr);

}  // namespace orbsieve

#endif
