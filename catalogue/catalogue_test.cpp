/*
 * Reads real catalogue files and small files written into the fixture's directory, checking the
 * counted heading lines, the values read and the run's faults. Each read follows the same order:
 * locate_data counts the heading lines, open_for_data reopens unit 1 past them, then
 * read_orbit_record runs until it no longer returns ok. The round-trip test writes every record to
 * unit 2 and compares the written lines with the input, but only for records whose decimal fields
 * are already in the form writing gives back. The fault test runs this sequence under
 * fatal_report_of and resets the units after each case.
 */
#include "catalogue/catalogue.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "testing/fatal_io_testing.h"
#include "testing/units_fixture.h"
#include "textio/units_testing.h"

namespace orbsieve {
namespace {

namespace fs = std::filesystem;

fs::path real(const char* name) { return fs::path(ORBSIEVE_SOURCE_DIR) / "tests/data/real" / name; }

// The file is opened in binary mode, so a carriage return before a line feed stays in the line;
// getline drops only the line feed, and a last line without one is still returned.
std::vector<std::string> lines_of(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Whether a numeric field's text is what writing its value gives back:
// right-aligned, exactly `decimals` digits after the point, and a "0"
// before the point below 1.
bool carries_decimals(std::string_view field, int decimals) {
  // An all-blank field, or one with a trailing blank (not right-aligned), cannot be what writing
  // gives back.
  std::size_t first = field.find_first_not_of(' ');
  if (first == std::string_view::npos || field.back() == ' ') return false;
  std::string_view number = field.substr(first);
  std::size_t point = number.find('.');
  if (point == std::string_view::npos) return false;
  // Counts the digits after the point: for "  3.34" with 2 decimals, number is "3.34", point is 1,
  // and 4 - 1 - 1 = 2 matches.
  if (number.size() - point - 1 != static_cast<std::size_t>(decimals)) return false;
  std::string_view whole = number.substr(0, point);
  // The sign is dropped before requiring a digit part ahead of the point, so ".5" and "-.5" fail
  // while "-0.5" passes.
  if (!whole.empty() && (whole[0] == '-' || whole[0] == '+')) whole.remove_prefix(1);
  return !whole.empty();
}

// Columns (1-based start, width, decimals) of the record's decimal fields.
struct DecimalField {
  std::size_t start, width;
  int decimals;
};
// Nine fields ending at column 103; {8, 6, 2} is columns 8-13, taken from offset 7, and the first
// two hold H and G with their points in columns 11 and 17.
constexpr DecimalField decimal_fields[] = {{8, 6, 2},   {14, 6, 2},  {26, 10, 5}, {36, 11, 5},
                                           {47, 11, 5}, {58, 11, 5}, {69, 11, 7}, {80, 12, 8},
                                           {92, 12, 7}};

bool record_carries_decimals(const std::string& line) {
  // write_orbit_record gives 202 columns and the comparison takes the input's first 202, so a
  // shorter input line can never match.
  if (line.size() < 202) return false;
  for (const DecimalField& f : decimal_fields) {
    if (!carries_decimals(std::string_view(line).substr(f.start - 1, f.width), f.decimals)) {
      return false;
    }
  }
  return true;
}

class CatalogueTest : public UnitsInTempDir {};

// Every real file is read to its end without a fault, from its first data
// line on; records whose numbers carry their fields' decimals are written
// back identical in their 202 columns.
TEST_F(CatalogueTest, RealCataloguesReadAndWriteBack) {
  struct Case {
    const char* file;
    int heading_lines;
    int records;        // records read before end of file
    int identical_min;  // records written back identical, at least
  };
  // identical_min is 0 where no record is expected to pass record_carries_decimals; a one-decimal
  // H fails the {8, 6, 2} field.
  const Case cases[] = {
      {"MPCORB_TEST.DAT", 43, 2, 2},
      {"MPCORB.excerpt.DAT", 0, 4, 0},  // H with one decimal
      {"find_orb.dat", 0, 1, 1},
      {"Distant.txt", 0, 2856, 0},
      {"nea2016.txt", 0, 14097, 0},  // the last line has no line end: never read
      {"numbered2025.dat", 1, 22304, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string name = real(c.file).string();
    // locate_data leaves unit 1 open; open_for_data closes it and reopens past the counted heading
    // lines, so the first read gets the first record.
    EXPECT_EQ(locate_data(name), c.heading_lines);
    open_for_data(name, c.heading_lines);
    const fs::path out = dir_ / "back.mpc";
    open_unit(2, out.string(), OpenStatus::unknown);
    OrbitRecord r;
    int records = 0;
    while (read_orbit_record(r) == ReadStatus::ok) {
      write_orbit_record(2, r);
      ++records;
    }
    // Both units are closed before the output is read back and before the next case opens unit 1
    // again.
    close_unit(1);
    close_unit(2);
    EXPECT_EQ(records, c.records);

    const std::vector<std::string> in = lines_of(real(c.file));
    const std::vector<std::string> back = lines_of(out);
    ASSERT_EQ(back.size(), static_cast<std::size_t>(records));
    int identical = 0;
    for (std::size_t k = 0; k < back.size(); ++k) {
      // Record k is input line k + heading_lines: MPCORB_TEST's first record is index 43, its 44th
      // line.
      const std::string& original = in[k + static_cast<std::size_t>(c.heading_lines)];
      ASSERT_EQ(back[k].size(), 202u);
      if (record_carries_decimals(original)) {
        EXPECT_EQ(back[k], original.substr(0, 202)) << "record " << k + 1;
        ++identical;
      }
    }
    EXPECT_GE(identical, c.identical_min);
  }
}

TEST_F(CatalogueTest, ShortLinesAndBlankNumbersReadAsBlanksAndZeros) {
  // Line 1 ends after column 91; line 2 is empty; line 3 has blank H and G.
  const std::string line91 =
      "00001    3.34  0.12 K205V 162.68631   73.73161   80.26859   10.58819  0.0791158  "
      "0.21400899";
  // The mean-motion field {80, 12, 8} ends at column 91, so every field after it lies past the
  // line's end.
  ASSERT_EQ(line91.size(), 91u);
  const fs::path p = dir_ / "short.dat";
  // Every line, the empty one and the 30 blanks included, ends with a line feed, so none is an
  // unended last line, which would read as end of file.
  std::ofstream(p, std::ios::binary) << line91 << "\n\n" << std::string(30, ' ') << "\n";
  // With no heading lines, open_for_data is called directly and passes over none.
  open_for_data(p.string(), 0);
  OrbitRecord r;
  ASSERT_EQ(read_orbit_record(r), ReadStatus::ok);
  EXPECT_EQ(r.mean_motion, 0.21400899);
  // Fields past the line's end read as zeros and blanks instead of failing.
  EXPECT_EQ(r.semimajor_axis, 0.0);
  EXPECT_EQ(r.oppositions, 0);
  EXPECT_EQ(std::string(r.tail.data(), 76), std::string(76, ' '));
  EXPECT_EQ(std::string(r.uncertainty.data(), 3), "   ");
  EXPECT_EQ(r.epoch_century, 'K');
  EXPECT_EQ(r.epoch_year_tens, 2);
  EXPECT_EQ(r.epoch_day, 'V');
  ASSERT_EQ(read_orbit_record(r), ReadStatus::ok);
  EXPECT_EQ(std::string(r.desig.data(), 7), "       ");
  EXPECT_EQ(r.h_mag, 0.0);
  ASSERT_EQ(read_orbit_record(r), ReadStatus::ok);
  EXPECT_EQ(read_orbit_record(r), ReadStatus::end_of_file);
}

TEST_F(CatalogueTest, CrLfLineEndsReadLikeLineFeeds) {
  const std::vector<std::string> lines = lines_of(real("MPCORB_TEST.DAT"));
  const fs::path crlf = dir_ / "crlf.dat";
  {
    std::ofstream out(crlf, std::ios::binary);
    // Each line is rewritten with CR LF, and the first record read must match the one read from
    // the line-feed original.
    for (const std::string& l : lines) out << l << "\r\n";
  }
  EXPECT_EQ(locate_data(crlf.string()), 43);
  open_for_data(crlf.string(), 43);
  OrbitRecord a, b;
  ASSERT_EQ(read_orbit_record(a), ReadStatus::ok);
  close_unit(1);
  open_for_data(real("MPCORB_TEST.DAT").string(), 43);
  ASSERT_EQ(read_orbit_record(b), ReadStatus::ok);
  EXPECT_EQ(std::string(a.tail.data(), 76), std::string(b.tail.data(), 76));
  EXPECT_EQ(a.semimajor_axis, b.semimajor_axis);
}

TEST_F(CatalogueTest, CatalogueFaults) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* first_line;
  };
  const std::string record = lines_of(real("find_orb.dat")).at(0);
  std::string letter = record;
  // Index 30 is column 31, inside the field at columns 26-35; the first line is intact, so the
  // fault comes at the second record.
  letter[30] = 'x';
  std::string tab = record;
  // Index 70 is column 71, inside the field at columns 69-79; a tab counts as an unexpected
  // character there.
  tab[70] = '\t';
  const Case cases[] = {
      {"heading only", "heading\n", "fmt: end of file"},
      {"empty", "", "fmt: end of file"},
      {"long last line without line end", std::string(250, '-'), "read start: end of file"},
      {"letter in a number", record + "\n" + letter + "\n", "fmt: read unexpected character"},
      {"tab in a number", tab + "\n", "fmt: read unexpected character"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path p = dir_ / "bad.dat";
    // Each case overwrites the same file name.
    std::ofstream(p, std::ios::binary | std::ios::trunc) << c.bytes;
    const std::string report = fatal_report_of([&p] {
      int n = locate_data(p.string());
      open_for_data(p.string(), n);
      OrbitRecord r;
      while (read_orbit_record(r) == ReadStatus::ok) {
      }
    });
    EXPECT_EQ(report.substr(0, report.find('\n')), c.first_line);
    // The report must also name the file connected to unit 1.
    EXPECT_NE(report.find("apparent state: unit 1 named " + p.string() + "\n"), std::string::npos);
    // The fault left unit 1 named in the report, so the units are reset before the next case
    // reopens the file.
    reset_units_for_tests();
  }
}

}  // namespace
}  // namespace orbsieve
