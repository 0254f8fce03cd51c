#ifndef ORBSIEVE_DYNAMICS_CONSTANTS_H
#define ORBSIEVE_DYNAMICS_CONSTANTS_H

#include <cstdint>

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

/// The fixed numbers of the sampled MOID search, shared by its literal form (taba) and its fast
/// form (taba_fast, taba_window), which must search every sample alike.
struct MoidSearchConstants {
  /// The result when no sample was searched to the end (au), and every sample's best distance
  /// before its first probe; no reported MOID exceeds it.
  static constexpr double no_moid = 99.0;
  /// Widening of the radius bounds, in units of moid_max: a sample is searched only when its
  /// distance from the Sun lies within 3*moid_max of the planet's perihelion .. aphelion range.
  static constexpr double radius_margin = 3.0;
  /// The drop distance in units of moid_max: a probe farther than 50*moid_max from its sample
  /// drops the sample.
  static constexpr double drop_factor = 50.0;
  /// Probes per scan, one step h apart in the planet's true anomaly; the mark runs 1 .. 20.
  static constexpr int probes = 20;
  /// Steps (h) by which the seed lies before the longitude-matched anomaly, so that the first
  /// scan runs from 9 steps before it to 10 after it.
  static constexpr double seed_offset_steps = 10.0;
  /// Probes a scan repeats of the scan it moves on from: its first two (moving forward) or its
  /// last two (moving back) are the old scan's closest pair at that end.
  static constexpr int repeated_probes = 2;
  /// Steps a scan moves on from the one before: 18.
  static constexpr int scan_move = probes - repeated_probes;
  /// Steps taken back from the last probe's anomaly before a scan that moves forward (2) and
  /// before one that moves back (38).
  static constexpr double rewind_forward_steps = repeated_probes;
  static constexpr double rewind_back_steps = probes + scan_move;
  /// Scans of one sample at most: once they have moved more than a full turn of N steps around
  /// the planet's orbit, more could only repeat probes (see moid.cpp).
  static constexpr std::int64_t scan_cap(std::int32_t steps) {
    return static_cast<std::int64_t>(steps) / scan_move + 3;
  }
};

}  // namespace orbsieve

#endif
