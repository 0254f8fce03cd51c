#ifndef ORBSIEVE_TESTING_EPHEMERIS_REFERENCE_H
#define ORBSIEVE_TESTING_EPHEMERIS_REFERENCE_H

// For tests only: a two-body ephemeris written apart from dynamics/ephemeris, to hold it to.
// Elements to state by the classical anomalies in long double (Kepler's equation for the
// eccentric anomaly E of an ellipse or the hyperbolic anomaly H by Newton's method with
// bisection, Barker's equation for a parabola), the light time by plain fixed-point iteration
// that solves the elements again at each new time, the Sun's barycentric place at the light's
// departure from ERFA's Earth series at that time, the site by ERFA's geodetic conversion and
// terrestrial-to-celestial matrix, the horizon by hour angle and declination, the sky motion by
// central differences of whole ephemerides.

namespace orbsieve::ephemeris_testing {

/// An object's heliocentric osculating elements on the J2000 ecliptic (angles deg, au, TT JD).
/// Ellipses may be given by a, M at an epoch (the asteroids' way) or, like every conic, by
/// q and the perihelion time.
struct ReferenceOrbit {
  double q_au = 0;
  double e = 0;
  double incl_deg = 0;
  double argper_deg = 0;
  double node_deg = 0;
  double perihelion_jd = 0;  ///< used unless by_mean_anomaly
  bool by_mean_anomaly = false;
  double a_au = 0;              ///< with by_mean_anomaly
  double mean_anomaly_deg = 0;  ///< with by_mean_anomaly: M at epoch_jd
  double epoch_jd = 0;          ///< with by_mean_anomaly
};

/// The observing site: the geocentre, or WGS84 geodetic east longitude, latitude (deg) and
/// height (m).
struct ReferenceSite {
  bool geocentre = true;
  double lon_deg = 0;
  double lat_deg = 0;
  double height_m = 0;
};

/// The magnitude law: asteroid (H, G; G NaN is 0.15) or comet (H, activity index; NaN is 4).
struct ReferenceMagnitude {
  bool comet = false;
  double h = 0;
  double g = 0.15;
};

struct ReferenceEphemeris {
  bool ok = false;
  double ra_deg = 0, dec_deg = 0, delta_au = 0, r_au = 0, phase_deg = 0, elong_deg = 0;
  double v_mag = 0;
  double rate_arcsec_min = 0, pa_deg = 0;  ///< only when asked for (with_motion)
  double alt_deg = 0, az_deg = 0;          ///< NaN at the geocentre
  double x_au = 0, y_au = 0, z_au = 0;     ///< geometric heliocentric, J2000 ecliptic
};

/// The heliocentric state at a TDB time on the J2000 ecliptic (au, au/day). False when the
/// anomaly could not be found.
bool reference_state(const ReferenceOrbit& orbit, double jd_tdb, double pv_ecliptic[2][3]);

/// The ephemeris at a UTC time (TT = TDB through ERFA's leap seconds, UT1 = UTC, no polar
/// motion). with_motion: also the rate and position angle, by differences of ephemerides
/// 5 s before and after (three times the work).
ReferenceEphemeris reference_ephemeris(const ReferenceOrbit& orbit, const ReferenceMagnitude& mag,
                                       const ReferenceSite& site, double jd_utc,
                                       bool with_motion);

}  // namespace orbsieve::ephemeris_testing

#endif
