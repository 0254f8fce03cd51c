/*
 * Tests the comma-separated table: csv_heading names the columns, and csv_line and csv_comet_line
 * turn an orbit record with its derived elements into one line with a field for each column. The
 * local `fields` splitter cuts these lines at commas so each check can index a column by number.
 * Most cases start from the Apophis record and change one part of it. The checks cover the number
 * texts, empty fields for values that are missing or not finite, quoting, Latin-1 to UTF-8,
 * reading back with next_csv_field, the class, number and flag columns, comet conics, and the
 * ephemeris columns with and without a site.
 */
#include "reports/csv_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>
#include <cstring>
#include <limits>
#include <string>

namespace orbsieve {
namespace {

template <std::size_t N>
void put(std::array<char, N>& field, const char* text) {
  // Blanks first, so a shorter text leaves trailing blanks as a catalogue column would: "99942" in
  // the 7-byte designation becomes "99942  ". A longer text is cut at N bytes, and no terminating
  // NUL is written.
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
    // The flag text sits at offsets 35-38 of `tail` ("2803"), where ClassNumberDesignationAndFlags
    // overwrites it.
    put(r.tail, " 2004-2019 0.45 M-v 3Ek MPCNEO     2803");  // flags in columns 162-165
    // `put` has already blanked the rest of `tail`, so the name is followed by blanks.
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
  // Starts with one empty field. An empty line therefore gives one field, and a trailing comma
  // gives a last empty field (",," yields 3).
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
  ASSERT_EQ(names.size(), 34u);
  EXPECT_EQ(names.front(), "designation");
  EXPECT_EQ(names[22], "planet");
  EXPECT_EQ(names[23], "orbit_class");
  EXPECT_EQ(names[31], "critical_list");
  EXPECT_EQ(names[32], "perihelion_jd");
  EXPECT_EQ(names.back(), "orbit_type");
  // A line with no sampled MOIDs still has every column, so a missing value never shifts the
  // columns after it.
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
        // The whole field must parse. An empty field also passes, because from_chars then reports
        // ptr == first, which equals last.
        EXPECT_EQ(std::from_chars(first, last, x).ptr, last);
        break;
      case CsvKind::integer:
        EXPECT_EQ(std::from_chars(first, last, n).ptr, last);
        break;
      case CsvKind::boolean:
        EXPECT_TRUE(f[k].empty() || f[k] == "true" || f[k] == "false") << f[k];
        break;
      case CsvKind::text:
        break;
    }
  }
  // The designation and the name are texts, though a number's designation reads as one.
  EXPECT_EQ(csv_columns()[0].kind, CsvKind::text);
  EXPECT_EQ(csv_columns()[1].kind, CsvKind::text);
  // Column 12 is the U text, which for Apophis is "0".
  EXPECT_EQ(csv_columns()[12].kind, CsvKind::text);
}

TEST(CsvTable, NumbersAreShortestRoundTripAndNonFiniteIsEmpty) {
  Apophis a;
  a.r.node = 0.1 + 0.2;  // 0.30000000000000004: every digit that tells it from 0.3
  // Non-finite values in the derived elements or in the MOIDs give empty fields: aphel at index
  // 15, lon_med at 17 and the third MOID at 21.
  a.d.lon_med = std::numeric_limits<double>::quiet_NaN();
  a.d.aphel = std::numeric_limits<double>::infinity();
  const std::vector<std::string> f =
      fields(csv_line(a.r, a.d, 3, {3e-4, 0.000166, std::numeric_limits<double>::quiet_NaN()}));
  // Index 19 expects "3e-04": the shorter scientific text of 3e-4, not "0.0003". Index 24 repeats
  // the number from the designation, and index 25 (the provisional designation) is empty for a
  // numbered object.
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
                                             "3",         "ATE",
                                             "99942",     "",
                                             "2803",      "3",
                                             "true",      "false",
                                             "false",     "false",
                                             "",          ""};
  EXPECT_EQ(f, expected);
}

TEST(CsvTable, TheSampledSearchsNoMoidIsAnEmptyField) {
  Apophis a;
  struct Case {
    double sampled_au;
    const char* field;
  };
  // A sampled distance of exactly 99.0 empties field 19, while 98.99999 and 0 are written as
  // numbers. Field 20 is always the second value.
  for (const Case& c : {Case{99.0, ""}, Case{98.99999, "98.99999"}, Case{0.0, "0"}}) {
    const std::vector<std::string> f = fields(csv_line(a.r, a.d, 3, {c.sampled_au, 0.5, 0.6}));
    EXPECT_EQ(f[19], c.field) << c.sampled_au;
    EXPECT_EQ(f[20], "0.5");
  }
}

TEST(CsvTable, PlanetColumnsAreEmptyWithoutAPlanet) {
  Apophis a;
  const std::vector<std::string> f = fields(csv_line(a.r, a.d, 0, {0.1, 0.2, 0.3}));
  // With planet 0, indexes 18-22 (Tisserand parameter, the three MOIDs, planet) are empty even
  // though d.tiss is 6.46.
  for (std::size_t k = 18; k < 23; ++k) EXPECT_EQ(f[k], "") << k;
  EXPECT_EQ(f[23], "ATE");  // the class needs no planet
  EXPECT_EQ(f[17], "223.2676");
}

TEST(CsvTable, TextIsQuotedOnlyWhenItMustBe) {
  struct Case {
    const char* desig;
    const char* name;  // columns 167-194
    const char* expected_start;
  };
  // Trailing blanks are dropped ("99942" elsewhere), and an all-blank designation gives an empty
  // field without quotes. Only commas, quotes or leading blanks force quotes, and inner quotes are
  // doubled. Byte a0 is converted to UTF-8 but does not cause quoting.
  const Case cases[] = {
      {"K19A01B", "2019 AB", "K19A01B,2019 AB,"},
      {"  123", "Ceres", "\"  123\",Ceres,"},  // leading blanks kept, so quoted
      {"A,1", "a \"quoted\" name", "\"A,1\",\"a \"\"quoted\"\" name\","},
      {"", "", ",,"},
      // Latin-1 bytes come out as UTF-8: e acute (e9), u umlaut (fc), y umlaut (ff).
      {"K19A01B", "Pel\xe9 M\xfcller \xff", "K19A01B,Pel\xc3\xa9 M\xc3\xbcller \xc3\xbf,"},
      {"A\xa0", "\"\xe9\"", "A\xc2\xa0,\"\"\"\xc3\xa9\"\"\","},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected_start);
    Apophis a;
    put(a.r.desig, c.desig);
    // This blanks the flags and the name as well, so each case sees only its own designation and
    // name.
    put(a.r.tail, "");
    std::memcpy(a.r.tail.data() + 40, c.name, std::strlen(c.name));
    // rfind with position 0 matches only at the start, so this is a starts-with check.
    EXPECT_EQ(csv_line(a.r, a.d, 3, {}).rfind(c.expected_start, 0), 0u)
        << csv_line(a.r, a.d, 3, {});
  }
}

TEST(CsvTable, FieldsReadBackAsTheTableWritesThem) {
  struct Case {
    const char* line;
    std::vector<std::string> fields;
    bool closed;  // every quoted field has its closing quote
  };
  const Case cases[] = {
      {"K19A01B,2019 AB,", {"K19A01B", "2019 AB", ""}, true},
      {"\"  123\",Ceres", {"  123", "Ceres"}, true},
      {"\"A,1\",\"a \"\"quoted\"\" name\",x", {"A,1", "a \"quoted\" name", "x"}, true},
      {",,", {"", "", ""}, true},
      {"\"\"\"\"", {"\""}, true},
      {"a,\"open, to the end", {"a", "open, to the end"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const std::string_view line = c.line;
    std::vector<std::string> fields;
    std::string field;
    std::size_t at = 0;
    bool closed = true;
    for (;;) {
      // The call is placed before `&& closed` so that it always runs. Swapped, short-circuiting
      // would stop reading once one field was found unclosed.
      closed = next_csv_field(line, at, field) && closed;
      fields.push_back(field);
      // next_csv_field stops at a comma or at the end. After the trailing comma of "K19A01B,2019
      // AB,", `at` equals the size, and one more call yields the final empty field.
      if (at >= line.size()) break;
      ASSERT_EQ(line[at], ',');
      ++at;
    }
    EXPECT_EQ(fields, c.fields);
    EXPECT_EQ(closed, c.closed);
  }
}

TEST(CsvTable, ClassNumberDesignationAndFlags) {
  struct Case {
    const char* desig;  // columns 1-7
    const char* flags;  // columns 162-165
    double a, e;
    const char* expected;  // the last nine columns
  };
  // Flags that are not a valid four-character code ("    ", "08x3") leave the flag column and the
  // four booleans empty. Orbit class comes from a and e: a 0.9, e 0.05 gives IEO, while Apophis's
  // 0.9224 and 0.19 give ATE.
  const Case cases[] = {
      {"a0017", "8803", 1.5, 0.5, "APO,360017,,8803,3,true,false,true,false"},
      {"~AZaz", "F804", 1.5, 0.2, "AMO,3140113,,F804,4,true,true,true,true"},
      {"J98SA8Q", "0000", 2.7, 0.1, "MBA,,1998 SQ108,0000,0,false,false,false,false"},
      {"PLS2040", "    ", 44.0, 0.1, "TNO,,2040 P-L,,,,,,"},
      {"K07Tf8A", "08x3", 5.2, 0.05, "TJN,,2007 TA418,,,,,,"},
      {"?????", "0803", 0.9, 0.05, "IEO,,,0803,3,true,false,false,false"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.desig);
    Apophis a;
    put(a.r.desig, c.desig);
    std::memcpy(a.r.tail.data() + 35, c.flags, 4);
    a.r.semimajor_axis = c.a;
    a.r.eccentricity = c.e;
    const std::string line = csv_line(a.r, a.d, 0, {});
    std::size_t start = line.size();
    // The nine columns, then the comets' perihelion_jd and orbit_type, empty.
    for (int commas = 0; commas < 11; ++commas) start = line.rfind(',', start - 1);
    EXPECT_EQ(line.substr(start + 1), std::string(c.expected) + ",,");
  }
}

// Comets as the MPC's CometEls.txt gives them: an ellipse, a hyperbola and a parabola without
// an epoch. Values that do not exist leave their fields empty.
TEST(CsvTable, CometLinesForEveryConic) {
  struct Case {
    const char* line;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"0001P         1986 02  9.1002  0.603730  0.966221  111.7655   58.8333  162.2409  20211016"
       "   4.0  6.0  1P/Halley                                                 98, 1083",
       {"0001P", "1P/Halley", "4", "6", "2459503.5", "M", "111.7655", "58.8333", "162.2409",
        "0.966221", "n", "a", "", "", "0.60373", "Q", "lonper", "lonmed", "tiss", "", "0.1",
        "0.2", "3", "HTC", "1", "", "", "", "", "", "", "", "2446470.6002", "P"}},
      {"    CK14O04E  2016 12 13.0297  6.250308  1.003218   65.8969  240.4297   81.2836  20211016"
       "  11.0  2.0  C/2014 OE4 (PANSTARRS)                                   MPEC 2021-P47",
       {"CK14O04E", "C/2014 OE4 (PANSTARRS)", "11", "2", "2459503.5", "", "65.8969", "240.4297",
        "81.2836", "1.003218", "", "a", "", "", "6.250308", "", "lonper", "", "tiss", "", "0.1",
        "0.2", "3", "HYP", "", "C/2014 OE4", "", "", "", "", "", "", "2457735.5297", "C"}},
      {"    CK18F030  2017 08 15.2313  2.483172  1.000000  293.0113  173.0311  105.5348          "
       "  13.0  4.0  C/2018 F3 (Johnson)                                      MPC110084",
       {"CK18F030", "C/2018 F3 (Johnson)", "13", "4", "2457980.7313", "", "293.0113", "173.0311",
        "105.5348", "1", "", "", "", "", "2.483172", "", "lonper", "", "tiss", "", "0.1", "0.2",
        "3", "PAR", "", "C/2018 F3", "", "", "", "", "", "", "2457980.7313", "C"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    CometRecord r;
    ASSERT_EQ(decode_comet_record(c.line, LineTail::line_end, r).status, DecodeStatus::ok);
    const ConicOrbit o = comet_orbit(r);
    DerivedElements d;
    d.peri = o.q_au;
    d.aphel = o.aphelion_au;
    d.lon_per = 1.5;
    // Only a closed orbit has a mean longitude. NaN leaves that field empty for the hyperbola and
    // the parabola.
    d.lon_med = o.closed() ? 2.5 : NAN;
    d.tiss = 0.25;
    std::vector<std::string> expected = c.expected;
    // Values of the arithmetic are the shortest round trip of the conic's own doubles.
    const auto shortest = [](double x) {
      // 32 bytes hold the shortest text of any double.
      std::array<char, 32> b{};
      return std::string(b.data(), std::to_chars(b.data(), b.data() + b.size(), x).ptr);
    };
    for (std::string& e : expected) {
      // The placeholders take the exact text of the conic's computed doubles, so the expectations
      // do not depend on how the arithmetic rounds.
      if (e == "M") e = shortest(o.mean_anomaly_deg);
      if (e == "n") e = shortest(o.mean_motion_deg);
      if (e == "a") e = shortest(o.a_au);
      if (e == "Q") e = shortest(o.aphelion_au);
      if (e == "lonper") e = "1.5";
      if (e == "lonmed") e = "2.5";
      if (e == "tiss") e = "0.25";
    }
    // A NaN sampled MOID empties field 19, and 0.1 and 0.2 follow it.
    EXPECT_EQ(fields(csv_comet_line(r, o, d, 3, {NAN, 0.1, 0.2})), expected);
  }
}

TEST(CsvTable, EphemerisFieldsFollowTheirHeadingWithAndWithoutASite) {
  CsvEphemeris v;
  v.ra_deg = 1;
  v.dec_deg = -2;
  v.delta_au = 3;
  v.r_au = 4;
  v.phase_deg = 5;
  v.elong_deg = 6;
  v.v_mag = NAN;  // no H: an empty field
  v.rate_arcsec_min = 8;
  v.pa_deg = 9;
  v.alt_deg = 10;
  v.az_deg = 11;
  v.airmass = INFINITY;  // not finite: empty
  // 0.125 is exact in binary, so its text cannot vary.
  v.x_au = 0.125;
  v.y_au = 14;
  v.z_au = -15;
  const struct {
    bool site;
    const char* heading;
    const char* line;
  } cases[] = {
      {false,
       ",ra_deg,dec_deg,delta_au,r_au,phase_deg,elong_deg,v_mag,rate_arcsec_min,pa_deg,x_au,y_au,"
       "z_au",
       ",1,-2,3,4,5,6,,8,9,0.125,14,-15"},
      {true,
       ",ra_deg,dec_deg,delta_au,r_au,phase_deg,elong_deg,v_mag,rate_arcsec_min,pa_deg,alt_deg,"
       "az_deg,airmass,x_au,y_au,z_au",
       ",1,-2,3,4,5,6,,8,9,10,11,,0.125,14,-15"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.site);
    EXPECT_EQ(csv_ephemeris_heading(c.site), c.heading);
    // The fields are appended to the existing text, each with its own leading comma, so the "x"
    // stays first and the result matches the heading's leading comma.
    std::string line = "x";
    add_csv_ephemeris_fields(line, v, c.site);
    EXPECT_EQ(line, std::string("x") + c.line);
    // A site adds altitude, azimuth and airmass after pa_deg: 12 columns become 15.
    EXPECT_EQ(csv_ephemeris_columns(c.site).size(), c.site ? 15u : 12u);
  }
}

}  // namespace
}  // namespace orbsieve
