// A gzipped catalogue whose compressed data are damaged: the run ends
// through the fatal I/O report with what is wrong with them, the report
// files holding every object before the fault and ending after their last
// complete line; never a normal stop. A fault before the first data line
// ends the run before the report files are created.

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>

#include "testing/gzip_writer.h"
#include "tests/e2e_harness.h"

namespace orbsieve::e2e {
namespace {

using gzip_testing::gzip;

const std::string record_format =
    "(A7,2F6.2,1X,A1,2I1,2A1,F10.5,3F11.5,F11.7,F12.8,F12.7,A3,A16,I4,A76)";
const std::string search_format = "(A10,A1,A5,A1,A185)";

std::string report(const std::string& first, const std::string& format) {
  return first + "\napparent state: unit 1 named mpcorb.gz\nlast format: " + format +
         "\nlately reading sequential formatted external IO\n";
}

long lines_in(const std::string& text) { return std::count(text.begin(), text.end(), '\n'); }

// Every window open and no planet: every record of the catalogue is selected.
RunResult run_on(const std::string& catalogue_bytes) {
  RunSpec setup;
  setup.files["orbsieve.ent"] = parameter_file({{1, "mpcorb.gz"}, {9, "-1e9"}});
  setup.files["mpcorb.gz"] = catalogue_bytes;
  setup.stdin_bytes = "y\n";
  return run_program(setup);
}

std::string flipped(std::string bytes, std::size_t at) {
  bytes[at] = static_cast<char>(bytes[at] ^ 0x01);
  return bytes;
}

TEST(CompressedCatalogue, DamagedDataEndTheRunAfterTheLastCompleteRecord) {
  const std::string text = read_file(source_dir() / "tests/data/real/Distant.txt");
  const RunResult plain = run_on(text);
  ASSERT_EQ(plain.exit_status, 0);
  const long all = lines_in(plain.files.at("sel     .mpc")) - 1;

  // The first records in one member, the rest in a member whose first block
  // is of the reserved type 3: every record whose line ends in the first
  // member is reported, the line cut there is not.
  const std::string first = text.substr(0, text.size() / 3);
  std::string bad_member = gzip(text.substr(first.size()));
  bad_member[gzip_testing::header_size] |= 0x06;
  const std::string whole = gzip(text);
  const std::size_t trailer = whole.size() - gzip_testing::trailer_size;
  struct Case {
    const char* name;
    std::string stream;
    const char* first_line;
    long records;  // reported before the fault; -1: some, fewer than all
  };
  const Case cases[] = {
      {"corrupt block", gzip(first) + bad_member, "read: compressed data corrupt", lines_in(first)},
      {"download cut short", whole.substr(0, whole.size() / 2), "read: compressed data truncated",
       -1},
      {"wrong CRC", flipped(whole, trailer), "read: compressed data fail their CRC check", all},
      {"wrong length", flipped(whole, trailer + 5), "read: compressed data fail their length check",
       all},
      {"garbage after the last member", whole + "<html>",
       "read: trailing garbage after compressed data", all},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult r = run_on(c.stream);
    EXPECT_FALSE(r.exited);
    EXPECT_EQ(r.term_signal, SIGABRT);
    EXPECT_EQ(r.err, report(c.first_line, record_format));
    const std::string& mpc = r.files.at("sel     .mpc");
    const std::string& dat = r.files.at("sel     .dat");
    // Each report file is the plain run's up to a line end, and the three
    // outputs hold the same objects.
    const long records = lines_in(mpc) - 1;
    if (c.records >= 0) {
      EXPECT_EQ(records, c.records);
    } else {
      EXPECT_GT(records, 0);
      EXPECT_LT(records, all);
    }
    EXPECT_EQ(mpc, plain.files.at("sel     .mpc").substr(0, mpc.size()));
    EXPECT_EQ(dat, plain.files.at("sel     .dat").substr(0, dat.size()));
    EXPECT_EQ(mpc.back(), '\n');
    EXPECT_EQ(dat.back(), '\n');
    EXPECT_EQ(lines_in(dat) - 1, records);
    EXPECT_EQ(r.out, plain.out.substr(0, r.out.size()));
    EXPECT_EQ(lines_in(r.out), lines_in(plain.out) - all + records);
  }
}

TEST(CompressedCatalogue, FaultBeforeTheFirstDataLineCreatesNoReport) {
  const std::string catalogue =
      "MPCORB heading\n\n" + read_file(source_dir() / "tests/data/real/MPCORB_TEST.DAT");
  const std::string whole = gzip(catalogue);
  std::string bad_block = whole;
  bad_block[gzip_testing::header_size] |= 0x06;
  struct Case {
    const char* name;
    std::string stream;
    const char* first_line;
  };
  const Case cases[] = {
      {"cut inside the gzip header", whole.substr(0, 6), "read: compressed data truncated"},
      {"reserved block type", bad_block, "read: compressed data corrupt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult r = run_on(c.stream);
    EXPECT_EQ(r.term_signal, SIGABRT);
    EXPECT_EQ(r.err, report(c.first_line, search_format));
    EXPECT_EQ(r.files.size(), 2u);  // the parameter file and the catalogue, untouched
    EXPECT_EQ(r.files.at("mpcorb.gz"), c.stream);
  }
}

TEST(CompressedCatalogue, PipedGzipReadsAsThePlainFile) {
  // The command line's "-": the gzip stream on standard input, in several members.
  const std::string catalogue =
      "MPCORB heading\n\n" + read_file(source_dir() / "tests/data/real/MPCORB_TEST.DAT");
  RunSpec plain;
  plain.files["cat.dat"] = catalogue;
  plain.args = {"-o", "sel", "cat.dat"};
  const RunResult expected = run_program(plain);
  ASSERT_EQ(expected.exit_status, 0);
  RunSpec piped;
  piped.args = {"-o", "sel", "-"};
  piped.stdin_bytes = gzip_testing::gzip_members(catalogue, 1000);
  const RunResult r = run_program(piped);
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(r.out, expected.out);
  EXPECT_EQ(r.files.at("sel.mpc"), expected.files.at("sel.mpc"));
  EXPECT_EQ(r.files.at("sel.dat"), expected.files.at("sel.dat"));
}

}  // namespace
}  // namespace orbsieve::e2e
