// The time and place of the ephemerides as the command line gives them.

#include "run/observing.h"

#include <gtest/gtest.h>

#include <cmath>

namespace orbsieve {
namespace {

// One accepted --at text and the UTC Julian Date parse_time must give; 1e-9 day is about 86
// microseconds.
struct TimeCase {
  const char* text;
  double jd_utc;
};

TEST(Observing, TimesAreUtcJulianDates) {
  // A fixed clock reading passed in, so the "now" case has a known answer and the test does not
  // depend on the system clock.
  constexpr double now = 2461389.123;
  // Worked case: 2026-12-14 begins at 2461388.5, and 22:00 adds 22/24 = 0.916667 day. On
  // 2016-12-31, which begins at 2457753.5 and has 86401 seconds, noon is second 43200 of 86401
  // rather than half a day, and 23:59:60 is second 86400, giving 2457753.5 + 86400/86401 =
  // 2457754.5 - 1/86401.
  const TimeCase cases[] = {
      {"2000-01-01T12:00", 2451545.0},
      {"2000-01-01T12:00:00", 2451545.0},
      {"2000-01-01 12:00Z", 2451545.0},
      {"2000-01-01", 2451544.5},
      {"2026-12-14T00:00", 2461388.5},
      {"2026-12-14T22:00", 2461388.5 + 22.0 / 24.0},
      {"2026-12-14T22:00:07.25", 2461388.5 + (22 * 3600 + 7.25) / 86400.0},
      {"2024-02-29T06:00", 2460369.75},
      // The leap second that ended 2016 is the day's 86401st second.
      {"2016-12-31T23:59:60", 2457754.5 - 1.0 / 86401.0},
      {"2016-12-31T12:00", 2457753.5 + 43200.0 / 86401.0},
      {"JD2461389.5", 2461389.5},
      {"jd2451545", 2451545.0},
      {"now", now},
  };
  for (const TimeCase& c : cases) {
    SCOPED_TRACE(c.text);
    double jd = 0;
    // ASSERT so a refused text stops this case before its date is compared.
    ASSERT_EQ(parse_time(c.text, now, jd), "");
    EXPECT_NEAR(jd, c.jd_utc, 1e-9);
  }
}

TEST(Observing, BadTimesAreRefusedWithTheReason) {
  const struct {
    const char* text;
    const char* says;
  } cases[] = {
      {"", "give the time as"},
      {"tonight", "give the time as"},
      {"2026-12-14T22", "give the time as"},
      {"2026-12-14T2200", "give the time as"},
      {"26-12-14T22:00", "give the time as"},
      {"2026-12-14T22:00:7", "give the time as"},
      {"2026-12-14T22:00:07.", "give the time as"},
      {"2026-12-14T22:00+01:00", "give the time as"},
      {"2026-13-01", "no month 13"},
      {"2026-02-29", "no day 29"},
      {"2026-12-14T24:00", "hour"},
      {"2026-12-14T22:60", "minute"},
      {"2015-12-31T23:59:60", "60 only in a leap second"},
      {"JD", "give the time as"},
      {"JDx", "give the time as"},
      {"JD-5", "Julian Date from 0"},
      {"JDnan", "give the time as"},
      {"JD1e9", "Julian Date from 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // jd starts at -1 so the last check proves that a refused text leaves the output untouched.
    double jd = -1;
    const std::string error = parse_time(c.text, 0, jd);
    // Every refusal starts with the option and the text as given, "--at TEXT: ", even for an empty
    // text, then gives the reason on that same line.
    EXPECT_NE(error.find(std::string("--at ") + c.text + ": "), std::string::npos) << error;
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos);
    EXPECT_EQ(jd, -1);
  }
}

// Checks the order of magnitude only: a count of seconds or of days since 1970 falls far outside
// these bounds.
TEST(Observing, TheClockIsToday) {
  // Between 2024 and 2100: the clock reads as a Julian Date, not seconds or days since 1970.
  const double jd = clock_jd_utc();
  EXPECT_GT(jd, 2460310.5);
  EXPECT_LT(jd, 2488069.5);
}

// One SiteOption is reused across calls, and `kind` is checked after each one. "i41" shows lower
// case stored as upper case, and "+0,-90,0" shows that a leading plus sign and the latitude end
// -90 are accepted, the range being closed.
TEST(Observing, SitesAreCodesOrPlaces) {
  SiteOption site;
  ASSERT_EQ(parse_site("568", site), "");
  EXPECT_EQ(site.kind, SiteOption::Kind::parallax);
  EXPECT_EQ(site.name, "Mauna Kea");
  EXPECT_DOUBLE_EQ(site.east_longitude_deg, 204.5278);
  EXPECT_DOUBLE_EQ(site.rho_cos_phi, 0.94171);
  EXPECT_DOUBLE_EQ(site.rho_sin_phi, 0.33725);

  ASSERT_EQ(parse_site("i41", site), "");
  EXPECT_EQ(site.code, "I41");
  EXPECT_DOUBLE_EQ(site.rho_sin_phi, 0.546877);

  ASSERT_EQ(parse_site("500", site), "");
  EXPECT_EQ(site.kind, SiteOption::Kind::geocentre);

  ASSERT_EQ(parse_site("-155.4681,19.8207,4205", site), "");
  EXPECT_EQ(site.kind, SiteOption::Kind::geodetic);
  EXPECT_DOUBLE_EQ(site.east_longitude_deg, -155.4681);
  EXPECT_DOUBLE_EQ(site.latitude_deg, 19.8207);
  EXPECT_DOUBLE_EQ(site.height_m, 4205);

  ASSERT_EQ(parse_site("+0,-90,0", site), "");
  EXPECT_DOUBLE_EQ(site.latitude_deg, -90);
}

// Codes without a fixed place are refused by the observatory's name; "0,0,inf" is refused as not a
// number rather than as out of range, and "10,,30" as a missing number rather than as not a
// number.
TEST(Observing, BadSitesAreRefusedWithTheReason) {
  const struct {
    const char* text;
    const char* says;
  } cases[] = {
      {"Z99", "no observatory has that code"},
      {"X05", "no observatory has that code"},
      {"250", "Hubble Space Telescope has no fixed place"},
      {"247", "Roving Observer has no fixed place"},
      {"C51", "WISE has no fixed place"},
      {"Mauna Kea", "give an MPC observatory code"},
      {"", "give an MPC observatory code"},
      {"10,20", "three numbers"},
      {"10,20,30,40", "three numbers"},
      {"10,north,30", "north is not a number"},
      {"10,,30", "a number is missing"},
      {"10,90.5,0", "latitude"},
      {"361,0,0", "longitude"},
      {"0,0,200000", "height"},
      {"0,0,inf", "inf is not a number"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    SiteOption site;
    const std::string error = parse_site(c.text, site);
    EXPECT_NE(error.find(std::string("--site ") + c.text + ": "), std::string::npos) << error;
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
  }
}

// A value-initialised SkyWindows has every `given` false. With no window, `passes` short-circuits
// on !given, so even NaN passes; once a window is given, both comparisons with NaN are false and
// it fails. Index 0 is v_mag in the SkyWindow order.
TEST(Observing, SkyWindowsKeepTheirEndsAndFailWhatIsNoNumber) {
  SkyWindows w;
  EXPECT_FALSE(w.any());
  EXPECT_TRUE(w.passes(SkyWindow::v_mag, NAN));  // no window: everything passes
  w.given[0] = true;
  w.min[0] = 10;
  w.max[0] = 20;
  EXPECT_TRUE(w.any());
  EXPECT_TRUE(w.passes(SkyWindow::v_mag, 10));
  EXPECT_TRUE(w.passes(SkyWindow::v_mag, 20));
  EXPECT_FALSE(w.passes(SkyWindow::v_mag, 20.000001));
  EXPECT_FALSE(w.passes(SkyWindow::v_mag, NAN));
  // Windows are independent: alt is not given, so any altitude passes while the V window is set.
  EXPECT_TRUE(w.passes(SkyWindow::alt, -5));
}

}  // namespace
}  // namespace orbsieve
