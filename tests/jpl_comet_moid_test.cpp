// Comets' MOIDs as JPL computes them: JPL's comets with a published Earth MOID and an epoch in
// 1900-2100 (tests/data/jpl_comets), written in the MPC's comet layout and rounded as the MPC
// rounds, run with the Earth's osculating orbit at each comet's epoch (--moid-model epoch),
// give JPL's published MOIDs to what the rounding of the layout allows, and JPL's set of
// comets within 0.05 au of the Earth's orbit.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e_harness.h"

namespace orbsieve::e2e {
namespace {

// What the rounding of the layout (q, e to 6 decimals, angles to 4, T's day to 4) allows.
constexpr double layout_tolerance_au = 3e-6;

struct Published {
  std::string moid;  // as printed
  double e = 0;
};

std::map<std::string, Published> published() {
  std::istringstream in(read_file(source_dir() / "tests/data/jpl_comets/jpl_comets.csv"));
  std::map<std::string, Published> rows;
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    const std::size_t a = line.find(','), b = line.find(',', a + 1);
    rows[line.substr(0, a)] = {line.substr(a + 1, b - a - 1), std::stod(line.substr(b + 1))};
  }
  return rows;
}

// Half a unit in the last printed digit of a published value.
double printed_half_unit(const std::string& value) {
  const std::size_t point = value.find('.');
  const int decimals = point == std::string::npos ? 0 : static_cast<int>(value.size() - point - 1);
  return 0.5 * std::pow(10.0, -decimals);
}

TEST(JplCometMoid, EarthMoidsAtTheEpochAsJplPublishesThem) {
  const std::map<std::string, Published> jpl = published();
  ASSERT_EQ(jpl.size(), 1880u);

  RunSpec setup;
  setup.args = {"--planet", "3", "--moid-model", "epoch", "--csv", "-q", "-o", "sel",
                "jpl_comets.txt"};
  setup.files["jpl_comets.txt"] = read_file(source_dir() / "tests/data/jpl_comets/jpl_comets.txt");
  const RunResult r = run_program(setup);
  ASSERT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(r.err, "");

  std::vector<double> near_differences;  // published MOID at most 0.9 au
  std::set<std::string> close, jpl_close;
  std::size_t compared = 0;
  for (const CsvRow& row : read_csv(r.files.at("sel.csv"))) {
    const std::string& designation = row.at("designation");
    SCOPED_TRACE(designation);
    const Published& p = jpl.at(designation);
    const double moid = std::stod(row.at("moid_epoch_au"));
    const double published_moid = std::stod(p.moid);
    const double difference = std::abs(moid - published_moid);
    EXPECT_LE(difference, layout_tolerance_au + printed_half_unit(p.moid))
        << moid << " against " << p.moid;
    if (published_moid <= 0.9) near_differences.push_back(difference);
    if (moid <= 0.05) close.insert(designation);
    ++compared;
  }
  std::size_t expected = 0;
  for (const auto& [designation, p] : jpl) {
    ++expected;
    if (std::stod(p.moid) <= 0.05) jpl_close.insert(designation);
  }
  EXPECT_EQ(compared, expected);
  EXPECT_EQ(close, jpl_close);

  std::sort(near_differences.begin(), near_differences.end());
  ASSERT_FALSE(near_differences.empty());
  const double median = near_differences[near_differences.size() / 2];
  std::printf("%zu comets compared; %zu with a published MOID <= 0.9 au: median difference "
              "%.2e au, largest %.2e au; %zu within 0.05 au\n",
              compared, near_differences.size(), median, near_differences.back(), close.size());
  EXPECT_LE(near_differences.back(), layout_tolerance_au);
}

}  // namespace
}  // namespace orbsieve::e2e
