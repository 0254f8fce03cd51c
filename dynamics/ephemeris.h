#ifndef ORBSIEVE_DYNAMICS_EPHEMERIS_H
#define ORBSIEVE_DYNAMICS_EPHEMERIS_H

// Where an object is in the sky at a given time, seen from the geocentre or from a site on the
// Earth: the astrometric ICRF right ascension and declination (the object's barycentric position
// at the time the light left it, less the observer's barycentric position when it arrives; no
// aberration, no light deflection), its distances, phase, solar elongation, magnitude and sky
// motion, and its altitude at a site.
//
// Frames and units used throughout:
// - "ICRF": equatorial axes of the ICRS, taken as the J2000 mean equator and equinox (ERFA's
//   frame bias of about 0.02" is not applied, as JPL does not apply it to its J2000 ecliptic).
// - "J2000 ecliptic": the ICRF axes turned about x by the obliquity obliquity_j2000_arcsec,
//   the frame of catalogued elements (equatorial_to_ecliptic, dynamics/planet_epoch.h).
// - Positions in au, velocities in au/day, times as Julian Dates (days), angles in degrees
//   unless a name ends in _rad.
// - TDB is taken equal to TT: they differ by less than 2 ms, in which an object moves by at
//   most about 100 m (0.0002" seen from 1 au, 0.02" from 0.01 au).
// - The Earth's rotation uses UT1 = UTC and no polar motion: |UT1 - UTC| < 0.9 s moves a site
//   by up to 0.4 km, which shifts the topocentric direction of an object 0.001 au away by up
//   to 0.6" (0.06" at 0.01 au), and turns the horizon by up to 14" (altitude and azimuth).
// - The Sun's gravitational parameter is mu = k^2 (gm_sun_au3_day2), k = 0.01720209895.
//
// Pure code: no I/O, no globals. Nothing here throws or crashes on bad input; each function
// says what it returns then.

#include "catalogue/orbit_record.h"
#include "dynamics/conic.h"

namespace orbsieve {

// ---------------------------------------------------------------------------------------------
// Time

/// TT (taken as TDB) of a UTC instant, through ERFA's leap second table.
///
/// Given: jd_utc, a UTC Julian Date (days; a day that holds a leap second is 86401 s long, and
///        its .5 boundaries are where ERFA's quasi-JD puts them).
/// Returned: the TT Julian Date (days): jd_utc + (TAI - UTC) + 32.184 s. NaN when jd_utc is
///        not finite or ERFA refuses the date (its calendar conversion fails, before -4799).
/// Notes: for dates ERFA calls dubious the value it gives is kept: before 1960 (no UTC) TAI is
///        taken equal to UTC; after the end of the table, its last offset holds.
double tt_from_utc_jd(double jd_utc);

// ---------------------------------------------------------------------------------------------
// Site

/// A place of observation: the geocentre, or a fixed point of the solid Earth.
struct ObserverSite {
  /// True: the observer is the Earth's centre (MPC code 500); the other members are unused.
  bool geocentre = true;
  /// The site's geocentric position on the terrestrial (ITRS) axes (m).
  double itrs_m[3] = {0.0, 0.0, 0.0};
  /// East longitude (rad, -pi..pi) and geodetic latitude (rad, WGS84) of the site, which set
  /// its horizon (altitude and azimuth). Derived from itrs_m by the functions below.
  double east_longitude_rad = 0.0;
  double geodetic_latitude_rad = 0.0;
  /// Height above the WGS84 ellipsoid (m).
  double height_m = 0.0;
};

/// Site from WGS84 geodetic coordinates.
///
/// Given: east_longitude_deg (any finite value, reduced to -180..180), geodetic_latitude_deg
///        (-90..90), height_m (m above the ellipsoid, -10 km .. 100 km).
/// Returned: true and out set (geocentre false); false for a value outside these ranges or
///        not finite, out unchanged.
bool site_from_geodetic(double east_longitude_deg, double geodetic_latitude_deg, double height_m,
                        ObserverSite& out);

/// Site from the MPC's parallax constants, as its table of observatory codes gives them.
///
/// Given: east_longitude_deg (finite), rho_cos_phi and rho_sin_phi: the site's distance from the
///        Earth's axis and from the equator plane, in units of the Earth's equatorial radius
///        6378.137 km (rho_cos_phi >= 0, both finite, the site within 0.9 .. 1.1 radii of the
///        centre, as every site of the table is).
/// Returned: true and out set (geocentre false, the geodetic latitude and height derived by
///        ERFA's WGS84 inversion); false for values outside these ranges, out unchanged.
/// Notes: the table gives the constants to 5 or 6 decimals: a site is placed to about 6 m
///        (32 m for 5 decimals), under 0.2" for an object at 0.001 au.
bool site_from_parallax(double east_longitude_deg, double rho_cos_phi, double rho_sin_phi,
                        ObserverSite& out);

/// The Earth's equatorial radius of the parallax constants (m).
inline constexpr double parallax_earth_radius_m = 6378137.0;

// ---------------------------------------------------------------------------------------------
// Observer

/// Outcome of the observer and ephemeris functions.
enum class EphemerisStatus {
  ok,         ///< computed
  bad_time,   ///< the time is not finite, ERFA refuses it, or it lies outside 1900-2100
              ///< (JD 2415020.0 .. 2488070.0 TT), the span of ERFA's Earth series
  bad_orbit,  ///< the orbit or state is not an orbit (ConicOrbit::is_orbit false, a value not
              ///< finite, q <= 0, zero position, or zero angular momentum for a conic)
  no_solution,  ///< Kepler's equation or the light time did not converge (not seen for orbits
                ///< of the catalogues; kept so that no input can loop)
  bad_site,     ///< the site (not the geocentre) has a position or angle that is not finite
};

/// The observer at one time: everything an ephemeris needs that does not depend on the object.
/// Made once per time by observer_at and shared by every object of that time.
struct Observer {
  EphemerisStatus status = EphemerisStatus::bad_time;
  double jd_utc = 0.0;  ///< the time asked for (UTC JD)
  double jd_tdb = 0.0;  ///< the same instant as TT = TDB (JD)
  /// TT - UTC at the time (days): jd_tdb = jd_utc + tt_minus_utc_days. Differences of times
  /// formed as (jd_utc - t0) + tt_minus_utc_days keep the digits that jd_tdb rounds off
  /// (its last bit is 40 us, in which a sungrazing comet moves by 2 km).
  double tt_minus_utc_days = 0.0;
  /// True when the observer is at a site (topocentric): altitude, azimuth and airmass exist.
  bool topocentric = false;
  /// The observer's barycentric position (au) and velocity (au/day), ICRF.
  double pv_bary[2][3] = {};
  /// The observer's heliocentric position and velocity, ICRF (the Sun's centre as origin).
  double pv_helio[2][3] = {};
  /// The Sun's barycentric position and velocity, ICRF.
  double sun_pv_bary[2][3] = {};
  /// The Earth's centre, barycentric and heliocentric, ICRF (eraEpv00).
  double earth_pv_bary[2][3] = {};
  double earth_pv_helio[2][3] = {};
  /// The site's geocentric position (au) and velocity (au/day) on ICRF axes (zero for the
  /// geocentre).
  double site_pv_gcrs[2][3] = {};
  /// Rotation from ICRF axes to the site's horizon axes (east, north, up): a direction u on
  /// ICRF axes is (sum_j r[0][j] u[j], ...) in the horizon frame. Identity at the geocentre.
  double icrf_to_horizon[3][3] = {};
  /// Earth rotation angle (rad, 0..2 pi) at the time, with UT1 = UTC; plus the site's east
  /// longitude it is the local sidereal angle of the intermediate (CIO based) system.
  double earth_rotation_angle_rad = 0.0;
};

/// The observer at a UTC time.
///
/// Given: jd_utc (UTC JD), site.
/// Returned: the Observer; status ok, or bad_time (see EphemerisStatus), or bad_site when the
///        site is not the geocentre and its position, longitude or latitude is not finite; the
///        other members are then not to be used.
/// Method: TT from tt_from_utc_jd; the Earth from eraEpv00 at TT taken as TDB; a site: its
///        ITRS position turned by the Earth rotation angle (UT1 = UTC, no polar motion, TIO
///        locator 0) into the celestial intermediate frame, with the velocity of the Earth's
///        rotation, then to ICRF by the transpose of the IAU 2006/2000A celestial-to-
///        intermediate matrix (eraC2i06a).
/// Cost (optimised build): about 30 us at the geocentre (eraEpv00), 80 us at a site (the
///        precession-nutation matrix): make it once per time and share it.
Observer observer_at(double jd_utc, const ObserverSite& site);

// ---------------------------------------------------------------------------------------------
// Two-body motion

/// The longest two-body move (days, about 27 million years): longer ones are refused.
inline constexpr double max_kepler_days = 1e10;

/// Kepler motion about the Sun (mu = k^2) from a heliocentric state, for every conic.
///
/// Given: pv0, the state (au, au/day, any inertial axes); dt_days, the time to move by
///        (negative: backwards), |dt_days| <= max_kepler_days.
/// Returned: true and pv set to the state dt_days later, on the same axes; false when the
///        state is not usable (a value not finite, zero position), |dt_days| is larger or not
///        a number, the state reached is exactly at the Sun, or the solver did not converge; pv
///        then all NaN. pv may alias pv0. A radial orbit (zero angular momentum) is continued
///        through the Sun as the limit of orbits of vanishing angular momentum: it comes back.
/// Method: universal variables with Stumpff functions (their series near zero argument, so
///        e = 1 and its neighbourhood lose no digits), Newton's method safeguarded by bisection
///        on the universal anomaly; the f and g functions. Ellipses first drop whole periods
///        from dt. Accurate to a few units in the last place of the position for any conic.
bool kepler_propagate(const double pv0[2][3], double dt_days, double pv[2][3]);

/// The conic of an asteroid line (202-column layout): q = a (1 - e), the epoch from the packed
/// date (TT), T = epoch - M / n with n = k a^-1.5 (the record's own n, rounded, is not used, so
/// the motion is that of mu = k^2 with the record's a), the angles as read.
/// is_orbit false when a <= 0, e < 0, e >= 1, or a value is not finite (or the packed epoch is
/// not a date).
ConicOrbit asteroid_conic(const OrbitRecord& r);

/// The heliocentric state of a conic at a TDB time, on ICRF axes.
///
/// Given: orbit (J2000 ecliptic elements), jd_tdb.
/// Returned: status ok and pv_icrf set (au, au/day); bad_orbit when orbit.is_orbit is false or
///        an element is not finite; bad_time when jd_tdb is not finite or more than
///        max_kepler_days from the perihelion time; no_solution if Kepler's equation did not
///        converge. pv_icrf is all NaN unless ok.
/// Method: the state at perihelion (T = orbit.perihelion_jd) moved by kepler_propagate to
///        jd_tdb, then turned from the J2000 ecliptic to ICRF about x by the obliquity 84381.448".
EphemerisStatus conic_state(const ConicOrbit& orbit, double jd_tdb, double pv_icrf[2][3]);

// ---------------------------------------------------------------------------------------------
// The observation

/// The magnitude law of an object and its parameters.
struct MagnitudeModel {
  enum class Law {
    /// IAU H, G system (Bowell et al. 1989): V = H + 5 log10(r delta)
    ///   - 2.5 log10((1 - G) phi1 + G phi2), phi_i = exp(-A_i tan(alpha/2)^B_i),
    ///   A = 3.33, 1.87, B = 0.63, 1.22. G NaN (blank) counts as 0.15.
    asteroid,
    /// Comet total magnitude: m = H + 5 log10(delta) + 2.5 G log10(r), with the comet file's
    /// H and G (G is the activity index; 4.0 gives 10 log10 r). G NaN counts as 4.0.
    comet,
  };
  Law law = Law::asteroid;
  double h = 0.0;  ///< absolute magnitude; NaN (blank) makes the magnitude NaN
  double g = 0.15;  ///< slope parameter (asteroids) or activity index (comets); NaN is blank
};

/// The default slope parameter of the H, G system and the default comet activity index.
inline constexpr double default_slope_g = 0.15;
inline constexpr double default_comet_activity = 4.0;

/// The magnitude for the given law at heliocentric distance r_au, observer distance delta_au
/// and phase angle phase_deg. NaN when H is NaN, or r or delta is not positive (or NaN).
double apparent_magnitude(const MagnitudeModel& model, double r_au, double delta_au,
                          double phase_deg);

/// Relative airmass at a geometric altitude (deg), by Pickering's formula (2002):
/// 1 / sin(h + 244 / (165 + 47 h^1.1)), h in degrees. 1.00003 at the zenith, about 38.8 at the
/// horizon; NaN below the horizon (alt_deg < 0) and for NaN.
double airmass_pickering(double alt_deg);

/// One object seen by one observer at one time.
struct Ephemeris {
  EphemerisStatus status = EphemerisStatus::bad_orbit;
  double ra_deg = 0.0;    ///< astrometric right ascension, ICRF (0..360)
  double dec_deg = 0.0;   ///< astrometric declination, ICRF (-90..90)
  double delta_au = 0.0;  ///< distance from the observer at the light's departure (au)
  double r_au = 0.0;      ///< distance from the Sun at the light's departure (au)
  /// Phase angle: Sun - object - observer, at the object as the light leaves it (0..180).
  double phase_deg = 0.0;
  /// Solar elongation: Sun - observer - object, the Sun's geometric direction at the time
  /// (its barycentric motion in the light time of the Sun is under 10 km) and the object's
  /// astrometric direction (0..180).
  double elong_deg = 0.0;
  /// V (asteroids) or total magnitude (comets); NaN when H is blank.
  double v_mag = 0.0;
  /// Rate of the astrometric direction's motion on the sky ("/min), as seen by this observer
  /// (the site's motion with the Earth's rotation included), and its position angle (deg,
  /// 0..360, from north through east).
  double rate_arcsec_min = 0.0;
  double pa_deg = 0.0;
  /// Altitude above the site's horizon (deg, no refraction; -90..90) and azimuth (deg, 0..360,
  /// from north through east) of the astrometric direction. NaN at the geocentre.
  double alt_deg = 0.0;
  double az_deg = 0.0;
  /// Relative airmass for the altitude (Pickering 2002, with the geometric altitude as given):
  /// 1 at the zenith, about 38 at the horizon; NaN below the horizon (alt < 0) and at the
  /// geocentre.
  double airmass = 0.0;
  /// The object's geometric heliocentric position at the time (no light time), J2000 ecliptic
  /// (au).
  double x_au = 0.0;
  double y_au = 0.0;
  double z_au = 0.0;
  /// The light time (days) that was found.
  double light_time_days = 0.0;
};

/// The speed of light (au/day).
inline constexpr double light_au_per_day = 299792458.0 * 86400.0 / 149597870700.0;

/// Observe an object from its heliocentric state at the observer's time.
///
/// Given: pv_helio_icrf, the object's heliocentric state (au, au/day, ICRF) at observer.jd_tdb
///        (two-body or integrated); magnitude; observer (from observer_at).
/// Returned: the Ephemeris. status: the observer's when that is not ok; bad_orbit when the
///        state is not usable (kepler_propagate's faults); no_solution when the light time did
///        not converge. Every number of the Ephemeris is NaN unless status is ok.
/// Method: light time tau solved by Newton's method (to 1e-15 of itself; two steps as a
///        rule), the object's state at t - tau found by moving the given state back by
///        two-body motion (so over the light time the planets'
///        perturbations are left out: under 1e-12 au for a light time of a day); the Sun's
///        barycentric position at t - tau taken from its state at t to first order. The rate
///        is the derivative of the astrometric direction, with d(tau)/dt included.
Ephemeris observe(const double pv_helio_icrf[2][3], const MagnitudeModel& magnitude,
                  const Observer& observer);

/// The two-body ephemeris of a conic: conic_state at observer.jd_tdb, then observe. Status: the
/// observer's when that is not ok, else conic_state's, else observe's; every number NaN unless
/// ok.
/// The time from perihelion is formed as (jd_utc - T) + (TT - UTC), which keeps the digits that
/// jd_tdb rounds off. Cost (optimised build): under 1 us per object (bench/ephemeris_bench).
Ephemeris twobody_ephemeris(const ConicOrbit& orbit, const MagnitudeModel& magnitude,
                            const Observer& observer);

}  // namespace orbsieve

#endif
