// Faults and edge cases of a whole run, seen from outside: the parameter
// file, the catalogue, the record loop and the report files.

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>

#include "testing/gzip_writer.h"
#include "tests/e2e_harness.h"

namespace orbsieve::e2e {
namespace {

namespace fs = std::filesystem;

// The console text every dialogue run prints first: the banner file's text, then a space, 54 plus
// signs and a line end. It sits in a function-local static, so the golden file is read only once.
const std::string& console_head() {
  static const std::string text =
      read_file(source_dir() / "tests/golden/banner.txt") + " " + std::string(54, '+') + "\n";
  return text;
}

// Reads a real catalogue sample from tests/data/real by file name, and reads it again on each
// call.
std::string real(const char* name) { return read_file(source_dir() / "tests/data/real" / name); }

// The small MPCORB catalogue the tests share. Later tests find Pallas as the last record starting
// "00002 " and expect Ceres to be reported before it.
const std::string& ceres_pallas() {
  static const std::string text = real("MPCORB_TEST.DAT");
  return text;
}

// Builds the fatal I/O report expected on standard error, line by line. When format is empty, the
// "last format" line is left out, as for list-directed reads. For example, report("fmt: end of
// file", "1 named mpcorb.dat", "(A10,A1,A5,A1,A185)", "reading") gives four lines ending "lately
// reading sequential formatted external IO".
std::string report(const std::string& first, const std::string& unit, const std::string& format,
                   const std::string& lately) {
  return first + "\napparent state: unit " + unit + "\n" +
         (format.empty() ? "" : "last format: " + format + "\n") + "lately " + lately +
         " sequential formatted external IO\n";
}

// The format the report names when a catalogue record itself fails to parse. It differs from the
// shorter (A10,A1,A5,A1,A185) format seen when no data line is found at all.
const std::string record_format =
    "(A7,2F6.2,1X,A1,2I1,2A1,F10.5,3F11.5,F11.7,F12.8,F12.7,A3,A16,I4,A76)";

// Every way the parameter file can fail ends the run before the catalogue is
// opened: the catalogue named in it is never created and no report appears.
TEST(RunFaults, ParameterFileFaultsEndTheRunBeforeTheCatalogue) {
  const std::string good = parameter_file({});
  const std::string list_in = "list in: end of file";
  // Empties the text of the line starting "# 3." but keeps its line end. The string from that
  // marker up to the next newline is replaced by nothing, so a blank line stands where the label
  // was.
  std::string blank_label = good;
  blank_label.replace(blank_label.find("# 3."), blank_label.find('\n', blank_label.find("# 3.")) -
                                                    blank_label.find("# 3."),
                      "");
  struct Case {
    const char* name;
    std::string ent;
    std::string first_line;
  };
  // One line short of the good file. rfind starts at size-2, so it skips the final newline and
  // finds the one ending the next-to-last line; the +1 keeps that newline. For example, "a\nb\n"
  // has size 4, rfind('\n', 2) is 1, and the result is "a\n".
  const std::string lines61 = good.substr(0, good.rfind('\n', good.size() - 2) + 1);
  // Each case pairs a broken parameter file with the first report line it must produce. The
  // integer keys given to parameter_file pick which value is replaced. Dropping only the final
  // line end turns "list in" into "read start" at end of file.
  const Case cases[] = {
      {"61 lines", lines61, list_in},
      {"61 lines, the last without a line end", lines61.substr(0, lines61.size() - 1),
       "read start: end of file"},
      {"bad number", parameter_file({{4, "lots"}}), "invalid number: incomprehensible list input"},
      {"bad exponent", parameter_file({{4, "0.5deg"}}), "exponent field: incomprehensible list input"},
      {"decimal point in an integer", parameter_file({{25, "7."}}),
       "invalid integer: read unexpected character"},
      {"blank label line shifts the values", blank_label,
       "invalid number: incomprehensible list input"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunSpec setup;
    setup.files["orbsieve.ent"] = c.ent;
    setup.stdin_bytes = "y\n";
    // Every case must abort with SIGABRT. Afterwards the parameter file must be the only file
    // left, byte for byte as given, which shows the catalogue was never opened.
    RunResult r = run_program(setup);
    EXPECT_EQ(r.term_signal, SIGABRT);
    EXPECT_EQ(r.err, report(c.first_line, "1 named orbsieve.ent", "list io", "reading"));
    EXPECT_EQ(r.out, console_head());
    EXPECT_EQ(r.files.size(), 1u);  // only the parameter file, untouched
    EXPECT_EQ(r.files.at("orbsieve.ent"), c.ent);
  }
}

// Values the program checks itself, such as a planet number of 9 or a null MOID, end the run with
// a clean exit status 2 rather than an abort. The error output is one line naming the value, and
// the console shows only its head.
TEST(RunFaults, RefusalsEndWithStatusTwoBeforeTheCatalogue) {
  struct Case {
    std::map<int, std::string> values;
    const char* line;
  };
  const Case cases[] = {
      {{{27, "9"}}, "orbsieve.ent: value 27 (planet number) is 9; give 1 to 8, or 0 or less for none\n"},
      {{{31, ", no value"}},
       "orbsieve.ent: value 31 (largest MOID) is a null value; give a number on that line\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    RunSpec setup;
    setup.files["orbsieve.ent"] = parameter_file(c.values);
    setup.stdin_bytes = "y\n";
    RunResult r = run_program(setup);
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_EQ(r.err, c.line);
    EXPECT_EQ(r.out, console_head());
    EXPECT_EQ(r.files.size(), 1u);
  }
}

// A catalogue that yields no data line fails while the run is still on the heading format. A
// missing file, per the case name, is created empty and then removed, which is why only one file
// remains in that case and two in the others.
TEST(RunFaults, CatalogueWithoutDataLineEndsBeforeTheReports) {
  struct Case {
    const char* name;
    std::optional<std::string> catalogue;  // none: missing
    const char* first_line;
  };
  const Case cases[] = {
      {"missing: created empty, then removed", std::nullopt, "fmt: end of file"},
      {"headings only", std::string("MPCORB heading\n\nDes'n     H     G   Epoch\n"),
       "fmt: end of file"},
      {"long last line without line end", std::string(210, '-'), "read start: end of file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunSpec setup;
    setup.files["orbsieve.ent"] = parameter_file({});
    if (c.catalogue) setup.files["mpcorb.dat"] = *c.catalogue;
    setup.stdin_bytes = "y\n";
    RunResult r = run_program(setup);
    EXPECT_EQ(r.term_signal, SIGABRT);
    EXPECT_EQ(r.err, report(c.first_line, "1 named mpcorb.dat", "(A10,A1,A5,A1,A185)", "reading"));
    EXPECT_EQ(r.out, console_head());
    EXPECT_EQ(r.files.size(), c.catalogue ? 2u : 1u);
    if (c.catalogue) {
      EXPECT_EQ(r.files.at("mpcorb.dat"), *c.catalogue);
    }
  }
}

// A directory where the parameter file should be reads as an immediate end of file. A directory
// where the catalogue should be reports "Is a directory" on unit 1. Either way no report file is
// created.
TEST(RunFaults, DirectoriesInPlaceOfFilesAreFaults) {
  {
    SCOPED_TRACE("parameter file");
    RunSpec setup;
    setup.prepare = [](const fs::path& dir) { fs::create_directory(dir / "orbsieve.ent"); };
    setup.stdin_bytes = "y\n";
    RunResult r = run_program(setup);
    EXPECT_EQ(r.term_signal, SIGABRT);
    EXPECT_EQ(r.err, report("list in: end of file", "1 named orbsieve.ent", "list io", "reading"));
  }
  {
    SCOPED_TRACE("catalogue");
    RunSpec setup;
    setup.files["orbsieve.ent"] = parameter_file({});
    setup.prepare = [](const fs::path& dir) { fs::create_directory(dir / "mpcorb.dat"); };
    setup.stdin_bytes = "y\n";
    RunResult r = run_program(setup);
    EXPECT_EQ(r.term_signal, SIGABRT);
    EXPECT_EQ(r.err, report("fmt: Is a directory", "1 named mpcorb.dat", "(A10,A1,A5,A1,A185)",
                            "reading"));
    EXPECT_EQ(r.files.size(), 1u);  // no report file
  }
}

TEST(RunFaults, ReadOnlyReportFileIsNeverWritten) {
  // Root ignores permission bits: the run is made as an unprivileged user.
  RunSpec setup;
  setup.files["orbsieve.ent"] = parameter_file({});
  setup.files["mpcorb.dat"] = ceres_pallas();
  setup.files["sel     .mpc"] = "an older selection\n";
  // Makes the old selection file read-only. Opening it for writing on unit 2 must then abort the
  // run before anything is written. Its old text must survive, and the extended data file must
  // never be created.
  setup.prepare = [](const fs::path& dir) {
    fs::permissions(dir / "sel     .mpc", fs::perms::owner_read | fs::perms::group_read |
                                               fs::perms::others_read);
  };
  setup.unprivileged = true;
  setup.stdin_bytes = "y\n";
  RunResult r = run_program(setup);
  EXPECT_EQ(r.term_signal, SIGABRT);
  EXPECT_EQ(r.err, report("write start: can't write file", "2 named sel     .mpc", "(2A50,A58)",
                          "writing"));
  EXPECT_EQ(r.files.at("sel     .mpc"), "an older selection\n");
  EXPECT_EQ(r.files.count("sel     .dat"), 0u);
}

// The harness must throw runtime_error when exec fails. If run_program returns normally instead,
// the test fails with ADD_FAILURE.
TEST(RunFaults, AProgramThatCannotStartIsReportedAsSuch) {
  // The harness must never read a failed start as a run with empty output.
  RunSpec setup;
  setup.program = "/nonexistent/orbsieve";
  try {
    run_program(setup);
    ADD_FAILURE() << "a missing program was reported as a run";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()),
              "program could not be started: /nonexistent/orbsieve: exec: No such file or directory");
  }
}

TEST(RunFaults, FullDeviceIsAFaultNeverASuccess) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "this machine has no /dev/full";
  RunSpec setup;
  setup.files["orbsieve.ent"] = parameter_file({});
  setup.files["mpcorb.dat"] = ceres_pallas();
  // Linking the extended data file to /dev/full makes each write to unit 3 fail with ENOSPC. The
  // run must abort on that fault, yet the selection file written alongside must still match the
  // golden one in full.
  setup.prepare = [](const fs::path& dir) { fs::create_symlink("/dev/full", dir / "sel     .dat"); };
  setup.stdin_bytes = "y\n";
  RunResult r = run_program(setup);
  EXPECT_FALSE(r.exited);
  EXPECT_EQ(r.term_signal, SIGABRT);
  EXPECT_EQ(r.err.substr(0, r.err.find('\n')), "write: No space left on device");
  EXPECT_NE(r.err.find("apparent state: unit 3 named sel     .dat\n"), std::string::npos);
  // The selection file is complete: the other file's fault loses nothing there.
  EXPECT_EQ(r.files.at("sel     .mpc"),
            read_file(source_dir() / "tests/golden/planet0_mpcorb/expected.mpc"));
}

TEST(RunFaults, BadRecordKeepsEverythingReportedBeforeIt) {
  // Ceres is reported, then a letter in Pallas' mean anomaly ends the run.
  std::string catalogue = ceres_pallas();
  // rfind finds the start of the Pallas record. Offset 30 falls in its mean anomaly, per the
  // comment above, and a letter there makes the formatted read fail.
  const std::size_t pallas = catalogue.rfind("00002 ");
  catalogue[pallas + 30] = 'x';
  RunSpec setup;
  setup.files["orbsieve.ent"] = parameter_file({});
  setup.files["mpcorb.dat"] = catalogue;
  // Older, longer report files are cut after this run's last line.
  setup.files["sel     .mpc"] = std::string(5000, 'o') + "\n";
  setup.files["sel     .dat"] = std::string(5000, 'o') + "\n";
  setup.stdin_bytes = "y\n";
  RunResult r = run_program(setup);
  EXPECT_EQ(r.term_signal, SIGABRT);
  EXPECT_EQ(r.err, report("fmt: read unexpected character", "1 named mpcorb.dat", record_format,
                          "reading"));
  const fs::path golden = source_dir() / "tests/golden/planet0_mpcorb";
  // Returns text up to and including its n-th newline. With n = 2 that is the heading plus the
  // Ceres line. The text is assumed to hold at least n lines.
  auto first_lines = [](const std::string& text, int n) {
    std::size_t at = 0;
    for (int k = 0; k < n; ++k) at = text.find('\n', at) + 1;
    return text.substr(0, at);
  };
  EXPECT_EQ(r.out, console_head() + first_lines(read_file(golden / "expected.out"), 2));
  EXPECT_EQ(r.files.at("sel     .mpc"), first_lines(read_file(golden / "expected.mpc"), 2));
  EXPECT_EQ(r.files.at("sel     .dat"), first_lines(read_file(golden / "expected.dat"), 2));
}

// The command-line run's fatal report ends with the number and the designation of the
// catalogue line at fault, whether the catalogue is read twice (a file) or once (standard
// input, gzipped); the dialogue run's report stays as it was (above).
TEST(RunFaults, TheCommandLineReportNamesTheCatalogueLine) {
  std::string catalogue = ceres_pallas();
  const std::size_t pallas = catalogue.rfind("00002 ");
  catalogue[pallas + 30] = 'x';
  const long long line =
      std::count(catalogue.begin(), catalogue.begin() + static_cast<std::ptrdiff_t>(pallas), '\n') +
      1;
  const std::string named = "catalogue line " + std::to_string(line) + ": 00002\n";
  struct Case {
    const char* what;
    bool standard_input;
    bool gzipped;
  };
  // The same broken catalogue is given as a named file, as plain standard input, and as gzipped
  // standard input. Standard input appears in the report as "1 (unnamed)", and every form must
  // append the same line naming the catalogue line.
  for (const Case& c : {Case{"a file", false, false}, Case{"standard input", true, false},
                        Case{"gzipped standard input", true, true}}) {
    SCOPED_TRACE(c.what);
    RunSpec setup;
    const std::string bytes = c.gzipped ? gzip_testing::gzip(catalogue) : catalogue;
    if (c.standard_input) {
      setup.args = {"-q", "-o", "sel", "-"};
      setup.stdin_bytes = bytes;
    } else {
      setup.args = {"-q", "-o", "sel", "mpcorb.dat"};
      setup.files["mpcorb.dat"] = bytes;
    }
    RunResult r = run_program(setup);
    EXPECT_EQ(r.term_signal, SIGABRT);
    EXPECT_EQ(r.err, report("fmt: read unexpected character",
                            c.standard_input ? "1 (unnamed)" : "1 named mpcorb.dat", record_format,
                            "reading") +
                         named);
  }
}

TEST(RunFaults, NothingSelectedLeavesTheHeadingsOnly) {
  RunSpec setup;
  // No object has H at or below -200, so nothing is selected. The run still exits 0, and the
  // console and both reports hold only their heading line. The older, longer selection file is cut
  // to that line.
  setup.files["orbsieve.ent"] = parameter_file({{14, "-200"}});  // H at most -200
  setup.files["mpcorb.dat"] = ceres_pallas();
  setup.files["sel     .mpc"] = "an older, longer selection file\n" + std::string(300, '#') + "\n";
  setup.stdin_bytes = "y\n";
  RunResult r = run_program(setup);
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.exit_status, 0);
  const fs::path golden = source_dir() / "tests/golden/planet0_mpcorb";
  auto first_line = [](const std::string& text) { return text.substr(0, text.find('\n') + 1); };
  EXPECT_EQ(r.out, console_head() + first_line(read_file(golden / "expected.out")));
  EXPECT_EQ(r.files.at("sel     .mpc"), first_line(read_file(golden / "expected.mpc")));
  EXPECT_EQ(r.files.at("sel     .dat"), first_line(read_file(golden / "expected.dat")));
}

// Each real catalogue is read to its end; with every window open and no
// planet, every record is listed (a last line without a line end excepted).
TEST(RunFaults, RealCataloguesRunToTheirEnd) {
  struct Case {
    const char* file;
    const char* name;  // at most 12 characters
    int records;
  };
  // Catalogue names are shortened to fit the 12-character field, hence numbered.dat. The expected
  // count is records + 1 because of the heading line. For example, Distant.txt gives 2857 lines in
  // the selection file.
  for (const Case& c : {Case{"nea2016.txt", "nea2016.txt", 14097},
                        Case{"Distant.txt", "Distant.txt", 2856},
                        Case{"numbered2025.dat", "numbered.dat", 22304},
                        Case{"find_orb.dat", "find_orb.dat", 1}}) {
    SCOPED_TRACE(c.file);
    RunSpec setup;
    setup.files["orbsieve.ent"] = parameter_file({{1, c.name}, {9, "-1e9"}});
    setup.files[c.name] = real(c.file);
    setup.stdin_bytes = "y\n";
    RunResult r = run_program(setup);
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.err, "");
    const std::string& mpc = r.files.at("sel     .mpc");
    EXPECT_EQ(std::count(mpc.begin(), mpc.end(), '\n'), c.records + 1);
  }
}

TEST(RunFaults, MissingStandardOutputNeverWritesIntoAFile) {
  // Without descriptor 1 the first file opened would take it, and the
  // listing would be written into the catalogue: the inputs must stay as
  // they were.
  RunSpec setup;
  setup.files["orbsieve.ent"] = parameter_file({});
  setup.files["mpcorb.dat"] = ceres_pallas();
  setup.stdin_bytes = "y\n";
  // With descriptor 1 closed, the inputs must stay unchanged, the listing must go nowhere, and
  // both reports must still match the golden files.
  setup.stdout_fd_closed = true;
  RunResult r = run_program(setup);
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.files.at("orbsieve.ent"), parameter_file({}));
  EXPECT_EQ(r.files.at("mpcorb.dat"), ceres_pallas());
  const fs::path golden = source_dir() / "tests/golden/planet0_mpcorb";
  EXPECT_EQ(r.files.at("sel     .mpc"), read_file(golden / "expected.mpc"));
  EXPECT_EQ(r.files.at("sel     .dat"), read_file(golden / "expected.dat"));
}

TEST(RunFaults, ClosedListingDoesNotStopTheRun) {
  RunSpec setup;
  setup.files["orbsieve.ent"] = parameter_file({{1, "Distant.txt"}});
  setup.files["Distant.txt"] = real("Distant.txt");
  setup.stdin_bytes = "y\n";
  // Closing the listing must not stop the run: it must exit 0 with all 2856 Distant.txt records
  // and the heading in the extended data file, 2857 lines in all.
  setup.stdout_closed = true;
  RunResult r = run_program(setup);
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.exit_status, 0);
  const std::string& dat = r.files.at("sel     .dat");
  EXPECT_EQ(std::count(dat.begin(), dat.end(), '\n'), 2857);
}

}  // namespace
}  // namespace orbsieve::e2e
