// JPL's comets written in the MPC comet layout (tests/data/jpl_classes) keep JPL's class in the
// table, but for the comets whose e the layout's 6 decimals round to 1 exactly; their numbers
// and provisional designations read back as JPL names them.

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e_harness.h"

namespace orbsieve::e2e {
namespace {

TEST(CometClasses, JplCometsKeepJplsClassInTheCometLayout) {
  // Rounded to e = 1.000000 by the layout: parabolic on the line.
  const std::map<std::string, std::string> rounded = {
      {"C/2004 R2", "PAR"},  // JPL: e = 0.9999999303, COM
      {"C/2005 J2", "PAR"},  // JPL: e = 1.000000000010, HYP
  };
  const std::string dir = "tests/data/jpl_classes/";
  RunSpec setup;
  setup.files["comets.txt"] = read_file(source_dir() / (dir + "comets.txt"));
  setup.args = {"--csv", "-q", "-o", "sel", "comets.txt"};
  const RunResult r = run_program(setup);
  ASSERT_EQ(r.exit_status, 0) << r.err;
  const std::vector<CsvRow> rows = read_csv(r.files.at("sel.csv"));
  std::istringstream jpl(read_file(source_dir() / (dir + "comets_jpl.tsv")));
  ASSERT_EQ(rows.size(), 3768u);
  int moved = 0;
  for (const CsvRow& row : rows) {
    std::string line;
    ASSERT_TRUE(std::getline(jpl, line));
    std::vector<std::string> j;  // number, provisional, q, e, i, class
    std::istringstream cells(line);
    for (std::string cell; std::getline(cells, cell, '\t');) j.push_back(cell);
    ASSERT_EQ(j.size(), 6u) << line;
    SCOPED_TRACE(line);
    EXPECT_EQ(row.at("number"), j[0]);
    EXPECT_EQ(row.at("provisional"), j[1]);
    const auto exception = rounded.find(j[1]);
    if (exception != rounded.end()) {
      EXPECT_EQ(row.at("orbit_class"), exception->second);
      ++moved;
    } else {
      EXPECT_EQ(row.at("orbit_class"), j[5]);
    }
    EXPECT_EQ(row.at("mpc_flags"), "");  // the comet layout has none
  }
  EXPECT_EQ(moved, 2);
}

}  // namespace
}  // namespace orbsieve::e2e
