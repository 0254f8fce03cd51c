// Orbit classes, the MPC's flags and readable designations in the table, and the --class and
// --flag windows, on real catalogues: JPL's asteroids of Debian's kstars-data written in the
// MPC orbit format (tests/data/jpl_classes), and the bundled MPC NEA list of 2019.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e_harness.h"

namespace orbsieve::e2e {
namespace {

std::vector<std::vector<std::string>> read_tsv(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> fields;
    std::istringstream cells(line);
    for (std::string cell; std::getline(cells, cell, '\t');) fields.push_back(cell);
    if (!line.empty() && line.back() == '\t') fields.emplace_back();
    rows.push_back(fields);
  }
  return rows;
}

// The whole catalogue as a table: every object selected, in the catalogue's order.
std::vector<CsvRow> whole_table(const std::string& catalogue, std::vector<std::string> extra = {}) {
  RunSpec setup;
  setup.files["catalogue.dat"] = catalogue;
  setup.args = {"--csv", "-q", "-o", "sel", "catalogue.dat"};
  setup.args.insert(setup.args.end(), extra.begin(), extra.end());
  const RunResult r = run_program(setup);
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  return r.files.count("sel.csv") ? read_csv(r.files.at("sel.csv")) : std::vector<CsvRow>{};
}

std::string nea2019() { return read_file(source_dir() / "examples/nea2019.dat"); }

// JPL's class comes out of the catalogue layout for every asteroid with a full set of
// elements: the layout's 7 decimals of a and e move none of them across a boundary. The
// numbers and provisional designations of column 1-7 read back as JPL names them.
TEST(OrbitClasses, JplAsteroidsKeepJplsClassInTheCatalogueLayout) {
  const std::string dir = "tests/data/jpl_classes/";
  const std::vector<CsvRow> rows = whole_table(read_file(source_dir() / (dir + "asteroids.dat")));
  const auto jpl = read_tsv(read_file(source_dir() / (dir + "asteroids_jpl.tsv")));
  ASSERT_EQ(rows.size(), 7098u);
  ASSERT_EQ(jpl.size(), rows.size());
  std::map<std::string, int> classes;
  for (std::size_t k = 0; k < rows.size(); ++k) {
    const CsvRow& row = rows[k];
    const std::vector<std::string>& j = jpl[k];  // number, provisional, q, e, a, i, class
    SCOPED_TRACE(row.at("designation") + " " + row.at("name"));
    EXPECT_EQ(row.at("orbit_class"), j[6]);
    EXPECT_EQ(row.at("number"), j[0]);
    EXPECT_EQ(row.at("provisional"), j[1]);
    // JPL gives no MPC flags: the blank field leaves every flag column empty.
    for (const char* column :
         {"mpc_flags", "mpc_orbit_type", "neo", "km_neo", "pha", "critical_list"}) {
      EXPECT_EQ(row.at(column), "") << column;
    }
    ++classes[j[6]];
  }
  EXPECT_EQ(classes.size(), 9u);  // TNO, MBA, TJN, OMB, CEN, MCA, AMO, IMB and one AST
  EXPECT_EQ(classes["AST"], 1);
}

// The MPC's own orbit types of the NEA list agree with the classes wherever the two
// definitions agree. The MPC draws the Apollo line at q = 1 au and the Atira line at Q = 1 au;
// JPL at q = 1.017 au and Q = 0.983 au, so MPC Amors with q in [1, 1.017) are JPL Apollos and
// MPC Atiras with Q in [0.983, 1) are JPL Atens.
TEST(OrbitClasses, MpcOrbitTypesAgreeWhereTheDefinitionsAgree) {
  const std::vector<CsvRow> rows = whole_table(nea2019());
  ASSERT_EQ(rows.size(), 20060u);
  const std::map<std::string, std::string> same = {
      {"1", "IEO"}, {"2", "ATE"}, {"3", "APO"}, {"4", "AMO"}, {"5", "MCA"}};
  int amor_apollos = 0, atira_atens = 0;
  for (const CsvRow& row : rows) {
    const std::string& type = row.at("mpc_orbit_type");
    const std::string& cls = row.at("orbit_class");
    const double q = std::stod(row.at("q_au"));
    const double big_q = std::stod(row.at("Q_au"));
    SCOPED_TRACE(row.at("name") + " type " + type + " class " + cls);
    if (type == "4" && cls == "APO") {
      EXPECT_GE(q, 1.0);
      ++amor_apollos;
    } else if (type == "1" && cls == "ATE") {
      EXPECT_GE(big_q, 0.983);
      EXPECT_LT(big_q, 1.0);
      ++atira_atens;
    } else if (row.at("name") == "2017 UR52") {
      // The one object of a distant kind (10) in the list, on an Amor orbit (q = 1.2 au).
      EXPECT_EQ(type + cls, "10AMO");
    } else {
      ASSERT_EQ(same.count(type), 1u);
      EXPECT_EQ(cls, same.at(type));
    }
  }
  EXPECT_EQ(amor_apollos, 949);
  EXPECT_EQ(atira_atens, 16);
}

// The windows select exactly the objects whose table columns say so, in a --params run too.
TEST(OrbitClasses, ClassAndFlagWindowsSelectWhatTheColumnsShow) {
  const std::string catalogue = nea2019();
  const std::vector<CsvRow> all = whole_table(catalogue);
  struct Case {
    std::vector<std::string> options;
    std::set<std::string> classes;  // empty: any
    std::vector<const char*> flags;
    std::size_t count;
  };
  const std::vector<Case> cases = {
      {{"--flag", "pha"}, {}, {"pha"}, 1970},
      {{"--flag", "pha", "--flag", "neo"}, {}, {"pha", "neo"}, 1970},
      {{"--flag", "km-neo", "--flag", "critical"}, {}, {"km_neo", "critical_list"}, 64},
      {{"--class", "APO,ATE,IEO", "--flag", "pha"}, {"APO", "ATE", "IEO"}, {"pha"}, 1850},
      {{"--class", "AMO"}, {"AMO"}, {}, 7538},
      {{"--class", "IEO", "--class", "MCA,TNO"}, {"MCA", "TNO"}, {}, 1},  // the later one wins
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options[1]);
    std::vector<std::string> expected;
    for (const CsvRow& row : all) {
      bool pass = c.classes.empty() || c.classes.count(row.at("orbit_class")) == 1;
      for (const char* flag : c.flags) pass = pass && row.at(flag) == "true";
      if (pass) expected.push_back(row.at("designation"));
    }
    EXPECT_EQ(expected.size(), c.count);
    const std::vector<CsvRow> selected = whole_table(catalogue, c.options);
    std::vector<std::string> got;
    for (const CsvRow& row : selected) got.push_back(row.at("designation"));
    EXPECT_EQ(got, expected);

    // The same window over a parameter file's run.
    if (c.options[0] != "--class" || c.flags.empty()) continue;
    RunSpec params;
    params.files["mpcorb.dat"] = catalogue;
    params.files["orbsieve.ent"] = parameter_file({});
    params.args = {"--params", "orbsieve.ent", "-q"};
    params.args.insert(params.args.end(), c.options.begin(), c.options.end());
    const RunResult r = run_program(params);
    ASSERT_EQ(r.exit_status, 0) << r.err;
    const std::string& dat = r.files.at("sel.dat");
    EXPECT_EQ(static_cast<std::size_t>(std::count(dat.begin(), dat.end(), '\n')),
              expected.size() + 1);  // and the heading
  }
}

TEST(OrbitClasses, UnknownClassesAndFlagsAreRefused) {
  const std::string classes =
      "give one or more of IEO,ATE,APO,AMO,MCA,IMB,MBA,OMB,TJN,CEN,TNO,PAA,HYA,AST,HYP,PAR,JFc,"
      "ETc,CTc,JFC,HTC,COM (comma-separated)\n";
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {{"--class", "APO,XYZ"}, "orbsieve: --class APO,XYZ: unknown orbit class XYZ; " + classes},
      {{"--class", "apo"}, "orbsieve: --class apo: unknown orbit class apo; " + classes},
      {{"--class", "APO,"}, "orbsieve: --class APO,: an empty class name; " + classes},
      {{"--class", ""}, "orbsieve: --class : an empty class name; " + classes},
      {{"--flag", "hazardous"},
       "orbsieve: --flag hazardous: unknown flag; give neo, km-neo, pha or critical\n"},
      {{"--flag", "km_neo"},
       "orbsieve: --flag km_neo: unknown flag; give neo, km-neo, pha or critical\n"},
      {{"--flag", "pha", "--write-params", "sel.ent"},
       "orbsieve: --write-params: a parameter file has no place for --class, --flag and "
       "--object; write it without them and give them beside --params\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1]);
    RunSpec setup;
    setup.files["catalogue.dat"] = "";
    setup.args = c.args;
    setup.args.insert(setup.args.end(), {"-o", "sel", "catalogue.dat"});
    const RunResult r = run_program(setup);
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.files.size(), 1u);  // no report files
  }
}

}  // namespace
}  // namespace orbsieve::e2e
