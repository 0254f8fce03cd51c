#include "catalogue/comet_record.h"

#include <gtest/gtest.h>

#include <string>

#include "catalogue/pacjd.h"
#include "catalogue/record_layouts.h"

namespace orbsieve {
namespace {

// Lines of the MPC's CometEls.txt (2021 Oct 16).
const std::string halley =
    "0001P         1986 02  9.1002  0.603730  0.966221  111.7655   58.8333  162.2409  20211016"
    "   4.0  6.0  1P/Halley                                                 98, 1083";
const std::string johnson =  // parabolic, no epoch
    "    CK18F030  2017 08 15.2313  2.483172  1.000000  293.0113  173.0311  105.5348          "
    "  13.0  4.0  C/2018 F3 (Johnson)                                      MPC110084";
const std::string hale_bopp =  // H below zero
    "    CJ95O010  1997 03 29.7452  0.896229  0.994962  130.4608  283.1052   89.1105  20211016"
    "  -2.0  4.0  C/1995 O1 (Hale-Bopp)                                    MPC106342";
const std::string ceres =
    "00001    3.34  0.15 K2555 188.70269   73.27343   80.25221   10.58780  0.0789126  "
    "0.21424651   2.7660512  0 E2024-V47  7330 125 1801-2024 0.80 M-v 30k MPCLINUX   4000      "
    "(1) Ceres              20241101";

TEST(CometRecord, ReadsEveryFieldOfRealLines) {
  CometRecord r;
  ASSERT_EQ(decode_comet_record(halley, LineTail::line_end, r).status, DecodeStatus::ok);
  EXPECT_EQ(r.number, 1);
  EXPECT_EQ(r.orbit_type, 'P');
  EXPECT_EQ(std::string(r.desig.data(), 7), "       ");
  EXPECT_EQ(r.peri_year, 1986);
  EXPECT_EQ(r.peri_month, 2);
  EXPECT_EQ(r.peri_day, 9.1002);
  EXPECT_EQ(r.perihelion_au, 0.603730);
  EXPECT_EQ(r.eccentricity, 0.966221);
  EXPECT_EQ(r.arg_perihelion, 111.7655);
  EXPECT_EQ(r.node, 58.8333);
  EXPECT_EQ(r.inclination, 162.2409);
  EXPECT_EQ(r.epoch_year, 2021);
  EXPECT_EQ(r.epoch_month, 10);
  EXPECT_EQ(r.epoch_day, 16);
  EXPECT_EQ(r.h_mag, 4.0);
  EXPECT_EQ(r.g_slope, 6.0);
  EXPECT_EQ(std::string(r.name.data(), 9), "1P/Halley");
  EXPECT_EQ(std::string(r.reference.data(), 9), " 98, 1083");
  EXPECT_EQ(r.text(), halley);

  ASSERT_EQ(decode_comet_record(johnson, LineTail::line_end, r).status, DecodeStatus::ok);
  EXPECT_EQ(r.number, 0);
  EXPECT_EQ(r.orbit_type, 'C');
  EXPECT_EQ(std::string(r.desig.data(), 7), "K18F030");
  EXPECT_EQ(r.eccentricity, 1.0);
  EXPECT_EQ(r.epoch_year, 0);  // blank: the elements hold at T
  EXPECT_EQ(r.text(), johnson);

  ASSERT_EQ(decode_comet_record(hale_bopp, LineTail::line_end, r).status, DecodeStatus::ok);
  EXPECT_EQ(r.h_mag, -2.0);
}

TEST(CometRecord, BadLinesAndTheLineKept) {
  CometRecord r;
  // A letter in q.
  std::string bad = halley;
  bad[33] = 'x';
  EXPECT_EQ(decode_comet_record(bad, LineTail::line_end, r).status, DecodeStatus::bad_character);
  // A line longer than the record keeps its first 200 columns.
  const std::string longer = halley + std::string(100, 'z');
  ASSERT_EQ(decode_comet_record(longer, LineTail::line_end, r).status, DecodeStatus::ok);
  EXPECT_EQ(r.text(), longer.substr(0, 200));
  // The last line without a line end, cut in the middle of a field.
  EXPECT_EQ(decode_comet_record(halley.substr(0, 35), LineTail::end_of_file, r).status,
            DecodeStatus::end_of_file);
}

TEST(CometRecord, LinesAreToldApartByTheirLayout) {
  struct Case {
    std::string line;
    bool comet;
    bool orbit;
  };
  std::string no_type = halley;
  no_type[4] = 'Q';
  std::string shifted = " " + halley;
  const Case cases[] = {
      {halley, true, false},    {johnson, true, false}, {hale_bopp, true, false},
      {ceres, false, true},     {no_type, false, false}, {shifted, false, false},
      {"", false, false},       {halley.substr(0, 74), false, false},
      {"Des'n     H     G   Epoch     M        Peri.      Node       Incl.       e", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(is_comet_line(c.line), c.comet);
    EXPECT_EQ(is_orbit_data_line(c.line), c.orbit);
  }
}

TEST(CalendarJd, DatesWithAFractionOfADay) {
  struct Case {
    std::int32_t year, month;
    double day;
    double jd;
  };
  const Case cases[] = {
      {2000, 1, 1.5, 2451545.0},       // J2000.0
      {1986, 2, 9.1002, 2446470.6002},  // Halley's T
      {2021, 10, 16.0, 2459503.5},
      {1900, 3, 1.0, 2415079.5},  // 1900 is not a leap year
      {2024, 3, 0.0, 2460369.5},  // day 0: the last of February
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(calendar_jd(c.year, c.month, c.day), c.jd, 1e-9) << c.year << "-" << c.month;
  }
  // Whole days agree with the packed epochs.
  EXPECT_EQ(calendar_jd(2020, 5, 31.0), pacjd('K', 2, 0, '5', 'V'));
}

}  // namespace
}  // namespace orbsieve
