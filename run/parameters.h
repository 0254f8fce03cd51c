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

/// A complete parameter file, or why it cannot be written.
struct ParameterFileText {
  std::string text;   ///< 62 lines: a label line before each value line
  std::string error;  ///< empty when the file can be written; else one line saying why not
};

/// The parameter file that makes the dialogue run use `limits`, the catalogue `catalogue` and
/// the report base `base`: read back, it gives every window and the planet to the bit.
///
/// Notes: numbers are written as the shortest text that reads back to the same double; names
/// are quoted (a quote inside is doubled), so blanks, commas and slashes in them are kept.
/// A name that is empty, longer than its field (12 characters for the catalogue, 8 for the
/// base) or that holds a control character is refused: `error` says which and why.
ParameterFileText parameter_file_text(const SearchLimits& limits, std::string_view catalogue,
                                      std::string_view base);

}  // namespace orbsieve

#endif
