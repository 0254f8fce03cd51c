#ifndef ORBSIEVE_RUN_OBSERVING_H
#define ORBSIEVE_RUN_OBSERVING_H

// The time and place of a run's ephemerides (--at, --site) and the windows on what the sky
// shows (--V, --elong, --dec, --delta, --rate, --alt), as the command line gives them.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace orbsieve {

/// Reads the time of --at: ISO 8601 UTC "2026-12-14T22:00" (a blank may stand for the T; the
/// seconds may be left out or carry a fraction, "22:00:07.25"; a final Z is allowed; a date
/// alone is its 0h; second 60 only at the end of a day that has a leap second), "now" (the
/// system clock, `now_jd_utc`), or a Julian Date "JD2461389.5" (UTC).
///
/// Returned: empty, with `jd_utc` the time as a UTC Julian Date (on a day with a leap second,
/// the day's fraction counts 86401 seconds, as the time conversions read it); or one line
/// (without "orbsieve: ") that says what is wrong.
std::string parse_time(std::string_view text, double now_jd_utc, double& jd_utc);

/// The system clock's time as a UTC Julian Date.
double clock_jd_utc();

/// Where the ephemerides are seen from.
struct SiteOption {
  enum class Kind {
    geocentre,  ///< the Earth's centre (no --site, or code 500)
    parallax,   ///< an MPC observatory code: its longitude and parallax constants
    geodetic,   ///< LON,LAT,HEIGHT on the WGS84 ellipsoid
  } kind = Kind::geocentre;
  std::string code;               ///< the observatory code (parallax, and 500)
  std::string name;               ///< the observatory's name (parallax, and 500)
  double east_longitude_deg = 0;  ///< parallax and geodetic
  double rho_cos_phi = 0;         ///< parallax: Earth equatorial radii
  double rho_sin_phi = 0;         ///< parallax: Earth equatorial radii
  double latitude_deg = 0;        ///< geodetic: geodetic latitude
  double height_m = 0;            ///< geodetic: height above the ellipsoid
};

/// Reads --site: a code of the program's observatory list (568, I41; lower case is taken as
/// upper case; 500 is the geocentre), or "LON,LAT,HEIGHT": east longitude (deg, -360..360),
/// geodetic latitude (deg, -90..90) and height (m, -11000..100000) on the WGS84 ellipsoid.
///
/// Returned: empty, with `site` filled; or one line (without "orbsieve: ") that says what is
/// wrong: a code that the list does not hold, a code without a fixed place (a spacecraft, a
/// roving observer: 245, 247, 249, 250, C49, C50, C51), numbers that cannot be read or lie
/// outside their ranges.
std::string parse_site(std::string_view text, SiteOption& site);

/// How an object's place at the time is found.
enum class EphemerisModelKind {
  nbody,    ///< integrated under the Sun and the planets from the epoch
  twobody,  ///< Kepler motion about the Sun
};

/// The windows on the ephemeris, in the order of their options.
enum class SkyWindow : std::size_t {
  v_mag,  ///< --V: the magnitude (V for asteroids, the total magnitude for comets)
  elong,  ///< --elong: solar elongation (deg)
  dec,    ///< --dec: declination (deg)
  delta,  ///< --delta: distance from the observer (au)
  rate,   ///< --rate: rate of the sky motion ("/min)
  alt,    ///< --alt: altitude above the horizon (deg; with --site only)
};
inline constexpr std::size_t sky_window_count = 6;

/// The name of each window's option (without "--") and what it bounds, for --help.
struct SkyWindowName {
  const char* name;
  const char* meaning;
};
inline constexpr std::array<SkyWindowName, sky_window_count> sky_window_names = {{
    {"V", "magnitude (V; comets: total magnitude)"},
    {"elong", "solar elongation (deg)"},
    {"dec", "declination (deg)"},
    {"delta", "distance from the observer (au)"},
    {"rate", "rate of motion on the sky (arcsec/min)"},
    {"alt", "altitude above the horizon (deg; needs --site)"},
}};

/// The sky windows of a run: each closed at both ends (an end not given is at plus or minus
/// the largest double).
struct SkyWindows {
  std::array<bool, sky_window_count> given{};
  std::array<double, sky_window_count> min{};
  std::array<double, sky_window_count> max{};

  bool any() const {
    for (bool g : given) {
      if (g) return true;
    }
    return false;
  }
  bool has(SkyWindow w) const { return given[static_cast<std::size_t>(w)]; }
  /// Whether `value` lies in the window `w` (ends included). A window not given passes
  /// everything; a given one fails a value that is not a number (a magnitude without H).
  bool passes(SkyWindow w, double value) const {
    const auto k = static_cast<std::size_t>(w);
    return !given[k] || (value >= min[k] && value <= max[k]);
  }
};

}  // namespace orbsieve

#endif
