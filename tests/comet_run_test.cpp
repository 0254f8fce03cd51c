// The MPC's comet elements (CometEls.txt) on the command line: read by their content whether
// plain, gzipped or piped, with the same reports byte for byte; the selection file holding the
// lines as read; the faults of a comet catalogue; and the dialogue run left as it was.

#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "testing/gzip_writer.h"
#include "tests/e2e_harness.h"

namespace orbsieve::e2e {
namespace {

const std::string& comets() {
  static const std::string text = read_file(source_dir() / "tests/data/comets/CometEls.txt");
  return text;
}

// The first n lines of a text.
std::string first_lines(const std::string& text, int n) {
  std::size_t at = 0;
  for (int k = 0; k < n; ++k) at = text.find('\n', at) + 1;
  return text.substr(0, at);
}

std::string report(const std::string& first, const std::string& file, const std::string& format) {
  return first + "\napparent state: unit 1 named " + file + "\nlast format: " + format +
         "\nlately reading sequential formatted external IO\n";
}

const std::string comet_format =
    "(I4,A1,A7,2X,I4,1X,I2,1X,F7.4,1X,F9.6,2X,F8.6,2X,F8.4,2X,F8.4,2X,F8.4,2X,I4,2I2,2X,F4.1,1X,"
    "F4.1,2X,A56,1X,A41)";
const std::string asteroid_format =
    "(A7,2F6.2,1X,A1,2I1,2A1,F10.5,3F11.5,F11.7,F12.8,F12.7,A3,A16,I4,A76)";

TEST(CometRun, PlainGzippedAndPipedCataloguesGiveTheSameReports) {
  const std::vector<std::vector<std::string>> runs = {
      {"-q", "--csv", "-o", "sel"},
      {"--planet", "3", "--moid", ":0.2", "--moid-model", "epoch", "--csv", "-o", "sel"},
      {"--planet", "5", "--tisserand", "2:3", "--q", "1:", "--csv", "-o", "sel"},
  };
  for (const std::vector<std::string>& args : runs) {
    SCOPED_TRACE(args[1]);
    std::vector<RunResult> results;
    for (int k = 0; k < 4; ++k) {
      RunSpec setup;
      setup.args = args;
      const bool gzipped = k % 2 == 1;
      const std::string bytes = gzipped ? gzip_testing::gzip(comets()) : comets();
      if (k < 2) {
        setup.files["CometEls.txt"] = bytes;
        setup.args.push_back("CometEls.txt");
      } else {
        setup.stdin_bytes = bytes;
        setup.args.push_back("-");
      }
      results.push_back(run_program(setup));
      const RunResult& r = results.back();
      ASSERT_TRUE(r.exited) << r.err;
      ASSERT_EQ(r.exit_status, 0) << r.err;
    }
    for (const RunResult& r : results) {
      EXPECT_EQ(r.out, results[0].out);
      EXPECT_EQ(r.err, results[0].err);
      for (const char* name : {"sel.mpc", "sel.dat", "sel.csv"}) {
        EXPECT_EQ(r.files.at(name), results[0].files.at(name)) << name;
      }
    }
  }
  // Without a planet every comet is selected: the selection file is the catalogue itself.
  RunSpec setup;
  setup.args = {"-q", "-o", "all", "CometEls.txt"};
  setup.files["CometEls.txt"] = comets();
  setup.files["all.mpc"] = std::string(200000, 'o') + "\n";  // an older, longer file is cut
  const RunResult r = run_program(setup);
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.files.at("all.mpc"), comets());
}

TEST(CometRun, ReportsShowNoMadeUpValues) {
  RunSpec setup;
  setup.args = {"--planet", "3", "--csv", "-o", "sel", "CometEls.txt"};
  // Halley, and 1I/'Oumuamua (e = 1.2: no a, Q, M or mean longitude).
  setup.files["CometEls.txt"] =
      "0001P         1986 02  9.1002  0.603730  0.966221  111.7655   58.8333  162.2409  20211016"
      "   4.0  6.0  1P/Halley                                                 98, 1083\n"
      "0001I         2017 09  9.4886  0.255240  1.199252  241.6845   24.5997  122.6778  20170904"
      "  23.0  2.0  1I/`Oumuamua                                              MPC107687\n";
  const RunResult r = run_program(setup);
  ASSERT_EQ(r.exit_status, 0) << r.err;
  // T_E = (1 - e) a_p / q + 2 cos i sqrt(q (1 + e) / a_p) = -2.0193; the MOIDs with the table's
  // Earth orbit (JPL's, with the Earth's orbit at the epoch, are 0.0638 and 0.0958 au). The
  // hyperbola has a MOID and no a.
  EXPECT_EQ(r.out,
            " count Desig      a        e       i       U   Tiss   MOID     Designation\n"
            "     1 0001P    17.8729   0.9662 162.2409    -2.0193  0.0559  0001P       \n"
            "     2 0001I              1.1993 122.6778    -1.5897  0.0959  0001I       \n");
  const std::string dat = r.files.at("sel.dat");
  const std::string halley = dat.substr(dat.find('\n') + 1, 151);
  EXPECT_EQ(halley.substr(0, 31), "0001P    17.8729388   0.9662210");
  EXPECT_EQ(halley.substr(71, 10), " 2459503.5");
  EXPECT_EQ(halley.substr(87, 7), "       ");  // U and the oppositions
  EXPECT_EQ(halley.substr(149, 2), " 3");
  EXPECT_EQ(r.files.at("sel.mpc"), setup.files["CometEls.txt"]);
  const std::vector<CsvRow> rows = read_csv(r.files.at("sel.csv"));
  ASSERT_EQ(rows.size(), 2u);
  // The hyperbola's a is negative, as JPL writes it; its Q and M do not exist.
  EXPECT_NEAR(std::stod(rows[1].at("a_au")), 0.255240 / (1 - 1.199252), 1e-12);
  EXPECT_EQ(rows[1].at("Q_au"), "");
  EXPECT_EQ(rows[1].at("M_deg"), "");
  EXPECT_EQ(rows[1].at("orbit_class"), "HYP");
  EXPECT_EQ(rows[1].at("provisional"), "");
  EXPECT_EQ(rows[0].at("orbit_class"), "HTC");
  EXPECT_EQ(rows[0].at("number"), "1");
  EXPECT_EQ(rows[0].at("orbit_type"), "P");
  EXPECT_EQ(rows[0].at("perihelion_jd"), "2446470.6002");
  EXPECT_EQ(rows[0].at("oppositions"), "");
}

TEST(CometRun, OpenOrbitsLeaveTheirMissingValuesBlank) {
  RunSpec setup;
  setup.args = {"-o", "sel", "--csv", "CometEls.txt"};
  setup.files["CometEls.txt"] =
      "0001I         2017 09  9.4886  0.255240  1.199252  241.6845   24.5997  122.6778  20170904"
      "  23.0  2.0  1I/`Oumuamua                                              MPC107687\n";
  const RunResult r = run_program(setup);
  ASSERT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(r.out,
            " count Desig      a        e       i       U   Tiss   MOID     Designation\n"
            "     1 0001I              1.1993 122.6778     0.0000  0.0000  0001I       \n");
  EXPECT_EQ(r.files.at("sel.dat"),
            std::string(
                "Desig      a           e           i       lon nod   arg per     M       epoch"
                "      H    U ops   peri        aphel  lon per  lon med   Tiss  MOID(UA) Pla "
                "Designation\n") +
                "0001I                 1.1992520 122.67780  24.59970 241.68450           "
                "2458000.5 23.00         0.255240            266.2842           0.0000  0.0000 0"
                "   0001I       \n");
  const std::vector<CsvRow> rows = read_csv(r.files.at("sel.csv"));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].at("a_au"), "-1.2809909059883968");  // q / (1 - e), as JPL writes it
  for (const char* empty : {"M_deg", "n_deg_per_day", "Q_au", "lonmed_deg", "U"}) {
    EXPECT_EQ(rows[0].at(empty), "") << empty;
  }
  EXPECT_EQ(rows[0].at("orbit_type"), "I");
}

TEST(CometRun, FaultsOfACometCatalogue) {
  const std::string three = first_lines(comets(), 3);
  const std::string asteroid =
      "00001    3.34  0.15 K2555 188.70269   73.27343   80.25221   10.58780  0.0789126  "
      "0.21424651   2.7660512  0 E2024-V47  7330 125 1801-2024 0.80 M-v 30k MPCLINUX   4000\n";
  std::string bad_q = three;
  bad_q[bad_q.find('\n') + 1 + 33] = 'x';

  struct Case {
    const char* what;
    std::string catalogue;
    std::string format;
    int reported;  // objects before the fault
    const char* line;  // the report's line that names the catalogue line
  };
  const Case cases[] = {
      {"a letter in q", bad_q, comet_format, 1, "catalogue line 2: PJ96R020\n"},
      {"an asteroid line after comets", first_lines(comets(), 2) + asteroid + three, comet_format,
       2, "catalogue line 3: 00001\n"},
      {"a comet line after asteroids", asteroid + asteroid + three, asteroid_format, 2,
       "catalogue line 3: CJ95O010\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunSpec setup;
    setup.args = {"-q", "-o", "sel", "cat"};
    setup.files["cat"] = c.catalogue;
    const RunResult r = run_program(setup);
    EXPECT_EQ(r.term_signal, SIGABRT);
    EXPECT_EQ(r.err, report("fmt: read unexpected character", "cat", c.format) + c.line);
    const std::string& dat = r.files.at("sel.dat");
    EXPECT_EQ(std::count(dat.begin(), dat.end(), '\n'), c.reported + 1);
  }

  // The sampled search is defined for the asteroid layout only.
  RunSpec setup;
  setup.args = {"--planet", "3", "--moid-model", "sampled", "-o", "sel", "cat"};
  setup.files["cat"] = three;
  RunResult r = run_program(setup);
  EXPECT_EQ(r.exit_status, 2);
  EXPECT_EQ(r.err, "orbsieve: --moid-model sampled: cat is a comet catalogue; give exact or epoch\n");
  EXPECT_EQ(r.files.size(), 1u);  // no report file made

  // Values that cannot be an orbit are never selected, with a planet or without, and each such
  // line is named once. The second line's q, then its e; then a first line with a negative e.
  const std::size_t second = three.find('\n') + 1;
  std::string zero_q = three;
  zero_q.replace(second + 30, 9, " 0.000000");
  std::string negative_e = three;
  negative_e.replace(second + 41, 8, "-.100000");
  std::string negative_first_e = three;
  negative_first_e.replace(41, 8, "-0.10000");  // not where a first comet line has it
  const std::string not_an_orbit =
      "): values that cannot be an orbit (q <= 0, e < 0 or a value not finite); never selected\n";
  struct NotAnOrbit {
    std::string catalogue;
    std::string err;
  };
  for (const NotAnOrbit& c :
       {NotAnOrbit{zero_q, "orbsieve: catalogue line 2 (PJ96R020" + not_an_orbit},
        NotAnOrbit{negative_e, "orbsieve: catalogue line 2 (PJ96R020" + not_an_orbit},
        NotAnOrbit{negative_first_e, "orbsieve: catalogue line 1 (CJ95O010" + not_an_orbit}}) {
    for (const std::vector<std::string>& planet :
         {std::vector<std::string>{"--planet", "5"}, std::vector<std::string>{}}) {
      SCOPED_TRACE(c.err + (planet.empty() ? "no planet" : "planet 5"));
      setup.args = planet;
      for (const char* arg : {"-q", "-o", "sel", "cat"}) setup.args.push_back(arg);
      setup.files["cat"] = c.catalogue;
      r = run_program(setup);
      EXPECT_EQ(r.exit_status, 0);
      EXPECT_EQ(r.err, c.err);
      const std::string& dat = r.files.at("sel.dat");
      EXPECT_EQ(std::count(dat.begin(), dat.end(), '\n'), 3);  // the two others
    }
  }
}

// No comet line is lost: a byte-order mark before the first line, a last line without its line
// end and trailing blank lines are read as what they are, in a file, gzipped and on standard
// input. The asteroid layout skips the mark as well (the dialogue run reads it as it always has).
TEST(CometRun, NoCometLineIsLost) {
  const std::string three = first_lines(comets(), 3);
  const std::string bom = "\xEF\xBB\xBF";
  const std::string unended = three.substr(0, three.size() - 1);
  std::string tab_between = three;
  tab_between[40] = '\t';  // column 41, between q and e
  const std::string eros =
      "00433   10.38  0.46 K2555 310.55432  178.90168  304.27008   10.82834  0.2228360  "
      "0.55977203   1.4581071  0 E2025-A95  9135  68 1893-2025 0.49 M-v 3Eh MPCLINUX   080B"
      "      (433) Eros             20250102\n";
  struct Case {
    const char* what;
    std::string catalogue;
    std::string selection;  // the selection file expected
  };
  const Case cases[] = {
      {"a byte-order mark", bom + three, three},
      {"a byte-order mark and a heading", bom + "Comets of 2021\n" + three, three},
      {"a last line without its line end", unended, three},
      {"trailing blank lines", three + "\n  \n\n", three},
      {"a mark, no line end, a blank line", bom + three + "   ", three},
      {"a tab between two fields of the first line", tab_between, tab_between},
  };
  for (const Case& c : cases) {
    for (int how = 0; how < 3; ++how) {
      SCOPED_TRACE(std::string(c.what) + (how == 0 ? ", file" : how == 1 ? ", gzipped" : ", stdin"));
      RunSpec setup;
      setup.args = {"-q", "-o", "sel", how == 2 ? "-" : "cat"};
      const std::string bytes = how == 1 ? gzip_testing::gzip(c.catalogue) : c.catalogue;
      if (how == 2) {
        setup.stdin_bytes = bytes;
      } else {
        setup.files["cat"] = bytes;
      }
      const RunResult r = run_program(setup);
      EXPECT_EQ(r.exit_status, 0) << r.err;
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(r.files.at("sel.mpc"), c.selection);
    }
  }
  // Eros after a mark, on the command line; the dialogue run keeps reading the mark's line as a
  // heading.
  RunSpec setup;
  setup.args = {"-q", "-o", "sel", "mpcorb.dat"};
  setup.files["mpcorb.dat"] = bom + eros;
  RunResult r = run_program(setup);
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(r.files.at("sel.mpc").substr(r.files.at("sel.mpc").find('\n') + 1, 7), "00433  ");
  RunSpec dialogue;
  dialogue.files["orbsieve.ent"] = parameter_file({});
  dialogue.files["mpcorb.dat"] = bom + eros;
  dialogue.stdin_bytes = "y\n";
  r = run_program(dialogue);
  EXPECT_EQ(r.term_signal, SIGABRT);
  EXPECT_EQ(r.err.substr(0, r.err.find('\n')), "fmt: end of file");
}

// A comet line's required fields (T, q, e and the three angles) hold values: a blank one, or a
// date that does not exist, is a fault reported with the line's number, not a zero. The epoch
// and H may be blank; a blank H is no value in every report.
TEST(CometRun, RequiredFieldsHoldValues) {
  const std::string three = first_lines(comets(), 3);
  const std::size_t second = three.find('\n') + 1;
  const auto changed = [&](std::size_t line_start, std::size_t column, const std::string& text) {
    std::string catalogue = three;
    catalogue.replace(line_start + column - 1, text.size(), text);
    return catalogue;
  };
  std::string cut = three;
  cut.replace(second + 60, cut.find('\n', second) - second - 60, "");  // cut after column 60
  struct Case {
    const char* what;
    std::string catalogue;
    std::string first_line;
    std::string line;
    int reported;  // objects before the fault
  };
  const Case cases[] = {
      {"a blank e", changed(second, 42, "        "), "e (columns 42-49): blank required field",
       "catalogue line 2: PJ96R020", 1},
      {"a line cut at column 60", cut, "node (columns 62-69): blank required field",
       "catalogue line 2: PJ96R020", 1},
      {"a blank q on the first line", changed(0, 31, "         "),
       "q (columns 31-39): blank required field", "catalogue line 1: CJ95O010", 0},
      {"month 13", changed(second, 20, "13"), "T (columns 15-29): impossible date",
       "catalogue line 2: PJ96R020", 1},
      {"day 99", changed(second, 23, "99.1234"), "T (columns 15-29): impossible date",
       "catalogue line 2: PJ96R020", 1},
      {"February 30", changed(second, 20, "02 30.0000"), "T (columns 15-29): impossible date",
       "catalogue line 2: PJ96R020", 1},
      {"epoch 20211399", changed(second, 82, "20211399"),
       "epoch (columns 82-89): impossible date", "catalogue line 2: PJ96R020", 1},
      {"epoch 2021 and blanks", changed(second, 82, "2021    "),
       "epoch (columns 82-89): impossible date", "catalogue line 2: PJ96R020", 1},
      {"nan on the first line", changed(0, 31, "      nan"), "fmt: read unexpected character",
       "catalogue line 1: CJ95O010", 0},
      {"a tab in q on the first line", changed(0, 31, "\t"), "fmt: read unexpected character",
       "catalogue line 1: CJ95O010", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunSpec setup;
    setup.args = {"-q", "-o", "sel", "cat"};
    setup.files["cat"] = c.catalogue;
    const RunResult r = run_program(setup);
    EXPECT_EQ(r.term_signal, SIGABRT);
    EXPECT_EQ(r.err, report(c.first_line, "cat", comet_format) + c.line + "\n");
    const std::string& dat = r.files.at("sel.dat");
    EXPECT_EQ(std::count(dat.begin(), dat.end(), '\n'), c.reported + 1);
  }

  // A blank epoch holds at T; a blank H passes only an H window open at both ends and is blank
  // in the extended data file and the table.
  std::string blank_h = changed(second, 82, "        ");
  blank_h.replace(second + 91, 4, "    ");
  for (const char* h_window : {":", ":20"}) {
    SCOPED_TRACE(h_window);
    RunSpec setup;
    setup.args = {"-q", "--csv", "--H", h_window, "-o", "sel", "cat"};
    setup.files["cat"] = blank_h;
    const RunResult r = run_program(setup);
    ASSERT_EQ(r.exit_status, 0) << r.err;
    const std::vector<CsvRow> rows = read_csv(r.files.at("sel.csv"));
    if (std::string(h_window) == ":20") {
      for (const CsvRow& row : rows) EXPECT_NE(row.at("designation"), "PJ96R020");
      continue;
    }
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1].at("H"), "");
    EXPECT_EQ(rows[1].at("epoch_jd"), rows[1].at("perihelion_jd"));
    const std::string& dat = r.files.at("sel.dat");
    const std::size_t line2 = dat.find('\n', dat.find('\n') + 1) + 1;
    EXPECT_EQ(dat.substr(line2 + 81, 6), "      ");  // H
  }
}

// Every comet line's listing and extended data line tell it apart from every other: the
// layouts' seven-column designation field, then the comet line's designation columns as written.
TEST(CometRun, EveryCometHasANameOfItsOwn) {
  const std::string three = first_lines(comets(), 3);
  // Hale-Bopp as a C/ and a P/ comet, 73P and its fragment T.
  std::string hale_bopp_p = three.substr(0, three.find('\n') + 1);
  hale_bopp_p[4] = 'P';
  const std::string text = comets();
  const std::size_t at73 = text.find("\n0073P ") + 1;
  const std::string the73 = first_lines(text.substr(at73), 2);
  RunSpec setup;
  setup.args = {"-o", "sel", "cat"};
  setup.files["cat"] = three.substr(0, three.find('\n') + 1) + hale_bopp_p + the73;
  const RunResult r = run_program(setup);
  ASSERT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(r.out.substr(0, r.out.find('\n')),
            " count Desig      a        e       i       U   Tiss   MOID     Designation");
  std::vector<std::string> listed;
  std::vector<std::string> extended;
  for (std::size_t at = r.out.find('\n') + 1; at < r.out.size(); at = r.out.find('\n', at) + 1) {
    listed.push_back(r.out.substr(at + 62, 12));
  }
  const std::string& dat = r.files.at("sel.dat");
  for (std::size_t at = dat.find('\n') + 1; at < dat.size(); at = dat.find('\n', at) + 1) {
    ASSERT_EQ(dat.find('\n', at) - at, 166u);
    extended.push_back(dat.substr(at + 154, 12));
  }
  const std::vector<std::string> expected = {"    CJ95O010", "    PJ95O010", "0073P       ",
                                             "0073P      t"};
  EXPECT_EQ(listed, expected);
  EXPECT_EQ(extended, expected);
}

// The dialogue run reads the asteroid layout alone, whatever it is given: a comet catalogue
// has no data line for it, as before.
TEST(CometRun, TheDialogueRunIsUnchanged) {
  RunSpec setup;
  setup.files["orbsieve.ent"] = parameter_file({});
  setup.files["mpcorb.dat"] = comets();
  setup.stdin_bytes = "y\n";
  const RunResult r = run_program(setup);
  EXPECT_EQ(r.term_signal, SIGABRT);
  EXPECT_EQ(r.err, report("fmt: end of file", "mpcorb.dat", "(A10,A1,A5,A1,A185)"));
}

}  // namespace
}  // namespace orbsieve::e2e
