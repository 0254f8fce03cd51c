#ifndef ORBSIEVE_DYNAMICS_SOLAR_SYSTEM_H
#define ORBSIEVE_DYNAMICS_SOLAR_SYSTEM_H

// The solar system at any date of a few centuries around J2000: one numerical integration of
// the Sun, the Earth, the Moon and the eight other planetary system barycentres from their
// states at J2000 (DE421's, corrected by a fit to JPL's DE430 test points 1900-2100,
// bench/fit_solar_system), with Newtonian gravity and the Sun's first post-Newtonian
// (Schwarzschild) term. Against the DE430 test points, 1900-2100 (solar_system_test): every
// heliocentric position within 4.1e-8 au and every velocity within 6.3e-10 au/day, the
// Earth-Moon barycentre's within 4.0e-9 au and 1.1e-10 au/day.
//
// The Earth and the Moon are integrated apart: a single point at their barycentre misses the
// Sun's pull on the pair's quadrupole, and a mean of that pull misses how the Moon's orbit
// lines up with the Sun (the variation brings the Moon nearer at new and full moon); either
// leaves the barycentre 1e-7 au and 1.5e-9 au/day from DE430 over a century.

#include <array>
#include <cstdint>
#include <vector>

#include "dynamics/constants.h"

namespace orbsieve {

/// Bodies of the queries: 0 the Sun, 1 to 9 the system barycentres of Mercury, Venus, the
/// Earth and Moon (3 is the Earth-Moon barycentre, not the Earth), Mars, Jupiter, Saturn,
/// Uranus, Neptune and Pluto.
inline constexpr int solar_system_bodies = 10;

/// The integration's span: epochs within this many days of J2000 (200 Julian years), that is
/// JD 2378495.0 to 2524595.0 TDB inclusive, about 1800 to 2200.
inline constexpr double solar_system_span_days = 200.0 * 365.25;

/// The fixed step of the integration (days): every state comes from the grid J2000 + k * step.
/// Four days keeps the Moon's path within 5e-7 au of the same integration's at one day over
/// 200 years, and the Earth-Moon barycentre's within 2e-9 au (eight days: 3e-3 and 2e-7 au).
inline constexpr double solar_system_step_days = 4.0;

/// Gravitational parameter of body b of the integration (au^3/day^2): 0 the Sun, 1..9 the
/// system barycentres (JPL's DE421 values, as the integration uses them). NaN for b outside
/// 0..9.
double solar_system_gm(int body);

/// Outcome of SolarSystem's queries.
enum class SolarSystemStatus {
  ok,            ///< the state was computed
  bad_body,      ///< body number outside 1..9
  outside_span,  ///< epoch outside the span (or not a number)
};

/// The Moon's geocentric state at J2000 that the default integration starts from: moon_pv[0]
/// position (au), moon_pv[1] velocity (au/day), ICRF equatorial axes.
void solar_system_initial_moon(double moon_pv[2][3]);

/// The solar system integrated from J2000 to the epochs asked for, with the integration's
/// progress kept for later queries. The caller owns it; nothing is shared between objects.
///
/// Method: Gragg-Bulirsch-Stoer steps of fixed length and fixed order (modified midpoint
/// with 2, 4, ..., 16 substeps, extrapolated to zero substep), from the J2000 states outward
/// in both directions over the grid of nodes J2000 + k * solar_system_step_days; an epoch t
/// takes the node next to it on the J2000 side and one last shorter step from that node to t.
/// Each node is always reached by the same arithmetic from J2000, so a state does not depend
/// on the order or number of the queries before it, nor on the object that answers it: two
/// objects give the same bits for the same epoch. No fused multiply-add is used.
///
/// Cost: about 29 us a step (optimised build), so the first query near 2025 costs about
/// 2,315 steps (about 65 ms; 2.4 times the walk of 8-day steps without the Moon, as
/// bench/solar_system_bench measures them side by side). The object keeps every node it has reached: any epoch inside the walk
/// so far costs one last step, and the walk goes on from its farthest node, so a catalogue's
/// epochs cost one pass in all, in whatever order they come.
/// Memory: 528 bytes a node, 4.8 MB per century walked; the object allocates.
///
/// Not safe for use by two threads at once (a query moves the walk): give each thread its own
/// object, or hold a lock around the queries.
class SolarSystem {
 public:
  /// The solar system at J2000, nothing integrated yet.
  SolarSystem();

  /// The same integration from other barycentric states at J2000 (the GMs stay): start[b][0]
  /// position (au), start[b][1] velocity (au/day) of body b, ICRF equatorial axes, as
  /// barycentric_states gives them. For fitting the initial states (bench/fit_solar_system);
  /// the program uses the default states. Coincident bodies give infinities, not a fault.
  explicit SolarSystem(const double start[solar_system_bodies][2][3]);

  /// The same integration from other states at J2000: the ten bodies' as above, and the
  /// Moon's geocentric state moon_pv (position au, velocity au/day, ICRF equatorial axes)
  /// in place of solar_system_initial_moon's. For fitting (bench/fit_solar_system).
  SolarSystem(const double start[solar_system_bodies][2][3], const double moon_pv[2][3]);

  /// Heliocentric state of a system barycentre: body's barycentric state minus the Sun's, on
  /// the ICRF equatorial axes.
  ///
  /// Given:
  ///   body    int32   1 Mercury .. 9 Pluto (system barycentres; 3 the Earth-Moon barycentre)
  ///   jd_tdb  double  epoch as a Julian Date (TDB); a TT date may stand for it (the two
  ///                   differ by less than 2 ms)
  /// Returned:
  ///   pv  double[2][3]  position (au, 149,597,870.7 km) and velocity (au/day)
  /// Status:
  ///   ok            pv holds the state
  ///   bad_body      body outside 1..9 (checked first); pv unchanged
  ///   outside_span  jd_tdb farther than solar_system_span_days from J2000, or not a number;
  ///                 pv unchanged
  SolarSystemStatus heliocentric_state(std::int32_t body, double jd_tdb, double pv[2][3]);

  /// Barycentric states of all ten bodies, ICRF equatorial axes, from the ten bodies' own
  /// barycentre (at rest at the origin; DE430's also counts the asteroids):
  /// pv[b][0] position (au), pv[b][1] velocity (au/day) of body b (0 the Sun, 1..9 as above).
  /// Status: ok, or outside_span as heliocentric_state gives it (pv unchanged).
  SolarSystemStatus barycentric_states(double jd_tdb, double pv[solar_system_bodies][2][3]);

  /// The Earth's centre and the Moon: earth_pv the Earth's heliocentric state (the Earth
  /// minus the Sun), moon_pv the Moon's geocentric state (the Moon minus the Earth), ICRF
  /// equatorial axes, position au and velocity au/day. Status: ok, or outside_span as
  /// heliocentric_state gives it (both unchanged).
  /// Accuracy: what the Earth-Moon barycentre needs, not more. The Moon starts from a series'
  /// state at J2000, not fitted, and the model has neither the tides nor the Earth's figure:
  /// its phase drifts, 1.7e-3 au from DE430 over 1900-2100, which puts the Earth 1.6e-5 au
  /// and 4.5e-6 au/day from DE430. For the Earth's orbit take ERFA's eraEpv00 (4.4e-8 au,
  /// 1.1e-9 au/day), as the epoch MOID model does.
  SolarSystemStatus earth_and_moon(double jd_tdb, double earth_pv[2][3], double moon_pv[2][3]);

  /// Integration steps taken so far by this object, the last shorter ones included.
  std::int64_t steps_taken() const { return steps_taken_; }

 private:
  // The Sun, the nine bodies with the Earth's centre in the Earth-Moon barycentre's place,
  // and the Moon.
  static constexpr int dimension = 6 * (solar_system_bodies + 1);
  using State = std::array<double, dimension>;

  // The state at node `index` (steps from J2000, >= 0) of a walk, integrated on to it if need
  // be. A walk holds every node reached in its direction, [0] being J2000.
  const State& node(std::vector<State>& walk, std::int64_t index, double step);
  // The whole state at an epoch, or outside_span (state unchanged).
  SolarSystemStatus state_at(double jd_tdb, State& state);

  std::vector<State> forward_;
  std::vector<State> backward_;
  std::int64_t steps_taken_ = 0;
};

}  // namespace orbsieve

#endif
