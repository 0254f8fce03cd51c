#include "run/driver.h"

#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "catalogue/catalogue.h"
#include "catalogue/object_names.h"
#include "dynamics/constants.h"
#include "dynamics/planet_epoch.h"
#include "dynamics/planets.h"
#include "dynamics/selection.h"
#include "reports/reports.h"
#include "run/close_pairs.h"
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
  if (catalogue.located) return catalogue.layout;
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

// An object's designation as people write it: 3200, 73P-B, 2019 AB, C/1995 O1.
std::string designation_text(const ObjectIdentity& id) {
  std::string text;
  if (id.number != 0) {
    text = std::to_string(id.number);
    if (id.orbit_type != 0) text += id.orbit_type;
  } else {
    if (id.orbit_type != 0) text = std::string(1, id.orbit_type) + "/";
    text += id.provisional.empty() ? id.proper : id.provisional;
  }
  if (id.fragment != 0) text += std::string("-") + id.fragment;
  return text;
}

// The objects a run keeps by name (--object), and what each name met.
class ObjectSieve {
 public:
  explicit ObjectSieve(const std::vector<ObjectName>& names)
      : names_(names), found_(names.size()) {}

  /// Whether the object passes on to the windows: no names are given, or one names it.
  bool keeps(const OrbitRecord& r) {
    return names_.empty() ||
           named(asteroid_identity(std::string_view(r.desig.data(), r.desig.size()),
                                   std::string_view(r.tail.data() + 40, 28)));  // cols 167-194
  }
  bool keeps(const CometRecord& r) {
    return names_.empty() || named(comet_identity(r.text().substr(0, 12),
                                                  std::string_view(r.name.data(), r.name.size())));
  }

  /// One line on standard error for each name that named no object and each that named
  /// several (those are all kept).
  void report(std::string_view catalogue) const {
    const std::string where = catalogue == "-" ? "standard input" : std::string(catalogue);
    for (std::size_t k = 0; k < names_.size(); ++k) {
      const Found& f = found_[k];
      if (f.count == 1) continue;
      std::string line = "orbsieve: --object " + names_[k].text;
      if (f.count == 0) {
        line += " names no object of " + where;
      } else {
        line += " names " + std::to_string(f.count) + " objects of " + where + " (";
        for (std::size_t j = 0; j < f.shown.size(); ++j) line += (j == 0 ? "" : ", ") + f.shown[j];
        line += f.count > static_cast<std::int64_t>(f.shown.size()) ? ", ...)" : ")";
        line += ": all are kept";
      }
      line += '\n';
      std::fputs(line.c_str(), stderr);
    }
  }

 private:
  static constexpr std::size_t shown = 5;  // designations named in the report of a name
  struct Found {
    std::int64_t count = 0;
    std::vector<std::string> shown;
  };

  // Whether a name names the object; counts each name that does.
  bool named(const ObjectIdentity& id) {
    bool kept = false;
    for (std::size_t k = 0; k < names_.size(); ++k) {
      if (!object_name_matches(names_[k], id)) continue;
      kept = true;
      Found& f = found_[k];
      if (f.shown.size() < shown) f.shown.push_back(designation_text(id));
      ++f.count;
    }
    return kept;
  }

  const std::vector<ObjectName>& names_;
  std::vector<Found> found_;
};

// The layout of the command-line run's catalogue, once its first data line is found: which
// columns its fatal report and its messages name a line by.
bool comet_catalogue = false;

// The designation of a catalogue line as it stands in the line: columns 1-12 of a comet line,
// 1-7 of an orbit record (of the catalogue's layout, or of the layout a line of the other one
// shows), blanks at either end dropped.
std::string_view line_designation(std::string_view line) {
  return catalogue_line_designation(line, comet_catalogue);
}

// The command-line run's addition to the fatal report of a fault in a catalogue line: the
// line's number and designation.
std::string catalogue_line_detail(int /*code*/) {
  const IoState& state = io_state();
  if (state.current_unit != catalogue_unit || !state.reading) return {};
  const InputStage& in = io_unit(catalogue_unit).in;
  if (in.line_number == 0 || in.line_head.empty()) return {};
  return "catalogue line " + std::to_string(in.line_number) + ": " +
         std::string(line_designation(in.line_head)) + "\n";
}

// Names on standard error the catalogue line just read, whose values cannot be an orbit (it
// is never selected): its line number and designation.
void name_not_an_orbit(std::string_view line) {
  const std::string remark =
      not_an_orbit_remark(io_unit(catalogue_unit).in.line_number, line_designation(line));
  std::fprintf(stderr, "orbsieve: %s\n", remark.c_str());
}

// The record loop of a comet catalogue. A line whose values cannot be an orbit is named on
// standard error and never selected.
void select_comets(const SearchLimits& limits, const PlanetOrbit* planet,
                   DerivedElements& derived, SelectionReports& reports,
                   const ReferenceSieve* reference, ObjectSieve& objects) {
  CometRecord record;
  while (read_comet_record(record) == ReadStatus::ok) {
    if (!objects.keeps(record)) continue;
    const ConicOrbit orbit = comet_orbit(record);
    if (!orbit.is_orbit) {
      name_not_an_orbit(record.text());
      continue;
    }
    if (!select_comet(orbit, record.h_mag, limits, planet, derived)) continue;
    ReferenceValues values;
    if (reference != nullptr &&
        !reference->passes_d_windows({orbit.q_au, orbit.e, orbit.incl_deg, orbit.node_deg,
                                      orbit.argper_deg},
                                     values)) {
      continue;
    }
    reports.add(record, derived, values);
  }
}

// Whether the catalogue can be read once to look up the reference and again for the run: a
// regular file (standard input, a pipe or a FIFO gives its bytes once).
bool readable_twice(const std::string& catalogue) {
  struct stat st {};
  return catalogue != "-" && ::stat(catalogue.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The reference orbit of --reference: its elements, or the one line of the catalogue (or of
// --reference-catalogue) that the designation names. Refuses the command line otherwise.
PerihelionElements reference_orbit(const CommandLine& line, const std::string& catalogue) {
  const std::string& given = *line.reference;
  PerihelionElements elements;
  if (is_elements_text(given)) {
    if (std::string fault = parse_reference_elements(given, elements); !fault.empty()) {
      refuse_command(fault);
    }
    return elements;
  }
  std::string where = catalogue;
  if (line.reference_catalogue) {
    where = *line.reference_catalogue;
    if (std::string fault = check_input_file(where, "reference catalogue"); !fault.empty()) {
      refuse_command(fault);
    }
  } else if (!readable_twice(catalogue)) {
    refuse_command("--reference " + given + ": " +
                   (catalogue == "-" ? std::string("standard input") : catalogue) +
                   " can be read only once; give --reference-catalogue FILE or the elements");
  }
  const ReferenceFound found = find_reference(where, given);
  if (!found.error.empty()) refuse_command(found.error);
  return found.elements;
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
  if (!line.output && base.empty()) base = "orbsieve";
  if (std::string fault = check_output_base(base); !fault.empty()) refuse_command(fault);

  const std::string selection_name = base + ".mpc";
  const std::string extended_name = base + ".dat";
  const std::string table_name = line.csv ? base + ".csv" : std::string();
  const std::string pairs_name = line.pairs ? base + ".pairs.csv" : std::string();
  const std::string column_table_name = line.column_table.value_or("");
  // A report written over an input, or two outputs in one file, would destroy data.
  const RunFile catalogue_file = catalogue == "-"
                                     ? RunFile{"/dev/stdin", "catalogue", "- (standard input)"}
                                     : RunFile{catalogue, "catalogue", ""};
  const std::string clash = first_file_clash(
      {{line.params.value_or(""), "parameter file", ""}, catalogue_file},
      {{selection_name, "selection file", ""},
       {extended_name, "extended data file", ""},
       {table_name, "table", ""},
       {pairs_name, "pairs table", ""},
       {column_table_name, "column table", ""},
       {line.write_params.value_or(""), "parameter file to write", ""}});
  if (!clash.empty()) refuse_command(clash);
  for (const auto& [path, what] : {std::pair{selection_name, "selection file"},
                                   std::pair{extended_name, "extended data file"},
                                   std::pair{table_name, "table"},
                                   std::pair{pairs_name, "pairs table"},
                                   std::pair{column_table_name, "column table"},
                                   std::pair{line.write_params.value_or(""), "parameter file"}}) {
    if (path.empty()) continue;
    if (std::string fault = check_output_file(path, what); !fault.empty()) refuse_command(fault);
  }

  // The time and the site: a time outside the Earth's series is refused before any file.
  RunObserver sky_observer;
  if (line.at_jd_utc) {
    sky_observer = run_observer(*line.at_jd_utc, line.site.value_or(SiteOption{}));
    if (!sky_observer.error.empty()) refuse_command(sky_observer.error);
  }

  std::optional<ReferenceSieve> reference;
  if (line.reference) reference.emplace(reference_orbit(line, catalogue), line.reference_windows);

  std::string settings;
  if (line.write_params) settings = settings_text(*line.write_params, limits, catalogue, base);
  // A fault in a catalogue line names the line (the dialogue run's report stays as it is).
  set_fatal_io_detail(&catalogue_line_detail);
  CatalogueSource source{catalogue, catalogue == "-", true, true};
  connect_checked_catalogue(source);
  // The layout decides what the MOID options may be, and every refusal comes before the first
  // file is written.
  source.layout = open_catalogue(source);
  source.located = true;
  MoidOptions moid_options{line.moid_model, line.csv, line.moid_model_given};
  if (source.layout == CatalogueLayout::comet) {
    moid_options = comet_moid_options(moid_options, catalogue);
  }
  if (line.write_params) {
    write_settings(*line.write_params, settings);
    if (std::string note = write_params_note(line, limits); !note.empty()) {
      std::fputs(("orbsieve: " + note + "\n").c_str(), stderr);
    }
  }
  std::vector<ObjectName> objects;
  for (const std::string& name : line.objects) objects.push_back(parse_object_name(name));
  ReportFiles files{selection_name, extended_name, table_name, !line.quiet};
  files.reference_columns = reference.has_value() && line.csv;
  files.pairs_name = pairs_name;
  files.column_table_name = column_table_name;
  std::optional<RunEphemerides> ephemerides;
  // Without a table or a sky window the ephemerides would change nothing: none are made.
  if (line.at_jd_utc && (line.csv || line.sky_windows.any())) {
    ephemerides.emplace(sky_observer.observer, line.ephemeris_model, line.sky_windows);
    files.ephemeris_columns = line.csv;
    files.site_columns = ephemerides->topocentric();
  }
  run_selection(limits, source, files, moid_options, reference ? &*reference : nullptr,
                line.pairs.value_or(0), objects, ephemerides ? &*ephemerides : nullptr);
}

void run_selection(SearchLimits& limits, const CatalogueSource& catalogue, const ReportFiles& files,
                   const MoidOptions& moid_options, const ReferenceSieve* reference,
                   double pairs_d_max, const std::vector<ObjectName>& object_names,
                   RunEphemerides* ephemerides) {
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
  comet_catalogue = comets;

  // The exact MOIDs of the command-line run, when it asks for them.
  RunMoids moids(comets ? comet_moid_options(moid_options, catalogue.name) : moid_options,
                 planet_chosen ? &planet : nullptr, limits.planet, search.get(), limits.moid_min,
                 limits.moid_max);

  ReportFiles report_files = files;
  report_files.comets = comets;
  start_reports(report_files);
  std::optional<PairCollector> pairs;
  if (!files.pairs_name.empty()) pairs.emplace(pairs_d_max);
  SelectionReports reports(report_files, limits.planet, moids, reference,
                           pairs ? &*pairs : nullptr, ephemerides);

  ObjectSieve objects(object_names);
  if (comets) {
    select_comets(limits, planet_chosen ? &planet : nullptr, derived, reports, reference,
                  objects);
  } else {
    // The asteroid layout: the command-line run selects what the dialogue run selects.
    OrbitRecord record;
    const auto read = catalogue.either_layout ? read_orbit_record_unmixed : read_orbit_record;
    while (read(record) == ReadStatus::ok) {
      if (!objects.keeps(record)) continue;
      if (!select_object(record, limits, planet_chosen ? &planet : nullptr, derived,
                         search.get(), moids.window())) {
        continue;
      }
      ReferenceValues values;
      if (reference != nullptr &&
          !reference->passes_d_windows({record.semimajor_axis * (1.0 - record.eccentricity),
                                        record.eccentricity, record.inclination, record.node,
                                        record.arg_perihelion},
                                       values)) {
        continue;
      }
      reports.add(record, derived, values);
    }
  }
  reports.finish();
  if (pairs) pairs->write();
  objects.report(catalogue.name);
  if (const std::int64_t n = moids.epochs_outside_span(); n > 0) {
    std::fprintf(stderr,
                 "orbsieve: %lld object%s with an epoch outside %s, the span of the planet's "
                 "model: no MOID with its orbit at the epoch\n",
                 static_cast<long long>(n), n == 1 ? "" : "s",
                 planet_epoch_span(limits.planet));
  }
  if (ephemerides != nullptr) {
    if (const std::int64_t n = ephemerides->failures(); n > 0) {
      const std::int64_t outside = ephemerides->epochs_outside_span();
      std::string line = "orbsieve: " + std::to_string(n) + (n == 1 ? " object" : " objects") +
                         " without an ephemeris (empty columns; no sky window passes them)";
      if (outside > 0) {
        line += ", " + std::to_string(outside) +
                " of them with an epoch outside 1800-2200, the span of the planets' model";
      }
      line += '\n';
      std::fputs(line.c_str(), stderr);
    }
  }

  close_unit(catalogue_unit);
  close_unit(selection_unit);
  stop_run();
}

}  // namespace orbsieve
