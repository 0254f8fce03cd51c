#include "run/driver.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "catalogue/catalogue.h"
#include "dynamics/constants.h"
#include "dynamics/planet_epoch.h"
#include "dynamics/planets.h"
#include "dynamics/selection.h"
#include "reports/reports.h"
#include "run/command_line.h"
#include "run/file_clash.h"
#include "run/moid_models.h"
#include "run/parameters.h"
#include "run/selection_reports.h"
#include "textio/console.h"
#include "textio/run_endings.h"
#include "textio/units.h"

namespace orbsieve {
namespace {

constexpr const char* plus_line = "++++++++++++++++++++++++++++++++++++++++++++++++++++++";
constexpr const char* ten_blanks = "          ";

constexpr const char* banner[] = {
    plus_line,
    "ORBSIEVE: a sieve for orbit catalogues in the MPC format",
    "Free software for small-body astronomy",
    plus_line,
    ten_blanks,
    "ORBSIEVE = Selection of orbits by their elements, Tisserand parameter and",
    "              MOID calculation for a specific planet.",
    ten_blanks,
    "This program needs 2 files to run:",
    "1) mpcorb.dat or any file in MPC format,  and",
    "2) orbsieve.ent with the parameters of the orbits",
    "                        we are looking for. ",
    ten_blanks,
    "It generates two files: one in MPC format and other ",
    "                         with more orbital data.",
    ".....ready to run (y/n) ?",
};

std::string_view text(const std::array<char, 12>& a) { return std::string_view(a.data(), 12); }

// A refused parameter file: one line on standard error, exit status 2.
[[noreturn]] void refuse(std::string message) {
  message.push_back('\n');
  std::fputs(message.c_str(), stderr);
  refuse_run(2);
}

// A refused command line: "orbsieve: " and one line on standard error, exit status 2.
[[noreturn]] void refuse_command(const std::string& why) { refuse("orbsieve: " + why); }

template <std::size_t N>
std::string trimmed(const std::array<char, N>& a) {
  std::string_view name(a.data(), N);
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  return std::string(name);
}

void print_and_stop(const std::string& text) {
  std::fputs(text.c_str(), stdout);
  std::fflush(stdout);
  stop_run();
}

// The text of the parameter file that --write-params writes to `path`; refused when the
// settings cannot be written as one.
std::string settings_text(const std::string& path, const SearchLimits& limits,
                          const std::string& catalogue, const std::string& base) {
  if (catalogue == "-") {
    refuse_command("--write-params: a parameter file cannot name standard input as the catalogue");
  }
  ParameterFileText file = parameter_file_text(limits, catalogue, base);
  if (!file.error.empty()) refuse_command("--write-params " + path + ": " + file.error);
  return std::move(file.text);
}

void write_settings(const std::string& path, const std::string& text) {
  std::FILE* out = std::fopen(path.c_str(), "w");
  if (out == nullptr || std::fwrite(text.data(), 1, text.size(), out) != text.size() ||
      std::fclose(out) != 0) {
    refuse_command("cannot write parameter file " + path + ": " + std::strerror(errno));
  }
}

// Connects the catalogue of the command-line run and refuses one compressed in a form that is
// not read. A pipe's or a FIFO's first bytes can be seen only as the run reads them: they are
// read ahead here, before anything is written, and stay for the run.
void connect_checked_catalogue(const CatalogueSource& catalogue) {
  connect_catalogue(catalogue.name, catalogue.standard_input);
  const std::string fault =
      unread_compression_refusal(std::string(catalogue.name), catalogue_unread_compression());
  if (!fault.empty()) refuse_command(fault);
}

// Finds the catalogue's first data line; the layout of its data lines.
CatalogueLayout open_catalogue(const CatalogueSource& catalogue) {
  if (catalogue.either_layout) {
    if (!catalogue.connected) connect_catalogue(catalogue.name, catalogue.standard_input);
    return locate_data_of_either_layout(catalogue.name, catalogue.standard_input);
  }
  if (catalogue.standard_input) {
    locate_data_on_standard_input();
  } else {
    const int heading_lines = locate_data(catalogue.name);
    open_for_data(catalogue.name, heading_lines);
  }
  return CatalogueLayout::orbit;
}

// The MOID a comet catalogue's window tests: the sampled search is defined for the asteroid
// layout only, so exact unless another exact model is asked for.
MoidOptions comet_moid_options(MoidOptions options, std::string_view catalogue) {
  if (options.window != MoidModelKind::sampled) return options;
  if (options.window_given) {
    refuse_command("--moid-model sampled: " + std::string(catalogue) +
                   " is a comet catalogue; give exact or epoch");
  }
  options.window = MoidModelKind::exact;
  return options;
}

// The record loop of a comet catalogue. Returns the number of lines whose values cannot be an
// orbit.
std::int64_t select_comets(const SearchLimits& limits, const PlanetOrbit* planet,
                           DerivedElements& derived, SelectionReports& reports) {
  std::int64_t not_orbits = 0;
  CometRecord record;
  while (read_comet_record(record) == ReadStatus::ok) {
    const ConicOrbit orbit = comet_orbit(record);
    if (!orbit.is_orbit) ++not_orbits;
    if (select_comet(orbit, record.h_mag, limits, planet, derived)) reports.add(record, derived);
  }
  return not_orbits;
}

}  // namespace

void run_orbsieve() {
  for (const char* line : banner) write_console_line(line);
  char answer = read_answer();
  if (answer != 'y' && answer != 'Y') {
    close_unit(1);
    close_unit(2);
    stop_run();
  }
  run_confirmed();
}

void run_confirmed() {
  write_console_line(plus_line);

  SearchLimits limits;
  if (std::optional<std::string> refusal = read_parameter_file(limits)) refuse(*refusal);
  // A report written over the catalogue or the parameter file would destroy it.
  const std::string clash = first_file_clash(
      {{parameter_file_name, "parameter file", ""},
       {trimmed(limits.catalogue_name), "catalogue", ""}},
      {{trimmed(limits.selection_name), "selection file", ""},
       {trimmed(limits.extended_name), "extended data file", ""}});
  if (!clash.empty()) refuse(std::string(parameter_file_name) + ": " + clash);

  run_selection(limits, {text(limits.catalogue_name)}, dialogue_report_files(limits));
}

void run_command_line(int argc, char** argv) {
  const ParsedCommandLine parsed = parse_command_line(argc, argv);
  if (!parsed.error.empty()) refuse_command(parsed.error);
  const CommandLine& line = parsed.line;
  if (line.action == CommandLine::Action::help) print_and_stop(usage_text());
  if (line.action == CommandLine::Action::version) print_and_stop(version_text());

  SearchLimits limits = open_limits();
  if (line.params) {
    if (std::string fault = check_input_file(*line.params, "parameter file"); !fault.empty()) {
      refuse_command(fault);
    }
    if (std::optional<std::string> refusal = read_parameter_file(limits, *line.params)) {
      refuse(*refusal);
    }
  }
  apply_options(line, limits);
  if (std::string fault = check_planet_options(line, limits); !fault.empty()) {
    refuse_command(fault);
  }

  const std::string catalogue = line.catalogue.value_or(trimmed(limits.catalogue_name));
  if (catalogue.empty()) {
    refuse_command(
        "no catalogue given: name it (orbsieve [OPTIONS] CATALOGUE, or - for standard input) "
        "or give a parameter file that names it (--params orbsieve.ent)");
  }
  if (catalogue != "-") {
    if (std::string fault = check_input_file(catalogue, "catalogue"); !fault.empty()) {
      refuse_command(fault);
    }
  }
  if (std::string fault = check_catalogue_compression(catalogue); !fault.empty()) {
    refuse_command(fault);
  }
  std::string base = line.output.value_or(trimmed(limits.base_name));
  if (base.empty()) base = "orbsieve";
  if (std::string fault = check_output_base(base); !fault.empty()) refuse_command(fault);

  const std::string selection_name = base + ".mpc";
  const std::string extended_name = base + ".dat";
  const std::string table_name = line.csv ? base + ".csv" : std::string();
  // A report written over an input, or two outputs in one file, would destroy data.
  const RunFile catalogue_file = catalogue == "-"
                                     ? RunFile{"/dev/stdin", "catalogue", "- (standard input)"}
                                     : RunFile{catalogue, "catalogue", ""};
  const std::string clash = first_file_clash(
      {{line.params.value_or(""), "parameter file", ""}, catalogue_file},
      {{selection_name, "selection file", ""},
       {extended_name, "extended data file", ""},
       {table_name, "table", ""},
       {line.write_params.value_or(""), "parameter file to write", ""}});
  if (!clash.empty()) refuse_command(clash);

  std::string settings;
  if (line.write_params) settings = settings_text(*line.write_params, limits, catalogue, base);
  const CatalogueSource source{catalogue, catalogue == "-", true, true};
  connect_checked_catalogue(source);
  if (line.write_params) write_settings(*line.write_params, settings);
  run_selection(limits, source,
                {selection_name, extended_name, table_name, !line.quiet},
                {line.moid_model, line.csv, line.moid_model_given});
}

void run_selection(SearchLimits& limits, const CatalogueSource& catalogue, const ReportFiles& files,
                   const MoidOptions& moid_options) {
  // The derived elements of the run; tiss and moid stay 0 without a planet.
  DerivedElements derived{};

  PlanetOrbit planet{};
  const bool planet_chosen = choose_planet(limits.planet, planet);
  // Guarantees a > 0 for every object whose Tisserand parameter is computed.
  if (limits.a_min < 0.0001) limits.a_min = 0.0001;
  // The fast MOID search's fixed quantities, once for the run.
  std::unique_ptr<MoidSearch> search;
  if (planet_chosen) {
    search = std::make_unique<MoidSearch>(
        make_moid_search(planet, planet.steps, limits.moid_max, planet.a_p));
  }

  const CatalogueLayout layout = open_catalogue(catalogue);
  const bool comets = layout == CatalogueLayout::comet;

  // The exact MOIDs of the command-line run, when it asks for them.
  RunMoids moids(comets ? comet_moid_options(moid_options, catalogue.name) : moid_options,
                 planet_chosen ? &planet : nullptr, limits.planet, search.get(), limits.moid_min,
                 limits.moid_max);

  ReportFiles report_files = files;
  report_files.comets = comets;
  start_reports(report_files);
  SelectionReports reports(report_files, limits.planet, moids);

  std::int64_t not_orbits = 0;
  if (comets) {
    not_orbits = select_comets(limits, planet_chosen ? &planet : nullptr, derived, reports);
  } else {
    OrbitRecord record;
    const auto read = catalogue.either_layout ? read_orbit_record_unmixed : read_orbit_record;
    while (read(record) == ReadStatus::ok) {
      if (select_object(record, limits, planet_chosen ? &planet : nullptr, derived, search.get(),
                        moids.window())) {
        reports.add(record, derived);
      }
    }
  }
  reports.finish();
  if (not_orbits > 0) {
    std::fprintf(stderr,
                 "orbsieve: %lld line%s whose values cannot be an orbit (q <= 0, e < 0 or a value "
                 "not finite): never selected by a Tisserand or MOID window\n",
                 static_cast<long long>(not_orbits), not_orbits == 1 ? "" : "s");
  }
  if (const std::int64_t n = moids.epochs_outside_span(); n > 0) {
    std::fprintf(stderr,
                 "orbsieve: %lld object%s with an epoch outside %s, the span of the planet's "
                 "model: no MOID with its orbit at the epoch\n",
                 static_cast<long long>(n), n == 1 ? "" : "s",
                 planet_epoch_span(limits.planet));
  }

  close_unit(catalogue_unit);
  close_unit(selection_unit);
  stop_run();
}

}  // namespace orbsieve
