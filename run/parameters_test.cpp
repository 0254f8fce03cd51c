/*
 * Tests read_parameter_file against the example parameter file from the source tree, working in
 * the temporary directory that UnitsInTempDir provides. Each test writes orbsieve.ent, sometimes
 * with one value line swapped through with_value. It then reads the file into a fresh SearchLimits
 * and checks the stored fields, the returned refusal or the fatal I/O report.
 */
#include "run/parameters.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "testing/fatal_io_testing.h"
#include "testing/units_fixture.h"
#include "textio/units.h"
#include "textio/units_testing.h"

namespace orbsieve {
namespace {

namespace fs = std::filesystem;

std::string example_file() {
  // Read in binary so the bytes are compared and rewritten exactly as the example holds them.
  std::ifstream in(fs::path(ORBSIEVE_SOURCE_DIR) / "examples/orbsieve.ent", std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The example file with value line `pair` (1..31) replaced by `value`.
std::string with_value(int pair, const std::string& value) {
  std::istringstream in(example_file());
  std::string line, out;
  for (int n = 1; std::getline(in, line); ++n) out += (n == 2 * pair ? value : line) + "\n";
  return out;
}

class ParameterFileTest : public UnitsInTempDir {
 protected:
  void SetUp() override {
    UnitsInTempDir::SetUp();
    // As in a run, where the answer at the prompt is read first.
    io_state().sequential = true;
  }
  // Writes the file under the default name that read_parameter_file opens, replacing any file left
  // by an earlier case.
  static void put(const std::string& bytes) {
    std::ofstream("orbsieve.ent", std::ios::binary | std::ios::trunc) << bytes;
  }
};

TEST_F(ParameterFileTest, ExampleFileFillsEveryWindow) {
  put(example_file());
  SearchLimits s;
  EXPECT_EQ(read_parameter_file(s), std::nullopt);
  EXPECT_EQ(std::string(s.catalogue_name.data(), 12), "nea2019.dat ");
  EXPECT_EQ(std::string(s.base_name.data(), 8), "pha_2019");
  EXPECT_EQ(std::string(s.selection_name.data(), 12), "pha_2019.mpc");
  EXPECT_EQ(std::string(s.extended_name.data(), 12), "pha_2019.dat");
  const std::vector<double> reals = {s.a_min,      s.a_max,      s.e_min,      s.e_max,
                                     s.i_min,      s.i_max,      s.peri_min,   s.peri_max,
                                     s.aphel_min,  s.aphel_max,  s.h_min,      s.h_max,
                                     s.argper_min, s.argper_max, s.node_min,   s.node_max,
                                     s.m_min,      s.m_max,      s.lonper_min, s.lonper_max,
                                     s.lonmed_min, s.lonmed_max, s.tiss_min,   s.tiss_max,
                                     s.moid_min,   s.moid_max};
  // a_min reads as 0 here: read_parameter_file stores it unraised.
  const std::vector<double> expected = {0,   1000, 0,   1,   0,   180, 0,   1.3,   0,
                                        1e5, -100, 22,  0,   360, 0,   360, 0,     360,
                                        0,   360,  0,   360, -1000, 1000, 0,  0.05};
  EXPECT_EQ(reals, expected);
  EXPECT_EQ(s.opps_min, 0);
  EXPECT_EQ(s.opps_max, 9999);
  EXPECT_EQ(s.planet, 3);
  // The parameter file is closed again and left as it was.
  EXPECT_EQ(io_unit(1).stream, nullptr);
}

TEST_F(ParameterFileTest, RefusesNullValuesAndUnknownPlanets) {
  struct Case {
    int pair;
    const char* value;
    const char* refusal;
  };
  // Each case swaps one value line. ", 9" on value 26 is still a null value although a number
  // follows the comma, and "/ no name" makes value 1 null as a name.
  const Case cases[] = {
      {27, "9", "orbsieve.ent: value 27 (planet number) is 9; give 1 to 8, or 0 or less for none"},
      {4, ",", "orbsieve.ent: value 4 (largest semimajor axis) is a null value; give a number on "
               "that line"},
      {1, "/ no name", "orbsieve.ent: value 1 (catalogue file name) is a null value; give a name "
                       "on that line"},
      {26, ", 9", "orbsieve.ent: value 26 (largest number of oppositions) is a null value; give a "
                  "number on that line"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.refusal);
    put(with_value(c.pair, c.value));
    SearchLimits s;
    EXPECT_EQ(read_parameter_file(s), std::optional<std::string>(c.refusal));
    // Called after each case, before the next file is written and read.
    reset_units_for_tests();
  }
}

TEST_F(ParameterFileTest, ShortBaseNameGivesReportNamesWithInnerBlanks) {
  // A 3-character base is padded with blanks to 8 characters, so five blanks come before the
  // suffix.
  put(with_value(2, "'a b'"));
  SearchLimits s;
  EXPECT_EQ(read_parameter_file(s), std::nullopt);
  EXPECT_EQ(std::string(s.selection_name.data(), 12), "a b     .mpc");
}

TEST_F(ParameterFileTest, ReadingFaultEndsTheRunBeforeAnythingElse) {
  // "zero" is neither a number nor a null value, so it is a reading fault: the run ends through
  // the fatal report, which names unit 1 and the file, instead of a returned refusal.
  put(with_value(5, "zero"));
  SearchLimits s;
  EXPECT_EQ(fatal_report_of([&s] { read_parameter_file(s); }),
            "invalid number: incomprehensible list input\n"
            "apparent state: unit 1 named orbsieve.ent\n"
            "last format: list io\n"
            "lately reading sequential formatted external IO\n");
}

}  // namespace
}  // namespace orbsieve
