#include "reports/csv_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <string>

namespace orbsieve {
namespace {

template <std::size_t N>
void put(std::array<char, N>& field, const char* text) {
  field.fill(' ');
  std::memcpy(field.data(), text, std::min(N, std::strlen(text)));
}

// Apophis as a catalogue line gives it, with its derived elements.
struct Apophis {
  OrbitRecord r;
  DerivedElements d;
  Apophis() {
    put(r.desig, "99942");
    r.h_mag = 19.09;
    r.g_slope = 0.24;
    r.mean_anomaly = 252.54945;
    r.arg_perihelion = 126.6789;
    r.node = 204.0392;
    r.inclination = 3.33868;
    r.eccentricity = 0.1914276;
    r.mean_motion = 1.11146;
    r.semimajor_axis = 0.9224;
    put(r.uncertainty, "  0");
    r.oppositions = 16;
    put(r.tail, "2004-2019 0.45 M-v 3Ek MPCNEO     2803");
    std::memcpy(r.tail.data() + 40, "(99942) Apophis", 15);  // columns 167-194
    d.peri = 0.7458;
    d.aphel = 1.0990;
    d.lon_per = 330.7181;
    d.lon_med = 223.2676;
    d.tiss = 6.46;
    d.moid = 0.0003;
    d.epoch_jd = 2458600.5;
  }
};

// Splits a line at its commas (no quoted field holds one in these cases).
std::vector<std::string> fields(const std::string& line) {
  std::vector<std::string> out(1);
  for (char c : line) {
    if (c == ',') {
      out.emplace_back();
    } else {
      out.back() += c;
    }
  }
  return out;
}

TEST(CsvTable, HeadingNamesEveryColumnOnce) {
  const std::vector<std::string> names = fields(csv_heading());
  ASSERT_EQ(names.size(), 23u);
  EXPECT_EQ(names.front(), "designation");
  EXPECT_EQ(names.back(), "planet");
  EXPECT_EQ(fields(csv_line(Apophis().r, Apophis().d, 3, {})).size(), names.size());
}

// Each field of a full line holds what its column's kind says: a number reads back whole.
TEST(CsvTable, FieldsHoldWhatTheirColumnsKindSays) {
  const std::vector<std::string> f =
      fields(csv_line(Apophis().r, Apophis().d, 3, {3e-4, 0.000166, 0.00019}));
  ASSERT_EQ(f.size(), csv_columns().size());
  for (std::size_t k = 0; k < f.size(); ++k) {
    SCOPED_TRACE(csv_columns()[k].name);
    const char* first = f[k].data();
    const char* last = first + f[k].size();
    double x = 0;
    long n = 0;
    switch (csv_columns()[k].kind) {
      case CsvKind::real:
        EXPECT_EQ(std::from_chars(first, last, x).ptr, last);
        break;
      case CsvKind::integer:
        EXPECT_EQ(std::from_chars(first, last, n).ptr, last);
        break;
      case CsvKind::text:
        break;
    }
  }
  // The designation and the name are texts, though a number's designation reads as one.
  EXPECT_EQ(csv_columns()[0].kind, CsvKind::text);
  EXPECT_EQ(csv_columns()[1].kind, CsvKind::text);
  EXPECT_EQ(csv_columns()[12].kind, CsvKind::text);
}

TEST(CsvTable, NumbersAreShortestRoundTripAndNonFiniteIsEmpty) {
  Apophis a;
  a.r.node = 0.1 + 0.2;  // 0.30000000000000004: every digit that tells it from 0.3
  a.d.lon_med = std::numeric_limits<double>::quiet_NaN();
  a.d.aphel = std::numeric_limits<double>::infinity();
  const std::vector<std::string> f =
      fields(csv_line(a.r, a.d, 3, {3e-4, 0.000166, std::numeric_limits<double>::quiet_NaN()}));
  const std::vector<std::string> expected = {"99942",     "(99942) Apophis",
                                             "19.09",     "0.24",
                                             "2458600.5", "252.54945",
                                             "126.6789",  "0.30000000000000004",
                                             "3.33868",   "0.1914276",
                                             "1.11146",   "0.9224",
                                             "0",         "16",
                                             "0.7458",    "",
                                             "330.7181",  "",
                                             "6.46",      "3e-04",
                                             "0.000166",  "",
                                             "3"};
  EXPECT_EQ(f, expected);
}

TEST(CsvTable, PlanetColumnsAreEmptyWithoutAPlanet) {
  Apophis a;
  const std::vector<std::string> f = fields(csv_line(a.r, a.d, 0, {0.1, 0.2, 0.3}));
  for (std::size_t k = 18; k < f.size(); ++k) EXPECT_EQ(f[k], "") << k;
  EXPECT_EQ(f[17], "223.2676");
}

TEST(CsvTable, TextIsQuotedOnlyWhenItMustBe) {
  struct Case {
    const char* desig;
    const char* name;  // columns 167-194
    const char* expected_start;
  };
  const Case cases[] = {
      {"K19A01B", "2019 AB", "K19A01B,2019 AB,"},
      {"  123", "Ceres", "\"  123\",Ceres,"},  // leading blanks kept, so quoted
      {"A,1", "a \"quoted\" name", "\"A,1\",\"a \"\"quoted\"\" name\","},
      {"", "", ",,"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected_start);
    Apophis a;
    put(a.r.desig, c.desig);
    put(a.r.tail, "");
    std::memcpy(a.r.tail.data() + 40, c.name, std::strlen(c.name));
    EXPECT_EQ(csv_line(a.r, a.d, 3, {}).rfind(c.expected_start, 0), 0u)
        << csv_line(a.r, a.d, 3, {});
  }
}

}  // namespace
}  // namespace orbsieve
