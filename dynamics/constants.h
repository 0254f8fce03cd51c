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

}  // namespace orbsieve

#endif
