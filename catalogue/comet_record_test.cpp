/*
 * Checks the comet layout on CometEls.txt lines and one orbit record. The tests cover the values
 * decoded, the line text kept, and how the two layouts are told apart. They also cover
 * calendar_jd, the required-field and date faults, and what take_comet_line,
 * catalogue_line_designation and not_an_orbit_remark return.
 */
#include "catalogue/comet_record.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "catalogue/pacjd.h"
#include "catalogue/record_layouts.h"

namespace orbsieve {
namespace {

// Lines of the MPC's CometEls.txt (2021 Oct 16).
const std::string halley =
    "0001P         1986 02  9.1002  0.603730  0.966221  111.7655   58.8333  162.2409  20211016"
    "   4.0  6.0  1P/Halley                                                 98, 1083";
// Columns 82-89 are blank, so the epoch reads as 0, and e is exactly 1.
const std::string johnson =  // parabolic, no epoch
    "    CK18F030  2017 08 15.2313  2.483172  1.000000  293.0113  173.0311  105.5348          "
    "  13.0  4.0  C/2018 F3 (Johnson)                                      MPC110084";
const std::string hale_bopp =  // H below zero
    "    CJ95O010  1997 03 29.7452  0.896229  0.994962  130.4608  283.1052   89.1105  20211016"
    "  -2.0  4.0  C/1995 O1 (Hale-Bopp)                                    MPC106342";
// An orbit record, with full stops in columns 11 and 17, used as the other layout.
const std::string ceres =
    "00001    3.34  0.15 K2555 188.70269   73.27343   80.25221   10.58780  0.0789126  "
    "0.21424651   2.7660512  0 E2024-V47  7330 125 1801-2024 0.80 M-v 30k MPCLINUX   4000      "
    "(1) Ceres              20241101";

TEST(CometRecord, ReadsEveryFieldOfRealLines) {
  CometRecord r;
  ASSERT_EQ(decode_comet_record(halley, LineTail::line_end, r).status, DecodeStatus::ok);
  EXPECT_EQ(r.number, 1);
  EXPECT_EQ(r.orbit_type, 'P');
  // Halley's columns 6-12 are blank; its number 1 is in columns 1-4.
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
  // The reference field is read as text, so its leading blank is kept.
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
  // Index 33 is column 34, inside q (columns 31-39).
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
  // A leading blank moves every column by one, so column 25 no longer holds a point.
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

// A line whose fields were read holds a value in each required field and real dates; the
// epoch, H and G may be blank (H and G are then NaN, not 0).
TEST(CometRecord, RequiredFieldsAndDatesAreChecked) {
  using Kind = CometLineFault::Kind;
  // Overwrites text from a 1-based column on, keeping the line's length.
  const auto changed = [](std::string line, std::size_t column, const std::string& text) {
    line.replace(column - 1, text.size(), text);
    return line;
  };
  struct Case {
    std::string line;
    Kind kind;
    std::string field;
  };
  const Case cases[] = {
      {halley, Kind::none, ""},
      {johnson, Kind::none, ""},  // no epoch
      {changed(halley, 92, "         "), Kind::none, ""},  // no H, no G
      {changed(halley, 15, "    "), Kind::blank_field, "T's year (columns 15-18)"},
      {changed(halley, 20, "  "), Kind::blank_field, "T's month (columns 20-21)"},
      {changed(halley, 31, "         "), Kind::blank_field, "q (columns 31-39)"},
      {changed(halley, 42, "        "), Kind::blank_field, "e (columns 42-49)"},
      {changed(halley, 52, "        "), Kind::blank_field, "argument of perihelion (columns 52-59)"},
      {halley.substr(0, 60), Kind::blank_field, "node (columns 62-69)"},
      {halley.substr(0, 71), Kind::blank_field, "i (columns 72-79)"},
      {changed(halley, 20, "13"), Kind::impossible_date, "T (columns 15-29)"},
      {changed(halley, 20, "00"), Kind::impossible_date, "T (columns 15-29)"},
      {changed(halley, 23, " 0.9999"), Kind::impossible_date, "T (columns 15-29)"},
      {changed(halley, 20, "02 29.5000"), Kind::impossible_date, "T (columns 15-29)"},  // 1986
      {changed(changed(halley, 15, "2000"), 20, "02 29.5000"), Kind::none, ""},  // a leap year
      {changed(changed(halley, 15, "1900"), 20, "02 29.5000"), Kind::impossible_date,
       "T (columns 15-29)"},
      {changed(halley, 20, "04 30.9999"), Kind::none, ""},
      {changed(halley, 20, "04 31.0000"), Kind::impossible_date, "T (columns 15-29)"},
      {changed(halley, 82, "20211399"), Kind::impossible_date, "epoch (columns 82-89)"},
      {changed(halley, 82, "2021    "), Kind::impossible_date, "epoch (columns 82-89)"},
      {changed(halley, 82, "20211100"), Kind::impossible_date, "epoch (columns 82-89)"},
      {changed(halley, 82, "20211131"), Kind::impossible_date, "epoch (columns 82-89)"},
      {changed(halley, 82, "20211130"), Kind::none, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    CometRecord r;
    // comet_line_fault is meant only for lines that decode_comet_record read as ok, so each case
    // must decode first.
    ASSERT_EQ(decode_comet_record(c.line, LineTail::line_end, r).status, DecodeStatus::ok);
    const CometLineFault fault = comet_line_fault(c.line, r);
    EXPECT_EQ(fault.kind, c.kind);
    EXPECT_EQ(fault.field, c.field);
  }
  CometRecord r;
  // Columns 92-100 cover H, the blank between, and G.
  const std::string no_magnitudes = changed(halley, 92, "         ");
  ASSERT_EQ(decode_comet_record(no_magnitudes, LineTail::line_end, r).status, DecodeStatus::ok);
  EXPECT_TRUE(std::isnan(r.h_mag));
  EXPECT_TRUE(std::isnan(r.g_slope));
}

// A damaged comet line is still told from a heading line and from an orbit record; a blank
// line holds nothing.
TEST(CometRecord, DamagedCometLinesAreToldFromHeadings) {
  std::string blank_q = hale_bopp;
  // Index 30 to 38 is columns 31-39, all of q.
  blank_q.replace(30, 9, std::string(9, ' '));
  std::string negative_e = hale_bopp;
  // The minus sign puts e's point in column 44, so column 43 is not a full stop and only
  // may_be_comet_line still passes.
  negative_e.replace(41, 8, "-0.10000");  // its decimal point one column on
  for (const std::string& line : {hale_bopp, halley, johnson, blank_q, negative_e}) {
    EXPECT_TRUE(may_be_comet_line(line)) << line;
  }
  EXPECT_FALSE(is_comet_line(blank_q));
  EXPECT_FALSE(is_comet_line(negative_e));
  for (const std::string& line :
       {ceres, std::string("Comets of 2021 Oct 16"), std::string("Num  Designation  T (TT)"),
        std::string("")}) {
    EXPECT_FALSE(may_be_comet_line(line)) << line;
  }
  EXPECT_TRUE(is_blank_line(""));
  EXPECT_TRUE(is_blank_line("     "));
  // A tab is not a blank.
  EXPECT_FALSE(is_blank_line("    \t"));
  EXPECT_FALSE(is_blank_line(halley));
}

// How a comet catalogue's reading takes each kind of line, and the designation and remark that
// name a line: the program and the Python module's reader both go by these.
TEST(CometRecord, LinesAreTakenAsEveryReaderTakesThem) {
  CometRecord r;
  const CometLineTaken blank = take_comet_line("    ", LineTail::line_end, r);
  EXPECT_TRUE(blank.blank);
  EXPECT_TRUE(take_comet_line("", LineTail::end_of_file, r).blank);
  // Blank in its first 200 columns, but the line goes on, so it is not a blank line.
  EXPECT_FALSE(take_comet_line(std::string(200, ' '), LineTail::more, r).blank);
  // An orbit record in a comet catalogue is a change of layout, reported as a bad character.
  EXPECT_EQ(take_comet_line(ceres, LineTail::line_end, r).decoded.status,
            DecodeStatus::bad_character);
  // A last line without a line end still decodes in full and is kept as read.
  const CometLineTaken unended = take_comet_line(halley, LineTail::end_of_file, r);
  EXPECT_TRUE(unended.unended);
  EXPECT_EQ(unended.decoded.status, DecodeStatus::ok);
  EXPECT_EQ(r.text(), halley);
  const CometLineTaken ended = take_comet_line(johnson, LineTail::line_end, r);
  EXPECT_FALSE(ended.unended || ended.blank);
  EXPECT_EQ(ended.fault.kind, CometLineFault::Kind::none);
  std::string blank_e = halley;
  blank_e.replace(41, 8, std::string(8, ' '));
  const CometLineTaken faulty = take_comet_line(blank_e, LineTail::line_end, r);
  EXPECT_EQ(faulty.decoded.status, DecodeStatus::ok);
  EXPECT_EQ(faulty.fault.kind, CometLineFault::Kind::blank_field);
  EXPECT_EQ(faulty.fault.field, "e (columns 42-49)");

  EXPECT_EQ(catalogue_line_designation(hale_bopp, true), "CJ95O010");
  // Ceres is an orbit data line, so only its first 7 columns are taken and trimmed.
  EXPECT_EQ(catalogue_line_designation(ceres, true), "00001");  // an orbit record amid comets
  // Halley passes is_comet_line, so 12 columns are taken, giving "0001P" once trimmed.
  EXPECT_EQ(catalogue_line_designation(halley, false), "0001P");  // a comet amid orbit records
  EXPECT_EQ(catalogue_line_designation(ceres, false), "00001");
  EXPECT_EQ(catalogue_line_designation("", true), "");
  EXPECT_EQ(not_an_orbit_remark(7, "CJ95O010"),
            "catalogue line 7 (CJ95O010): values that cannot be an orbit (q <= 0, e < 0 or a "
            "value not finite); never selected");
}

}  // namespace
}  // namespace orbsieve
