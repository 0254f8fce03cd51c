// Input that users download and edit by hand: numbers beyond the range of a
// double, bytes of every value, very long lines. Every run ends as the system
// defines it, and the reports hold only complete lines.

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/e2e_harness.h"

namespace orbsieve::e2e {
namespace {

// A 202-column record; the numeric fields given as their exact column texts.
std::string record(const std::string& desig, const std::string& e_text = "  0.5000000",
                   const std::string& a_text = "   1.5000000",
                   const std::string& argper_text = "   40.00000",
                   const std::string& node_text = "   80.00000") {
  std::string line = desig + " 17.10  0.15 K205V  10.00000" + argper_text + node_text +
                     "    3.00000" + e_text + "  0.53737000" + a_text + "  0 MPO123456   123" +
                     "   5" + " 2001-2019 0.50 M-v 3Eh MPCLINUX   0000";
  line.resize(202, ' ');
  return line;
}

std::string console_head() {
  return read_file(source_dir() / "tests/golden/banner.txt") + " " + std::string(54, '+') + "\n" +
         " count Desig      a        e       i       U   Tiss   MOID\n";
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

TEST(HostileInput, InfiniteValuesFlowThroughToAsterisks) {
  // a = 1E400 is infinite: it passes a window whose top is infinite too, its
  // Tisserand parameter is infinite, and the MOID search finds no sample in
  // the radius bounds (99, inside a window up to 100).
  RunSpec setup;
  setup.files["orbsieve.ent"] =
      parameter_file({{4, "1E400"}, {10, "1E400"}, {12, "1E400"}, {27, "3"}, {29, "1d999"},
                      {31, "100"}});
  setup.files["mpcorb.dat"] = record("K20E01A", "  0.5000000", "     1.0E400") + "\n";
  setup.stdin_bytes = "y\n";
  RunResult r = run_program(setup);
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, console_head() +
                       "     1 K20E01A*********   0.5000   3.0000  0******** 99.0000\n");
  const std::vector<std::string> mpc = lines_of(r.files.at("sel     .mpc"));
  ASSERT_EQ(mpc.size(), 2u);
  EXPECT_EQ(mpc[1].substr(91, 12), std::string(12, '*'));  // a
  const std::vector<std::string> dat = lines_of(r.files.at("sel     .dat"));
  ASSERT_EQ(dat.size(), 2u);
  ASSERT_EQ(dat[1].size(), 151u);
  EXPECT_EQ(dat[1].substr(7, 12), std::string(12, '*'));     // a
  EXPECT_EQ(dat[1].substr(94, 10), std::string(10, '*'));    // perihelion distance
  EXPECT_EQ(dat[1].substr(104, 11), std::string(11, '*'));   // aphelion distance
  EXPECT_EQ(dat[1].substr(133, 18), "******** 99.0000 3");   // Tisserand, MOID, planet
}

TEST(HostileInput, NegativeInfinityAndNotANumber) {
  // e = -1E400 passes windows opened to the infinities; angles of +1E400 and
  // -1E400 sum to not-a-number, which fails the longitude window.
  RunSpec setup;
  setup.files["orbsieve.ent"] = parameter_file({{5, "-1e400"}, {9, "-1e400"}, {10, "1e400"},
                                                {11, "-1e400"}, {15, "-1e400"}, {16, "1e400"},
                                                {17, "-1e400"}, {18, "1e400"}});
  setup.files["mpcorb.dat"] = record("K20E02B", "    -1E400 ") + "\n" +
                              record("K20E03C", "  0.5000000", "   1.5000000", "      1E400",
                                     "     -1E400") +
                              "\n";
  setup.stdin_bytes = "y\n";
  RunResult r = run_program(setup);
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.out, console_head() +
                       "     1 K20E02B   1.5000*********   3.0000  0  0.0000  0.0000\n");
  const std::vector<std::string> dat = lines_of(r.files.at("sel     .dat"));
  ASSERT_EQ(dat.size(), 2u);
  EXPECT_EQ(dat[1].substr(19, 12), std::string(12, '*'));  // e
}

TEST(HostileInput, EveryByteValueInTextFieldsTravelsUnchanged) {
  std::string odd = record("K20B01A");
  // Bytes 0 and 128..255 in the designation, U, reference and tail columns.
  odd[2] = '\0';
  odd[5] = static_cast<char>(200);
  odd[104] = static_cast<char>(255);
  for (std::size_t k = 126; k < 202; ++k) odd[k] = static_cast<char>(128 + (k % 128));
  odd[150] = '\0';
  RunSpec setup;
  setup.files["orbsieve.ent"] = parameter_file({});
  setup.files["mpcorb.dat"] = odd + "\n";
  setup.stdin_bytes = "y\n";
  RunResult r = run_program(setup);
  EXPECT_EQ(r.exit_status, 0);
  const std::vector<std::string> mpc = lines_of(r.files.at("sel     .mpc"));
  ASSERT_EQ(mpc.size(), 2u);
  EXPECT_EQ(mpc[1].substr(0, 7), odd.substr(0, 7));
  EXPECT_EQ(mpc[1].substr(103), odd.substr(103));
}

TEST(HostileInput, OddBytesInNumbersAreBadCharacters) {
  for (char bad : {'\0', static_cast<char>(200), '\t', 'x'}) {
    SCOPED_TRACE(static_cast<int>(static_cast<unsigned char>(bad)));
    std::string line = record("K20B02B");
    line[97] = bad;  // inside the semimajor axis
    RunSpec setup;
    setup.files["orbsieve.ent"] = parameter_file({});
    setup.files["mpcorb.dat"] = record("K20B01A") + "\n" + line + "\n";
    setup.stdin_bytes = "y\n";
    RunResult r = run_program(setup);
    EXPECT_EQ(r.term_signal, SIGABRT);
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), "fmt: read unexpected character");
    // The first record is reported and kept.
    EXPECT_EQ(lines_of(r.files.at("sel     .mpc")).size(), 2u);
    EXPECT_EQ(lines_of(r.files.at("sel     .dat")).size(), 2u);
  }
}

TEST(HostileInput, TenMegabyteLinesCostNoMemory) {
  RunSpec setup;
  setup.files["orbsieve.ent"] = parameter_file({});
  // A 10 MB heading line, then a record with 10 MB after its 202 columns;
  // written in pieces, so that the test itself stays small (the program's
  // peak memory is measured, and a forked child starts with the test's).
  setup.prepare = [](const std::filesystem::path& dir) {
    std::ofstream out(dir / "mpcorb.dat", std::ios::binary);
    const std::string block(1024 * 1024, 'x');
    for (int k = 0; k < 10; ++k) out << block;
    out << "\n" << record("K20L01A");
    for (int k = 0; k < 10; ++k) out << block;
    out << "\n" << record("K20L02B") << "\n";
  };
  setup.stdin_bytes = "y\n";
  RunResult r = run_program(setup);
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(lines_of(r.files.at("sel     .mpc")).size(), 3u);
#if !defined(__SANITIZE_ADDRESS__)
  // Under AddressSanitizer the shadow memory hides this figure.
  EXPECT_LT(r.max_rss_kb, 16 * 1024);
#endif
}

}  // namespace
}  // namespace orbsieve::e2e
