// The observatory list: lines read by columns (numbers that touch, blank places), lines that
// are not sites, and codes looked up in the list built into the program.

#include "catalogue/observatories.h"

#include <gtest/gtest.h>

#include <cmath>

namespace orbsieve {
namespace {

struct LineCase {
  const char* line;
  const char* code;
  double lon, cos_phi, sin_phi;
  const char* name;
};

TEST(Observatories, LinesAreReadByColumns) {
  const LineCase cases[] = {
      {"000   0.0000 0.62411 +0.77873 Greenwich", "000", 0.0, 0.62411, 0.77873, "Greenwich"},
      // The numbers run together: only the columns tell them apart.
      {"005   2.231000.659891+0.748875Meudon", "005", 2.231, 0.659891, 0.748875, "Meudon"},
      {"I41 243.140220.836325+0.546877Palomar Mountain--PTF", "I41", 243.14022, 0.836325,
       0.546877, "Palomar Mountain--PTF"},
      {"568 204.5278 0.94171 +0.33725 Mauna Kea", "568", 204.5278, 0.94171, 0.33725,
       "Mauna Kea"},
      // South of the equator, and a line end of the other kind.
      {"413 149.0661 0.85560 -0.51625 Siding Spring Observatory\r", "413", 149.0661, 0.8556,
       -0.51625, "Siding Spring Observatory"},
      {"500   0.000000.000000 0.000000Geocentric", "500", 0, 0, 0, "Geocentric"},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.line);
    const std::optional<Observatory> o = parse_observatory_line(c.line);
    ASSERT_TRUE(o);
    EXPECT_EQ(o->code, c.code);
    EXPECT_TRUE(o->fixed);
    EXPECT_DOUBLE_EQ(o->east_longitude_deg, c.lon);
    EXPECT_DOUBLE_EQ(o->rho_cos_phi, c.cos_phi);
    EXPECT_DOUBLE_EQ(o->rho_sin_phi, c.sin_phi);
    EXPECT_EQ(o->name, c.name);
  }
}

TEST(Observatories, ASiteWithoutAPlaceIsKnownButNotFixed) {
  const std::optional<Observatory> o =
      parse_observatory_line("250                           Hubble Space Telescope");
  ASSERT_TRUE(o);
  EXPECT_FALSE(o->fixed);
  EXPECT_EQ(o->name, "Hubble Space Telescope");
}

TEST(Observatories, LinesThatAreNoSiteAreRefused) {
  for (const char* line : {
           "<pre>", "</pre>", "Code  Long.   cos      sin    Name", "", "56",
           "5a8 204.5278 0.94171 +0.33725 lower-case code",
           "568 204.5278         +0.33725 a place given in part",
           "568 204.52x8 0.94171 +0.33725 a number that is none",
           "568 360.0000 0.94171 +0.33725 longitude out of range",
           "568 204.5278 1.94171 +0.33725 parallax constant out of range",
       }) {
    SCOPED_TRACE(line);
    EXPECT_FALSE(parse_observatory_line(line));
  }
}

TEST(Observatories, CodesAreLookedUpInAList) {
  const std::string list =
      "<pre>\nCode  Long.   cos      sin    Name\n"
      "568 204.5278 0.94171 +0.33725 Mauna Kea\n"
      "C51                           WISE\n"
      "I41 243.140220.836325+0.546877Palomar Mountain--PTF\n</pre>\n";
  EXPECT_EQ(find_observatory(list, "568")->name, "Mauna Kea");
  EXPECT_EQ(find_observatory(list, "i41")->name, "Palomar Mountain--PTF");
  EXPECT_FALSE(find_observatory(list, "C51")->fixed);
  for (const char* missing : {"569", "", "56", "5688", "Cod", "<pr"}) {
    SCOPED_TRACE(missing);
    EXPECT_FALSE(find_observatory(list, missing));
  }
}

TEST(Observatories, TheBuiltInListIsTheMpcs) {
  // Every line between the <pre> markers is a site: 1,772 of them.
  std::string_view list = builtin_observatory_list();
  int sites = 0, fixed = 0, lines = 0;
  while (!list.empty()) {
    const std::size_t end = list.find('\n');
    const std::string_view line = list.substr(0, end);
    list = end == std::string_view::npos ? std::string_view() : list.substr(end + 1);
    ++lines;
    if (const std::optional<Observatory> o = parse_observatory_line(line)) {
      ++sites;
      fixed += o->fixed ? 1 : 0;
    }
  }
  EXPECT_EQ(lines, 1775);
  EXPECT_EQ(sites, 1772);
  EXPECT_EQ(sites - fixed, 7);  // 245, 247, 249, 250, C49, C50, C51
  const std::optional<Observatory> mauna_kea = find_observatory("568");
  ASSERT_TRUE(mauna_kea);
  EXPECT_DOUBLE_EQ(mauna_kea->east_longitude_deg, 204.5278);
  // rho cos phi' and rho sin phi' put the site on the Earth's surface: the ellipsoid's
  // radius at latitude 19.8 deg (0.99961 equatorial radii) and 4.2 km of mountain (0.00066).
  EXPECT_NEAR(std::hypot(mauna_kea->rho_cos_phi, mauna_kea->rho_sin_phi), 1.00027, 0.0001);
  EXPECT_EQ(find_observatory("Z96")->name, "Observatorio Cesaraugusto");  // the last line
  EXPECT_EQ(find_observatory("000")->name, "Greenwich");                  // the first
  EXPECT_FALSE(find_observatory("247")->fixed);
  EXPECT_FALSE(find_observatory("X05"));  // newer than the list
}

}  // namespace
}  // namespace orbsieve
