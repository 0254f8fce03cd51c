#include "dynamics/ephemeris.h"

#include <erfa.h>
#include <erfam.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "catalogue/pacjd.h"
#include "dynamics/constants.h"

namespace orbsieve {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double pi = std::numbers::pi;
constexpr double rad_per_deg = pi / 180.0;
constexpr double deg_per_rad = 180.0 / pi;
constexpr double arcsec_per_rad = 648000.0 / pi;

// Half-width of eraEpv00's span around J2000 (days): 100 Julian years, as ERFA tests it.
constexpr double epv00_span_days = 100.0 * 365.25;

// The Earth's rotation rate against the intermediate frame (rad/day), ERFA's value.
constexpr double earth_rotation_rad_per_day = 2.0 * pi * 1.00273781191135448;

// The WGS84 ellipsoid's number for ERFA's geodetic conversions.
constexpr int wgs84 = 1;

double dot(const double a[3], const double b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
double norm(const double a[3]) { return std::sqrt(dot(a, a)); }

bool finite3(const double a[3]) {
  return std::isfinite(a[0]) && std::isfinite(a[1]) && std::isfinite(a[2]);
}

void fill_nan(double pv[2][3]) {
  for (int i = 0; i < 2; ++i)
    for (int k = 0; k < 3; ++k) pv[i][k] = nan;
}

// Coefficients of the Stumpff series: 1 / (2k + 2)! and 1 / (2k + 3)!, k = 0..16.
struct StumpffSeries {
  double c2[17];
  double c3[17];
  constexpr StumpffSeries() : c2(), c3() {
    double f = 1.0;  // (2k + 1)!
    for (int k = 0; k < 17; ++k) {
      if (k > 0) f *= static_cast<double>((2 * k) * (2 * k + 1));
      c2[k] = 1.0 / (f * static_cast<double>(2 * k + 2));
      c3[k] = 1.0 / (f * static_cast<double>(2 * k + 2) * static_cast<double>(2 * k + 3));
    }
  }
};
constexpr StumpffSeries stumpff_series;

// Stumpff functions c2(z) = (1 - cos sqrt z) / z and c3(z) = (sqrt z - sin sqrt z) / sqrt(z)^3,
// continued through z = 0 and to z < 0 by cosh and sinh. Near zero their series, which lose no
// digits where the closed forms cancel: 17 terms up to |z| = 4 (the first left out,
// 4^17 / 36!, is below 1e-31), 6 terms below |z| = 0.01 (0.01^6 / 14! < 1e-22), which covers
// the short moves of the light time.
void stumpff(double z, double& c2, double& c3) {
  const double az = std::fabs(z);
  if (az < 4.0) {
    const int terms = az < 0.01 ? 6 : 17;
    double a = 0.0;
    double b = 0.0;
    for (int k = terms - 1; k >= 0; --k) {
      a = stumpff_series.c2[k] - z * a;
      b = stumpff_series.c3[k] - z * b;
    }
    c2 = a;
    c3 = b;
    return;
  }
  if (z > 0.0) {
    const double s = std::sqrt(z);
    c2 = (1.0 - std::cos(s)) / z;
    c3 = (s - std::sin(s)) / (z * s);
  } else {
    const double s = std::sqrt(-z);
    c2 = (std::cosh(s) - 1.0) / -z;
    c3 = (std::sinh(s) - s) / (-z * s);
  }
}

// The Earth's centre, heliocentric and barycentric, at a TDB date given as days from J2000
// (ICRF). False outside eraEpv00's span.
bool earth_states(double days, double helio[2][3], double bary[2][3]) {
  if (!(std::fabs(days) <= epv00_span_days)) return false;
  return eraEpv00(j2000_jd, days, helio, bary) == 0;
}

// The unit vectors towards perihelion (p) and 90 deg ahead of it in the plane (w), on the J2000
// ecliptic.
void perifocal_axes(const ConicOrbit& o, double p[3], double w[3]) {
  const double cw = std::cos(o.argper_deg * rad_per_deg);
  const double sw = std::sin(o.argper_deg * rad_per_deg);
  const double cn = std::cos(o.node_deg * rad_per_deg);
  const double sn = std::sin(o.node_deg * rad_per_deg);
  const double ci = std::cos(o.incl_deg * rad_per_deg);
  const double si = std::sin(o.incl_deg * rad_per_deg);
  p[0] = cw * cn - sw * sn * ci;
  p[1] = cw * sn + sw * cn * ci;
  p[2] = sw * si;
  w[0] = -sw * cn - cw * sn * ci;
  w[1] = -sw * sn + cw * cn * ci;
  w[2] = cw * si;
}

// The J2000 ecliptic to ICRF equatorial, about x by the obliquity, and back.
struct Obliquity {
  double c = std::cos(obliquity_j2000_arcsec / arcsec_per_rad);
  double s = std::sin(obliquity_j2000_arcsec / arcsec_per_rad);
  void to_icrf(const double ecl[3], double eq[3]) const {
    const double y = c * ecl[1] - s * ecl[2];
    const double z = s * ecl[1] + c * ecl[2];
    eq[0] = ecl[0];
    eq[1] = y;
    eq[2] = z;
  }
  void to_ecliptic(const double eq[3], double ecl[3]) const {
    const double y = c * eq[1] + s * eq[2];
    const double z = -s * eq[1] + c * eq[2];
    ecl[0] = eq[0];
    ecl[1] = y;
    ecl[2] = z;
  }
};

const Obliquity& obliquity() {
  static const Obliquity o;
  return o;
}

void set_all_nan(Ephemeris& e) {
  e.ra_deg = e.dec_deg = e.delta_au = e.r_au = e.phase_deg = e.elong_deg = e.v_mag = nan;
  e.rate_arcsec_min = e.pa_deg = e.alt_deg = e.az_deg = e.airmass = nan;
  e.x_au = e.y_au = e.z_au = e.light_time_days = nan;
}

Ephemeris failed(EphemerisStatus status) {
  Ephemeris e;
  set_all_nan(e);
  e.status = status;
  return e;
}

// The angle between two vectors (rad, 0..pi), by atan2 of the cross and dot products, which
// keeps its digits near 0 and pi.
double angle_between(const double a[3], const double b[3]) {
  double c[3];
  c[0] = a[1] * b[2] - a[2] * b[1];
  c[1] = a[2] * b[0] - a[0] * b[2];
  c[2] = a[0] * b[1] - a[1] * b[0];
  return std::atan2(norm(c), dot(a, b));
}

}  // namespace

namespace {

// TT - UTC at a UTC instant (days), NaN where ERFA refuses the date.
double tt_minus_utc(double jd_utc) {
  if (!std::isfinite(jd_utc)) return nan;
  double tai1 = 0.0;
  double tai2 = 0.0;
  if (eraUtctai(jd_utc, 0.0, &tai1, &tai2) < 0) return nan;
  double tt1 = 0.0;
  double tt2 = 0.0;
  eraTaitt(tai1, tai2, &tt1, &tt2);
  return (tt1 - jd_utc) + tt2;  // ERFA keeps tt1 = jd_utc: the offset is tt2, to the last bit
}

}  // namespace

double tt_from_utc_jd(double jd_utc) { return jd_utc + tt_minus_utc(jd_utc); }

bool site_from_geodetic(double east_longitude_deg, double geodetic_latitude_deg, double height_m,
                        ObserverSite& out) {
  if (!std::isfinite(east_longitude_deg) || !(std::fabs(geodetic_latitude_deg) <= 90.0) ||
      !(height_m >= -10000.0 && height_m <= 100000.0)) {
    return false;
  }
  ObserverSite s;
  s.geocentre = false;
  s.east_longitude_rad = eraAnpm(east_longitude_deg * rad_per_deg);
  s.geodetic_latitude_rad = geodetic_latitude_deg * rad_per_deg;
  s.height_m = height_m;
  if (eraGd2gc(wgs84, s.east_longitude_rad, s.geodetic_latitude_rad, height_m, s.itrs_m) != 0) {
    return false;
  }
  out = s;
  return true;
}

bool site_from_parallax(double east_longitude_deg, double rho_cos_phi, double rho_sin_phi,
                        ObserverSite& out) {
  if (!std::isfinite(east_longitude_deg) || !(rho_cos_phi >= 0.0) || !std::isfinite(rho_cos_phi) ||
      !std::isfinite(rho_sin_phi)) {
    return false;
  }
  const double rho = std::hypot(rho_cos_phi, rho_sin_phi);
  if (!(rho >= 0.9 && rho <= 1.1)) return false;
  ObserverSite s;
  s.geocentre = false;
  const double lon = eraAnpm(east_longitude_deg * rad_per_deg);
  s.itrs_m[0] = parallax_earth_radius_m * rho_cos_phi * std::cos(lon);
  s.itrs_m[1] = parallax_earth_radius_m * rho_cos_phi * std::sin(lon);
  s.itrs_m[2] = parallax_earth_radius_m * rho_sin_phi;
  double elong = 0.0;
  double phi = 0.0;
  double height = 0.0;
  if (eraGc2gd(wgs84, s.itrs_m, &elong, &phi, &height) != 0) return false;
  // On the axis the longitude is the one given, not ERFA's 0.
  s.east_longitude_rad = rho_cos_phi > 0.0 ? elong : lon;
  s.geodetic_latitude_rad = phi;
  s.height_m = height;
  out = s;
  return true;
}

Observer observer_at(double jd_utc, const ObserverSite& site) {
  Observer o;
  o.jd_utc = jd_utc;
  o.status = EphemerisStatus::bad_time;
  o.tt_minus_utc_days = tt_minus_utc(jd_utc);
  const double tt = jd_utc + o.tt_minus_utc_days;
  o.jd_tdb = tt;
  if (!std::isfinite(tt)) return o;
  // Days from J2000 with the offset added last, which keeps digits that the JD rounds off.
  const double days = (jd_utc - j2000_jd) + o.tt_minus_utc_days;
  if (!earth_states(days, o.earth_pv_helio, o.earth_pv_bary)) return o;
  for (int i = 0; i < 2; ++i)
    for (int k = 0; k < 3; ++k) o.sun_pv_bary[i][k] = o.earth_pv_bary[i][k] - o.earth_pv_helio[i][k];

  o.earth_rotation_angle_rad = eraEra00(j2000_jd, jd_utc - j2000_jd);
  o.topocentric = !site.geocentre;
  eraIr(o.icrf_to_horizon);
  if (o.topocentric) {
    if (!finite3(site.itrs_m) || !std::isfinite(site.east_longitude_rad) ||
        !std::isfinite(site.geodetic_latitude_rad)) {
      o.status = EphemerisStatus::bad_site;
      return o;
    }
    // The site in the intermediate frame: ITRS turned by the rotation angle about the pole.
    const double era = o.earth_rotation_angle_rad;
    const double ce = std::cos(era);
    const double se = std::sin(era);
    double pv_cirs[2][3];
    pv_cirs[0][0] = (ce * site.itrs_m[0] - se * site.itrs_m[1]) / ERFA_DAU;
    pv_cirs[0][1] = (se * site.itrs_m[0] + ce * site.itrs_m[1]) / ERFA_DAU;
    pv_cirs[0][2] = site.itrs_m[2] / ERFA_DAU;
    pv_cirs[1][0] = -earth_rotation_rad_per_day * pv_cirs[0][1];
    pv_cirs[1][1] = earth_rotation_rad_per_day * pv_cirs[0][0];
    pv_cirs[1][2] = 0.0;
    // To ICRF by the transpose of the celestial-to-intermediate matrix.
    double c2i[3][3];
    eraC2i06a(j2000_jd, days, c2i);
    eraTrxp(c2i, pv_cirs[0], o.site_pv_gcrs[0]);
    eraTrxp(c2i, pv_cirs[1], o.site_pv_gcrs[1]);

    // ICRF -> intermediate -> terrestrial (about z by the rotation angle) -> east, north, up.
    double c2t[3][3];
    eraCr(c2i, c2t);
    eraRz(era, c2t);
    const double cl = std::cos(site.east_longitude_rad);
    const double sl = std::sin(site.east_longitude_rad);
    const double cp = std::cos(site.geodetic_latitude_rad);
    const double sp = std::sin(site.geodetic_latitude_rad);
    double enu[3][3] = {{-sl, cl, 0.0}, {-sp * cl, -sp * sl, cp}, {cp * cl, cp * sl, sp}};
    eraRxr(enu, c2t, o.icrf_to_horizon);
  }
  for (int i = 0; i < 2; ++i)
    for (int k = 0; k < 3; ++k) {
      o.pv_bary[i][k] = o.earth_pv_bary[i][k] + o.site_pv_gcrs[i][k];
      o.pv_helio[i][k] = o.earth_pv_helio[i][k] + o.site_pv_gcrs[i][k];
    }
  o.status = EphemerisStatus::ok;
  return o;
}

namespace {

// Kepler motion from a state whose 1/a is known (alpha, 1/au): from the energy integral for a
// general state, or (1 - e) / q exactly for a conic at perihelion, where the energy integral
// would cancel to lose a factor (1 + e) / (1 - e) of its digits.
bool kepler_move(const double pv0[2][3], double alpha, double dt_days, double pv[2][3]) {
  const double r0v[3] = {pv0[0][0], pv0[0][1], pv0[0][2]};
  const double v0v[3] = {pv0[1][0], pv0[1][1], pv0[1][2]};
  const double r0 = norm(r0v);
  constexpr double mu = gm_sun_au3_day2;
  constexpr double sqmu = gauss_k;
  const double sigma0 = dot(r0v, v0v) / sqmu;
  const double beta = 1.0 - alpha * r0;

  // An ellipse drops whole periods: |dt| <= half a period after this.
  double dt = dt_days;
  if (alpha > 0.0) {
    const double period = 2.0 * pi / (sqmu * alpha * std::sqrt(alpha));
    if (std::fabs(dt) > 0.5 * period) dt -= period * std::nearbyint(dt / period);
  }
  const double target = sqmu * dt;

  // Universal Kepler equation F(x) = sigma0 x^2 c2 + beta x^3 c3 + r0 x - sqrt(mu) dt, which
  // rises with x (F' = r > 0). A NaN from overflow counts as beyond the root.
  double c2 = 0.5;
  double c3 = 1.0 / 6.0;
  const auto kepler = [&](double x, double& radius) {
    const double x2 = x * x;
    stumpff(alpha * x2, c2, c3);
    radius = sigma0 * x * (1.0 - alpha * x2 * c3) + beta * x2 * c2 + r0;
    const double f = sigma0 * x2 * c2 + beta * x2 * x * c3 + r0 * x - target;
    return std::isnan(f) ? std::copysign(std::numeric_limits<double>::infinity(), x) : f;
  };

  // Start. A short move (|alpha| x^2 small): x = sqrt(mu) dt / r0 less its second-order
  // term. An ellipse: x = dE / sqrt(alpha), dE from one fixed-point step of Kepler's equation
  // written from the start (e cos E0 = 1 - alpha r0, e sin E0 = sigma0 sqrt(alpha)). Otherwise
  // the straight line, or for a hyperbola the logarithmic estimate that holds far from the
  // start when it is smaller.
  const double line = target / r0;
  double guess = line;
  if (std::fabs(alpha) * line * line < 1e-2) {
    guess = line - 0.5 * sigma0 * line * line / r0;
  } else if (alpha > 0.0) {
    const double root_alpha = std::sqrt(alpha);
    const double dm = target * alpha * root_alpha;  // mean anomaly moved (rad)
    const double e_cos = beta;
    const double e_sin = sigma0 * root_alpha;
    const double de = dm + e_sin * (std::cos(dm) - 1.0) + e_cos * std::sin(dm);
    guess = de / root_alpha;
  } else if (alpha < 0.0) {
    const double sign = dt > 0.0 ? 1.0 : -1.0;
    const double a_neg = 1.0 / alpha;
    const double arg = -2.0 * mu * alpha * dt /
                       (dot(r0v, v0v) + sign * std::sqrt(-mu * a_neg) * (1.0 - r0 * alpha));
    const double far = sign * std::sqrt(-a_neg) * std::log(arg);
    if (arg > 1.0 && std::isfinite(far) && std::fabs(far) < std::fabs(guess)) guess = far;
  }
  if (!(std::fabs(guess) > 0.0) || !std::isfinite(guess)) guess = line;

  double x = 0.0;
  double radius = r0;
  bool done = dt == 0.0;
  // Halley's method from the start while it closes in (the usual case: two or three steps),
  // with F'' = dr/dx = sigma0 (1 - z c2) + beta x (1 - z c3), z = alpha x^2. Stopping when the
  // next step is below 4e-16 of x leaves x, and c2, c3 and r evaluated there, within about an
  // ulp of the root (the error after a step is of the order of the step cubed).
  if (!done) {
    x = guess;
    double last_step = std::numeric_limits<double>::infinity();
    for (int it = 0; it < 12; ++it) {
      const double fx = kepler(x, radius);
      const double z = alpha * x * x;
      const double curvature = sigma0 * (1.0 - z * c2) + beta * x * (1.0 - z * c3);
      const double step = fx * radius / (radius * radius - 0.5 * fx * curvature);
      if (fx == 0.0 || std::fabs(step) <= 4e-16 * std::fabs(x)) {
        done = true;
        break;
      }
      if (!std::isfinite(step) || !(std::fabs(step) < 0.5 * last_step || it < 2)) break;
      last_step = std::fabs(step);
      x -= step;
    }
  }
  if (!done) {
    // Bracket the root by doubling from the start, then Newton's method inside [a, b],
    // F(a) < 0 < F(b), halving the bracket instead whenever a step would leave it or would not
    // halve the step before last.
    double lo = 0.0;
    double hi = guess;
    double fhi = kepler(hi, radius);
    int doublings = 0;
    while ((dt > 0.0 ? fhi < 0.0 : fhi > 0.0) && doublings < 200) {
      lo = hi;
      hi *= 2.0;
      fhi = kepler(hi, radius);
      ++doublings;
    }
    if (doublings == 200) {
      fill_nan(pv);
      return false;
    }
    double a = dt > 0.0 ? lo : hi;
    double b = dt > 0.0 ? hi : lo;
    x = hi;
    double step_before = b - a;
    double step_last = step_before;
    for (int it = 0; it < 300; ++it) {
      const double fx = kepler(x, radius);
      if (fx == 0.0) {
        done = true;
        break;
      }
      if (fx < 0.0) a = x; else b = x;
      double next = x - fx / radius;
      step_before = step_last;
      if (!(next > a && next < b) || !std::isfinite(next) ||
          std::fabs(2.0 * fx) > std::fabs(step_before * radius)) {
        next = a + 0.5 * (b - a);
      }
      step_last = next - x;
      if (next == a || next == b || std::fabs(step_last) <= 2e-16 * std::fabs(next)) {
        x = next;
        kepler(x, radius);
        done = true;
        break;
      }
      x = next;
    }
    if (!done) {
      fill_nan(pv);
      return false;
    }
  }
  const double x2 = x * x;
  const double f = 1.0 - x2 * c2 / r0;
  const double g = dt - x2 * x * c3 / sqmu;
  double rv[3];
  for (int k = 0; k < 3; ++k) rv[k] = f * r0v[k] + g * v0v[k];
  const double r = norm(rv);
  const double fdot = sqmu / (r * r0) * x * (alpha * x2 * c3 - 1.0);
  const double gdot = 1.0 - x2 * c2 / r;
  for (int k = 0; k < 3; ++k) {
    pv[1][k] = fdot * r0v[k] + gdot * v0v[k];
    pv[0][k] = rv[k];
  }
  if (!finite3(pv[0]) || !finite3(pv[1])) {
    fill_nan(pv);
    return false;
  }
  return true;
}

}  // namespace

bool kepler_propagate(const double pv0[2][3], double dt_days, double pv[2][3]) {
  const double r0 = norm(pv0[0]);
  if (!finite3(pv0[0]) || !finite3(pv0[1]) || !(std::fabs(dt_days) <= max_kepler_days) ||
      !(r0 > 0.0)) {
    fill_nan(pv);
    return false;
  }
  return kepler_move(pv0, 2.0 / r0 - dot(pv0[1], pv0[1]) / gm_sun_au3_day2, dt_days, pv);
}

ConicOrbit asteroid_conic(const OrbitRecord& r) {
  ConicOrbit o;
  const double a = r.semimajor_axis;
  o.e = r.eccentricity;
  o.q_au = a * (1.0 - o.e);
  o.incl_deg = r.inclination;
  o.argper_deg = r.arg_perihelion;
  o.node_deg = r.node;
  const auto in = [](char c, char lo, char hi) { return c >= lo && c <= hi; };
  const bool date_ok = (r.epoch_century == 'I' || r.epoch_century == 'J' || r.epoch_century == 'K') &&
                       r.epoch_year_tens >= 0 && r.epoch_year_tens <= 9 && r.epoch_year_units >= 0 &&
                       r.epoch_year_units <= 9 &&
                       (in(r.epoch_month, '1', '9') || in(r.epoch_month, 'A', 'C')) &&
                       (in(r.epoch_day, '1', '9') || in(r.epoch_day, 'A', 'V'));
  o.epoch_jd = date_ok ? pacjd(r.epoch_century, r.epoch_year_tens, r.epoch_year_units,
                               r.epoch_month, r.epoch_day)
                       : nan;
  o.a_au = a;
  o.aphelion_au = a * (1.0 + o.e);
  o.mean_anomaly_deg = r.mean_anomaly;
  o.mean_motion_deg = gauss_k * std::pow(a, -1.5) * deg_per_rad;
  o.perihelion_jd = o.epoch_jd - r.mean_anomaly / o.mean_motion_deg;
  o.is_orbit = a > 0.0 && o.e >= 0.0 && o.e < 1.0 && std::isfinite(a) && std::isfinite(o.e) &&
               std::isfinite(o.incl_deg) && std::isfinite(o.argper_deg) &&
               std::isfinite(o.node_deg) && std::isfinite(r.mean_anomaly) &&
               std::isfinite(o.epoch_jd) && std::isfinite(o.perihelion_jd);
  return o;
}

namespace {

// The conic's state dt days after its perihelion time, on ICRF axes.
EphemerisStatus conic_state_after_perihelion(const ConicOrbit& o, double dt,
                                             double pv_icrf[2][3]) {
  fill_nan(pv_icrf);
  if (!o.is_orbit || !(o.q_au > 0.0) || !(o.e >= 0.0) || !std::isfinite(o.q_au) ||
      !std::isfinite(o.e) || !std::isfinite(o.incl_deg) || !std::isfinite(o.argper_deg) ||
      !std::isfinite(o.node_deg) || !std::isfinite(o.perihelion_jd)) {
    return EphemerisStatus::bad_orbit;
  }
  if (!(std::fabs(dt) <= max_kepler_days)) return EphemerisStatus::bad_time;
  double p[3];
  double w[3];
  perifocal_axes(o, p, w);
  const double speed = std::sqrt(gm_sun_au3_day2 * (1.0 + o.e) / o.q_au);
  double peri[2][3];
  for (int k = 0; k < 3; ++k) {
    peri[0][k] = o.q_au * p[k];
    peri[1][k] = speed * w[k];
  }
  double pv[2][3];
  if (!kepler_move(peri, (1.0 - o.e) / o.q_au, dt, pv)) {
    return EphemerisStatus::no_solution;
  }
  obliquity().to_icrf(pv[0], pv_icrf[0]);
  obliquity().to_icrf(pv[1], pv_icrf[1]);
  return EphemerisStatus::ok;
}

}  // namespace

EphemerisStatus conic_state(const ConicOrbit& o, double jd_tdb, double pv_icrf[2][3]) {
  return conic_state_after_perihelion(o, jd_tdb - o.perihelion_jd, pv_icrf);
}

double apparent_magnitude(const MagnitudeModel& m, double r_au, double delta_au, double phase_deg) {
  if (!(r_au > 0.0) || !(delta_au > 0.0) || std::isnan(m.h)) return nan;
  if (m.law == MagnitudeModel::Law::comet) {
    const double g = std::isnan(m.g) ? default_comet_activity : m.g;
    return m.h + 5.0 * std::log10(delta_au) + 2.5 * g * std::log10(r_au);
  }
  const double g = std::isnan(m.g) ? default_slope_g : m.g;
  // tan(alpha/2)^B as exp(B log tan(alpha/2)): one logarithm for both powers. At zero phase
  // the logarithm is -inf and both exponentials are 1, as the powers give.
  const double log_t = std::log(std::tan(0.5 * phase_deg * rad_per_deg));
  const double phi1 = std::exp(-3.33 * std::exp(0.63 * log_t));
  const double phi2 = std::exp(-1.87 * std::exp(1.22 * log_t));
  return m.h + 5.0 * std::log10(r_au * delta_au) - 2.5 * std::log10((1.0 - g) * phi1 + g * phi2);
}

double airmass_pickering(double alt_deg) {
  if (!(alt_deg >= 0.0 && alt_deg <= 90.0)) return nan;
  return 1.0 / std::sin((alt_deg + 244.0 / (165.0 + 47.0 * std::pow(alt_deg, 1.1))) * rad_per_deg);
}

Ephemeris observe(const double pv_helio_icrf[2][3], const MagnitudeModel& magnitude,
                  const Observer& observer) {
  if (observer.status != EphemerisStatus::ok) return failed(observer.status);
  if (!finite3(pv_helio_icrf[0]) || !finite3(pv_helio_icrf[1]) || !(norm(pv_helio_icrf[0]) > 0.0)) {
    return failed(EphemerisStatus::bad_orbit);
  }
  const double c = light_au_per_day;
  const auto& sun = observer.sun_pv_bary;

  // Light time: the root of g(tau) = |rho(tau)| - c tau, rho(tau) = object(t - tau) -
  // observer(t) (barycentric), by Newton's method from tau = |rho(0)| / c, with
  // g'(tau) = -(c + rho_hat . v_object). Each step moves the object's state at t back by
  // two-body motion. The first step leaves an error of about (v/c)^4 tau, so the second
  // state is final; the test below confirms it.
  double obj[2][3];  // heliocentric state at t - tau
  double rho[3];     // observer to object, barycentric positions
  for (int k = 0; k < 3; ++k) {
    rho[k] = pv_helio_icrf[0][k] + sun[0][k] - observer.pv_bary[0][k];
  }
  double tau = norm(rho) / c;
  bool converged = false;
  for (int it = 0; it < 8; ++it) {
    if (!kepler_propagate(pv_helio_icrf, -tau, obj)) return failed(EphemerisStatus::bad_orbit);
    for (int k = 0; k < 3; ++k) {
      rho[k] = obj[0][k] + (sun[0][k] - tau * sun[1][k]) - observer.pv_bary[0][k];
    }
    const double d = norm(rho);
    double radial_speed = 0.0;  // rho_hat . barycentric velocity of the object
    for (int k = 0; k < 3; ++k) radial_speed += rho[k] * (obj[1][k] + sun[1][k]);
    radial_speed /= d;
    const double change = (d - c * tau) / (c + radial_speed);
    if (std::fabs(change) <= 1e-15 * tau + 1e-18) {
      converged = true;
      break;
    }
    tau += change;
  }
  if (!converged) return failed(EphemerisStatus::no_solution);

  Ephemeris e;
  e.status = EphemerisStatus::ok;
  e.light_time_days = tau;
  const double delta = norm(rho);
  e.delta_au = delta;
  e.r_au = norm(obj[0]);
  e.ra_deg = eraAnp(std::atan2(rho[1], rho[0])) * deg_per_rad;
  const double rxy2 = rho[0] * rho[0] + rho[1] * rho[1];
  const double rxy = std::sqrt(rxy2);
  e.dec_deg = std::atan2(rho[2], rxy) * deg_per_rad;

  // Phase at the object: towards the Sun (-obj) and towards the observer (-rho).
  const double to_sun[3] = {-obj[0][0], -obj[0][1], -obj[0][2]};
  const double to_obs[3] = {-rho[0], -rho[1], -rho[2]};
  e.phase_deg = angle_between(to_sun, to_obs) * deg_per_rad;
  // Elongation at the observer: the Sun's geometric direction and the object's.
  const double sun_dir[3] = {-observer.pv_helio[0][0], -observer.pv_helio[0][1],
                             -observer.pv_helio[0][2]};
  e.elong_deg = angle_between(sun_dir, rho) * deg_per_rad;
  e.v_mag = apparent_magnitude(magnitude, e.r_au, delta, e.phase_deg);

  // Sky motion: d(rho)/dt = v_obj (1 - tau') - v_obs, tau' = (u . rho_hat) / (c + v_obj . rho_hat)
  // with u = v_obj - v_obs (barycentric velocities; the Sun's included).
  double vobj[3];
  double u[3];
  for (int k = 0; k < 3; ++k) {
    vobj[k] = obj[1][k] + sun[1][k];
    u[k] = vobj[k] - observer.pv_bary[1][k];
  }
  const double tau_dot = dot(u, rho) / delta / (c + dot(vobj, rho) / delta);
  double rd[3];
  for (int k = 0; k < 3; ++k) rd[k] = u[k] - vobj[k] * tau_dot;
  // d(RA)/dt cos(Dec) and d(Dec)/dt (rad/day).
  const double ra_dot_cos = (rho[0] * rd[1] - rho[1] * rd[0]) / (rxy * delta);
  const double dec_dot = (rd[2] * rxy2 - rho[2] * (rho[0] * rd[0] + rho[1] * rd[1])) /
                         (delta * delta * rxy);
  e.rate_arcsec_min = std::hypot(ra_dot_cos, dec_dot) * arcsec_per_rad / 1440.0;
  e.pa_deg = eraAnp(std::atan2(ra_dot_cos, dec_dot)) * deg_per_rad;

  if (observer.topocentric) {
    double h[3];
    eraRxp(const_cast<double(*)[3]>(observer.icrf_to_horizon), rho, h);
    e.alt_deg = std::atan2(h[2], std::hypot(h[0], h[1])) * deg_per_rad;
    e.az_deg = eraAnp(std::atan2(h[0], h[1])) * deg_per_rad;
    e.airmass = airmass_pickering(e.alt_deg);
  } else {
    e.alt_deg = e.az_deg = e.airmass = nan;
  }

  double ecl[3];
  obliquity().to_ecliptic(pv_helio_icrf[0], ecl);
  e.x_au = ecl[0];
  e.y_au = ecl[1];
  e.z_au = ecl[2];
  return e;
}

Ephemeris twobody_ephemeris(const ConicOrbit& orbit, const MagnitudeModel& magnitude,
                            const Observer& observer) {
  if (observer.status != EphemerisStatus::ok) return failed(observer.status);
  double pv[2][3];
  // The time from perihelion with TT - UTC added last, as precise as the UTC date itself.
  const EphemerisStatus s = conic_state_after_perihelion(
      orbit, (observer.jd_utc - orbit.perihelion_jd) + observer.tt_minus_utc_days, pv);
  if (s != EphemerisStatus::ok) return failed(s);
  return observe(pv, magnitude, observer);
}

}  // namespace orbsieve
