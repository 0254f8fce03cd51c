// Golden runs: small real and hand-made catalogues with parameter files for
// planets 0, 3, 5 and 8. The console listing and both report files must match
// the expected files byte for byte. The expected files were produced by
// tests/golden/oracle.py, a reference written apart from the program, and
// checked by hand against the worked examples of the listing and extended
// lines. Each catalogue is also run gzipped under its own name, as one member
// and as members cut every 1000 bytes: the run must be the same to the byte.

#include <gtest/gtest.h>

#include <filesystem>

#include "testing/gzip_writer.h"
#include "tests/e2e_harness.h"

namespace orbsieve::e2e {
namespace {

namespace fs = std::filesystem;

struct GoldenCase {
  const char* dir;
  const char* selection_file;  // base name padded to 8 characters
  const char* extended_file;
};

class Golden : public ::testing::TestWithParam<GoldenCase> {};

// How the catalogue is stored: as it is, or gzipped under the same name.
enum class Packing { plain, one_member, members };

std::string pack(const std::string& catalogue, Packing packing) {
  switch (packing) {
    case Packing::plain:
      return catalogue;
    case Packing::one_member:
      return gzip_testing::gzip(catalogue);
    case Packing::members:
      return gzip_testing::gzip_members(catalogue, 1000);
  }
  return catalogue;
}

void expect_golden_run(const GoldenCase& c, Packing packing) {
  const fs::path dir = source_dir() / "tests/golden" / c.dir;
  RunSpec setup;
  for (const auto& [name, bytes] : golden_inputs(c.dir)) {
    setup.files[name] = name == "orbsieve.ent" ? bytes : pack(bytes, packing);
  }
  setup.stdin_bytes = "y\n";
  RunResult r = run_program(setup);
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.err, "");
  const std::string head = read_file(source_dir() / "tests/golden/banner.txt") + " " +
                           std::string(54, '+') + "\n";
  EXPECT_EQ(r.out, head + read_file(dir / "expected.out"));
  ASSERT_TRUE(r.files.count(c.selection_file)) << c.selection_file;
  ASSERT_TRUE(r.files.count(c.extended_file)) << c.extended_file;
  EXPECT_EQ(r.files.at(c.selection_file), read_file(dir / "expected.mpc"));
  EXPECT_EQ(r.files.at(c.extended_file), read_file(dir / "expected.dat"));
  // Nothing else is created, and the inputs are left as they were.
  EXPECT_EQ(r.files.size(), setup.files.size() + 2);
  for (const auto& [name, bytes] : setup.files) EXPECT_EQ(r.files.at(name), bytes) << name;
}

TEST_P(Golden, ListingAndReportsMatchByteForByte) {
  for (Packing packing : {Packing::plain, Packing::one_member, Packing::members}) {
    SCOPED_TRACE(packing == Packing::plain        ? "plain catalogue"
                 : packing == Packing::one_member ? "gzipped catalogue"
                                                  : "gzipped catalogue in 1000-byte members");
    expect_golden_run(GetParam(), packing);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Runs, Golden,
    ::testing::Values(GoldenCase{"planet0_mpcorb", "all     .mpc", "all     .dat"},
                      GoldenCase{"handmade_planet0", "hand    .mpc", "hand    .dat"},
                      GoldenCase{"handmade_planet3", "res     .mpc", "res     .dat"},
                      GoldenCase{"planet3_pha", "pha     .mpc", "pha     .dat"},
                      GoldenCase{"planet5_jupiter", "jup     .mpc", "jup     .dat"},
                      GoldenCase{"planet8_distant", "nep     .mpc", "nep     .dat"}),
    [](const ::testing::TestParamInfo<GoldenCase>& p) { return std::string(p.param.dir); });

}  // namespace
}  // namespace orbsieve::e2e
