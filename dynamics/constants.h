#ifndef ORBSIEVE_DYNAMICS_CONSTANTS_H
#define ORBSIEVE_DYNAMICS_CONSTANTS_H

namespace orbsieve {

/// The run-wide angle constants. They never change during a run.
struct OrbitConstants {
  /// A full turn as the MOID search counts it (rad). Deliberately the ten-digit value
  /// 6.283185307, not 2*pi: it sets the MOID search's step and its starting anomaly, and the
  /// reported MOIDs depend on it at the last printed digit.
  static constexpr double twopi = 6.283185307;
  /// Degrees to radians (rad/deg), derived from twopi rather than pi: 0.017453292519444445.
  /// Every angle read in degrees becomes radians only through this factor.
  static constexpr double deg = twopi / 360.0;
};

/// Gaussian gravitational constant k (au^(3/2) day^-1, with the Sun's mass as the unit of mass),
/// the IAU 1976 value.
inline constexpr double gauss_k = 0.01720209895;

/// The Sun's gravitational parameter mu = k^2 (au^3/day^2), the Sun's mass alone: a planet's
/// own mass is left out of its heliocentric osculating orbit.
inline constexpr double gm_sun_au3_day2 = gauss_k * gauss_k;

/// Obliquity of the ecliptic at J2000.0 (arcsec), the IAU 1976 value (Lieske et al. 1977): JPL
/// keeps it to turn ICRF equatorial axes into the J2000 ecliptic of its published elements.
inline constexpr double obliquity_j2000_arcsec = 84381.448;

/// Julian Date of the epoch J2000.0, 2000 January 1 12h TT (days).
inline constexpr double j2000_jd = 2451545.0;

}  // namespace orbsieve

#endif
