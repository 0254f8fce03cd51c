// The reference orbit (--reference, with its D and MOID windows) and the close pairs (--pairs)
// of the command-line run, on the bundled 2019 NEA list and the MPC's comet file: each way of
// naming the reference finds the same orbit, each window selects what the table's columns say,
// refusals leave no file, and the pairs table holds exactly the pairs of a comparison of every
// pair.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "dynamics/similarity.h"
#include "tests/e2e_harness.h"

namespace orbsieve::e2e {
namespace {

std::string nea_catalogue() { return read_file(source_dir() / "examples" / "nea2019.dat"); }
std::string comet_catalogue() {
  return read_file(source_dir() / "tests" / "data" / "comets" / "CometEls.txt");
}

RunResult run(std::vector<std::string> args, std::map<std::string, std::string> files) {
  RunSpec setup;
  setup.args = std::move(args);
  setup.files = std::move(files);
  return run_program(setup);
}

std::vector<std::string> designations(const std::vector<CsvRow>& rows) {
  std::vector<std::string> out;
  for (const CsvRow& row : rows) out.push_back(row.at("designation"));
  return out;
}

double number(const CsvRow& row, const char* column) {
  const std::string& field = row.at(column);
  return field.empty() ? NAN : std::stod(field);
}

// Every way of writing Phaethon's name, and its elements as the catalogue line gives them,
// select the same objects with the same values; Phaethon itself is at 0 from itself.
TEST(ReferenceRun, EveryNameOfTheReferenceFindsTheSameOrbit) {
  const std::map<std::string, std::string> files = {{"nea.dat", nea_catalogue()}};
  std::string expected;
  for (const std::string given :
       {"3200", "(3200) Phaethon", "03200", "(3200)", "phaethon",
        "a=1.2713460,e=0.8898946,i=22.26029,node=265.21623,argper=322.18571"}) {
    SCOPED_TRACE(given);
    const RunResult r = run({"-q", "--csv", "--reference", given, "--dsh", ":0.3", "-o", "ph",
                             "nea.dat"},
                            files);
    ASSERT_EQ(r.exit_status, 0) << r.err;
    const std::vector<CsvRow> rows = read_csv(r.files.at("ph.csv"));
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0].at("designation"), "03200");
    EXPECT_EQ(rows[0].at("d_sh"), "0");
    EXPECT_EQ(rows[0].at("moid_ref_au"), "0");
    if (given[0] != 'a') {  // the elements differ from the line's by the rounding of q
      if (expected.empty()) expected = r.files.at("ph.csv");
      EXPECT_EQ(r.files.at("ph.csv"), expected);
    } else {
      EXPECT_EQ(designations(rows), designations(read_csv(expected)));
    }
  }
  // Known relatives of Phaethon in the list: 2011 XA3 within 0.2, 2005 UD within 0.3.
  const std::vector<std::string> names = designations(read_csv(expected));
  EXPECT_NE(std::find(names.begin(), names.end(), "K11X03A"), names.end());
}

// The windows select what the table's columns say, each window alone and with the planet's.
// The reference is a moderately eccentric orbit given by its elements.
TEST(ReferenceRun, WindowsSelectWhatTheColumnsSay) {
  const std::map<std::string, std::string> files = {{"nea.dat", nea_catalogue()}};
  const std::string reference = "a=1.5,e=0.3,i=10,node=100,argper=50";
  const std::vector<std::string> elements = {"--e", "0.2:0.4", "--i", ":12"};
  const auto args = [&](std::vector<std::string> more) {
    std::vector<std::string> a = {"-q", "--csv", "--reference", reference, "-o", "w", "nea.dat"};
    a.insert(a.end(), elements.begin(), elements.end());
    a.insert(a.end(), more.begin(), more.end());
    return a;
  };
  const RunResult all = run(args({}), files);
  ASSERT_EQ(all.exit_status, 0) << all.err;
  const std::vector<CsvRow> rows = read_csv(all.files.at("w.csv"));
  ASSERT_GT(rows.size(), 1000u);
  // The heading: the usual columns, then the reference's four.
  const std::string& table = all.files.at("w.csv");
  EXPECT_TRUE(table.substr(0, table.find('\n')).ends_with(",orbit_type,d_sh,d_d,d_h,moid_ref_au"));

  struct Window {
    const char* option;
    const char* column;
    double min, max;
  };
  for (const Window& w : {Window{"--dsh", "d_sh", 0.0, 0.15}, Window{"--dd", "d_d", 0.05, 0.1},
                          Window{"--dh", "d_h", 0.0, 0.12},
                          Window{"--moid-ref", "moid_ref_au", 0.001, 0.01}}) {
    SCOPED_TRACE(w.option);
    std::vector<std::string> expected;
    for (const CsvRow& row : rows) {
      const double x = number(row, w.column);
      if (x >= w.min && x <= w.max) expected.push_back(row.at("designation"));
    }
    ASSERT_GT(expected.size(), 5u);
    const std::string window = std::to_string(w.min) + ":" + std::to_string(w.max);
    const RunResult r = run(args({w.option, window}), files);
    ASSERT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(designations(read_csv(r.files.at("w.csv"))), expected);
  }

  // With the planet's windows: Earth MOID below 0.05 au and D_SH below 0.3.
  const RunResult both = run(args({"--planet", "3", "--moid", ":0.05", "--moid-model", "exact",
                                   "--dsh", ":0.3"}),
                             files);
  ASSERT_EQ(both.exit_status, 0) << both.err;
  std::vector<std::string> expected;
  for (const CsvRow& row : rows) {
    if (number(row, "d_sh") <= 0.3) expected.push_back(row.at("designation"));
  }
  std::vector<std::string> found;
  for (const CsvRow& row : read_csv(both.files.at("w.csv"))) {
    EXPECT_LE(number(row, "moid_exact_au"), 0.05);
    found.push_back(row.at("designation"));
  }
  ASSERT_FALSE(found.empty());
  EXPECT_LT(found.size(), expected.size());
  EXPECT_TRUE(std::includes(expected.begin(), expected.end(), found.begin(), found.end()));
}

// A comet named by its designation in the comet file, against the comet file itself and, with
// --reference-catalogue, against the asteroid list; open orbits get D-criteria, and a MOID
// wherever one of the two orbits is an ellipse.
TEST(ReferenceRun, CometsAsReferencesAndAsObjects) {
  const std::map<std::string, std::string> files = {{"comets.txt", comet_catalogue()},
                                                    {"nea.dat", nea_catalogue()}};
  for (const std::string given : {"109P", "109P/Swift-Tuttle", "0109P", "Swift-Tuttle"}) {
    const RunResult r =
        run({"-q", "--csv", "--reference", given, "--dsh", ":0.0", "-o", "c", "comets.txt"}, files);
    ASSERT_EQ(r.exit_status, 0) << given << ": " << r.err;
    const std::vector<CsvRow> rows = read_csv(r.files.at("c.csv"));
    ASSERT_EQ(rows.size(), 1u) << given;
    EXPECT_EQ(rows[0].at("designation"), "0109P");
  }
  const RunResult open = run({"-q", "--csv", "--reference", "q=0.9,e=1.02,i=100,node=200,argper=150",
                              "--dsh", ":0.8", "-o", "c", "comets.txt"},
                             files);
  ASSERT_EQ(open.exit_status, 0) << open.err;
  int ellipses = 0, open_orbits = 0;
  for (const CsvRow& row : read_csv(open.files.at("c.csv"))) {
    EXPECT_LE(number(row, "d_sh"), 0.8);
    const bool ellipse = number(row, "e") < 1;
    EXPECT_EQ(std::isnan(number(row, "moid_ref_au")), !ellipse) << row.at("designation");
    (ellipse ? ellipses : open_orbits) += 1;
  }
  EXPECT_GT(ellipses, 0);
  EXPECT_GT(open_orbits, 0);

  const RunResult across = run({"-q", "--csv", "--reference", "C/1995 O1",
                                "--reference-catalogue", "comets.txt", "--dd", ":0.45", "-o", "x",
                                "nea.dat"},
                               files);
  ASSERT_EQ(across.exit_status, 0) << across.err;
  const std::vector<CsvRow> rows = read_csv(across.files.at("x.csv"));
  ASSERT_FALSE(rows.empty());
  for (const CsvRow& row : rows) EXPECT_LE(number(row, "d_d"), 0.45);
}

// A reference that cannot be had is refused with one line and status 2, before any file is
// made.
TEST(ReferenceRun, RefusedReferencesLeaveNoFile) {
  std::string twice = nea_catalogue();
  const std::size_t at = twice.find("\n03200 ") + 1;
  twice += twice.substr(at, twice.find('\n', at) + 1 - at);  // Phaethon's line once more
  const std::map<std::string, std::string> files = {{"nea.dat", nea_catalogue()},
                                                    {"twice.dat", twice}};
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  for (const Case& c : std::vector<Case>{
           {{"--reference", "Ceres", "nea.dat"}, "--reference Ceres: not found in nea.dat"},
           {{"--reference", "3200", "twice.dat"},
            "--reference 3200: found twice in twice.dat (lines 84 and 20104); give a "
            "designation of one object"},
           {{"--reference", "3200", "-"},
            "--reference 3200: standard input can be read only once; give "
            "--reference-catalogue FILE or the elements"},
           {{"--reference", "3200", "--reference-catalogue", "none.dat", "nea.dat"},
            "cannot read reference catalogue none.dat: No such file or directory"},
           {{"--dsh", ":0.2", "nea.dat"}, "--dsh needs --reference"},
           {{"--reference", "3200", "--dd", "0.2", "nea.dat"},
            "--dd 0.2: give a window as MIN:MAX (either end may be left empty)"},
           {{"--reference", "q=0.1,e=0.9,i=20,node=10", "nea.dat"},
            "--reference q=0.1,e=0.9,i=20,node=10: no argper given"},
           {{"--reference", "q=0.1,e=0.9,i=20,node=10,argper=1,w=3", "nea.dat"},
            "--reference q=0.1,e=0.9,i=20,node=10,argper=1,w=3: unknown element w; give q (or "
            "a), e, i, node and argper"},
           {{"--reference", "a=2,e=1.5,i=20,node=10,argper=1", "nea.dat"},
            "--reference a=2,e=1.5,i=20,node=10,argper=1: a is for an ellipse (e < 1); give q "
            "for an open orbit"},
           {{"--pairs", "-1", "nea.dat"},
            "--pairs -1: give the largest pair distance in m/s, a number >= 0"},
           {{"--reference", "3200", "--dsh", ":0.2", "--write-params", "p.ent", "nea.dat"},
            "--write-params: a parameter file has no place for --dsh, --dd, --dh and "
            "--moid-ref; write it without them and give them beside --params"},
       }) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    RunSpec setup;
    setup.args = c.args;
    setup.files = files;
    setup.stdin_bytes = nea_catalogue();
    const RunResult r = run_program(setup);
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_EQ(r.err, "orbsieve: " + c.message + "\n");
    EXPECT_EQ(r.files.size(), 2u);  // the two catalogues alone
  }
}

// The pairs table holds exactly the pairs of a comparison of every pair of the selection, in
// the order of selection, with the differences of the second object from the first.
TEST(PairsRun, ThePairsOfAComparisonOfEveryPair) {
  const std::map<std::string, std::string> files = {{"nea.dat", nea_catalogue()}};
  const double d_max = 400;
  const RunResult r = run({"-q", "--csv", "--pairs", "400", "--a", "2.2:2.8", "-o", "p",
                           "nea.dat"},
                          files);
  ASSERT_EQ(r.exit_status, 0) << r.err;
  const std::vector<CsvRow> objects = read_csv(r.files.at("p.csv"));
  ASSERT_GT(objects.size(), 1000u);
  std::vector<PairElements> orbits;
  for (const CsvRow& o : objects) {
    orbits.push_back({number(o, "a_au"), number(o, "e"), number(o, "i_deg"), number(o, "node_deg"),
                      number(o, "node_deg") + number(o, "argper_deg")});
  }
  std::set<std::pair<std::string, std::string>> expected;
  for (std::size_t i = 0; i < orbits.size(); ++i) {
    for (std::size_t j = i + 1; j < orbits.size(); ++j) {
      if (pair_distance_m_s(orbits[i], orbits[j]) <= d_max) {
        expected.insert({objects[i].at("designation"), objects[j].at("designation")});
      }
    }
  }
  const std::string& table = r.files.at("p.pairs.csv");
  EXPECT_EQ(table.substr(0, table.find('\n')),
            "designation_1,number_1,designation_2,number_2,d_m_s,d_sh,da_au,de,di_deg,dnode_deg,"
            "dlonper_deg");
  const std::vector<CsvRow> pairs = read_csv(table);
  ASSERT_GT(pairs.size(), 10u);
  std::set<std::pair<std::string, std::string>> found;
  for (const CsvRow& p : pairs) {
    found.insert({p.at("designation_1"), p.at("designation_2")});
    EXPECT_LE(number(p, "d_m_s"), d_max);
    EXPECT_LE(std::fabs(number(p, "dnode_deg")), 180.0);
  }
  EXPECT_EQ(found.size(), pairs.size());
  EXPECT_EQ(found, expected);

  // A numbered object's number, and the differences second minus first.
  const CsvRow& p = pairs[0];
  std::map<std::string, const CsvRow*> by_name;
  for (const CsvRow& o : objects) by_name[o.at("designation")] = &o;
  const CsvRow& first = *by_name.at(p.at("designation_1"));
  const CsvRow& second = *by_name.at(p.at("designation_2"));
  EXPECT_EQ(p.at("number_1"), first.at("number"));
  EXPECT_DOUBLE_EQ(number(p, "da_au"), number(second, "a_au") - number(first, "a_au"));
  EXPECT_DOUBLE_EQ(number(p, "de"), number(second, "e") - number(first, "e"));
}

}  // namespace
}  // namespace orbsieve::e2e
