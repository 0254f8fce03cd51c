#include "run/driver.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "catalogue/catalogue.h"
#include "dynamics/constants.h"
#include "dynamics/planets.h"
#include "dynamics/selection.h"
#include "reports/reports.h"
#include "run/parameters.h"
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
  // The derived elements of the run; tiss and moid stay 0 without a planet.
  DerivedElements derived{};

  write_console_line(plus_line);

  SearchLimits limits;
  if (std::optional<std::string> refusal = read_parameter_file(limits)) {
    refusal->push_back('\n');
    std::fputs(refusal->c_str(), stderr);
    refuse_run(2);
  }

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

  std::int32_t counter = 1;

  const int heading_lines = locate_data(text(limits.catalogue_name));
  open_for_data(text(limits.catalogue_name), heading_lines);

  start_reports(limits);

  OrbitRecord record;
  while (read_orbit_record(record) == ReadStatus::ok) {
    if (select_object(record, limits, planet_chosen ? &planet : nullptr, derived, search.get())) {
      report_object(counter, record, derived, limits.planet);
    }
  }

  close_unit(catalogue_unit);
  close_unit(selection_unit);
  stop_run();
}

}  // namespace orbsieve
