#ifndef ORBSIEVE_RUN_PARAMETERS_H
#define ORBSIEVE_RUN_PARAMETERS_H

#include <optional>
#include <string>
#include <string_view>

#include "dynamics/search_limits.h"

namespace orbsieve {

/// Name of the parameter file, in the working directory.
inline constexpr const char parameter_file_name[] = "orbsieve.ent";

/// Reads the parameter file `file_name` on unit 1: 31 pairs of a label line (thrown
/// away) and a value line, into `limits`, then closes the unit and derives
/// the two report names (`base_name` as exactly 8 characters followed by
/// ".mpc" and ".dat").
///
/// Returned: an empty optional when the file is accepted; otherwise one
/// line (without line end) that refuses it: a value given as a null value
/// (a line beginning with a comma or a slash), or a planet number above 8.
/// Notes: a missing file is created empty; every reading fault ends the run
/// through the fatal I/O report before the catalogue is opened. `a_min` is
/// not raised here: the run driver does it after the planet choice.
std::optional<std::string> read_parameter_file(SearchLimits& limits,
                                               std::string_view file_name = parameter_file_name);

}  // namespace orbsieve

#endif
