// The command-line run: the golden selections made with --params, with the same windows given
// as options alone (the golden files are the dialogue run's, whose MOID window tests the sampled
// MOID: --moid-model sampled), and through a parameter file written by --write-params; the
// exact MOID window of the default model; the refusals of a bad command line; help, version
// and the quiet run.

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <vector>

#include "tests/e2e_harness.h"

namespace orbsieve::e2e {
namespace {

namespace fs = std::filesystem;

struct GoldenCase {
  const char* dir;
  const char* base;  // the parameter file's base name
};

// The command line's report base: the parameter file's would give hand.dat, the catalogue of
// handmade_planet0, which the run refuses to write over.
constexpr const char* report_base = "cli";

const GoldenCase golden_cases[] = {
    {"planet0_mpcorb", "all"}, {"handmade_planet0", "hand"}, {"handmade_planet3", "res"},
    {"planet3_pha", "pha"},    {"planet5_jupiter", "jup"},   {"planet8_distant", "nep"},
};

std::string expected(const std::string& dir, const char* file) {
  return read_file(source_dir() / "tests/golden" / dir / file);
}

// The 31 value lines of a golden parameter file (one value a line, no blank lines).
std::vector<std::string> parameter_values(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> values;
  int n = 0;
  for (std::string line; std::getline(in, line);) {
    if (++n % 2 == 0) values.push_back(line);
  }
  return values;
}

// Whether the parameter file's planet (value 27) is one: its Tisserand and MOID windows apply.
bool chooses_planet(const std::vector<std::string>& v) { return std::stoi(v[26]) >= 1; }

// The dialogue run's MOID window, for a run with a planet (--moid-model needs one).
std::vector<std::string> sampled_model(const std::vector<std::string>& v) {
  if (!chooses_planet(v)) return {};
  return {"--moid-model", "sampled"};
}

// The same settings as options: every window, the planet, the catalogue and the output base
// (the Tisserand and MOID windows only with a planet, as they need one).
std::vector<std::string> as_options(const std::vector<std::string>& v) {
  const char* windows[] = {"a",      "e",    "i", "q",      "Q",      "H",
                           "argper", "node", "M", "lonper", "lonmed", "opps"};
  std::vector<std::string> args;
  for (std::size_t k = 0; k < std::size(windows); ++k) {
    args.push_back(std::string("--") + windows[k]);
    args.push_back(v[2 + 2 * k] + ":" + v[3 + 2 * k]);
  }
  if (chooses_planet(v)) {
    args.insert(args.end(), {"--planet", v[26], "--tisserand", v[27] + ":" + v[28], "--moid",
                             v[29] + ":" + v[30], "--moid-model", "sampled"});
  }
  args.insert(args.end(), {"-o", report_base, v[0]});
  return args;
}

void expect_golden_reports(const RunResult& r, const GoldenCase& c,
                           const std::string& base = report_base) {
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.err, "");
  ASSERT_TRUE(r.files.count(base + ".mpc")) << base;
  EXPECT_EQ(r.files.at(base + ".mpc"), expected(c.dir, "expected.mpc"));
  EXPECT_EQ(r.files.at(base + ".dat"), expected(c.dir, "expected.dat"));
}

TEST(CommandLine, GoldenRunsFromTheParameterFileAndFromOptionsAlone) {
  for (const GoldenCase& c : golden_cases) {
    SCOPED_TRACE(c.dir);
    RunSpec from_file;
    from_file.files = golden_inputs(c.dir);
    from_file.args = {"--params", "orbsieve.ent", "-o", report_base};
    for (const std::string& a : sampled_model(parameter_values(from_file.files.at("orbsieve.ent"))))
      from_file.args.push_back(a);
    RunResult r = run_program(from_file);
    expect_golden_reports(r, c);
    // No banner, no prompt, no line of plus signs: the listing alone.
    EXPECT_EQ(r.out, expected(c.dir, "expected.out"));

    RunSpec from_options;
    from_options.files = golden_inputs(c.dir);
    from_options.files.erase("orbsieve.ent");
    from_options.args = as_options(parameter_values(golden_inputs(c.dir).at("orbsieve.ent")));
    RunResult o = run_program(from_options);
    expect_golden_reports(o, c);
    EXPECT_EQ(o.out, expected(c.dir, "expected.out"));
  }
}

TEST(CommandLine, OptionsOverrideTheParameterFile) {
  // planet3_pha with the H window closed below 18 and the listing off.
  RunSpec setup;
  setup.files = golden_inputs("planet3_pha");
  setup.args = {"-q",       "-p",     "orbsieve.ent", "--H",    ":18",
                "--output", "bright", "--moid-model", "sampled"};
  RunResult r = run_program(setup);
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.out, "");
  const std::string all = expected("planet3_pha", "expected.dat");
  const std::string bright = r.files.at("bright.dat");
  EXPECT_LT(bright.size(), all.size());
  EXPECT_GT(bright.size(), all.find('\n') + 1) << "some objects are brighter than H 18";
  std::istringstream lines(bright);
  std::string line;
  std::getline(lines, line);  // heading
  while (std::getline(lines, line)) {
    EXPECT_NE(all.find(line), std::string::npos) << line;
    EXPECT_LE(std::stod(line.substr(81, 6)), 18.0) << line;  // H of the extended line (F6.2)
  }
}

TEST(CommandLine, WrittenParameterFileGivesTheDialogueRunTheSameSelection) {
  // Open windows (written as finite numbers beyond every value) and a narrowed one. The file
  // holds no MOID model: the dialogue run that reads it is the run with --moid-model sampled,
  // and a run with the default (exact) or epoch model writes the same file and says so.
  for (const GoldenCase& c : golden_cases) {
    SCOPED_TRACE(c.dir);
    std::map<std::string, std::string> files = golden_inputs(c.dir);
    const std::vector<std::string> v = parameter_values(files.at("orbsieve.ent"));
    files.erase("orbsieve.ent");
    RunSpec cli;
    cli.files = files;
    cli.args = {"--i", ":40", "-o", "base", "--write-params", "orbsieve.ent", "-q", v[0]};
    if (chooses_planet(v)) {
      cli.args.insert(cli.args.begin(), {"--planet", v[26], "--moid", v[29] + ":" + v[30]});
    }
    RunSpec sampled = cli;
    for (const std::string& a : sampled_model(v)) sampled.args.push_back(a);
    RunResult first = run_program(sampled);
    ASSERT_EQ(first.exit_status, 0) << first.err;
    EXPECT_EQ(first.err, "");

    RunSpec dialogue;
    dialogue.files = files;
    dialogue.files["orbsieve.ent"] = first.files.at("orbsieve.ent");
    dialogue.stdin_bytes = "y\n";
    RunResult second = run_program(dialogue);
    ASSERT_EQ(second.exit_status, 0) << second.err;
    EXPECT_EQ(second.files.at("base    .mpc"), first.files.at("base.mpc"));
    EXPECT_EQ(second.files.at("base    .dat"), first.files.at("base.dat"));

    for (const char* model : {"", "epoch"}) {
      if (*model != 0 && !chooses_planet(v)) continue;
      SCOPED_TRACE(*model ? model : "the default model");
      RunSpec exact = cli;
      if (*model != 0) exact.args.insert(exact.args.end(), {"--moid-model", model});
      RunResult r = run_program(exact);
      ASSERT_EQ(r.exit_status, 0) << r.err;
      EXPECT_EQ(r.files.at("orbsieve.ent"), first.files.at("orbsieve.ent"));
      const std::string tested = *model != 0 ? "the epoch" : "the exact";
      EXPECT_EQ(r.err, chooses_planet(v)
                           ? "orbsieve: orbsieve.ent holds the windows but no MOID model: the "
                             "dialogue run that reads it tests the sampled MOID, as --moid-model "
                             "sampled does, where this run tests " +
                                 tested + " MOID\n"
                           : "");
    }
  }
}

// Without --moid-model the MOID window tests the exact MOID: it keeps exactly the objects that
// the table of every object puts inside it, some of which the sampled search misses.
TEST(CommandLine, TheDefaultMoidWindowIsTheExactMoids) {
  RunSpec full;
  full.files["nea.txt"] = read_file(source_dir() / "tests/data/real/nea2016.txt");
  full.args = {"--planet", "4", "--csv", "-q", "-o", "all", "nea.txt"};
  const RunResult table = run_program(full);
  ASSERT_EQ(table.exit_status, 0) << table.err;
  std::vector<std::string> inside;
  std::size_t rows = 0;
  for (const CsvRow& row : read_csv(table.files.at("all.csv"))) {
    ++rows;
    const std::string& moid = row.at("moid_exact_au");
    if (!moid.empty() && std::stod(moid) <= 0.01) inside.push_back(row.at("designation"));
  }
  EXPECT_EQ(rows, 14097u);  // every object: no window, and the last line has no line end

  std::map<std::string, std::vector<std::string>> selected;
  for (const char* model : {"", "exact", "sampled"}) {
    RunSpec run = full;
    run.args = {"--planet", "4", "--moid", ":0.01", "-q", "-o", "sel", "nea.txt"};
    if (*model != 0) run.args.insert(run.args.end(), {"--moid-model", model});
    const RunResult r = run_program(run);
    ASSERT_EQ(r.exit_status, 0) << r.err;
    std::istringstream mpc(r.files.at("sel.mpc"));
    std::string line;
    std::getline(mpc, line);  // heading
    while (std::getline(mpc, line)) {
      std::string designation = line.substr(0, 7);
      designation.erase(designation.find_last_not_of(' ') + 1);
      selected[model].push_back(designation);
    }
  }
  EXPECT_EQ(selected[""], inside);
  EXPECT_EQ(selected["exact"], inside);
  EXPECT_EQ(inside.size(), 941u);
  EXPECT_EQ(selected["sampled"].size(), 936u);  // five near the window's end are missed
}

TEST(CommandLine, APipedCatalogueGivesWhatTheSameFileGives) {
  // The golden catalogues, and one behind a long heading that outgrows the input stage.
  for (const GoldenCase& c : golden_cases) {
    SCOPED_TRACE(c.dir);
    std::map<std::string, std::string> files = golden_inputs(c.dir);
    const std::string catalogue = files.at(parameter_values(files.at("orbsieve.ent"))[0]);
    for (const std::string& bytes : {catalogue, std::string(300000, '-') + "\n" + catalogue}) {
      RunSpec piped;
      piped.files["orbsieve.ent"] = files.at("orbsieve.ent");
      piped.args = sampled_model(parameter_values(files.at("orbsieve.ent")));
      piped.args.insert(piped.args.end(), {"--params", "orbsieve.ent", "-"});
      piped.stdin_bytes = bytes;
      RunResult r = run_program(piped);
      expect_golden_reports(r, c, c.base);
      EXPECT_EQ(r.out, expected(c.dir, "expected.out"));
    }
  }
}

TEST(CommandLine, APipedCatalogueFaultsAsAFileDoes) {
  struct Case {
    std::string bytes;
    std::string first_report_line;
  };
  const std::string ceres = golden_inputs("planet0_mpcorb").at("mpcorb.dat");
  const Case cases[] = {
      {"", "fmt: end of file"},
      {"a heading without data\n", "fmt: end of file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first_report_line);
    RunSpec setup;
    setup.args = {"-o", "sel", "-"};
    setup.stdin_bytes = c.bytes;
    RunResult r = run_program(setup);
    EXPECT_FALSE(r.exited);
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.first_report_line);
    EXPECT_NE(r.err.find("apparent state: unit 1 (unnamed)\n"), std::string::npos) << r.err;
    EXPECT_TRUE(r.files.empty()) << "no report file before the first data line";
  }
  // A last data line without a line end is never considered, piped or not.
  RunSpec setup;
  setup.args = {"-o", "sel", "-"};
  setup.stdin_bytes = ceres.substr(0, ceres.size() - 1);
  RunResult r = run_program(setup);
  EXPECT_EQ(r.exit_status, 0);
  RunSpec file;
  file.files["cat.dat"] = setup.stdin_bytes;
  file.args = {"-o", "sel", "cat.dat"};
  RunResult f = run_program(file);
  EXPECT_EQ(r.files.at("sel.mpc"), f.files.at("sel.mpc"));
  EXPECT_EQ(r.out, f.out);
}

struct Refusal {
  std::vector<std::string> args;
  std::string message;
};

TEST(CommandLine, BadInputIsRefusedWithOneLineAndChangesNothing) {
  const Refusal cases[] = {
      {{"--bogus", "mpcorb.dat"}, "unknown option --bogus (orbsieve --help lists the options)"},
      {{"-x", "mpcorb.dat"}, "unknown option -x (orbsieve --help lists the options)"},
      {{"mpcorb.dat", "--a"}, "option --a needs a value"},
      {{"mpcorb.dat", "-o"}, "option -o needs a value"},
      {{"--a", "2.5", "mpcorb.dat"},
       "--a 2.5: give a window as MIN:MAX (either end may be left empty)"},
      {{"--e", "0:1:2", "mpcorb.dat"},
       "--e 0:1:2: give a window as MIN:MAX (either end may be left empty)"},
      {{"--H", "x:22", "mpcorb.dat"}, "--H x:22: x is not a number"},
      {{"--moid", ":inf", "mpcorb.dat"}, "--moid :inf: inf is not a number"},
      {{"--opps", "1.5:", "mpcorb.dat"}, "--opps 1.5:: 1.5 is not a whole number"},
      {{"--planet", "9", "mpcorb.dat"},
       "--planet 9: give 1 (Mercury) to 8 (Neptune), or 0 for none"},
      {{"--planet", "-1", "mpcorb.dat"},
       "--planet -1: give 1 (Mercury) to 8 (Neptune), or 0 for none"},
      {{"mpcorb.dat", "other.dat"}, "two catalogues given (mpcorb.dat and other.dat); give one"},
      {{"--planet", "3"},
       "no catalogue given: name it (orbsieve [OPTIONS] CATALOGUE, or - for standard input) or "
       "give a parameter file that names it (--params orbsieve.ent)"},
      {{"missing.dat"}, "cannot read catalogue missing.dat: No such file or directory"},
      {{"-p", "missing.ent", "mpcorb.dat"},
       "cannot read parameter file missing.ent: No such file or directory"},
      {{"-p", "names_missing.ent"}, "cannot read catalogue nothere.dat: No such file or directory"},
      {{"sub"}, "cannot read catalogue sub: it is a directory"},
      {{"-o", "nodir/sel", "mpcorb.dat"},
       "cannot write the reports nodir/sel.*: no directory nodir"},
      {{"-o", ".", "mpcorb.dat"}, "--output .: give a base name for the report files"},
      {{"-o", "", "mpcorb.dat"}, "--output : give a base name for the report files"},
      {{"-o", "sub/..", "mpcorb.dat"}, "--output sub/..: give a base name for the report files"},
      {{"-o", "sub/", "mpcorb.dat"}, "--output sub/: give a base name for the report files"},
      {{"-o", "/proc/x", "mpcorb.dat"},
       "cannot write selection file /proc/x.mpc: No such file or directory"},
      {{"-o", "sub", "--csv", "mpcorb.dat"}, "cannot write table sub.csv: it is a directory"},
      {{"--write-params", "sub", "mpcorb.dat"},
       "cannot write parameter file sub: it is a directory"},
      {{"--write-params", "new.ent", "-o", "a_long_base", "mpcorb.dat"},
       "--write-params new.ent: the report base name 'a_long_base' is longer than the 8 "
       "characters the parameter file holds"},
      {{"--write-params", "new.ent", "sub/../mpcorb.dat"},
       "--write-params new.ent: the catalogue name 'sub/../mpcorb.dat' is longer than the 12 "
       "characters the parameter file holds"},
      {{"--write-params", "new.ent", "-"},
       "--write-params: a parameter file cannot name standard input as the catalogue"},
      {{"--object", " ", "mpcorb.dat"},
       "--object: give a name or number (e.g. --object 3200, --object 109P)"},
      {{"--object", "1", "--write-params", "new.ent", "mpcorb.dat"},
       "--write-params: a parameter file has no place for --class, --flag and --object; write it "
       "without them and give them beside --params"},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.message);
    RunSpec setup;
    setup.files["mpcorb.dat"] = golden_inputs("planet0_mpcorb").at("mpcorb.dat");
    setup.files["names_missing.ent"] = parameter_file({{1, "nothere.dat"}});
    setup.prepare = [](const fs::path& dir) {
      fs::create_directory(dir / "sub");
      fs::create_directory(dir / "sub.csv");
    };
    setup.args = c.args;
    setup.stdin_kind = Stdin::dev_null;
    RunResult r = run_program(setup);
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_EQ(r.err, "orbsieve: " + c.message + "\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.files, setup.files);
  }
}

// A refusal that needs the catalogue's first data line (a comet catalogue refuses the sampled
// MOID) still comes before any file is written: the parameter file to write is left as it was.
TEST(CommandLine, ARefusalFoundInTheCatalogueWritesNothing) {
  RunSpec setup;
  setup.files["CometEls.txt"] = read_file(source_dir() / "tests/data/comets/CometEls.txt");
  setup.files["keep.ent"] = "a parameter file of the user's\n";
  setup.args = {"--planet", "3", "--moid-model", "sampled", "--write-params", "keep.ent",
                "-o", "w", "CometEls.txt"};
  RunResult r = run_program(setup);
  EXPECT_EQ(r.exit_status, 2);
  EXPECT_EQ(r.err,
            "orbsieve: --moid-model sampled: CometEls.txt is a comet catalogue; give exact or "
            "epoch\n");
  EXPECT_EQ(r.files, setup.files);
}

// The oppositions window takes whole numbers, also written as real ones.
TEST(CommandLine, OppositionsWrittenAsRealNumbers) {
  RunSpec whole;
  whole.files["mpcorb.dat"] = golden_inputs("planet0_mpcorb").at("mpcorb.dat");
  whole.args = {"-q", "--opps", "2:10", "mpcorb.dat"};
  RunSpec real = whole;
  real.args = {"-q", "--opps", "2.0:1e1", "mpcorb.dat"};
  const RunResult w = run_program(whole);
  const RunResult r = run_program(real);
  EXPECT_EQ(w.exit_status, 0);
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(r.files, w.files);
}

TEST(CommandLine, RefusedParameterFileEndsAsInTheDialogueRun) {
  RunSpec setup;
  setup.files["mpcorb.dat"] = golden_inputs("planet0_mpcorb").at("mpcorb.dat");
  setup.files["p.ent"] = parameter_file({{27, "9"}});
  setup.args = {"--params", "p.ent"};
  RunResult r = run_program(setup);
  EXPECT_EQ(r.exit_status, 2);
  EXPECT_EQ(r.err, "p.ent: value 27 (planet number) is 9; give 1 to 8, or 0 or less for none\n");
  EXPECT_EQ(r.files, setup.files);
}

TEST(CommandLine, AWindowWithMinAboveMaxSelectsNothing) {
  RunSpec setup;
  setup.files["mpcorb.dat"] = golden_inputs("planet0_mpcorb").at("mpcorb.dat");
  setup.args = {"--a", "3:2", "mpcorb.dat"};
  RunResult r = run_program(setup);
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.out, expected("planet0_mpcorb", "expected.out").substr(0, r.out.size()));
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1);  // the listing heading alone
  EXPECT_EQ(std::count(r.files.at("orbsieve.mpc").begin(), r.files.at("orbsieve.mpc").end(), '\n'),
            1);
}

TEST(CommandLine, HelpAndVersion) {
  for (const char* option : {"--help", "-h"}) {
    RunSpec setup;
    setup.args = {option};
    RunResult r = run_program(setup);
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.out.rfind("Usage: orbsieve [OPTIONS] [CATALOGUE]\n", 0), 0u);
    for (const char* listed :
         {"--params", "--output", "--planet", "--a MIN:MAX", "--Q MIN:MAX", "--tisserand",
          "--moid MIN:MAX", "--opps", "--write-params",
          "--moid-model MODEL   the MOID the window tests: exact (the default", "--object NAME",
          "--quiet", "--yes", "--version", "orbsieve --planet 3"}) {
      EXPECT_NE(r.out.find(listed), std::string::npos) << listed;
    }
    EXPECT_TRUE(r.files.empty());
  }
  for (const char* option : {"--version", "-V"}) {
    RunSpec setup;
    setup.args = {option};
    RunResult r = run_program(setup);
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.out, "orbsieve " ORBSIEVE_VERSION "\n");
  }
}

}  // namespace
}  // namespace orbsieve::e2e
