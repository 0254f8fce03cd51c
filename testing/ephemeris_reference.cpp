/*
 * Computes reference ephemerides for tests in long double, with ERFA supplying time scales, the
 * Earth's position and Earth rotation. state_at propagates a two-body heliocentric ecliptic state
 * from the elements, by mean anomaly or by time of perihelion, with separate elliptic, hyperbolic
 * and parabolic solutions. observe_at combines that state with the Earth and an optional site,
 * iterates the light time, and derives the sky place, distances, phase, elongation, magnitude and
 * horizon coordinates. reference_ephemeris calls observe_at once, or three times to get the motion
 * by central differences, and reference_state returns the bare state.
 */
#include "testing/ephemeris_reference.h"

#include <erfa.h>
#include <erfam.h>

#include <cmath>
#include <limits>

namespace orbsieve::ephemeris_testing {
namespace {

using ld = long double;

constexpr ld pi_l = 3.14159265358979323846264338327950288L;
constexpr ld rad = pi_l / 180.0L;
// Gaussian gravitational constant, so mu is in au^3/day^2 and every velocity here is in au/day.
constexpr ld k_gauss = 0.01720209895L;
constexpr ld mu = k_gauss * k_gauss;
// Obliquity given in arcseconds and converted to radians; to_equatorial rotates by it.
constexpr ld obliquity_rad = 84381.448L / 3600.0L * rad;
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

struct Vec {
  ld x = 0, y = 0, z = 0;
};
Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec operator*(ld s, Vec a) { return {s * a.x, s * a.y, s * a.z}; }
ld dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
ld length(Vec a) { return std::sqrt(dot(a, a)); }
Vec unit(Vec a) { return (1.0L / length(a)) * a; }
// The cosine is clamped because rounding in unit can push it just past ±1, where acos would give
// NaN.
ld angle(Vec a, Vec b) {
  ld c = dot(unit(a), unit(b));
  if (c > 1) c = 1;
  if (c < -1) c = -1;
  return std::acos(c);
}
Vec from(const double p[3]) { return {p[0], p[1], p[2]}; }

// Ecliptic to equatorial about x by the obliquity.
Vec to_equatorial(Vec e) {
  const ld c = std::cos(obliquity_rad);
  const ld s = std::sin(obliquity_rad);
  // A rotation about x: x is shared by both frames, and only y and z mix.
  return {e.x, c * e.y - s * e.z, s * e.y + c * e.z};
}

// Rotation of a perifocal vector (x towards perihelion, y along the motion there) to the
// ecliptic: Rz(node) Rx(i) Rz(argper), applied step by step.
Vec perifocal_to_ecliptic(const ReferenceOrbit& o, ld px, ld py) {
  // Angles are converted to radians. The perifocal vector has no z, so Rx(i) needs only y1.
  const ld w = o.argper_deg * rad;
  const ld i = o.incl_deg * rad;
  const ld n = o.node_deg * rad;
  // Rz(argper)
  const ld x1 = std::cos(w) * px - std::sin(w) * py;
  const ld y1 = std::sin(w) * px + std::cos(w) * py;
  // Rx(i)
  const ld y2 = std::cos(i) * y1;
  const ld z2 = std::sin(i) * y1;
  // Rz(node)
  return {std::cos(n) * x1 - std::sin(n) * y2, std::sin(n) * x1 + std::cos(n) * y2, z2};
}

// Root of an increasing function in [lo, hi] by Newton's method kept in the bracket.
template <class F, class D>
ld solve(F f, D df, ld lo, ld hi, ld x) {
  // Each step first shrinks the bracket by the sign of f(x), which needs f to be increasing; a
  // Newton step that leaves the open bracket is replaced by bisection. The loop stops on an exact
  // zero, on a step that does not move x, on a bracket about four ulps of x wide, or after 300
  // iterations, returning the last point.
  for (int it = 0; it < 300; ++it) {
    const ld v = f(x);
    if (v == 0) return x;
    if (v < 0) lo = x; else hi = x;
    ld next = x - v / df(x);
    if (!(next > lo && next < hi)) next = 0.5L * (lo + hi);
    if (next == x || hi - lo <= 4 * std::numeric_limits<ld>::epsilon() * std::fabs(x)) return next;
    x = next;
  }
  return x;
}

// x - sin x and sinh x - x, by their series where the difference would cancel.
ld x_minus_sin(ld x) {
  // From a size of 0.5 up, the direct form keeps enough digits. Below it, the series x^3/6 -
  // x^5/120 + ... is summed; each term is the previous one times -x^2/((2k+2)(2k+3)), so k = 1
  // divides by 20 and turns x^3/6 into -x^5/120.
  if (std::fabs(x) >= 0.5L) return x - std::sin(x);
  const ld x2 = x * x;
  ld term = x * x2 / 6;
  ld sum = 0;
  for (int k = 1; k < 30 && term != 0; ++k) {
    sum += term;
    term *= -x2 / static_cast<ld>((2 * k + 2) * (2 * k + 3));
  }
  return sum;
}
ld sinh_minus_x(ld x) {
  // The same series with all signs positive: x^3/6 + x^5/120 + ...
  if (std::fabs(x) >= 0.5L) return std::sinh(x) - x;
  const ld x2 = x * x;
  ld term = x * x2 / 6;
  ld sum = 0;
  for (int k = 1; k < 30 && term != 0; ++k) {
    sum += term;
    term *= x2 / static_cast<ld>((2 * k + 2) * (2 * k + 3));
  }
  return sum;
}

bool state_at(const ReferenceOrbit& o, ld t, Vec& r, Vec& v) {
  const ld e = o.e;
  ld px, py, vx, vy;
  // A given mean anomaly always takes the elliptic branch, with a from the elements. Otherwise e
  // below 1 takes it, with a = q/(1 - e) and time counted from perihelion.
  if (o.by_mean_anomaly || e < 1.0L) {
    const ld a = o.by_mean_anomaly ? static_cast<ld>(o.a_au) : o.q_au / (1.0L - e);
    const ld n = k_gauss / std::pow(a, 1.5L);
    ld m = o.by_mean_anomaly ? o.mean_anomaly_deg * rad + n * (t - o.epoch_jd)
                             : n * (t - o.perihelion_jd);
    // Keeps M inside the interval that solve is given as its bracket.
    m = std::remainder(m, 2 * pi_l);  // -pi..pi
    // Kepler's equation as (1 - e) E + e (E - sin E) = M, and 1 - e cos E and cos E - e
    // through 1 - cos E = 2 sin^2(E/2): nothing cancels near e = 1.
    const ld one_minus_e = o.by_mean_anomaly ? 1 - e : o.q_au / a;
    const auto versine = [](ld x) { return 2 * std::sin(x / 2) * std::sin(x / 2); };
    // For e above 0.8 the start is ±pi/2 on M's side; otherwise it is M itself, which is close to
    // E when e is small.
    const ld big_e = solve([&](ld x) { return one_minus_e * x + e * x_minus_sin(x) - m; },
                           [&](ld x) { return one_minus_e + e * versine(x); }, -pi_l, pi_l,
                           e > 0.8L ? (m >= 0 ? pi_l / 2 : -pi_l / 2) : m);
    // b = a sqrt(1 - e^2), with 1 - e^2 written as (1 - e)(1 + e).
    const ld b = a * std::sqrt(one_minus_e * (1 + e));
    // dE/dt = n / (1 - e cos E), where 1 - e cos E = (1 - e) + e(1 - cos E).
    const ld edot = n / (one_minus_e + e * versine(big_e));
    // a(cos E - e) is rewritten as a(1 - e) - a(1 - cos E).
    px = a * one_minus_e - a * versine(big_e);
    py = b * std::sin(big_e);
    vx = -a * std::sin(big_e) * edot;
    vy = b * std::cos(big_e) * edot;
  } else if (e > 1.0L) {
    const ld a = o.q_au / (e - 1.0L);
    const ld n = k_gauss / std::pow(a, 1.5L);
    const ld m = n * (t - o.perihelion_jd);
    const ld am = std::fabs(m);
    // e sinh H - H = (e - 1) H + e (sinh H - H), cosh H - 1 = 2 sinh^2(H/2).
    const ld e_minus_1 = o.q_au / a;
    const auto hav = [](ld x) { return 2 * std::sinh(x / 2) * std::sinh(x / 2); };
    // hi doubles until f(hi) is no longer negative, so the root lies in [0, hi]; the solve starts
    // from hi.
    ld hi = 1;
    while (e_minus_1 * hi + e * sinh_minus_x(hi) - am < 0) hi *= 2;
    ld h = solve([&](ld x) { return e_minus_1 * x + e * sinh_minus_x(x) - am; },
                 [&](ld x) { return e_minus_1 + e * hav(x); }, 0, hi, hi);
    // H is solved for |M| and then given M's sign, since the equation is odd in H.
    if (m < 0) h = -h;
    const ld b = a * std::sqrt(e_minus_1 * (e + 1));
    const ld hdot = n / (e_minus_1 + e * hav(h));
    // a(e - cosh H) = q - a(cosh H - 1), using q = a(e - 1).
    px = o.q_au - a * hav(h);
    py = b * std::sinh(h);
    vx = -a * std::sinh(h) * hdot;
    vy = b * std::cosh(h) * hdot;
  } else {
    // Barker's equation: D + D^3/3 = 2 (t - T) sqrt(mu / p^3), D = tan(nu/2), p = 2q.
    const ld p = 2.0L * o.q_au;
    // Only e exactly 1 without a mean anomaly reaches this branch; bb is Barker's right-hand side
    // B.
    const ld bb = 2.0L * (t - o.perihelion_jd) * std::sqrt(mu / (p * p * p));
    const ld ab = std::fabs(bb);
    // The cubic is solved in closed form: with y = cbrt(3B/2 + sqrt(9B^2/4 + 1)), D = y - 1/y
    // satisfies D + D^3/3 = B for B >= 0, and the sign of B is put back afterwards. B = 0 gives y
    // = 1 and D = 0.
    const ld y = std::cbrt(1.5L * ab + std::sqrt(2.25L * ab * ab + 1.0L));
    ld d = y - 1.0L / y;
    if (bb < 0) d = -d;
    const ld s = 2 * d / (1 + d * d);      // sin nu
    const ld c = (1 - d * d) / (1 + d * d);  // cos nu
    const ld vs = std::sqrt(mu / p);
    // Position q(1 - D^2), 2qD is r = q(1 + D^2) in the direction nu. Velocity is sqrt(mu/p)(-sin
    // nu, 1 + cos nu).
    px = o.q_au * (1 - d * d);
    py = 2 * o.q_au * d;
    vx = -vs * s;
    vy = vs * (1 + c);
  }
  // The same rotation takes both position and velocity from perifocal to ecliptic.
  r = perifocal_to_ecliptic(o, px, py);
  v = perifocal_to_ecliptic(o, vx, vy);
  return std::isfinite(r.x) && std::isfinite(v.x);
}

// rho is kept beside the ephemeris so that reference_ephemeris can difference directions between
// calls.
struct Observed {
  bool ok = false;
  Vec rho;  // observer to object, ICRF
  ReferenceEphemeris eph;
};

Observed observe_at(const ReferenceOrbit& orbit, const ReferenceMagnitude& mag,
                    const ReferenceSite& site, double utc1, double utc2) {
  Observed out;
  ReferenceEphemeris& eph = out.eph;
  double tai1, tai2, tt1, tt2;
  // UTC is converted to TAI and then TT. A negative ERFA status leaves out.ok false; positive
  // warnings pass.
  if (eraUtctai(utc1, utc2, &tai1, &tai2) < 0) return out;
  eraTaitt(tai1, tai2, &tt1, &tt2);
  // TT is summed in long double, and the date given to eraEpv00 is split as 2451545.0 plus the
  // days from it.
  const ld tt = static_cast<ld>(tt1) + static_cast<ld>(tt2);
  const double days = static_cast<double>(tt - 2451545.0L);

  double eh[2][3], eb[2][3];
  // eb is the Earth's barycentric position and eh its heliocentric one, in au, so eb - eh is the
  // Sun's barycentric position.
  if (eraEpv00(2451545.0, days, eh, eb) != 0) return out;
  Vec obs = from(eb[0]);
  const Vec sun_now = from(eb[0]) - from(eh[0]);

  double era = 0, rc2i[3][3];
  // A site adds its own position. eraPvtob gives it in metres in the intermediate frame for the
  // Earth rotation angle, with polar motion passed as zero. The transposed
  // celestial-to-intermediate matrix takes it to the celestial frame, and dividing by ERFA_DAU
  // gives au.
  if (!site.geocentre) {
    era = eraEra00(utc1, utc2);
    double pv[2][3];
    eraPvtob(site.lon_deg * static_cast<double>(rad), site.lat_deg * static_cast<double>(rad),
             site.height_m, 0.0, 0.0, 0.0, era, pv);
    eraC2i06a(tt1, tt2, rc2i);
    double g[3];
    eraTrxp(rc2i, pv[0], g);
    obs = obs + (1.0L / ERFA_DAU) * from(g);
  }

  // Light time by fixed-point iteration, the elements solved anew at each departure time.
  const ld c = ERFA_DC;
  // tau is the light time in days, since ERFA_DC is in au per day. The object and the Sun are
  // taken at tt - tau, the observer at tt. The loop ends when tau changes by under 1e-14 day;
  // fifty passes without that leave out.ok false.
  ld tau = 0;
  Vec r_helio, v_helio, rho;
  bool converged = false;
  for (int it = 0; it < 50; ++it) {
    if (!state_at(orbit, tt - tau, r_helio, v_helio)) return out;
    double sh[2][3], sb[2][3];
    eraEpv00(2451545.0, static_cast<double>(tt - tau - 2451545.0L), sh, sb);
    const Vec sun = from(sb[0]) - from(sh[0]);
    // The heliocentric place, rotated to equatorial and moved to the barycentre by the Sun's
    // position, minus the observer.
    rho = to_equatorial(r_helio) + sun - obs;
    const ld next = length(rho) / c;
    const ld change = std::fabs(next - tau);
    tau = next;
    if (change < 1e-14L) {
      converged = true;
      break;
    }
  }
  if (!converged) return out;
  out.rho = rho;

  eph.delta_au = static_cast<double>(length(rho));
  eph.r_au = static_cast<double>(length(r_helio));
  ld ra = std::atan2(rho.y, rho.x);
  if (ra < 0) ra += 2 * pi_l;
  eph.ra_deg = static_cast<double>(ra / rad);
  eph.dec_deg = static_cast<double>(std::asin(rho.z / length(rho)) / rad);
  const Vec r_eq = to_equatorial(r_helio);
  // Phase is the angle at the object between the Sun (-r) and the observer (-rho). Elongation is
  // the angle at the observer between the Sun at tt and the object.
  const ld phase = angle(-1.0L * r_eq, -1.0L * rho);
  eph.phase_deg = static_cast<double>(phase / rad);
  eph.elong_deg = static_cast<double>(angle(sun_now - obs, rho) / rad);

  // Magnitude.
  const ld r = length(r_helio);
  const ld delta = length(rho);
  // A NaN H gives a NaN magnitude. Comets use H + 5 log delta + 2.5 g log r, with g taken as 4
  // when missing; asteroids use the H, G phase law, with G taken as 0.15 when missing.
  if (std::isnan(mag.h)) {
    eph.v_mag = nan;
  } else if (mag.comet) {
    const ld g = std::isnan(mag.g) ? 4.0L : mag.g;
    eph.v_mag = static_cast<double>(mag.h + 5 * std::log10(delta) + 2.5L * g * std::log10(r));
  } else {
    const ld g = std::isnan(mag.g) ? 0.15L : mag.g;
    const ld tn = std::tan(phase / 2);
    const ld phi1 = std::exp(-3.33L * std::pow(tn, 0.63L));
    const ld phi2 = std::exp(-1.87L * std::pow(tn, 1.22L));
    eph.v_mag = static_cast<double>(mag.h + 5 * std::log10(r * delta) -
                                    2.5L * std::log10((1 - g) * phi1 + g * phi2));
  }

  // Horizon by hour angle and declination in the intermediate frame.
  if (site.geocentre) {
    eph.alt_deg = eph.az_deg = nan;
  } else {
    // rho is rotated into the intermediate frame, where the hour angle is the Earth rotation angle
    // plus east longitude minus the right ascension there.
    double d[3] = {static_cast<double>(rho.x), static_cast<double>(rho.y),
                   static_cast<double>(rho.z)};
    double di[3];
    eraRxp(rc2i, d, di);
    const double ra_i = std::atan2(di[1], di[0]);
    const double dec_i = std::atan2(di[2], std::hypot(di[0], di[1]));
    const double ha = era + site.lon_deg * static_cast<double>(rad) - ra_i;
    double az, el;
    eraHd2ae(ha, dec_i, site.lat_deg * static_cast<double>(rad), &az, &el);
    eph.alt_deg = el / static_cast<double>(rad);
    eph.az_deg = az / static_cast<double>(rad);
  }

  // Geometric heliocentric place at the time, on the ecliptic.
  Vec r0, v0;
  // x, y and z are the geometric heliocentric ecliptic place at tt itself, without light time, so
  // they differ from the place behind rho.
  if (!state_at(orbit, tt, r0, v0)) return out;
  eph.x_au = static_cast<double>(r0.x);
  eph.y_au = static_cast<double>(r0.y);
  eph.z_au = static_cast<double>(r0.z);
  eph.ok = true;
  out.ok = true;
  return out;
}

}  // namespace

// Propagates the state to jd_tdb and narrows it to double: ecliptic position in au and velocity in
// au/day.
bool reference_state(const ReferenceOrbit& orbit, double jd_tdb, double pv_ecliptic[2][3]) {
  Vec r, v;
  if (!state_at(orbit, jd_tdb, r, v)) return false;
  const Vec rv[2] = {r, v};
  for (int i = 0; i < 2; ++i) {
    pv_ecliptic[i][0] = static_cast<double>(rv[i].x);
    pv_ecliptic[i][1] = static_cast<double>(rv[i].y);
    pv_ecliptic[i][2] = static_cast<double>(rv[i].z);
  }
  return true;
}

ReferenceEphemeris reference_ephemeris(const ReferenceOrbit& orbit, const ReferenceMagnitude& mag,
                                       const ReferenceSite& site, double jd_utc,
                                       bool with_motion) {
  // The date in two parts, so that the differences below keep their digits.
  const double utc1 = std::floor(jd_utc);
  // utc2 is the day's fraction, so the ±5 s steps change only this small part while utc1 stays a
  // whole number.
  const double utc2 = jd_utc - utc1;
  Observed now = observe_at(orbit, mag, site, utc1, utc2);
  // Any failed observation gives a default ReferenceEphemeris.
  if (!now.ok) return ReferenceEphemeris{};
  ReferenceEphemeris eph = now.eph;
  // Rate and position angle stay NaN unless with_motion asks for them.
  eph.rate_arcsec_min = eph.pa_deg = nan;
  if (with_motion) {
    // A step of 5 seconds in days; each of the three observations solves its own light time.
    constexpr double h_days = 5.0 / 86400.0;
    const Observed before = observe_at(orbit, mag, site, utc1, utc2 - h_days);
    const Observed after = observe_at(orbit, mag, site, utc1, utc2 + h_days);
    if (!before.ok || !after.ok) return ReferenceEphemeris{};
    // Angular velocity of the unit vector (rad/day), projected on east and north at the time.
    const Vec du = (1.0L / (2.0L * h_days)) * (unit(after.rho) - unit(before.rho));
    // East and north unit vectors at the current place: east lies in the equator plane, and north
    // points towards the pole.
    const Vec u = unit(now.rho);
    const ld ra = std::atan2(u.y, u.x);
    const ld dec = std::asin(u.z);
    const Vec east{-std::sin(ra), std::cos(ra), 0};
    const Vec north{-std::sin(dec) * std::cos(ra), -std::sin(dec) * std::sin(ra), std::cos(dec)};
    const ld ve = dot(du, east);
    const ld vn = dot(du, north);
    // rad/day becomes degrees by dividing by rad, arcseconds by multiplying by 3600, and per
    // minute by dividing by 1440, so 1 rad/day is about 143 arcsec/min.
    eph.rate_arcsec_min = static_cast<double>(std::hypot(ve, vn) / rad * 3600.0L / 1440.0L);
    // Position angle is measured from north through east and put in 0 to 360.
    ld pa = std::atan2(ve, vn) / rad;
    if (pa < 0) pa += 360;
    eph.pa_deg = static_cast<double>(pa);
  }
  return eph;
}

}  // namespace orbsieve::ephemeris_testing
