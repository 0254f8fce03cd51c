// MOIDs as JPL computes them: the catalogue of tests/data/published_moid (JPL's own elements
// and epochs, 7,237 objects) run with the planet's osculating orbit at each object's epoch
// (--moid-model epoch) gives JPL's published MOIDs, and the objects within 0.05 au of the
// Earth's orbit are JPL's.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <vector>

#include "tests/e2e_harness.h"

namespace orbsieve::e2e {
namespace {

struct Published {
  std::string earth, jupiter;  // as printed; jupiter empty where none was published
  std::string source;
};

std::map<std::string, Published> published() {
  std::istringstream in(read_file(source_dir() / "tests/data/published_moid/jpl_moid.csv"));
  std::map<std::string, Published> rows;
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    std::vector<std::string> f(1);
    for (char c : line) {
      if (c == ',') {
        f.emplace_back();
      } else {
        f.back().push_back(c);
      }
    }
    rows[f[0]] = {f[1], f[2], f[3]};
  }
  return rows;
}

// Column `name` of each row of a --csv table, by designation.
std::map<std::string, std::string> column(const std::string& csv, const std::string& name) {
  std::map<std::string, std::string> values;
  for (const CsvRow& row : read_csv(csv)) values[row.at("designation")] = row.at(name);
  return values;
}

RunResult run_on_catalogue(std::vector<std::string> options) {
  RunSpec setup;
  setup.files["jpl.dat"] =
      read_file(source_dir() / "tests/data/published_moid/jpl_moid.dat");
  options.insert(options.end(), {"--moid-model", "epoch", "--csv", "-q", "-o", "sel", "jpl.dat"});
  setup.args = options;
  return run_program(setup);
}

// Half a unit in the last printed digit of a published value.
double printed_rounding(const std::string& text) {
  const std::size_t point = text.find('.');
  if (point == std::string::npos) return 0.5;
  return 0.5 * std::pow(10.0, -static_cast<double>(text.size() - point - 1));
}

TEST(JplMoid, EarthMoidsAreJplsToTheirPrintedDigits) {
  // Every object, every window open.
  RunResult r = run_on_catalogue({"--planet", "3"});
  ASSERT_EQ(r.exit_status, 0) << r.err;
  const std::map<std::string, Published> jpl = published();
  const std::map<std::string, std::string> moid = column(r.files.at("sel.csv"), "moid_epoch_au");
  const std::map<std::string, std::string> a_au = column(r.files.at("sel.csv"), "a_au");
  ASSERT_EQ(moid.size(), jpl.size());
  double worst_neo = 0;
  for (const auto& [desig, p] : jpl) {
    SCOPED_TRACE(desig);
    ASSERT_FALSE(moid.at(desig).empty());
    const double diff = std::fabs(std::stod(moid.at(desig)) - std::stod(p.earth));
    // The catalogue holds e and a to 7 decimals and the angles to 5 (5e-6 deg moves a point
    // by 1e-7 of its distance from the Sun): 2e-6 au for the near-Earth objects, a few more
    // for a transneptunian object 40 au out; beside that, the rounding of the published value
    // itself (6 significant digits: 5e-5 au for such an object's MOID of 40 au).
    EXPECT_LE(diff, 2e-6 + 1e-7 * std::stod(a_au.at(desig)) + printed_rounding(p.earth));
    if (p.source == "D") worst_neo = std::max(worst_neo, diff);
  }
  EXPECT_LE(worst_neo, 2e-6);
}

TEST(JplMoid, PotentiallyHazardousSetIsJpls) {
  RunResult r = run_on_catalogue({"--planet", "3", "--moid", ":0.05"});
  ASSERT_EQ(r.exit_status, 0) << r.err;
  std::set<std::string> selected;
  for (const auto& [desig, value] : column(r.files.at("sel.csv"), "moid_epoch_au")) {
    selected.insert(desig);
  }
  std::set<std::string> expected;
  for (const auto& [desig, p] : published()) {
    if (std::stod(p.earth) <= 0.05) expected.insert(desig);
  }
  EXPECT_GT(expected.size(), 1000u);
  EXPECT_EQ(selected, expected);
  // The window's shortcuts are rigorous: the selection is that of the epoch MOID computed in
  // full for every object (with the window open, no shortcut applies).
  RunResult open = run_on_catalogue({"--planet", "3"});
  std::set<std::string> computed;
  for (const auto& [desig, value] : column(open.files.at("sel.csv"), "moid_epoch_au")) {
    if (std::stod(value) <= 0.05) computed.insert(desig);
  }
  EXPECT_EQ(selected, computed);
  // The listing's and extended file's MOID column is the MOID the window tested.
  EXPECT_EQ(std::count(r.files.at("sel.dat").begin(), r.files.at("sel.dat").end(), '\n'),
            static_cast<long>(expected.size() + 1));
}

// Each model's MOID window passes over the objects that cheap bounds show to be out of reach
// before it batches them, and its decision takes shortcuts above the window's upper end; all of
// them rigorous. So with either model, for the Earth and for Jupiter, a window selects exactly
// the objects whose MOID, computed in full with the window open, lies inside it, and reports
// the same values.
TEST(JplMoid, WindowsSelectWhatTheFullComputationSelects) {
  struct Case {
    const char* planet;
    const char* moid_max;
  };
  const Case cases[] = {{"3", "0.05"}, {"3", "0.3"}, {"5", "1"}};
  const char* models[][2] = {{"exact", "moid_exact_au"}, {"epoch", "moid_epoch_au"}};
  const std::string catalogue =
      read_file(source_dir() / "tests/data/published_moid/jpl_moid.dat");
  const auto run = [&](const char* planet, const char* model, const std::string& window) {
    RunSpec setup;
    setup.files["jpl.dat"] = catalogue;
    setup.args = {"--planet", planet, "--moid-model", model, "--csv", "-q", "-o", "sel", "jpl.dat"};
    if (!window.empty()) setup.args.insert(setup.args.end(), {"--moid", window});
    RunResult r = run_program(setup);
    EXPECT_EQ(r.exit_status, 0) << r.err;
    return r;
  };
  // The table holds both exact MOIDs, whatever the model.
  std::map<std::string, RunResult> open;
  for (const char* planet : {"3", "5"}) open[planet] = run(planet, "epoch", "");
  for (const Case& c : cases) {
    for (const auto& [model, name] : models) {
      SCOPED_TRACE(std::string("planet ") + c.planet + " " + model + " :" + c.moid_max);
      const RunResult& full = open.at(c.planet);
      const RunResult window = run(c.planet, model, std::string(":") + c.moid_max);
      std::map<std::string, std::string> expected;
      for (const auto& [desig, value] : column(full.files.at("sel.csv"), name)) {
        if (!value.empty() && std::stod(value) <= std::stod(c.moid_max)) expected[desig] = value;
      }
      const std::map<std::string, std::string> selected = column(window.files.at("sel.csv"), name);
      EXPECT_GT(expected.size(), 50u);
      EXPECT_LT(expected.size(), read_csv(full.files.at("sel.csv")).size() / 2);
      EXPECT_TRUE(selected == expected) << selected.size() << " selected, " << expected.size()
                                        << " expected";
    }
  }
}

// Half a unit in the 6th significant digit of a published value.
double sixth_digit_rounding(const std::string& text) {
  return 0.5 * std::pow(10.0, std::floor(std::log10(std::stod(text))) - 5.0);
}

TEST(JplMoid, JupiterMoidsAreJplsToTheirSixthDigit) {
  // Jupiter's orbit at an epoch is the osculating orbit of the integrated Jupiter system
  // barycentre about the Sun, as JPL computes it: each MOID lies within half a unit of the
  // published value's 6th significant digit, plus 3e-7 au, plus 1e-7 of the object's a for
  // the catalogue's rounded elements (as for the Earth: 4e-6 au for a transneptunian object
  // 40 au out). Measured: median 2.5e-5 au, largest 5.3e-5 au, all but the published rounding
  // (about 5e-5 au for MOIDs of tens of au) and the elements' within 1e-7 au. With ERFA's
  // plan94 series in place of the integration they missed by 1.1e-3 au at the median and
  // 1.0e-2 au at most.
  RunResult r = run_on_catalogue({"--planet", "5"});
  ASSERT_EQ(r.exit_status, 0) << r.err;
  const std::map<std::string, std::string> moid = column(r.files.at("sel.csv"), "moid_epoch_au");
  const std::map<std::string, std::string> a_au = column(r.files.at("sel.csv"), "a_au");
  std::vector<double> diffs;
  double worst_excess = -1;
  for (const auto& [desig, p] : published()) {
    if (p.jupiter.empty()) continue;
    SCOPED_TRACE(desig + " published " + p.jupiter);
    ASSERT_FALSE(moid.at(desig).empty());
    const double diff = std::fabs(std::stod(moid.at(desig)) - std::stod(p.jupiter));
    const double excess =
        diff - sixth_digit_rounding(p.jupiter) - 1e-7 * std::stod(a_au.at(desig));
    EXPECT_LE(excess, 3e-7) << "computed " << moid.at(desig);
    worst_excess = std::max(worst_excess, excess);
    diffs.push_back(diff);
  }
  ASSERT_GT(diffs.size(), 3500u);
  std::sort(diffs.begin(), diffs.end());
  std::cout << "Jupiter: " << diffs.size() << " MOIDs, median " << diffs[diffs.size() / 2]
            << " au, largest " << diffs.back() << " au, largest excess " << worst_excess
            << " au\n";
  EXPECT_LE(diffs[diffs.size() / 2], 3e-5);
}

TEST(JplMoid, EpochsOutsideTheModelsSpanAreCountedAndFailAMoidWindow) {
  // Two Apophis records: one at its epoch, one moved to a date outside the planet model's
  // span: 1801 for the Earth's series (1900-2100), the year 1 (a century letter the packed
  // epoch does not know) for Jupiter's integration (1800-2200).
  const std::string catalogue = read_file(source_dir() / "tests/data/published_moid/jpl_moid.dat");
  const std::size_t at = catalogue.find("\n99942 ") + 1;
  const std::string apophis = catalogue.substr(at, catalogue.find('\n', at) - at + 1);
  struct Case {
    const char* planet;
    const char* packed_epoch;
    const char* span;
  };
  for (const Case& c : {Case{"3", "I0111", "1900-2100"}, Case{"5", "L0111", "1800-2200"}}) {
    std::string old = apophis;
    old.replace(0, 7, "A9942  ");
    old.replace(20, 5, c.packed_epoch);
    // A MOID window, however wide, rejects it; without one it is kept, its epoch MOID empty.
    for (const bool window : {true, false}) {
      SCOPED_TRACE(std::string("planet ") + c.planet + (window ? ", --moid :10" : ", no window"));
      RunSpec setup;
      setup.files["two.dat"] = apophis + old;
      setup.args = {"--planet", c.planet, "--moid-model", "epoch", "--csv", "-q", "-o", "sel",
                    "two.dat"};
      if (window) setup.args.insert(setup.args.end(), {"--moid", ":10"});
      RunResult r = run_program(setup);
      EXPECT_EQ(r.exit_status, 0);
      EXPECT_EQ(r.err, std::string("orbsieve: 1 object with an epoch outside ") + c.span +
                           ", the span of the planet's model: no MOID with its orbit at the "
                           "epoch\n");
      const std::map<std::string, std::string> moid =
          column(r.files.at("sel.csv"), "moid_epoch_au");
      EXPECT_EQ(moid.size(), window ? 1u : 2u);
      EXPECT_EQ(moid.count("99942"), 1u);
      EXPECT_NE(moid.at("99942"), "");
      if (!window) {
        EXPECT_EQ(moid.at("A9942"), "");
        // The reports print the sampled search's "no MOID" for it (F8.4, columns 142-149).
        const std::string& dat = r.files.at("sel.dat");
        EXPECT_EQ(dat.substr(dat.find("\nA9942") + 1 + 141, 8), " 99.0000");
      }
    }
  }
}

}  // namespace
}  // namespace orbsieve::e2e
