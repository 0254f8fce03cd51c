// Runs that must be refused before anything is written, and the table's text: a report that
// would overwrite an input (or another report), in both run forms; windows that cannot apply
// without a planet; command lines whose fault must be named truly; catalogues compressed in a
// form that is not read; and the table as UTF-8 without the sampled search's "no MOID".

#include <gtest/gtest.h>
#include <unistd.h>

#include <sstream>
#include <vector>

#include "tests/e2e_harness.h"

namespace orbsieve::e2e {
namespace {

namespace fs = std::filesystem;

const std::string& catalogue() {
  static const std::string text = golden_inputs("planet0_mpcorb").at("mpcorb.dat");
  return text;
}

struct Refusal {
  std::vector<std::string> args;
  std::string message;  // after "orbsieve: "
};

// Runs each case in a directory holding the catalogue mpcorb.dat, a hard link h.mpc and a
// symbolic link x.dat to it, a directory sub, and parameter files with planet 0 and planet 3:
// each must end with status 2 and its one line, and leave every file as it was.
void expect_refusals(const std::vector<Refusal>& cases) {
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.message);
    RunSpec setup;
    setup.files["mpcorb.dat"] = catalogue();
    setup.files["planet0.ent"] = parameter_file({});
    setup.files["planet3.ent"] = parameter_file({{27, "3"}});
    setup.files["cat.xz"] = std::string("\xfd\x37zXZ\0\0\4\xe6\xd6\xb4\x46", 12);
    setup.files["cat.bz2"] = "BZh91AY&SY\x12\x34";
    setup.files["cat.zst"] = "\x28\xb5\x2f\xfd\x24\x05";
    setup.files["cat.zz"] = "\x78\x9c\xcb\x48\xcd\xc9";
    setup.files["named.dat"] = "\x78\xda\x01\x02";  // the content decides, not the name
    setup.prepare = [](const fs::path& dir) {
      fs::create_directory(dir / "sub");
      fs::create_symlink("mpcorb.dat", dir / "x.dat");
      fs::create_hard_link(dir / "mpcorb.dat", dir / "h.mpc");
    };
    setup.args = c.args;
    setup.stdin_kind = Stdin::dev_null;
    RunResult r = run_program(setup);
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_EQ(r.err, "orbsieve: " + c.message + "\n");
    EXPECT_EQ(r.out, "");
    std::map<std::string, std::string> expected = setup.files;
    expected["h.mpc"] = catalogue();  // the hard link (the symbolic one is not listed)
    EXPECT_EQ(r.files, expected);
    EXPECT_EQ(read_file(r.dir / "x.dat"), catalogue());
  }
}

TEST(RunGuards, AReportThatWouldOverwriteAnInputIsRefused) {
  expect_refusals({
      {{"-q", "--planet", "3", "--moid", ":0.05", "-o", "mpcorb", "mpcorb.dat"},
       "the extended data file mpcorb.dat and the catalogue mpcorb.dat are the same file"},
      {{"-o", "x", "mpcorb.dat"},
       "the extended data file x.dat and the catalogue mpcorb.dat are the same file"},
      {{"-o", "h", "mpcorb.dat"},
       "the selection file h.mpc and the catalogue mpcorb.dat are the same file"},
      {{"-o", "sub/../mpcorb", "./mpcorb.dat"},
       "the extended data file sub/../mpcorb.dat and the catalogue ./mpcorb.dat are the same "
       "file"},
      {{"--write-params", "mpcorb.dat", "mpcorb.dat"},
       "the parameter file to write mpcorb.dat and the catalogue mpcorb.dat are the same file"},
      {{"-p", "planet0.ent", "--write-params", "./planet0.ent", "mpcorb.dat"},
       "the parameter file to write ./planet0.ent and the parameter file planet0.ent are the "
       "same file"},
      {{"-p", "planet0.ent", "-o", "sub/../planet0", "--csv", "--write-params", "planet0.csv",
        "mpcorb.dat"},
       "the parameter file to write planet0.csv and the table sub/../planet0.csv are the same "
       "file"},
      {{"-o", "y", "--write-params", "y.mpc", "mpcorb.dat"},
       "the parameter file to write y.mpc and the selection file y.mpc are the same file"},
  });
}

TEST(RunGuards, TheDialogueRunRefusesAReportThatWouldOverwriteAnInput) {
  struct Case {
    std::string catalogue;
    std::string base;
    std::string link;  // a symbolic link to the catalogue, when not empty
    std::string message;
  };
  const Case cases[] = {
      {"pha_2019.dat", "pha_2019", "",
       "the extended data file pha_2019.dat and the catalogue pha_2019.dat are the same file"},
      {"mpcorb.dat", "sel", "sel     .mpc",
       "the selection file sel     .mpc and the catalogue mpcorb.dat are the same file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    RunSpec setup;
    setup.files["orbsieve.ent"] = parameter_file({{1, c.catalogue}, {2, "'" + c.base + "'"}});
    setup.files[c.catalogue] = catalogue();
    setup.prepare = [&c](const fs::path& dir) {
      if (!c.link.empty()) fs::create_symlink(c.catalogue, dir / c.link);
    };
    setup.stdin_bytes = "y\n";
    RunResult r = run_program(setup);
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_EQ(r.err, "orbsieve.ent: " + c.message + "\n");
    const std::string plus_line = " " + std::string(54, '+') + "\n";
    EXPECT_EQ(r.out, read_file(source_dir() / "tests/golden/banner.txt") + plus_line);
    EXPECT_EQ(r.files, setup.files);
  }
}

TEST(RunGuards, WindowsThatCannotApplyAreRefused) {
  expect_refusals({
      {{"--moid", ":0.05", "--H", ":22", "mpcorb.dat"}, "--moid needs --planet"},
      {{"--moid", "5:1", "mpcorb.dat"}, "--moid needs --planet"},
      {{"--tisserand", ":3", "mpcorb.dat"}, "--tisserand needs --planet"},
      {{"--moid-model", "sampled", "mpcorb.dat"}, "--moid-model needs --planet"},
      {{"--planet", "0", "--moid", ":0.05", "mpcorb.dat"}, "--moid needs --planet"},
      {{"-p", "planet0.ent", "--moid", ":0.05", "mpcorb.dat"}, "--moid needs --planet"},
      {{"-p", "planet3.ent", "--planet", "0", "--tisserand", "3:", "mpcorb.dat"},
       "--tisserand needs --planet"},
  });
  // The parameter file's planet counts as given.
  RunSpec setup;
  setup.files["mpcorb.dat"] = catalogue();
  setup.files["planet3.ent"] = parameter_file({{27, "3"}});
  setup.args = {"-q",    "-p",           "planet3.ent", "--moid",
                ":0.05", "--moid-model", "exact",       "mpcorb.dat"};
  RunResult r = run_program(setup);
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(r.err, "");
}

TEST(RunGuards, CommandLineFaultsAreNamedTruly) {
  const std::string more = " (orbsieve --help lists the options)";
  expect_refusals({
      {{"--help=x"}, "option --help takes no value"},
      {{"--quiet=1", "mpcorb.dat"}, "option --quiet takes no value"},
      {{"--yes=no", "mpcorb.dat"}, "option --yes takes no value"},
      {{"--version=2"}, "option --version takes no value"},
      {{"--csv=1", "mpcorb.dat"}, "option --csv takes no value"},
      {{"--qui=1", "mpcorb.dat"}, "option --quiet takes no value"},
      {{"--mo", "3", "mpcorb.dat"}, "option --mo is ambiguous: it may be --moid, --moid-model, --moid-ref"},
      {{"--bogus=1", "mpcorb.dat"}, "unknown option --bogus" + more},
      {{"--quiet", "-xq", "mpcorb.dat"}, "unknown option -x" + more},
      {{"--moid", ":1e-400", "mpcorb.dat"}, "--moid :1e-400: 1e-400 is out of range"},
      {{"--a", "1e400:", "mpcorb.dat"}, "--a 1e400:: 1e400 is out of range"},
      {{"--opps", "99999999999:", "mpcorb.dat"},
       "--opps 99999999999:: 99999999999 is out of range"},
      {{"cat.xz"}, "cat.xz is compressed with xz, which is not read: unpack it, or use gzip"},
      {{"cat.bz2"}, "cat.bz2 is compressed with bzip2, which is not read: unpack it, or use gzip"},
      {{"-o", "sel", "cat.zst"},
       "cat.zst is compressed with zstd, which is not read: unpack it, or use gzip"},
      {{"--write-params", "new.ent", "cat.zz"},
       "cat.zz is compressed with zlib, which is not read: unpack it, or use gzip"},
      {{"named.dat"},
       "named.dat is compressed with zlib, which is not read: unpack it, or use gzip"},
  });
}

// A catalogue on standard input, or one that gives its bytes once (a pipe, a named FIFO, a pipe
// named /dev/fd/N), is looked at where the run starts reading it: compressed in a form that is
// not read, it is refused before anything is written (the parameter file to write included);
// plain or gzipped, it keeps every byte for the run.
TEST(RunGuards, ACompressedCatalogueOnStandardInputOrThroughAPipeIsRefused) {
  struct Case {
    std::string command;  // run by /bin/sh, $0 the program
    int status;
    std::string err;
    std::vector<std::string> made;  // the files the run leaves beside the inputs
  };
  const std::vector<std::string> reports = {"sel.dat", "sel.mpc"};
  const std::string not_read = ", which is not read: unpack it, or use gzip\n";
  const Case cases[] = {
      {"exec \"$0\" -q -o sel - < cat.xz", 2,
       "orbsieve: - (standard input) is compressed with xz" + not_read, {}},
      {"exec \"$0\" -q -o sel - < cat", 0, "", reports},
      {"cat cat.xz | exec \"$0\" -q -o sel -", 2,
       "orbsieve: - (standard input) is compressed with xz" + not_read, {}},
      // The magic bytes in two pieces, as a slow pipe may give them.
      {"{ printf '\\375'; sleep 0.2; tail -c +2 cat.xz; } | exec \"$0\" -q -o sel -", 2,
       "orbsieve: - (standard input) is compressed with xz" + not_read, {}},
      {"cat cat.zz | exec \"$0\" --planet 3 --csv -o sel -", 2,
       "orbsieve: - (standard input) is compressed with zlib" + not_read, {}},
      {"cat cat.zst | exec \"$0\" -q -o sel /dev/fd/3 3<&0", 2,
       "orbsieve: /dev/fd/3 is compressed with zstd" + not_read, {}},
      {"mkfifo f && { cat cat.bz2 > f & } && exec \"$0\" -q -o sel --write-params new.ent f", 2,
       "orbsieve: f is compressed with bzip2" + not_read, {}},
      {"cat cat | exec \"$0\" -q -o sel -", 0, "", reports},
      {"gzip -c cat | exec \"$0\" -q -o sel /dev/fd/3 3<&0", 0, "", reports},
      {"mkfifo f && { cat cat > f & } && exec \"$0\" -q -o sel --write-params new.ent f", 0, "",
       {"new.ent", "sel.dat", "sel.mpc"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    RunSpec setup;
    setup.files["cat"] = catalogue();
    setup.files["cat.xz"] = std::string("\xfd\x37zXZ\0\0\4\xe6", 9);
    setup.files["cat.bz2"] = "BZh91AY&SY\x12\x34";
    setup.files["cat.zst"] = "\x28\xb5\x2f\xfd\x24\x05";
    setup.files["cat.zz"] = "\x78\x9c\xcb\x48\xcd\xc9";
    setup.program = "/bin/sh";
    setup.args = {"-c", c.command, program_path().string()};
    setup.timeout_seconds = 60;
    RunResult r = run_program(setup);
    EXPECT_FALSE(r.timed_out);
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.exit_status, c.status);
    EXPECT_EQ(r.err, c.err);
    std::vector<std::string> made;
    for (const auto& [name, bytes] : r.files) {
      if (setup.files.count(name) == 0) {
        made.push_back(name);
      } else {
        EXPECT_EQ(bytes, setup.files.at(name)) << name;
      }
    }
    EXPECT_EQ(made, c.made);
    if (c.status == 2) {
      EXPECT_EQ(r.out, "");
    }
    if (c.status == 0) {
      EXPECT_EQ(r.files["sel.mpc"],
                read_file(source_dir() / "tests/golden/planet0_mpcorb/expected.mpc"));
    }
  }
}

// The CSV of a catalogue whose name field holds a Latin-1 byte, and a parabolic orbit (e = 1),
// for which the sampled search finds no MOID and which has no exact one: without a MOID window
// the exact model (the default) keeps it, as the sampled search does, and prints its 99.
TEST(RunGuards, TheTableIsUtf8AndLeavesNoMoidEmpty) {
  std::vector<std::string> lines;
  {
    std::istringstream in(catalogue());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
  }
  const std::size_t first = lines.size() - 2;                         // the last two records
  lines[first].replace(70, 9, "1.0000000");                           // e, columns 71-79
  const std::size_t name = lines[first + 1].find("(2) Pallas", 166);  // columns 167-194
  ASSERT_NE(name, std::string::npos);
  lines[first + 1][name + 5] = '\xe4';  // Latin-1 a umlaut: "(2) P\xe4llas"
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\n";

  RunSpec setup;
  setup.files["cat.dat"] = bytes;
  setup.args = {"-q", "--planet", "3", "--csv", "-o", "sel", "cat.dat"};
  RunResult r = run_program(setup);
  ASSERT_EQ(r.exit_status, 0) << r.err;
  const std::vector<CsvRow> rows = read_csv(r.files.at("sel.csv"));
  ASSERT_GE(rows.size(), 2u);
  const CsvRow& parabolic = rows[rows.size() - 2];
  const CsvRow& named = rows.back();
  EXPECT_EQ(parabolic.at("e"), "1");
  EXPECT_EQ(parabolic.at("moid_au"), "");
  EXPECT_EQ(parabolic.at("moid_exact_au"), "");  // no ellipse: no exact MOID either
  EXPECT_NE(named.at("moid_au"), "");
  EXPECT_NE(named.at("moid_exact_au"), "");
  EXPECT_EQ(named.at("name"), "(2) P\xc3\xa4llas");
  // The extended data file keeps the system's 99 (F8.4 in columns 142-149).
  const std::string& dat = r.files.at("sel.dat");
  const std::size_t last_lines = dat.rfind('\n', dat.rfind('\n', dat.size() - 2) - 1) + 1;
  EXPECT_EQ(dat.substr(last_lines + 141, 8), " 99.0000");
  // No byte of the table is a Latin-1 one left as it was: every byte above 127 belongs to a
  // two-byte UTF-8 sequence.
  const std::string& csv = r.files.at("sel.csv");
  for (std::size_t k = 0; k < csv.size(); ++k) {
    const auto byte = static_cast<unsigned char>(csv[k]);
    if (byte < 0x80) continue;
    ASSERT_TRUE(byte >= 0xc2 && byte <= 0xc3 && k + 1 < csv.size()) << k;
    const auto next = static_cast<unsigned char>(csv[++k]);
    EXPECT_EQ(next & 0xc0, 0x80) << k;
  }
}

}  // namespace
}  // namespace orbsieve::e2e
