#ifndef ORBSIEVE_RUN_COMMAND_LINE_H
#define ORBSIEVE_RUN_COMMAND_LINE_H

// The command-line run: `orbsieve [OPTIONS] [CATALOGUE]`. Options give the
// windows, the planet, the parameter file that starts the settings, and
// where the reports go; the run itself is the dialogue run's, without the
// banner and the prompt.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dynamics/search_limits.h"
#include "run/moid_models.h"
#include "run/observing.h"
#include "run/reference.h"

namespace orbsieve {

/// One window given on the command line: either end may be left open.
struct WindowOption {
  int window = 0;             ///< index into the window table (command_line.cpp)
  std::optional<double> min;  ///< lower end; none: open
  std::optional<double> max;  ///< upper end; none: open
};

/// What the command line asks for.
struct CommandLine {
  enum class Action { run, help, version } action = Action::run;
  std::optional<std::string> params;        ///< -p, --params FILE
  std::optional<std::string> catalogue;     ///< CATALOGUE; "-" is standard input
  std::optional<std::string> output;        ///< -o, --output BASE
  std::optional<std::string> write_params;  ///< --write-params FILE
  std::optional<std::int32_t> planet;       ///< --planet N, 0..8
  std::vector<WindowOption> windows;        ///< in the order given; a later one wins
  bool quiet = false;                       ///< -q, --quiet: no listing
  bool csv = false;                         ///< --csv: also the table BASE.csv
  /// --moid-model; exact unless given (the dialogue run alone tests the sampled MOID).
  MoidModelKind moid_model = MoidModelKind::exact;
  std::uint32_t classes = every_orbit_class;  ///< --class LIST: bit 1 << OrbitClass of each
  std::uint16_t flags = 0;                    ///< --flag NAME, repeatable: MPC flag bits
  bool moid_model_given = false;                   ///< --moid-model was given
  std::optional<std::string> reference;            ///< --reference ORBIT
  std::optional<std::string> reference_catalogue;  ///< --reference-catalogue FILE
  ReferenceWindows reference_windows;              ///< --dsh, --dd, --dh, --moid-ref
  std::optional<double> pairs;                     ///< --pairs DMAX (m/s)
  std::vector<std::string> objects;                ///< --object NAME, repeatable, as given
  /// --column-table FILE: the table also in the column form the Python module reads
  /// (reports/column_table.h); the module's own option, not listed by --help. Needs --csv.
  std::optional<std::string> column_table;
  std::optional<double> at_jd_utc;                 ///< --at TIME, as a UTC Julian Date
  std::optional<SiteOption> site;                  ///< --site; none: the geocentre
  /// --ephemeris-model; nbody unless given.
  EphemerisModelKind ephemeris_model = EphemerisModelKind::nbody;
  bool ephemeris_model_given = false;
  SkyWindows sky_windows;                          ///< --V, --elong, --dec, --delta, --rate, --alt
};

/// Reads the arguments (argv[1] .. argv[argc-1]; argv[0] is not read).
///
/// Returned: the command line, or one line (without "orbsieve: " and without line end) that
/// says what is wrong: an unknown option, an ambiguous prefix of long options (naming them),
/// a value given to an option that takes none, a missing value, a value that is not a number
/// or a MIN:MAX pair, a number out of range, a planet outside 0..8, an unknown orbit class or
/// flag name (the line then lists the valid names), a blank --object name, --class, --flag or
/// --object with --write-params, two catalogues; --dsh, --dd, --dh, --moid-ref or
/// --reference-catalogue without --reference, a window on the reference with --write-params,
/// --pairs not a number >= 0; a time (--at) or a place (--site) that cannot be read (see
/// parse_time and parse_site), an --ephemeris-model other than nbody or twobody; --site,
/// --ephemeris-model, --V, --elong, --dec, --delta, --rate or --alt without --at, --alt
/// without --site (or with the geocentre), a sky window with --write-params, --column-table
/// without --csv. --at alone is accepted: the table (--csv) gains the ephemeris columns.
/// Whether files exist is not checked here. A window whose MIN exceeds its MAX is accepted
/// (it selects nothing).
/// Notes: options and the catalogue may come in any order; "--" ends the options. A later
/// --class replaces an earlier one; the flags of every --flag are required together.
struct ParsedCommandLine {
  CommandLine line;
  std::string error;  ///< empty when the command line is accepted
};
ParsedCommandLine parse_command_line(int argc, char** argv);

/// The usage text of --help: every option on a line of its own and an example.
std::string usage_text();

/// "orbsieve <version>" and a line end, for --version.
std::string version_text();

/// Every window fully open (closed ends at plus and minus the largest double, which no value of
/// the catalogue passes beyond but an infinity), no planet, blank names.
SearchLimits open_limits();

/// Whether the program can read the file `path` (a catalogue or parameter file named on the
/// command line, which is never created). Returned: empty, or one line naming `what` and the
/// path and saying what is wrong (the system's text, or that it is a directory).
std::string check_input_file(const std::string& path, const char* what);

/// Whether the catalogue `path` is compressed in a form that is not read (xz, bzip2, zstd,
/// zlib), by its first bytes. Returned: empty (also for a file that cannot be read, which
/// check_input_file reports), or one line naming the file and its compression.
/// Notes: `path` "-" is standard input. Only a regular file (standard input redirected from
/// one, too) is looked at; a pipe, a FIFO or a device keeps its bytes for the run, which looks
/// at them once it has connected the catalogue (catalogue_unread_compression).
std::string check_catalogue_compression(const std::string& path);

/// The refusal of the catalogue `path` ("-": standard input) compressed with `kind` (as
/// `unread_compression` names it): one line naming both. Empty when `kind` is empty.
std::string unread_compression_refusal(const std::string& path, std::string_view kind);

/// Whether the options can apply: --moid, --tisserand and --moid-model need a planet (1..8,
/// from --planet or the parameter file). Returned: empty, or one line that says what is wrong
/// (e.g. "--moid needs --planet").
/// Notes: a parameter file written by --write-params holds no MOID model, whatever the run's:
/// the dialogue run that reads it tests the sampled MOID, as --moid-model sampled does.
std::string check_planet_options(const CommandLine& line, const SearchLimits& limits);

/// The note of a run whose --write-params file will not reproduce its MOID window: the run
/// tests an exact MOID (exact or epoch) and a MOID window with a planet is set. Returned: empty
/// when there is nothing to say, else one line (without "orbsieve: ") saying that the file's
/// dialogue run tests the sampled MOID. `limits` as apply_options leaves them.
std::string write_params_note(const CommandLine& line, const SearchLimits& limits);

/// Whether report files can be made with the base `base`: its directory must exist. Returned:
/// empty, or one line that says what is wrong.
std::string check_output_base(const std::string& base);

/// Whether the run can write the file `path` (`what` names it in the message): an existing file
/// must open for writing (it is not changed here), a missing one must be creatable in its
/// directory (it is made and removed again). A FIFO passes: the run opens it. Returned: empty,
/// or one line that says what is wrong ("cannot write selection file /proc/x.mpc: ...").
std::string check_output_file(const std::string& path, const char* what);

/// Puts the command line's windows, orbit classes, flags and planet over `limits`, in the order
/// given.
void apply_options(const CommandLine& line, SearchLimits& limits);

}  // namespace orbsieve

#endif
