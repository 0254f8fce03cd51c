#include "run/command_line.h"

#include <fcntl.h>
#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>

namespace orbsieve {
namespace {

// A window of the command line and the members of SearchLimits it sets. The number of
// oppositions is the one whole-number window.
struct WindowEntry {
  const char* name;
  const char* meaning;
  double SearchLimits::*min;
  double SearchLimits::*max;
};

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
constexpr int opps_window = static_cast<int>(real_windows.size());

// getopt_long codes of the options without a short form; a window's code is its index plus
// window_code.
enum Code : int {
  planet_code = 256,
  write_params_code,
  csv_code,
  moid_model_code,
  window_code = 512,
};

constexpr double open_end = std::numeric_limits<double>::max();

// A number that fills the whole text, finite.
template <typename T>
bool parse_number(std::string_view text, T& value) {
  if (text.empty()) return false;
  const char* first = text.data();
  if (*first == '+') ++first;  // from_chars takes no plus sign
  const char* last = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(first, last, value);
  if (ec != std::errc() || ptr != last) return false;
  if constexpr (std::is_floating_point_v<T>) return std::isfinite(value);
  return true;
}

// "MIN:MAX" with either end empty. Returns an error text, empty when the value is accepted.
std::string parse_window(int window, const char* option, std::string_view value,
                         WindowOption& out) {
  const std::string prefix = std::string("--") + option + " " + std::string(value) + ": ";
  const std::size_t colon = value.find(':');
  if (colon == std::string_view::npos || value.find(':', colon + 1) != std::string_view::npos) {
    return prefix + "give a window as MIN:MAX (either end may be left empty)";
  }
  out.window = window;
  const std::string_view ends[2] = {value.substr(0, colon), value.substr(colon + 1)};
  std::optional<double>* targets[2] = {&out.min, &out.max};
  for (int k = 0; k < 2; ++k) {
    if (ends[k].empty()) continue;
    if (window == opps_window) {
      std::int32_t n = 0;
      if (!parse_number(ends[k], n)) {
        return prefix + std::string(ends[k]) + " is not a whole number";
      }
      *targets[k] = n;
    } else {
      double x = 0;
      if (!parse_number(ends[k], x)) return prefix + std::string(ends[k]) + " is not a number";
      *targets[k] = x;
    }
  }
  return {};
}

std::vector<option> long_options() {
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
  };
  for (std::size_t k = 0; k < real_windows.size(); ++k) {
    options.push_back(
        {real_windows[k].name, required_argument, nullptr, window_code + static_cast<int>(k)});
  }
  options.push_back({"opps", required_argument, nullptr, window_code + opps_window});
  options.push_back({nullptr, 0, nullptr, 0});
  return options;
}

// The option as the user wrote it, without a value: a short one from its letter (it may share
// its word with others, as in -qo), a long one from its word.
std::string option_text(char** argv, int index, int short_option) {
  if (short_option > 0 && short_option < 128)
    return std::string("-") + static_cast<char>(short_option);
  std::string text = argv[index];
  return text.substr(0, text.find('='));
}

}  // namespace

std::string check_input_file(const std::string& path, const char* what) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return std::string("cannot read ") + what + " " + path + ": " + std::strerror(errno);
  struct stat st {};
  const bool directory = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
  ::close(fd);
  if (directory) return std::string("cannot read ") + what + " " + path + ": it is a directory";
  return {};
}

std::string check_output_base(const std::string& base) {
  const std::size_t slash = base.rfind('/');
  if (base.empty() || slash == base.size() - 1) {
    return "--output " + base + ": give a base name for the report files";
  }
  if (slash == std::string::npos) return {};
  const std::string dir = slash == 0 ? "/" : base.substr(0, slash);
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    return "cannot write the reports " + base + ".*: no directory " + dir;
  }
  return {};
}

ParsedCommandLine parse_command_line(int argc, char** argv) {
  ParsedCommandLine result;
  CommandLine& line = result.line;
  const std::vector<option> options = long_options();
  opterr = 0;  // the messages are the program's own
  optind = 1;
  for (;;) {
    const int code = getopt_long(argc, argv, ":p:o:yqhV", options.data(), nullptr);
    if (code == -1) break;
    switch (code) {
      case 'p':
        line.params = optarg;
        break;
      case 'o':
        line.output = optarg;
        break;
      case 'y':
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
        line.moid_model_given = true;
        if (model == "sampled") {
          line.moid_model = MoidModelKind::sampled;
        } else if (model == "exact") {
          line.moid_model = MoidModelKind::exact;
        } else if (model == "epoch") {
          line.moid_model = MoidModelKind::epoch;
        } else {
          result.error = std::string("--moid-model ") + optarg + ": give sampled, exact or epoch";
          return result;
        }
        break;
      }
      case planet_code: {
        std::int32_t n = -1;
        if (!parse_number(std::string_view(optarg), n) || n < 0 || n > 8) {
          result.error = std::string("--planet ") + optarg +
                         ": give 1 (Mercury) to 8 (Neptune), or 0 for none";
          return result;
        }
        line.planet = n;
        break;
      }
      case ':':
        result.error = "option " + option_text(argv, optind - 1, optopt) + " needs a value";
        return result;
      case '?':
        result.error = "unknown option " + option_text(argv, optind - 1, optopt) +
                       " (orbsieve --help lists the options)";
        return result;
      default: {  // a window: every other code is named above
        const int window = code - window_code;
        const char* name =
            window == opps_window ? "opps" : real_windows[static_cast<std::size_t>(window)].name;
        WindowOption w;
        result.error = parse_window(window, name, optarg, w);
        if (!result.error.empty()) return result;
        line.windows.push_back(w);
        break;
      }
    }
  }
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
  for (const WindowEntry& w : real_windows) {
    std::string option = std::string("      --") + w.name + " MIN:MAX";
    option.resize(27, ' ');
    text += option + w.meaning + " window\n";
  }
  text +=
      "      --opps MIN:MAX       number of oppositions window (whole numbers)\n"
      "                           (either end of a window may be left empty: --H :22)\n"
      "      --moid-model MODEL   the MOID the window tests: sampled (the default), exact\n"
      "                           (exact, with the planet table's orbit) or epoch (exact,\n"
      "                           with the planet's own orbit at each object's epoch);\n"
      "                           a comet catalogue (the MPC's CometEls.txt) takes exact\n"
      "                           or epoch, exact by default\n"
      "      --csv                also write BASE.csv, a table with the exact MOIDs\n"
      "      --write-params FILE  also write the settings as a parameter file\n"
      "  -q, --quiet              no listing on standard output\n"
      "  -y, --yes                accepted for scripts written for the prompt\n"
      "  -h, --help               this text\n"
      "  -V, --version            the program's version\n"
      "\n"
      "Example: the potentially hazardous asteroids of MPCORB.DAT\n"
      "  orbsieve --planet 3 --moid :0.05 --H :22 -o pha MPCORB.DAT\n"
      "Example: the Jupiter-family comets of CometEls.txt\n"
      "  orbsieve --planet 5 --tisserand 2:3 -o jfc CometEls.txt\n"
      "\n"
      "Exit status: 0 done, 1 interrupted, 2 refused (bad command line or parameter file);\n"
      "a fault in a file ends the run with a report on standard error and an abort.\n";
  return text;
}

std::string version_text() { return std::string("orbsieve ") + ORBSIEVE_VERSION + "\n"; }

SearchLimits open_limits() {
  SearchLimits limits;
  limits.catalogue_name.fill(' ');
  limits.base_name.fill(' ');
  for (const WindowEntry& w : real_windows) {
    limits.*w.min = -open_end;
    limits.*w.max = open_end;
  }
  limits.opps_min = std::numeric_limits<std::int32_t>::min();
  limits.opps_max = std::numeric_limits<std::int32_t>::max();
  limits.planet = 0;
  return limits;
}

void apply_options(const CommandLine& line, SearchLimits& limits) {
  for (const WindowOption& w : line.windows) {
    if (w.window == opps_window) {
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
  if (line.planet) limits.planet = *line.planet;
}

}  // namespace orbsieve
