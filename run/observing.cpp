/*
 * Parses the --at time into a UTC Julian Date and the --site option into an observing site. Each
 * parser returns an error message, or an empty string on success, and writes its output only on
 * success. parse_time accepts "now" (the clock value its caller passes, such as clock_jd_utc's), a
 * JD number, or an ISO date and time that ERFA's eraDtf2d checks and converts. parse_site looks a
 * code up in the observatory list, or reads three comma-separated numbers.
 */
#include "run/observing.h"

#include <erfa.h>

#include <cctype>
#include <charconv>
#include <chrono>
#include <cmath>
#include <optional>

#include "catalogue/observatories.h"

namespace orbsieve {
namespace {

// The shared ending of every error about a malformed time.
constexpr const char* time_forms =
    "give the time as 2026-12-14T22:00 (UTC; seconds optional), now, or JD2461389.5 (UTC)";

// A whole number of exactly `digits` digits at the front of `text`, taken off it.
std::optional<int> digits(std::string_view& text, std::size_t count) {
  // On failure text is left as it was; only a full run of digits is taken off.
  if (text.size() < count) return std::nullopt;
  int value = 0;
  for (std::size_t k = 0; k < count; ++k) {
    if (!std::isdigit(static_cast<unsigned char>(text[k]))) return std::nullopt;
    value = value * 10 + (text[k] - '0');
  }
  text.remove_prefix(count);
  return value;
}

bool take(std::string_view& text, char c) {
  if (text.empty() || text.front() != c) return false;
  text.remove_prefix(1);
  return true;
}

// A number that fills the whole text, finite (a leading plus allowed).
std::optional<double> whole_number(std::string_view text) {
  // from_chars accepts no leading plus, so it is dropped here; "+" alone then leaves an empty text
  // and fails.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  double x = 0;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), x);
  // The whole text must be read: "12abc" stops early and fails. from_chars also reads "inf" and
  // "nan", which isfinite rejects.
  if (ec != std::errc() || ptr != text.data() + text.size() || !std::isfinite(x)) {
    return std::nullopt;
  }
  return x;
}

std::string iso_time(std::string_view text, double& jd_utc) {
  const std::string prefix = "--at " + std::string(text) + ": ";
  std::string_view rest = text;
  const std::optional<int> year = digits(rest, 4);
  std::optional<int> month, day;
  // Each field is read only when the one before parsed and its dash follows: "2026-12" leaves day
  // unset and gets the generic message.
  if (year && take(rest, '-')) month = digits(rest, 2);
  if (month && take(rest, '-')) day = digits(rest, 2);
  if (!day) return prefix + time_forms;
  int hour = 0, minute = 0;
  double second = 0;
  // A date alone, or followed by Z, is midnight UTC.
  if (!rest.empty() && rest != "Z") {
    if (!take(rest, 'T') && !take(rest, ' ')) return prefix + time_forms;
    const std::optional<int> h = digits(rest, 2);
    std::optional<int> m;
    if (h && take(rest, ':')) m = digits(rest, 2);
    if (!m) return prefix + time_forms;
    hour = *h;
    minute = *m;
    // A trailing Z is dropped after the minutes, so "22:00Z" and "22:00:07Z" both pass.
    if (!rest.empty() && rest.back() == 'Z') rest.remove_suffix(1);
    if (take(rest, ':')) {
      // Two digits, then perhaps a fraction: 07, 07.25.
      std::string_view whole = rest;
      // The copy checks for two leading digits followed by nothing or a dot; size 3 is "07." with
      // a bare dot. "07.25" passes and whole_number reads it as 7.25 seconds.
      if (!digits(whole, 2) || (!whole.empty() && whole.front() != '.') || rest.size() == 3) {
        return prefix + time_forms;
      }
      const std::optional<double> s = whole_number(rest);
      if (!s) return prefix + time_forms;
      second = *s;
    } else if (!rest.empty()) {
      return prefix + time_forms;
    }
  }
  double d1 = 0, d2 = 0;
  switch (eraDtf2d("UTC", *year, *month, *day, hour, minute, second, &d1, &d2)) {
    case 0:
    case 1:  // a year outside the leap seconds' table: its offset is taken as the nearest one's
      break;
    case -2:
      return prefix + "there is no month " + std::to_string(*month);
    case -3:
      return prefix + "there is no day " + std::to_string(*day) + " in that month";
    case -4:
      return prefix + "the hour must be 0 to 23";
    case -5:
      return prefix + "the minute must be 0 to 59";
    case -6:  // a negative second
    case 2:   // a second past the day's end: 60 on a day without a leap second
    case 3:
      return prefix + "the second must be below 60 (60 only in a leap second)";
    default:
      return prefix + time_forms;
  }
  // eraDtf2d returns the date in two parts; their sum is the Julian Date.
  jd_utc = d1 + d2;
  return {};
}

}  // namespace

double clock_jd_utc() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const double seconds = std::chrono::duration<double>(since).count();
  // 2440587.5 is the Julian Date of 1970-01-01 00:00 UTC, where system_clock counts from: one day
  // of 86400 s later gives 2440588.5.
  return 2440587.5 + seconds / 86400.0;
}

std::string parse_time(std::string_view text, double now_jd_utc, double& jd_utc) {
  if (text == "now") {
    jd_utc = now_jd_utc;
    return {};
  }
  // The prefix is matched in either case, and the rest goes through whole_number: "JD2461389.5"
  // gives 2461389.5.
  if (text.size() >= 2 && (text[0] == 'J' || text[0] == 'j') && (text[1] == 'D' || text[1] == 'd')) {
    const std::optional<double> jd = whole_number(text.substr(2));
    if (!jd) return "--at " + std::string(text) + ": " + time_forms;
    // Years -4712 to 9999: the span of the calendar the time conversions accept.
    if (*jd < 0 || *jd > 5373484.5) {
      return "--at " + std::string(text) + ": give a Julian Date from 0 to 5373484.5 (the year 9999)";
    }
    jd_utc = *jd;
    return {};
  }
  return iso_time(text, jd_utc);
}

std::string parse_site(std::string_view text, SiteOption& site) {
  const std::string prefix = "--site " + std::string(text) + ": ";
  if (text.find(',') == std::string_view::npos) {
    const std::optional<Observatory> o = find_observatory(text);
    if (!o) {
      // Codes have three characters, so text of that length is taken as a code the list lacks.
      if (text.size() == 3) {
        return prefix + "no observatory has that code in the program's list (the MPC's of " +
               "2016); give LON,LAT,HEIGHT for another place";
      }
      return prefix + "give an MPC observatory code (568, I41) or LON,LAT,HEIGHT (east " +
             "longitude and latitude in degrees, height in metres, WGS84)";
    }
    if (!o->fixed) {
      return prefix + o->name + " has no fixed place on the Earth; give a site on the ground " +
             "(a code, or LON,LAT,HEIGHT)";
    }
    // Cleared first, so no field of an earlier site survives.
    site = {};
    site.code = o->code;
    site.name = o->name;
    // The geocentre keeps the default kind from the cleared site, with no parallax constants.
    if (o->code == "500") return {};  // the geocentre
    site.kind = SiteOption::Kind::parallax;
    site.east_longitude_deg = o->east_longitude_deg;
    site.rho_cos_phi = o->rho_cos_phi;
    site.rho_sin_phi = o->rho_sin_phi;
    return {};
  }
  std::optional<double> values[3];
  std::string_view rest = text;
  for (int k = 0; k < 3; ++k) {
    const std::size_t comma = rest.find(',');
    // The first two items must end at a comma and the third must not: "1,2" fails at the second
    // item, "1,2,3,4" at the third.
    if ((k < 2) == (comma == std::string_view::npos)) {
      return prefix + "give LON,LAT,HEIGHT: three numbers (east longitude and latitude in " +
             "degrees, height in metres)";
    }
    values[k] = whole_number(rest.substr(0, comma));
    if (!values[k]) {
      const std::string_view item = rest.substr(0, comma);
      // "1,,3" gets "a number is missing".
      return prefix + (item.empty() ? std::string("a number is missing")
                                    : std::string(item) + " is not a number");
    }
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
  }
  if (std::abs(*values[0]) > 360) return prefix + "the longitude must lie from -360 to 360 deg";
  if (std::abs(*values[1]) > 90) return prefix + "the latitude must lie from -90 to 90 deg";
  if (*values[2] < -11000 || *values[2] > 100000) {
    return prefix + "the height must lie from -11000 to 100000 m";
  }
  // A place given by numbers has no code or name.
  site = {};
  site.kind = SiteOption::Kind::geodetic;
  site.east_longitude_deg = *values[0];
  site.latitude_deg = *values[1];
  site.height_m = *values[2];
  return {};
}

}  // namespace orbsieve
