// Objects kept by name (--object): asteroids and comets of real MPC files named as the
// catalogue packs them and as people write them, with the windows, with standard input, and
// the names that name no object or several, each said once on standard error.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e_harness.h"

namespace orbsieve::e2e {
namespace {

struct Case {
  const char* catalogue;  // nea.txt: the MPC's NEAs of 2016; comets.txt: CometEls.txt of 2021
  std::vector<std::string> args;  // --object NAME ..., and any other option
  std::vector<std::string> kept;  // the table's designations, in the catalogue's order
  std::string err;
};

std::string nea() { return read_file(source_dir() / "tests/data/real/nea2016.txt"); }
std::string comets() { return read_file(source_dir() / "tests/data/comets/CometEls.txt"); }

std::vector<std::string> designations(const RunResult& r) {
  std::vector<std::string> kept;
  for (const CsvRow& row : read_csv(r.files.at("sel.csv"))) kept.push_back(row.at("designation"));
  return kept;
}

TEST(ObjectsByName, NamesKeepTheObjectsTheyName) {
  const std::string nowhere = " names no object of ";
  const Case cases[] = {
      // Asteroids: by number, packed or written, with or without the name; by name alone; by
      // provisional designation, packed or written.
      {"nea.txt", {"--object", "3200"}, {"03200"}, ""},
      {"nea.txt", {"--object", "03200"}, {"03200"}, ""},
      {"nea.txt", {"--object", "(3200) Phaethon"}, {"03200"}, ""},
      {"nea.txt", {"--object", "phaethon"}, {"03200"}, ""},
      {"nea.txt", {"--object", "2010 MY112"}, {"K10MB2Y"}, ""},
      {"nea.txt", {"--object", "K10MB2Y"}, {"K10MB2Y"}, ""},
      {"nea.txt", {"--object=Apophis"}, {"99942"}, ""},
      // Several names, kept in the catalogue's order; a name given twice keeps its object once.
      {"nea.txt",
       {"--object", "2010 LF64", "--object", "433", "--object", "Phaethon", "--object", "3200"},
       {"00433", "03200", "K10L64F"},
       ""},
      // The windows still apply to a named object: a name that names one is no fault.
      {"nea.txt", {"--object", "3200", "--planet", "3", "--moid", ":0.01"}, {}, ""},
      {"nea.txt", {"--object", "3200", "--planet", "3", "--moid", ":0.02"}, {"03200"}, ""},
      {"nea.txt",
       {"--object", "Nothing", "--object", "433"},
       {"00433"},
       "orbsieve: --object Nothing" + nowhere + "nea.txt\n"},
      {"nea.txt", {"--object", "109P"}, {}, "orbsieve: --object 109P" + nowhere + "nea.txt\n"},
      // Comets: numbered, fragments, provisional designations, packed or written.
      {"comets.txt", {"--object", "1P"}, {"0001P"}, ""},
      {"comets.txt", {"--object", "0001P"}, {"0001P"}, ""},
      {"comets.txt", {"--object", "1P/Halley"}, {"0001P"}, ""},
      {"comets.txt", {"--object", "Halley"}, {"0001P"}, ""},
      {"comets.txt", {"--object", "73P-T"}, {"0073P      t"}, ""},
      {"comets.txt", {"--object", "73P"}, {"0073P"}, ""},
      {"comets.txt", {"--object", "C/1995 O1"}, {"CJ95O010"}, ""},
      {"comets.txt", {"--object", "CJ95O010"}, {"CJ95O010"}, ""},
      {"comets.txt", {"--object", "1995 O1"}, {"CJ95O010"}, ""},
      {"comets.txt", {"--object", "Hale-Bopp"}, {"CJ95O010"}, ""},
      {"comets.txt",
       {"--object", "P/1995 O1"},
       {},
       "orbsieve: --object P/1995 O1" + nowhere + "comets.txt\n"},
      {"comets.txt",
       {"--object", "3200"},
       {},
       "orbsieve: --object 3200" + nowhere + "comets.txt\n"},
      // A name of several objects keeps them all and says so, naming the first five.
      {"comets.txt",
       {"--object", "Schwassmann-Wachmann"},
       {"0029P", "0031P", "0073P", "0073P      t"},
       "orbsieve: --object Schwassmann-Wachmann names 4 objects of comets.txt (29P, 31P, 73P, "
       "73P-T): all are kept\n"},
      {"comets.txt",
       {"--object", "Harrington", "--object", "1P"},
       {"0001P", "0051P      a", "0051P      d"},
       "orbsieve: --object Harrington names 2 objects of comets.txt (51P-A, 51P-D): all are "
       "kept\n"},
  };
  for (const Case& c : cases) {
    std::string trace = c.catalogue;
    for (const std::string& a : c.args) trace += " " + a;
    SCOPED_TRACE(trace);
    RunSpec setup;
    setup.files[c.catalogue] = c.catalogue == std::string("nea.txt") ? nea() : comets();
    setup.args = c.args;
    setup.args.insert(setup.args.end(), {"--csv", "-q", "-o", "sel", c.catalogue});
    const RunResult r = run_program(setup);
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(designations(r), c.kept);
  }
}

TEST(ObjectsByName, ANameOfManyObjectsIsReportedWithTheFirstFive) {
  RunSpec setup;
  setup.stdin_bytes = comets();
  setup.args = {"--object", "LINEAR", "--csv", "-q", "-o", "sel", "-"};
  const RunResult r = run_program(setup);
  EXPECT_EQ(r.exit_status, 0);
  const std::vector<std::string> kept = designations(r);
  EXPECT_EQ(r.err, "orbsieve: --object LINEAR names " + std::to_string(kept.size()) +
                       " objects of standard input (P/1998 VS24, P/2000 R2, P/2002 EJ57, "
                       "C/2002 VQ94, P/2004 FY140, ...): all are kept\n");
  // Every comet whose printed name is LINEAR's, numbered (160P/LINEAR) or not (P/2000 R2
  // (LINEAR)), and no other.
  const auto linear = [](std::string name) {
    name.erase(name.find_last_not_of(' ') + 1);
    const auto ends_with = [&](const std::string& end) {
      return name.size() >= end.size() &&
             name.compare(name.size() - end.size(), end.size(), end) == 0;
    };
    return ends_with("/LINEAR") || ends_with(" (LINEAR)");
  };
  std::size_t in_file = 0;
  const std::string file = comets();
  for (std::size_t at = 0; at < file.size(); at = file.find('\n', at) + 1) {
    in_file += linear(file.substr(at + 102, 56));
  }
  EXPECT_EQ(kept.size(), in_file);
  EXPECT_GT(kept.size(), 40u);
  for (const CsvRow& row : read_csv(r.files.at("sel.csv"))) {
    EXPECT_TRUE(linear(row.at("name"))) << row.at("name");
  }
}

}  // namespace
}  // namespace orbsieve::e2e
