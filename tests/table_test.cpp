// The table of the command-line run (--csv), read back from the golden runs: one line per
// object of the extended data file, the same values at the file's printed precision (the MOID
// the file prints is the window's model's: exact by default, sampled in the dialogue run and
// with --moid-model sampled), and the exact MOID never above the sampled one.

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <vector>

#include "tests/e2e_harness.h"

namespace orbsieve::e2e {
namespace {

// The columns of an extended data line: (A7,2F12.7,4F10.5,F10.1,F6.2,A3,I4,F10.6,F11.5,2F9.4,
// 2F8.4,I2), each with the table column it shows and its decimals (-1: text, -2: whole number).
struct DatColumn {
  const char* column;
  int width;
  int decimals;
};
const DatColumn dat_columns[] = {
    {"designation", 7, -1}, {"a_au", 12, 7},      {"e", 12, 7},          {"i_deg", 10, 5},
    {"node_deg", 10, 5},    {"argper_deg", 10, 5}, {"M_deg", 10, 5},      {"epoch_jd", 10, 1},
    {"H", 6, 2},            {"U", 3, -1},          {"oppositions", 4, -2}, {"q_au", 10, 6},
    {"Q_au", 11, 5},        {"lonper_deg", 9, 4},  {"lonmed_deg", 9, 4},  {"tisserand", 8, 4},
    {"moid_au", 8, 4},      {"planet", 2, -2},
};

std::string trim(const std::string& s) {
  const std::size_t first = s.find_first_not_of(' ');
  return first == std::string::npos ? "" : s.substr(first, s.find_last_not_of(' ') - first + 1);
}

// The table's value as the extended data file prints it.
std::string printed(const std::string& value, int decimals) {
  if (decimals < 0 || value.empty()) return value;
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, std::stod(value));
  return text;
}

TEST(Table, GoldenRunsReadBackAsTheExtendedDataFileShowsThem) {
  struct Case {
    const char* dir;
    bool planet;
    bool sampled;  // --moid-model sampled, else the default model
  };
  const Case cases[] = {{"planet0_mpcorb", false, false}, {"handmade_planet3", true, false},
                        {"handmade_planet3", true, true}, {"planet3_pha", true, false},
                        {"planet3_pha", true, true},      {"planet5_jupiter", true, false},
                        {"planet5_jupiter", true, true},  {"planet8_distant", true, false},
                        {"planet8_distant", true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.dir) + (c.sampled ? " sampled" : ""));
    RunSpec setup;
    setup.files = golden_inputs(c.dir);
    setup.args = {"--params", "orbsieve.ent", "--csv", "-o", "sel", "-q"};
    if (c.sampled) setup.args.insert(setup.args.end(), {"--moid-model", "sampled"});
    // The table's column of the MOID that the extended data file prints.
    const std::string printed_moid = c.sampled ? "moid_au" : "moid_exact_au";
    RunResult r = run_program(setup);
    ASSERT_EQ(r.exit_status, 0) << r.err;
    const std::vector<CsvRow> rows = read_csv(r.files.at("sel.csv"));
    std::istringstream dat(r.files.at("sel.dat"));
    std::string line;
    std::getline(dat, line);  // heading
    std::size_t n = 0;
    for (; std::getline(dat, line); ++n) {
      ASSERT_LT(n, rows.size());
      const CsvRow& row = rows[n];
      std::size_t col = 0;
      for (const DatColumn& d : dat_columns) {
        const std::string field = trim(line.substr(col, static_cast<std::size_t>(d.width)));
        col += static_cast<std::size_t>(d.width);
        if (!c.planet && (d.column == std::string("tisserand") ||
                          d.column == std::string("moid_au") || d.column == std::string("planet"))) {
          EXPECT_EQ(row.at(d.column), "") << d.column;  // 0 in the file: no planet
          continue;
        }
        const std::string column = d.column == std::string("moid_au") ? printed_moid : d.column;
        EXPECT_EQ(printed(row.at(column), d.decimals), field) << column << " of " << line;
      }
      if (c.planet) {
        const double sampled = std::stod(row.at("moid_au"));
        const double exact = std::stod(row.at("moid_exact_au"));
        EXPECT_LE(exact, sampled + 1e-12) << row.at("designation");
        EXPECT_GE(exact, 0.0);
      } else {
        EXPECT_EQ(row.at("moid_exact_au"), "");
      }
    }
    EXPECT_EQ(n, rows.size());
    EXPECT_GT(n, 0u);
  }
}

// With exact MOIDs to compute (the table's, or an exact MOID window's), objects are reported in
// batches once their MOIDs are known. A bad line at the end of a catalogue of 2,000 objects
// still finds every object selected before it in every file, each with its own MOIDs, exactly
// as the run without the bad line reports them.
TEST(Table, BadRecordKeepsEveryObjectSelectedBeforeIt) {
  const std::string catalogue = golden_inputs("planet5_jupiter").at("numbered.dat");
  const std::size_t last = catalogue.rfind('\n', catalogue.size() - 2) + 1;
  std::string bad = catalogue.substr(last);
  bad[30] = 'x';  // a letter in the mean anomaly
  const std::vector<std::vector<std::string>> variants = {
      {"--csv"},
      {"--moid", ":2", "--moid-model", "exact"},
      {"--moid", ":2", "--moid-model", "epoch", "--csv"},
  };
  for (const std::vector<std::string>& extra : variants) {
    RunSpec clean;
    clean.files["numbered.dat"] = catalogue;
    clean.args = {"--planet", "5", "-o", "sel", "numbered.dat"};
    clean.args.insert(clean.args.end(), extra.begin(), extra.end());
    SCOPED_TRACE(extra.back());
    RunSpec faulty = clean;
    faulty.files["numbered.dat"] = catalogue + bad + catalogue.substr(last);
    const RunResult a = run_program(clean);
    const RunResult b = run_program(faulty);
    ASSERT_EQ(a.exit_status, 0) << a.err;
    EXPECT_EQ(b.term_signal, SIGABRT);
    EXPECT_EQ(b.err.substr(0, b.err.find('\n')), "fmt: read unexpected character");
    // Hundreds of lines each: compared without printing them.
    EXPECT_TRUE(b.out == a.out) << "the listings differ";
    for (const char* file : {"sel.mpc", "sel.dat", "sel.csv"}) {
      if (a.files.count(file) == 0) continue;
      EXPECT_TRUE(b.files.at(file) == a.files.at(file)) << file << " differs";
    }
    const std::string& dat = a.files.at("sel.dat");
    EXPECT_GT(std::count(dat.begin(), dat.end(), '\n'), 300);
  }
}

// Across many batches, every line of the table belongs to the object on the same line of the
// extended data file, which prints the exact MOID (the default model's).
TEST(Table, BatchesKeepEachObjectWithItsMoids) {
  RunSpec setup;
  setup.files["numbered.dat"] = golden_inputs("planet5_jupiter").at("numbered.dat");
  setup.args = {"--planet", "5", "--csv", "-q", "-o", "sel", "numbered.dat"};
  const RunResult r = run_program(setup);
  ASSERT_EQ(r.exit_status, 0) << r.err;
  std::istringstream dat(r.files.at("sel.dat"));
  std::string line;
  std::getline(dat, line);  // heading
  const std::vector<CsvRow> rows = read_csv(r.files.at("sel.csv"));
  std::size_t n = 0;
  for (; std::getline(dat, line); ++n) {
    ASSERT_LT(n, rows.size());
    EXPECT_EQ(rows[n].at("designation"), trim(line.substr(0, 7)));
    EXPECT_EQ(printed(rows[n].at("moid_exact_au"), 4), trim(line.substr(141, 8))) << line;
    EXPECT_LE(std::stod(rows[n].at("moid_exact_au")), std::stod(rows[n].at("moid_au")) + 1e-12);
  }
  EXPECT_GT(n, 1000u);
  EXPECT_EQ(rows.size(), n);
}

// A blank H or G has no value: an empty field of the table (NaN in Python), where the layout
// reads a 0; the extended data file keeps the dialogue run's layout and figures.
TEST(Table, ABlankMagnitudeIsAnEmptyField) {
  std::string catalogue = read_file(source_dir() / "tests/data/real/MPCORB_TEST.DAT");
  const std::size_t pallas = catalogue.rfind("00002 ");
  catalogue.replace(pallas + 7, 12, std::string(12, ' '));  // H and G, columns 8-19
  RunSpec setup;
  setup.args = {"-q", "--csv", "-o", "sel", "mpcorb.dat"};
  setup.files["mpcorb.dat"] = catalogue;
  const RunResult r = run_program(setup);
  ASSERT_EQ(r.exit_status, 0) << r.err;
  const std::vector<CsvRow> rows = read_csv(r.files.at("sel.csv"));
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].at("H"), "3.34");
  EXPECT_EQ(rows[1].at("designation"), "00002");
  EXPECT_EQ(rows[1].at("H"), "");
  EXPECT_EQ(rows[1].at("G"), "");
  const std::string& dat = r.files.at("sel.dat");
  EXPECT_EQ(dat.substr(dat.rfind("00002  "), 7), "00002  ");
  EXPECT_EQ(dat.substr(dat.rfind("00002  ") + 81, 6), "  0.00");  // as the dialogue run has it
}

TEST(Table, NoTableWithoutTheOption) {
  RunSpec cli;
  cli.files = golden_inputs("planet3_pha");
  cli.args = {"--params", "orbsieve.ent", "-q"};
  RunResult r = run_program(cli);
  EXPECT_EQ(r.files.size(), cli.files.size() + 2);  // pha.mpc and pha.dat alone
  EXPECT_EQ(r.files.count("pha.csv"), 0u);
}

}  // namespace
}  // namespace orbsieve::e2e
