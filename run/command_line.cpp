/*
 * Reads the command line with getopt_long into a CommandLine and reports the first fault as a
 * message instead of stopping the program. Each element window becomes a WindowOption that carries
 * its index in real_windows, while sky and reference windows are stored straight into fixed
 * arrays. After every option is read, the cross-option rules are checked and any remaining word is
 * taken as the catalogue. The file checks here probe inputs and outputs without consuming or
 * keeping them. open_limits then apply_options turn the parsed windows into SearchLimits: every
 * window starts open and only those given overwrite it.
 */
#include "run/command_line.h"

#include <fcntl.h>
#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>

#include "catalogue/mpc_flags.h"
#include "dynamics/orbit_class.h"
#include "textio/compressed_input.h"

namespace orbsieve {
namespace {

// A window of the command line and the members of SearchLimits it sets. The number of
// oppositions is the one whole-number window.
struct WindowEntry {
  // name is the long option's word, meaning is its --help text, and min and max point at the
  // SearchLimits members that the window's two ends fill.
  const char* name;
  const char* meaning;
  double SearchLimits::*min;
  double SearchLimits::*max;
};

// A window's position in this table is its index: window_code plus the index is its getopt_long
// code, and apply_options and check_planet_options look the entry up by that index.
constexpr std::array<WindowEntry, 13> real_windows = {{
    {"a", "semimajor axis (au)", &SearchLimits::a_min, &SearchLimits::a_max},
    {"e", "eccentricity", &SearchLimits::e_min, &SearchLimits::e_max},
    {"i", "inclination (deg)", &SearchLimits::i_min, &SearchLimits::i_max},
    {"q", "perihelion distance (au)", &SearchLimits::peri_min, &SearchLimits::peri_max},
    {"Q", "aphelion distance (au)", &SearchLimits::aphel_min, &SearchLimits::aphel_max},
    {"H", "absolute magnitude", &SearchLimits::h_min, &SearchLimits::h_max},
    {"argper", "argument of perihelion (deg)", &SearchLimits::argper_min,
     &SearchLimits::argper_max},
    {"node", "longitude of the ascending node (deg)", &SearchLimits::node_min,
     &SearchLimits::node_max},
    {"M", "mean anomaly (deg)", &SearchLimits::m_min, &SearchLimits::m_max},
    {"lonper", "longitude of perihelion (deg)", &SearchLimits::lonper_min,
     &SearchLimits::lonper_max},
    {"lonmed", "mean longitude (deg)", &SearchLimits::lonmed_min, &SearchLimits::lonmed_max},
    {"tisserand", "Tisserand parameter with the planet", &SearchLimits::tiss_min,
     &SearchLimits::tiss_max},
    {"moid", "MOID with the planet (au); also bounds the search", &SearchLimits::moid_min,
     &SearchLimits::moid_max},
}};
// The opps window takes index 13, one past the last real window, so every use of
// real_windows[w.window] first tests for opps_window.
constexpr int opps_window = static_cast<int>(real_windows.size());

// getopt_long codes of the options without a short form; a window's code is its index plus
// window_code.
enum Code : int {
  // The codes start at 256, above any short-option character, so they cannot clash with the
  // letters of ":p:o:yqhV".
  planet_code = 256,
  write_params_code,
  csv_code,
  moid_model_code,
  class_code,
  flag_code,
  reference_code,
  reference_catalogue_code,
  pairs_code,
  object_code,
  column_table_code,
  at_code,
  site_code,
  ephemeris_model_code,
  // The three window ranges start at 512, 576 and 640. The default branch of parse_command_line
  // tells them apart only by these ranges, so each family must fit below the next start.
  window_code = 512,
  sky_window_code = 576,
  reference_window_code = 640,
};

// The largest double marks an end of a window that was left empty; a lower end uses its negation.
constexpr double open_end = std::numeric_limits<double>::max();

// The names of --flag and the MPC flag bits they require.
struct FlagName {
  const char* name;
  std::uint16_t bit;
};
// The --flag names; repeated flags OR their bits together.
constexpr std::array<FlagName, 4> flag_names = {{
    {"neo", mpc_neo},
    {"km-neo", mpc_km_neo},
    {"pha", mpc_pha},
    {"critical", mpc_critical},
}};

// "--class LIST: ..." naming every class, for a list that names an unknown one.
std::string class_refusal(std::string_view list, std::string_view why) {
  // Lists the classes as " IEO,ATE,..." in the order of OrbitClass values 0 ..
  // orbit_class_count-1.
  std::string text =
      "--class " + std::string(list) + ": " + std::string(why) + "; give one or more of";
  for (int k = 0; k < orbit_class_count; ++k) {
    text += k == 0 ? " " : ",";
    text += orbit_class_name(static_cast<OrbitClass>(k));
  }
  return text + " (comma-separated)";
}

// A comma-separated list of class names. Returns an error text, empty when it is accepted.
std::string parse_classes(std::string_view list, std::uint32_t& classes) {
  // The set is built locally and stored only after every name is accepted, so a refused list
  // leaves classes as it was.
  std::uint32_t set = 0;
  std::string_view rest = list;
  for (;;) {
    const std::size_t comma = rest.find(',');
    const std::string_view name = rest.substr(0, comma);
    // An empty name comes from an empty list, a doubled comma or a trailing comma, for example
    // "MBA,,TNO" or "MBA,", and is refused with its own wording.
    const std::optional<OrbitClass> c = orbit_class_from_name(name);
    if (!c) {
      return class_refusal(list, name.empty() ? std::string("an empty class name")
                                              : "unknown orbit class " + std::string(name));
    }
    // Each class sets the bit at its enum value; the result replaces the default set and is not
    // added to it.
    set |= std::uint32_t{1} << static_cast<unsigned>(*c);
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  classes = set;
  return {};
}

std::string parse_flag(std::string_view name, std::uint16_t& flags) {
  for (const FlagName& f : flag_names) {
    if (name == f.name) {
      // Bits accumulate, so "--flag neo --flag pha" requires both flags.
      flags = static_cast<std::uint16_t>(flags | f.bit);
      return {};
    }
  }
  return "--flag " + std::string(name) + ": unknown flag; give neo, km-neo, pha or critical";
}

enum class NumberText { ok, not_a_number, out_of_range };

// A number that fills the whole text, finite; one too large or too small for T is out of range.
template <typename T>
NumberText read_number(std::string_view text, T& value) {
  // Empty text is reported as not a number.
  if (text.empty()) return NumberText::not_a_number;
  const char* first = text.data();
  if (*first == '+') ++first;  // from_chars takes no plus sign
  const char* last = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(first, last, value);
  // Text left over after the number makes it not a number, for example "1.5au". This also covers
  // text with no digits at all, because from_chars then leaves ptr at the start. The plain "+" is
  // the exception: once its sign is skipped, ptr already equals last, and the error code check
  // below refuses it.
  if (ptr != last) return NumberText::not_a_number;
  // On overflow from_chars still moves ptr past the matched digits, so "1e999" reaches this line
  // and is reported as out of range rather than as not a number.
  if (ec == std::errc::result_out_of_range) return NumberText::out_of_range;
  if (ec != std::errc()) return NumberText::not_a_number;
  if constexpr (std::is_floating_point_v<T>) {
    // Floating-point from_chars accepts "inf" and "nan", which are refused here as not a number.
    if (!std::isfinite(value)) return NumberText::not_a_number;
  }
  return NumberText::ok;
}

template <typename T>
bool parse_number(std::string_view text, T& value) {
  return read_number(text, value) == NumberText::ok;
}

// Why an end of a window is refused: empty when it is read into `value`.
template <typename T>
std::string number_fault(std::string_view text, T& value, const char* kind) {
  // The cases are matched for every value of NumberText, so falling out of the switch means
  // not_a_number.
  switch (read_number(text, value)) {
    case NumberText::ok:
      return {};
    case NumberText::out_of_range:
      return std::string(text) + " is out of range";
    case NumberText::not_a_number:
      break;
  }
  return std::string(text) + " is not " + kind;
}

// "MIN:MAX" with either end empty. Returns an error text, empty when the value is accepted.
std::string parse_window(int window, const char* option, std::string_view value,
                         WindowOption& out) {
  // The prefix quotes the option and value as written; for example "--H abc:" gives "--H abc:: ",
  // followed by the reason.
  const std::string prefix = std::string("--") + option + " " + std::string(value) + ": ";
  const std::size_t colon = value.find(':');
  // Exactly one colon is required: "22" and "1:2:3" are both refused, while ":", with both ends
  // empty, is accepted as a fully open window.
  if (colon == std::string_view::npos || value.find(':', colon + 1) != std::string_view::npos) {
    return prefix + "give a window as MIN:MAX (either end may be left empty)";
  }
  // An empty end leaves its target untouched, and the caller reads an unset end as open.
  out.window = window;
  const std::string_view ends[2] = {value.substr(0, colon), value.substr(colon + 1)};
  std::optional<double>* targets[2] = {&out.min, &out.max};
  for (int k = 0; k < 2; ++k) {
    if (ends[k].empty()) continue;
    // The number of oppositions is read as an int32 first. A real number with no fractional part
    // that fits in int32 is also accepted, so "2e1" gives 20, while "2.5" and "1e10" keep the
    // whole-number fault.
    if (window == opps_window) {
      std::int32_t n = 0;
      std::string fault = number_fault(ends[k], n, "a whole number");
      // A whole number may be written as a real one: 1.0, 2e1.
      double x = 0;
      if (!fault.empty() && parse_number(ends[k], x) && x == std::trunc(x) &&
          x >= std::numeric_limits<std::int32_t>::min() &&
          x <= std::numeric_limits<std::int32_t>::max()) {
        n = static_cast<std::int32_t>(x);
        fault.clear();
      }
      if (!fault.empty()) return prefix + fault;
      *targets[k] = n;
    } else {
      double x = 0;
      if (std::string fault = number_fault(ends[k], x, "a number"); !fault.empty()) {
        return prefix + fault;
      }
      *targets[k] = x;
    }
  }
  return {};
}

// What the options of the ephemerides need: a time for all of them, a site on the ground for
// the altitude; the parameter file has no place for their windows.
std::string check_sky_options(const CommandLine& line) {
  // Every sky-related option is refused without a time, checking the sky windows first, then
  // --site, then --ephemeris-model.
  if (!line.at_jd_utc) {
    for (std::size_t k = 0; k < sky_window_count; ++k) {
      if (line.sky_windows.given[k]) {
        return std::string("--") + sky_window_names[k].name +
               " needs --at (the time of the ephemerides: --at now, --at 2026-12-14T22:00)";
      }
    }
    if (line.site) return "--site needs --at (the time of the ephemerides)";
    if (line.ephemeris_model_given) return "--ephemeris-model needs --at (the time of the ephemerides)";
  }
  // An altitude needs a place on the ground, so a missing site and the geocentre site are both
  // refused.
  if (line.sky_windows.has(SkyWindow::alt) &&
      (!line.site || line.site->kind == SiteOption::Kind::geocentre)) {
    return "--alt needs --site on the ground (an observatory code or LON,LAT,HEIGHT)";
  }
  // The parameter file written by --write-params cannot hold sky windows, so the two are refused
  // together.
  if (line.write_params && line.sky_windows.any()) {
    return "--write-params: a parameter file has no place for --V, --elong, --dec, --delta, "
           "--rate and --alt; write it without them and give them beside --params";
  }
  return {};
}

// The lines of --help for the sky windows.
std::string sky_window_usage() {
  std::string text;
  for (const SkyWindowName& w : sky_window_names) {
    std::string option = std::string("      --") + w.name + " MIN:MAX";
    // Each option is padded to 27 columns so the meanings line up; a longer option would be cut,
    // not wrapped.
    option.resize(27, ' ');
    text += option + w.meaning + " window\n";
  }
  return text;
}

std::vector<option> long_options() {
  // getopt_long matches unique prefixes of these names, so adding a name can make an existing
  // abbreviation ambiguous.
  std::vector<option> options = {
      {"params", required_argument, nullptr, 'p'},
      {"output", required_argument, nullptr, 'o'},
      {"yes", no_argument, nullptr, 'y'},
      {"quiet", no_argument, nullptr, 'q'},
      {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, 'V'},
      {"planet", required_argument, nullptr, planet_code},
      {"write-params", required_argument, nullptr, write_params_code},
      {"csv", no_argument, nullptr, csv_code},
      {"moid-model", required_argument, nullptr, moid_model_code},
      {"class", required_argument, nullptr, class_code},
      {"flag", required_argument, nullptr, flag_code},
      {"object", required_argument, nullptr, object_code},
      {"at", required_argument, nullptr, at_code},
      {"site", required_argument, nullptr, site_code},
      {"ephemeris-model", required_argument, nullptr, ephemeris_model_code},
  };
  // The code of a sky window is sky_window_code plus its index in sky_window_names; the default
  // branch of parse_command_line relies on this.
  for (std::size_t k = 0; k < sky_window_names.size(); ++k) {
    options.push_back({sky_window_names[k].name, required_argument, nullptr,
                       sky_window_code + static_cast<int>(k)});
  }
  for (std::size_t k = 0; k < real_windows.size(); ++k) {
    options.push_back(
        {real_windows[k].name, required_argument, nullptr, window_code + static_cast<int>(k)});
  }
  options.push_back({"opps", required_argument, nullptr, window_code + opps_window});
  options.push_back({"reference", required_argument, nullptr, reference_code});
  options.push_back(
      {"reference-catalogue", required_argument, nullptr, reference_catalogue_code});
  options.push_back({"pairs", required_argument, nullptr, pairs_code});
  options.push_back({"column-table", required_argument, nullptr, column_table_code});
  for (std::size_t k = 0; k < reference_window_names.size(); ++k) {
    options.push_back({reference_window_names[k].name, required_argument, nullptr,
                       reference_window_code + static_cast<int>(k)});
  }
  // getopt_long needs this all-zero entry to find the table's end, and long_option_fault stops at
  // it too.
  options.push_back({nullptr, 0, nullptr, 0});
  return options;
}

// The option as the user wrote it, without a value: a short one from its letter (it may share
// its word with others, as in -qo), a long one from its word.
std::string option_text(char** argv, int index, int short_option) {
  // Codes below 128 are the short letters. For example, a missing value in "-qo" is reported as
  // "-o".
  if (short_option > 0 && short_option < 128)
    return std::string("-") + static_cast<char>(short_option);
  // A long option is quoted from its argv word with any "=value" cut off, for example "--H=x"
  // gives "--H".
  std::string text = argv[index];
  return text.substr(0, text.find('='));
}

// What is wrong with the long option `word` ("--name" or "--name=value") that getopt_long
// refused: a value given to an option that takes none, a prefix of several options, or no
// such option.
std::string long_option_fault(std::string_view word, const std::vector<option>& options) {
  // name is the part after "--" and before any '=': for "--planet=3" it is "planet".
  const std::size_t equals = word.find('=');
  const std::string_view name =
      word.substr(2, equals == std::string_view::npos ? word.npos : equals - 2);
  std::vector<const option*> matches;
  for (const option& o : options) {
    if (o.name == nullptr) break;
    const std::string_view candidate = o.name;
    // An exact match wins even when it is also the prefix of other names. For example, "--a" names
    // the a window and is not an abbreviation of --argper or --at.
    if (candidate == name) {
      matches.assign(1, &o);
      break;
    }
    // Every name that starts with the written word is a candidate, so "--mo" matches at least
    // --moid and --moid-model. An empty name ("--=x") matches no candidate.
    if (!name.empty() && candidate.substr(0, name.size()) == name) matches.push_back(&o);
  }
  const std::string written = "--" + std::string(name);
  // Candidates are listed alphabetically, not in table order, so the message does not depend on
  // how the table is built.
  if (matches.size() > 1) {
    std::sort(matches.begin(), matches.end(), [](const option* x, const option* y) {
      return std::string_view(x->name) < std::string_view(y->name);
    });
    std::string names;
    for (const option* o : matches) {
      names += std::string(names.empty() ? "" : ", ") + "--" + o->name;
    }
    return "option " + written + " is ambiguous: it may be " + names;
  }
  // With a single match, the only fault left to name here is a value given to an option that takes
  // none.
  if (matches.size() == 1 && equals != std::string_view::npos &&
      matches[0]->has_arg == no_argument) {
    return std::string("option --") + matches[0]->name + " takes no value";
  }
  // Every other refusal is reported as an unknown option, including words that match no name.
  return "unknown option " + written + " (orbsieve --help lists the options)";
}

}  // namespace

std::string check_input_file(const std::string& path, const char* what) {
  struct stat fifo {};
  // stat is tried first because opening a FIFO here would act as its reader.
  if (::stat(path.c_str(), &fifo) == 0 && S_ISFIFO(fifo.st_mode)) {
    // Not opened here: its writer would take this opening for the run's and could find the
    // FIFO without a reader before the run opens it.
    if (::access(path.c_str(), R_OK) == 0) return {};
    return std::string("cannot read ") + what + " " + path + ": " + std::strerror(errno);
  }
  // Opening a directory read-only succeeds, so the fstat that follows is what refuses it.
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return std::string("cannot read ") + what + " " + path + ": " + std::strerror(errno);
  struct stat st {};
  const bool directory = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
  ::close(fd);
  if (directory) return std::string("cannot read ") + what + " " + path + ": it is a directory";
  return {};
}

std::string check_catalogue_compression(const std::string& path) {
  // Only a regular file can be looked at without taking bytes from the run (a pipe's, a
  // FIFO's); standard input redirected from one is read where the run will start reading.
  const bool standard_input = path == "-";
  struct stat st {};
  // Only a regular file, reached by path or redirected to standard input, is probed. Anything
  // else, or a failed stat, passes and is left to the run itself.
  if ((standard_input ? ::fstat(STDIN_FILENO, &st) : ::stat(path.c_str(), &st)) != 0 ||
      !S_ISREG(st.st_mode)) {
    return {};
  }
  std::array<char, unread_compression_magic_size> first{};
  ssize_t n = 0;
  if (standard_input) {
    // pread at the current offset leaves the offset unmoved, so the run still reads from where the
    // shell left standard input. lseek fails on a stream that cannot seek, which gives n = 0.
    const off_t at = ::lseek(STDIN_FILENO, 0, SEEK_CUR);
    n = at < 0 ? 0 : ::pread(STDIN_FILENO, first.data(), first.size(), at);
  } else if (const int fd = ::open(path.c_str(), O_RDONLY); fd >= 0) {
    n = ::read(fd, first.data(), first.size());
    ::close(fd);
  }
  // An empty file or a failed read gives no refusal here.
  if (n <= 0) return {};
  return unread_compression_refusal(
      path, unread_compression(std::string_view(first.data(), static_cast<std::size_t>(n))));
}

std::string unread_compression_refusal(const std::string& path, std::string_view kind) {
  // An empty kind means the first bytes matched no compression that is refused.
  if (kind.empty()) return {};
  return (path == "-" ? "- (standard input)" : path) + " is compressed with " +
         std::string(kind) + ", which is not read: unpack it, or use gzip";
}

std::string check_planet_options(const CommandLine& line, const SearchLimits& limits) {
  // A planet below 1 means none. The opps window is skipped before real_windows is indexed,
  // because its index lies past the table.
  if (limits.planet < 1) {
    for (const WindowOption& w : line.windows) {
      if (w.window == opps_window) continue;
      const std::string_view name = real_windows[static_cast<std::size_t>(w.window)].name;
      if (name == "moid" || name == "tisserand") {
        return "--" + std::string(name) + " needs --planet";
      }
    }
    if (line.moid_model_given) return "--moid-model needs --planet";
  }
  return {};
}

std::string write_params_note(const CommandLine& line, const SearchLimits& limits) {
  // This is only a note, not a refusal. It is given only when a parameter file is written, the
  // MOID model is not sampled, a planet is set and the MOID window is not open at both ends.
  if (!line.write_params || line.moid_model == MoidModelKind::sampled || limits.planet < 1 ||
      (limits.moid_min <= -open_end && limits.moid_max >= open_end)) {
    return {};
  }
  // The note names the model this run tests, exact or epoch, against the sampled one that the
  // parameter file's run tests.
  return *line.write_params + " holds the windows but no MOID model: the dialogue run that " +
         "reads it tests the sampled MOID, as --moid-model sampled does, where this run tests " +
         (line.moid_model == MoidModelKind::exact ? "the exact" : "the epoch") + " MOID";
}

std::string check_output_base(const std::string& base) {
  // For "out/pha" the last part is "pha" and the directory is "out"; for "/pha" the directory is
  // "/".
  const std::size_t slash = base.rfind('/');
  // The last component names the files: empty, "." or ".." would make hidden files or name
  // a directory.
  const std::string_view last =
      std::string_view(base).substr(slash == std::string::npos ? 0 : slash + 1);
  // An empty last part comes from an empty base or one that ends in '/', as in "out/".
  if (last.empty() || last == "." || last == "..") {
    return "--output " + base + ": give a base name for the report files";
  }
  if (slash == std::string::npos) return {};
  // A base with no slash names files in the working directory and needs no directory check.
  const std::string dir = slash == 0 ? "/" : base.substr(0, slash);
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    return "cannot write the reports " + base + ".*: no directory " + dir;
  }
  return {};
}

std::string check_output_file(const std::string& path, const char* what) {
  const auto refusal = [&](const char* why) {
    return std::string("cannot write ") + what + " " + path + ": " + why;
  };
  struct stat st {};
  // An existing path is probed without being changed; a missing one is made and then removed
  // below.
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return refusal("it is a directory");
    // A FIFO is opened by the run itself, which then waits for its reader.
    if (S_ISFIFO(st.st_mode)) return {};
    // Opened without truncation: the file keeps its bytes until the run empties it.
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return refusal(std::strerror(errno));
    ::close(fd);
    return {};
  }
  // Made and taken away again: the run makes it for good once every check has passed.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return refusal(std::strerror(errno));
  ::close(fd);
  ::unlink(path.c_str());
  return {};
}

ParsedCommandLine parse_command_line(int argc, char** argv) {
  ParsedCommandLine result;
  CommandLine& line = result.line;
  // getopt_long reads this table on every call, so it lives for the whole loop.
  const std::vector<option> options = long_options();
  opterr = 0;  // the messages are the program's own
  // Parsing starts at argv[1] on every call to parse_command_line.
  optind = 1;
  for (;;) {
    const int before = optind;
    // The leading ':' makes a missing value return ':' instead of '?', so the two faults get
    // different messages below.
    const int code = getopt_long(argc, argv, ":p:o:yqhV", options.data(), nullptr);
    // GNU getopt_long moves words that are not options after the options, so once it returns -1
    // the words from optind on are the catalogue.
    if (code == -1) break;
    switch (code) {
      case 'p':
        line.params = optarg;
        break;
      case 'o':
        line.output = optarg;
        break;
      case 'y':
        // -y has no effect on the command-line run.
        break;  // the command-line run never asks
      case 'q':
        line.quiet = true;
        break;
      case 'h':
        line.action = CommandLine::Action::help;
        break;
      case 'V':
        line.action = CommandLine::Action::version;
        break;
      case write_params_code:
        line.write_params = optarg;
        break;
      case csv_code:
        line.csv = true;
        break;
      case moid_model_code: {
        const std::string_view model = optarg;
        // The flag is set before the model is checked; a refused model returns at once anyway.
        line.moid_model_given = true;
        if (model == "sampled") {
          line.moid_model = MoidModelKind::sampled;
        } else if (model == "exact") {
          line.moid_model = MoidModelKind::exact;
        } else if (model == "epoch") {
          line.moid_model = MoidModelKind::epoch;
        } else {
          // The first fault ends parsing, and any options after it are not read.
          result.error = std::string("--moid-model ") + optarg + ": give sampled, exact or epoch";
          return result;
        }
        line.moid_model_given = true;
        break;
      }
      case class_code:
        result.error = parse_classes(optarg, line.classes);
        if (!result.error.empty()) return result;
        break;
      case flag_code:
        result.error = parse_flag(optarg, line.flags);
        if (!result.error.empty()) return result;
        break;
      case object_code:
        // A value of only spaces and tabs is refused; any other text is kept as written,
        // surrounding blanks included.
        if (std::string_view(optarg).find_first_not_of(" \t") == std::string_view::npos) {
          result.error = "--object: give a name or number (e.g. --object 3200, --object 109P)";
          return result;
        }
        line.objects.emplace_back(optarg);
        break;
      case planet_code: {
        std::int32_t n = -1;
        // n starts at -1, so a parse failure cannot leave an accepted value, and only 0 to 8 are
        // taken.
        if (!parse_number(std::string_view(optarg), n) || n < 0 || n > 8) {
          result.error = std::string("--planet ") + optarg +
                         ": give 1 (Mercury) to 8 (Neptune), or 0 for none";
          return result;
        }
        line.planet = n;
        break;
      }
      case reference_code:
        line.reference = optarg;
        break;
      case reference_catalogue_code:
        line.reference_catalogue = optarg;
        break;
      case pairs_code: {
        double d = -1;
        // parse_number already refuses inf and nan, so d is finite; 0 is allowed.
        if (!parse_number(std::string_view(optarg), d) || d < 0) {
          result.error = std::string("--pairs ") + optarg +
                         ": give the largest pair distance in m/s, a number >= 0";
          return result;
        }
        line.pairs = d;
        break;
      }
      case column_table_code:
        line.column_table = optarg;
        break;
      case at_code: {
        double jd = 0;
        // The current clock is passed so that parse_time can resolve "now".
        result.error = parse_time(optarg, clock_jd_utc(), jd);
        if (!result.error.empty()) return result;
        line.at_jd_utc = jd;
        break;
      }
      case site_code: {
        SiteOption site;
        result.error = parse_site(optarg, site);
        if (!result.error.empty()) return result;
        line.site = site;
        break;
      }
      case ephemeris_model_code: {
        const std::string_view model = optarg;
        if (model == "nbody") {
          line.ephemeris_model = EphemerisModelKind::nbody;
        } else if (model == "twobody") {
          line.ephemeris_model = EphemerisModelKind::twobody;
        } else {
          result.error = std::string("--ephemeris-model ") + optarg + ": give nbody or twobody";
          return result;
        }
        line.ephemeris_model_given = true;
        break;
      }
      case ':':
        // optind has moved past the word that lacked its value, so optind - 1 names that word.
        result.error = "option " + option_text(argv, optind - 1, optopt) + " needs a value";
        return result;
      case '?':
        // A long option has its word to itself, and getopt_long has passed it; a short one in
        // the middle of a word (-xq) leaves optind where it was.
        if (optind > before && std::string_view(argv[optind - 1]).substr(0, 2) == "--") {
          result.error = long_option_fault(argv[optind - 1], options);
        } else {
          result.error = "unknown option " + option_text(argv, optind - 1, optopt) +
                         " (orbsieve --help lists the options)";
        }
        return result;
      default: {  // a window: every other code is named above
        // Sky windows are tested first because their range, starting at 576, lies below the
        // reference windows' start at 640. Together with the test below this depends on the ranges
        // being ordered window, sky, reference.
        if (code >= sky_window_code && code < sky_window_code + int{sky_window_count}) {
          const auto k = static_cast<std::size_t>(code - sky_window_code);
          WindowOption w;
          result.error = parse_window(static_cast<int>(k), sky_window_names[k].name, optarg, w);
          if (!result.error.empty()) return result;
          SkyWindows& windows = line.sky_windows;
          windows.given[k] = true;
          // Sky and reference windows are stored straight as bounds, with empty ends set to the
          // open_end sentinels; a repeat of the same option replaces both ends.
          windows.min[k] = w.min.value_or(-open_end);
          windows.max[k] = w.max.value_or(open_end);
          break;
        }
        // Every code at or above 640 that reaches this line is a reference window.
        if (code >= reference_window_code) {
          const auto k = static_cast<std::size_t>(code - reference_window_code);
          WindowOption w;
          result.error = parse_window(static_cast<int>(k), reference_window_names[k].name,
                                      optarg, w);
          if (!result.error.empty()) return result;
          ReferenceWindows& windows = line.reference_windows;
          windows.given[k] = true;
          windows.min[k] = w.min.value_or(-open_end);
          windows.max[k] = w.max.value_or(open_end);
          break;
        }
        // What is left are the element windows and opps, whose codes run from 512 to 525.
        const int window = code - window_code;
        const char* name =
            window == opps_window ? "opps" : real_windows[static_cast<std::size_t>(window)].name;
        WindowOption w;
        result.error = parse_window(window, name, optarg, w);
        if (!result.error.empty()) return result;
        // Windows are kept in the order given, and apply_options applies them in that order. A
        // repeated window replaces the earlier one whole, so "--H 10: --H :22" leaves H open below
        // and capped at 22 above.
        line.windows.push_back(w);
        break;
      }
    }
  }
  // From here on the rules tie options together and are checked only after every option has been
  // read.
  if (line.write_params &&
      (line.classes != every_orbit_class || line.flags != 0 || !line.objects.empty())) {
    // A parameter file that selected more than the run would misstate the run's settings.
    result.error =
        "--write-params: a parameter file has no place for --class, --flag and --object; write "
        "it without them and give them beside --params";
    return result;
  }
  // Reference windows are checked before --reference-catalogue, so the first one given is the one
  // named in the message.
  if (!line.reference) {
    for (std::size_t k = 0; k < reference_window_count; ++k) {
      if (line.reference_windows.given[k]) {
        result.error = std::string("--") + reference_window_names[k].name + " needs --reference";
        return result;
      }
    }
    if (line.reference_catalogue) {
      result.error = "--reference-catalogue needs --reference";
      return result;
    }
  }
  // A column table is only a form of the CSV table, so it needs --csv.
  if (line.column_table && !line.csv) {
    result.error = "--column-table needs --csv (it is the table's column form)";
    return result;
  }
  if (line.write_params && line.reference_windows.any()) {
    result.error =
        "--write-params: a parameter file has no place for --dsh, --dd, --dh and --moid-ref; "
        "write it without them and give them beside --params";
    return result;
  }
  // The sky-option rules come last among the cross-option checks, after the --write-params and
  // reference rules.
  if (std::string fault = check_sky_options(line); !fault.empty()) {
    result.error = std::move(fault);
    return result;
  }
  // At most one catalogue may be given; with none, line.catalogue stays unset.
  for (int k = optind; k < argc; ++k) {
    if (line.catalogue) {
      result.error = "two catalogues given (" + *line.catalogue + " and " + argv[k] + "); give one";
      return result;
    }
    line.catalogue = argv[k];
  }
  return result;
}

std::string usage_text() {
  std::string text =
      "Usage: orbsieve [OPTIONS] [CATALOGUE]\n"
      "Selects the objects of an MPC-format orbit catalogue (a file, or - for standard input)\n"
      "whose elements, Tisserand parameter and MOID with a planet lie inside the windows.\n"
      "Without arguments, the dialogue run reads orbsieve.ent in the working directory.\n"
      "\n"
      "Options:\n"
      "  -p, --params FILE        start from a parameter file (62 lines, as orbsieve.ent)\n"
      "  -o, --output BASE        write BASE.mpc and BASE.dat (default: the parameter\n"
      "                           file's base name, or orbsieve)\n"
      "      --planet N           planet 1 (Mercury) to 8 (Neptune), 0 for none\n";
  // The window lines are built from real_windows, so --help lists every element window in table
  // order.
  for (const WindowEntry& w : real_windows) {
    std::string option = std::string("      --") + w.name + " MIN:MAX";
    option.resize(27, ' ');
    text += option + w.meaning + " window\n";
  }
  text +=
      "      --opps MIN:MAX       number of oppositions window (whole numbers)\n"
      "                           (either end of a window may be left empty: --H :22)\n"
      "      --moid-model MODEL   the MOID the window tests: exact (the default: with the\n"
      "                           planet table's orbit), epoch (exact, with the planet's\n"
      "                           own orbit at each object's epoch) or sampled (the\n"
      "                           dialogue run's search, for asteroids only)\n"
      "      --class LIST         orbit classes as JPL gives them, comma-separated: IEO, ATE,\n"
      "                           APO, AMO, MCA, IMB, MBA, OMB, TJN, CEN, TNO, PAA, HYA, AST\n"
      "                           (asteroids), HYP, PAR, JFc, ETc, CTc, JFC, HTC, COM (comets)\n"
      "      --flag NAME          the MPC's flag NAME must be set: neo, km-neo, pha or\n"
      "                           critical; repeat it to require several\n"
      "      --object NAME        keep only the object NAME: a number (3200, 03200), a\n"
      "                           designation (2019 AB, K19A00B, P/1995 O1, 73P-B) or a\n"
      "                           name (Phaethon, \"(3200) Phaethon\", 109P/Swift-Tuttle);\n"
      "                           repeat it for several objects\n"
      "                           (--class, --flag and --object have no place in a\n"
      "                           parameter file)\n"
      "      --csv                also write BASE.csv, a table with the exact MOIDs\n"
      "      --reference ORBIT    a reference orbit: a designation or number in the\n"
      "                           catalogue (3200, \"(3200) Phaethon\", 109P, \"C/1995 O1\",\n"
      "                           03200) or elements q=..,e=..,i=..,node=..,argper=..\n"
      "                           (a= for q= for an ellipse; au, deg); the table gains\n"
      "                           d_sh, d_d, d_h and moid_ref_au\n"
      "      --reference-catalogue FILE  the catalogue where --reference is looked up\n"
      "                           (default: the catalogue, when it can be read twice)\n"
      "      --dsh, --dd, --dh, --moid-ref MIN:MAX  windows on D_SH (Southworth-Hawkins),\n"
      "                           D_D (Drummond), D_H (Jopek) and the MOID (au) with the\n"
      "                           reference orbit\n"
      "      --pairs DMAX         also write BASE.pairs.csv: every pair of selected bound\n"
      "                           objects at most DMAX m/s apart in orbital elements\n"
      "                           (Pravec and Vokrouhlicky 2009)\n"
      "      --at TIME            the time of the ephemerides, UTC: 2026-12-14T22:00 (seconds\n"
      "                           optional), now, or JD2461389.5; the table (--csv) gains\n"
      "                           ra_deg, dec_deg, delta_au, r_au, phase_deg, elong_deg,\n"
      "                           v_mag, rate_arcsec_min, pa_deg, x_au, y_au, z_au (and with\n"
      "                           --site alt_deg, az_deg, airmass)\n"
      "      --site SITE          where they are seen from: an MPC observatory code (568,\n"
      "                           I41) or LON,LAT,HEIGHT (east longitude and latitude in\n"
      "                           degrees, height in metres, WGS84); default: the Earth's\n"
      "                           centre (500)\n"
      "      --ephemeris-model MODEL  nbody (the default: integrated under the Sun and the\n"
      "                           planets from the epoch) or twobody (Kepler motion)\n"
      + sky_window_usage() +
      "                           (each needs --at; the objects whose value lies outside\n"
      "                           a window are not selected; no H: no magnitude)\n"
      "      --write-params FILE  also write the settings as a parameter file (the windows\n"
      "                           and the planet: its dialogue run tests the sampled MOID)\n"
      "  -q, --quiet              no listing on standard output\n"
      "  -y, --yes                accepted for scripts written for the prompt\n"
      "  -h, --help               this text\n"
      "  -V, --version            the program's version\n"
      "\n"
      "Example: the potentially hazardous asteroids of MPCORB.DAT\n"
      "  orbsieve --planet 3 --moid :0.05 --H :22 -o pha MPCORB.DAT\n"
      "Example: the NEOs brighter than V = 20 above 30 deg at Mauna Kea tonight\n"
      "  orbsieve --flag neo --at 2026-12-14T08:00 --site 568 --V :20 --alt 30: --csv \\\n"
      "           -o tonight MPCORB.DAT\n"
      "Example: the Jupiter-family comets of CometEls.txt\n"
      "  orbsieve --planet 5 --tisserand 2:3 -o jfc CometEls.txt\n"
      "\n"
      "Exit status: 0 done, 1 interrupted, 2 refused (bad command line or parameter file);\n"
      "a fault in a file ends the run with a report on standard error and an abort.\n";
  return text;
}

std::string version_text() { return std::string("orbsieve ") + ORBSIEVE_VERSION + "\n"; }

// Every element window starts open at both ends, opps covers the whole int32 range, and planet 0
// means none. The name arrays are filled with spaces rather than left empty.
SearchLimits open_limits() {
  SearchLimits limits;
  limits.catalogue_name.fill(' ');
  limits.base_name.fill(' ');
  for (const WindowEntry& w : real_windows) {
    // Each window's two members are reached through the pointers-to-member in its real_windows
    // entry.
    limits.*w.min = -open_end;
    limits.*w.max = open_end;
  }
  limits.opps_min = std::numeric_limits<std::int32_t>::min();
  limits.opps_max = std::numeric_limits<std::int32_t>::max();
  limits.planet = 0;
  return limits;
}

// This assumes limits came from open_limits or a parameter file: windows that were not given keep
// their values, while each window given replaces both of its ends.
void apply_options(const CommandLine& line, SearchLimits& limits) {
  for (const WindowOption& w : line.windows) {
    if (w.window == opps_window) {
      // The ends were read as whole int32 values and stored as double, so the casts are exact; an
      // empty end becomes the int32 extreme.
      limits.opps_min =
          w.min ? static_cast<std::int32_t>(*w.min) : std::numeric_limits<std::int32_t>::min();
      limits.opps_max =
          w.max ? static_cast<std::int32_t>(*w.max) : std::numeric_limits<std::int32_t>::max();
      continue;
    }
    const WindowEntry& entry = real_windows[static_cast<std::size_t>(w.window)];
    limits.*entry.min = w.min.value_or(-open_end);
    limits.*entry.max = w.max.value_or(open_end);
  }
  // The class set and required flags are always copied, replacing any from the parameter file,
  // while the planet is copied only when --planet was given.
  limits.class_set = line.classes;
  limits.flags_required = line.flags;
  if (line.planet) limits.planet = *line.planet;
}

}  // namespace orbsieve
