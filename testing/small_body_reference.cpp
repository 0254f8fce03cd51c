/*
 * Integrates a small body's heliocentric state a second way, by Gragg-Bulirsch-Stoer
 * extrapolation, and also gives Kepler motion on any conic and readers for MPC orbit files.
 * reference_propagate builds a Model whose rate gives the derivative of (position, velocity).
 * Along the way, rate records each body's closest approach. gbs calls midpoint once for each
 * substep count in sequence and extrapolates the results. The driver loop grows or shrinks the
 * step from gbs's error estimate. The readers turn each record into perihelion elements, using
 * calendar_jd for the dates.
 */
#include "testing/small_body_reference.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <stdexcept>

namespace small_body_testing {
namespace {

constexpr double pi = 3.14159265358979323846;
constexpr double rad = pi / 180.0;
constexpr double j2000 = 2451545.0;

// J2000 ecliptic to ICRF equatorial: a turn about x by the obliquity 84381.448".
void ecliptic_to_equatorial(const double in[3], double out[3]) {
  // The obliquity in arcseconds divided by 3600 gives degrees, and rad turns that into about
  // 0.4091 radians.
  const double eps = 84381.448 / 3600.0 * rad;
  const double c = std::cos(eps);
  const double s = std::sin(eps);
  // The x axis points to the equinox, which both frames share, so it is unchanged.
  out[0] = in[0];
  out[1] = c * in[1] - s * in[2];
  out[2] = s * in[1] + c * in[2];
}

// ------------------------------------------------------------------ the reference's forces

struct Model {
  // Held by reference, so the table must outlive the Model; reference_propagate builds the Model
  // as a local.
  const orbsieve::PlanetTable& table;
  orbsieve::SmallBodyModel model;
  double epoch_jd;
  // gm[0] is the Sun's; gm[1..] belong to the bodies whose positions fill pos[0..], hence the p +
  // 1 below.
  double gm[orbsieve::solar_system_bodies];
  // Updated at every call to rate, so it includes midpoint substeps and attempts that gbs's error
  // later rejects.
  double closest[orbsieve::solar_system_bodies - 1];

  // y = (x, v) heliocentric; dy = (v, a), at `days` from the epoch.
  void rate(double days, const double y[6], double dy[6]) {
    const double* x = y;
    const double* v = y + 3;
    double a[3] = {0.0, 0.0, 0.0};
    if (model.planets) {
      double pos[orbsieve::solar_system_bodies - 1][3];
      table.positions(epoch_jd, days, pos);
      for (int p = 0; p < orbsieve::solar_system_bodies - 1; ++p) {
        const double g = gm[p + 1];
        // Direct pull towards the planet, then the Sun's own acceleration by it, subtracted.
        double rel[3];
        for (int k = 0; k < 3; ++k) rel[k] = x[k] - pos[p][k];
        const double d = std::sqrt(rel[0] * rel[0] + rel[1] * rel[1] + rel[2] * rel[2]);
        const double rp = std::sqrt(pos[p][0] * pos[p][0] + pos[p][1] * pos[p][1] +
                                    pos[p][2] * pos[p][2]);
        closest[p] = std::min(closest[p], d);
        for (int k = 0; k < 3; ++k) {
          a[k] -= g * rel[k] / (d * d * d);
          a[k] -= g * pos[p][k] / (rp * rp * rp);
        }
      }
    }
    const double r = std::sqrt(x[0] * x[0] + x[1] * x[1] + x[2] * x[2]);
    const double mu = gm[0];
    // The Newtonian central term, -mu x / r^3, is added whether or not the planets are on.
    for (int k = 0; k < 3; ++k) a[k] -= mu * x[k] / (r * r * r);
    if (model.sun_relativity) {
      // The speed of light in au/day: km/s times seconds per day, divided by the au in km.
      const double c = 299792.458 * 86400.0 / 149597870.7;
      const double vv = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
      const double xv = x[0] * v[0] + x[1] * v[1] + x[2] * v[2];
      const double f = mu / (c * c * r * r * r);
      // The Sun's Schwarzschild term. It depends on both position and velocity, scaled by f = mu /
      // (c^2 r^3).
      for (int k = 0; k < 3; ++k) a[k] += f * ((4.0 * mu / r - vv) * x[k] + 4.0 * xv * v[k]);
    }
    // First-order form: the rate of the position is the velocity, and the rate of the velocity is
    // a.
    for (int k = 0; k < 3; ++k) {
      dy[k] = v[k];
      dy[3 + k] = a[k];
    }
  }
};

// ------------------------------------------------------------------ the reference's method

constexpr int rows = 9;
constexpr int sequence[rows] = {2, 4, 6, 8, 10, 12, 14, 16, 18};

// The modified midpoint rule over h in n substeps; out the increment of y. The substeps carry
// increments from y, whose rounding is that of the increments, not of y.
void midpoint(Model& m, double t, const double y[6], double h, int n, double out[6]) {
  // Example: h = 1 day and n = 4 give sub = 0.25. The rule calls rate n + 1 = 5 times: once at t,
  // n - 1 times in the loop and once at t + h.
  const double sub = h / n;
  double prev[6] = {};
  double cur[6];
  double d[6];
  double z[6];
  m.rate(t, y, d);
  // prev starts as the zero increment at t; cur starts as one Euler substep from it.
  for (int k = 0; k < 6; ++k) cur[k] = sub * d[k];
  for (int i = 1; i < n; ++i) {
    for (int k = 0; k < 6; ++k) z[k] = y[k] + cur[k];
    m.rate(t + i * sub, z, d);
    for (int k = 0; k < 6; ++k) {
      // Leapfrog step: the increment at t + (i+1)sub equals the one at t + (i-1)sub plus 2 sub
      // times the rate at t + i sub.
      const double next = prev[k] + 2.0 * sub * d[k];
      prev[k] = cur[k];
      cur[k] = next;
    }
  }
  for (int k = 0; k < 6; ++k) z[k] = y[k] + cur[k];
  m.rate(t + h, z, d);
  // Gragg's smoothing: the mean of the last two increments, with a half Euler step from the end,
  // gives the increment over h.
  for (int k = 0; k < 6; ++k) out[k] = 0.5 * (prev[k] + cur[k] + sub * d[k]);
}

// One extrapolated step: out the best value, returns the error estimate (difference of the
// two highest diagonal entries, scaled by the tolerance).
double gbs(Model& m, double t, const double y[6], double h, double tolerance, double out[6]) {
  // tab[i][j] is the j-th extrapolation built from rows i-j to i; only entries with j <= i are
  // written or read.
  double tab[rows][rows][6];
  for (int i = 0; i < rows; ++i) {
    double r[6];
    // Row i costs sequence[i] + 1 rate calls, so one attempt costs 90 + 9 = 99 calls.
    midpoint(m, t, y, h, sequence[i], r);
    for (int k = 0; k < 6; ++k) tab[i][0][k] = r[k];
    for (int j = 1; j <= i; ++j) {
      // Each column removes one even power of the substep. Example: i = 1, j = 1 gives q = 4 / 2 =
      // 2 and a divisor of q^2 - 1 = 3.
      const double q = static_cast<double>(sequence[i]) / sequence[i - j];
      for (int k = 0; k < 6; ++k) {
        tab[i][j][k] = tab[i][j - 1][k] + (tab[i][j - 1][k] - tab[i - 1][j - 1][k]) / (q * q - 1.0);
      }
    }
  }
  // Errors are made relative to the starting position and velocity sizes. If either size is zero,
  // err becomes infinite or NaN, and the caller rejects the step.
  const double rscale = std::sqrt(y[0] * y[0] + y[1] * y[1] + y[2] * y[2]);
  const double vscale = std::sqrt(y[3] * y[3] + y[4] * y[4] + y[5] * y[5]);
  double err = 0.0;
  for (int k = 0; k < 6; ++k) {
    const double diff = std::fabs(tab[rows - 1][rows - 1][k] - tab[rows - 1][rows - 2][k]);
    err = std::max(err, diff / (tolerance * (k < 3 ? rscale : vscale)));
    // The table holds increments, so the new state is y plus the best increment.
    out[k] = y[k] + tab[rows - 1][rows - 1][k];
  }
  return err;
}

}  // namespace

void conic_state(double q, double e, double incl_deg, double node_deg, double argper_deg,
                 double tp_jd, double jd, double mu, double pv[2][3]) {
  // dt is in days from perihelion; it is negative before perihelion.
  const double dt = jd - tp_jd;
  double x = 0.0;  // in the orbit's plane, towards perihelion
  double y = 0.0;
  double vx = 0.0;
  double vy = 0.0;
  if (e < 1.0) {
    // For an ellipse, q = a(1 - e). Example: q = 1 and e = 0.5 give a = 2.
    const double a = q / (1.0 - e);
    const double n = std::sqrt(mu / (a * a * a));
    // The mean anomaly is reduced to [-pi, pi], so Newton's method solves near the principal root.
    const double mean = std::remainder(n * dt, 2.0 * pi);
    // When e >= 0.8, the start is ±pi, where 1 - e cos E is 1 + e. This avoids the tiny derivative
    // 1 - e near E = 0.
    double ecc = e < 0.8 ? mean : (mean >= 0 ? pi : -pi);
    for (int i = 0; i < 100; ++i) {
      const double step = (ecc - e * std::sin(ecc) - mean) / (1.0 - e * std::cos(ecc));
      ecc -= step;
      if (std::fabs(step) < 1e-15) break;
    }
    const double b = a * std::sqrt(1.0 - e * e);
    // dE/dt, from differentiating Kepler's equation E - e sin E = n dt.
    const double edot = n / (1.0 - e * std::cos(ecc));
    x = a * (std::cos(ecc) - e);
    y = b * std::sin(ecc);
    vx = -a * std::sin(ecc) * edot;
    vy = b * std::cos(ecc) * edot;
  } else if (e > 1.0) {
    // For a hyperbola, a is taken as positive, q / (e - 1).
    const double a = q / (e - 1.0);
    const double n = std::sqrt(mu / (a * a * a));
    const double mean = n * dt;
    // The starting guess solves e sinh H = M, dropping the -H term, which is small for large |H|.
    double hyp = std::asinh(mean / e);
    for (int i = 0; i < 200; ++i) {
      const double step = (e * std::sinh(hyp) - hyp - mean) / (e * std::cosh(hyp) - 1.0);
      hyp -= step;
      // The tolerance is relative, since |H| grows without bound as |dt| grows.
      if (std::fabs(step) < 1e-15 * std::max(1.0, std::fabs(hyp))) break;
    }
    const double b = a * std::sqrt(e * e - 1.0);
    const double hdot = n / (e * std::cosh(hyp) - 1.0);
    x = a * (e - std::cosh(hyp));
    y = b * std::sinh(hyp);
    vx = -a * std::sinh(hyp) * hdot;
    vy = b * std::cosh(hyp) * hdot;
  } else {
    // Barker: tan(f/2) = s with s^3 / 3 + s = sqrt(mu / (2 q^3)) dt.
    const double w = 1.5 * std::sqrt(mu / (2.0 * q * q * q)) * dt;
    // Multiplying the cubic by 3 gives s^3 + 3s = 2w. Cardano's root is z - 1/z, because the two
    // cube roots multiply to -1. At dt = 0, w = 0, z = 1, s = 0 and x = q.
    const double z = std::cbrt(w + std::sqrt(w * w + 1.0));
    const double s = z - 1.0 / z;
    const double r = q * (1.0 + s * s);
    x = q * (1.0 - s * s);
    y = 2.0 * q * s;
    // Differentiating s^3 / 3 + s gives (1 + s^2) ds/dt = sqrt(mu / (2 q^3)).
    const double sdot = std::sqrt(mu / (2.0 * q * q * q)) / (1.0 + s * s);
    vx = -2.0 * q * s * sdot;
    vy = 2.0 * q * sdot;
    (void)r;
  }
  // Perifocal to ecliptic, then to equatorial.
  const double co = std::cos(node_deg * rad);
  const double so = std::sin(node_deg * rad);
  const double cw = std::cos(argper_deg * rad);
  const double sw = std::sin(argper_deg * rad);
  const double ci = std::cos(incl_deg * rad);
  const double si = std::sin(incl_deg * rad);
  // p and qv are the unit vectors toward perihelion and 90 degrees ahead in the motion, in
  // ecliptic axes, built from the node, inclination and argument.
  const double p[3] = {co * cw - so * sw * ci, so * cw + co * sw * ci, sw * si};
  const double qv[3] = {-co * sw - so * cw * ci, -so * sw + co * cw * ci, cw * si};
  double pos[3];
  double vel[3];
  for (int k = 0; k < 3; ++k) {
    pos[k] = x * p[k] + y * qv[k];
    vel[k] = vx * p[k] + vy * qv[k];
  }
  // The same fixed rotation applies to velocity, since the frames do not turn relative to each
  // other.
  ecliptic_to_equatorial(pos, pv[0]);
  ecliptic_to_equatorial(vel, pv[1]);
}

ReferenceRun reference_propagate(const orbsieve::PlanetTable& planets, const double pv[2][3],
                                 double epoch_jd, double jd, double out[2][3],
                                 const orbsieve::SmallBodyModel& model, double tolerance) {
  ReferenceRun run;
  // If either date is outside the table, ok stays false and out is left untouched.
  if (!planets.covers(epoch_jd) || !planets.covers(jd)) return run;
  Model m{planets, model, epoch_jd, {}, {}};
  for (int b = 0; b < orbsieve::solar_system_bodies; ++b) m.gm[b] = orbsieve::solar_system_gm(b);
  // HUGE_VAL makes the first measured distance replace the start.
  for (double& c : m.closest) c = HUGE_VAL;
  double y[6] = {pv[0][0], pv[0][1], pv[0][2], pv[1][0], pv[1][1], pv[1][2]};
  // Time is in days from the epoch, so t runs from 0 to span. For a backward run, span and h are
  // negative.
  const double span = jd - epoch_jd;
  double t = 0.0;
  double h = span >= 0 ? 1.0 : -1.0;
  while (t != span) {
    // The last step is clipped so it lands exactly on span.
    if (std::fabs(h) >= std::fabs(span - t)) h = span - t;
    double next[6];
    const double err = gbs(m, t, y, h, tolerance, next);
    // The factor is 0.8 err^(-1/17), clamped to [0.2, 3], and 3 when err is 0. Example: err = 1e-3
    // gives 0.8 × 1.501 ≈ 1.20.
    const double factor = err == 0.0 ? 3.0 : std::clamp(0.8 * std::pow(err, -1.0 / 17.0), 0.2, 3.0);
    // Written as !(err <= 1), so a NaN error is also a rejection. A factor that is not finite
    // shrinks h by 0.2.
    if (!(err <= 1.0)) {
      h *= std::isfinite(factor) ? factor : 0.2;
      // The run gives up, with ok false, once the step falls below 1e-12 day.
      if (std::fabs(h) < 1e-12) return run;
      continue;
    }
    for (int k = 0; k < 6; ++k) y[k] = next[k];
    // Setting t to span itself, not t + h, lets the exact t != span test end the loop despite
    // rounding.
    t = (std::fabs(h) >= std::fabs(span - t)) ? span : t + h;
    ++run.steps;
    h *= factor;
    // After ten million accepted steps, the run returns with ok false.
    if (run.steps > 10000000) return run;
  }
  for (int k = 0; k < 3; ++k) {
    out[0][k] = y[k];
    out[1][k] = y[3 + k];
  }
  for (int p = 0; p < orbsieve::solar_system_bodies - 1; ++p) run.closest_au[p] = m.closest[p];
  run.ok = true;
  return run;
}

double calendar_jd(int year, int month, double day) {
  // Fliegel and Van Flandern's day number of the Gregorian date, at 0h.
  const long y = year;
  const long mo = month;
  // a is 1 only for January and February, which then count as months 10 and 11 of the year before,
  // so leap days fall at that year's end.
  const long a = (14 - mo) / 12;
  const long yy = y + 4800 - a;
  const long mm = mo + 12 * a - 3;
  const long jdn = 1 + (153 * mm + 2) / 5 + 365 * yy + yy / 4 - yy / 100 + yy / 400 - 32045;
  // jdn is the day number at noon, so -0.5 moves to midnight. Example: 2000-01-01 gives jdn
  // 2451545, so a day of 1.5 returns 2451545.0.
  return static_cast<double>(jdn) - 0.5 + (day - 1.0);
}

namespace {

int packed_digit(char c) {
  // The characters '1' to '9' give 1 to 9, and 'A' to 'V' give 10 to 31; '0' or any other
  // character throws.
  if (c >= '1' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'V') return c - 'A' + 10;
  throw std::runtime_error(std::string("bad packed date character ") + c);
}

double field(const std::string& line, std::size_t first_column, std::size_t last_column) {
  // Columns are 1-based and inclusive. stod skips leading blanks and throws std::invalid_argument
  // on an all-blank field.
  return std::stod(line.substr(first_column - 1, last_column - first_column + 1));
}

}  // namespace

std::vector<RealOrbit> read_mpcorb(const std::string& path, int every) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::vector<RealOrbit> orbits;
  std::string line;
  long index = 0;
  while (std::getline(in, line)) {
    // Skips lines shorter than 103 characters, lines with a blank column 11, and lines starting
    // with '-'.
    if (line.size() < 103 || line[10] == ' ' || line.compare(0, 1, "-") == 0) continue;
    if (line[20] < 'I' || line[20] > 'K') continue;  // not a record
    // index counts only records, so every = 10 keeps the 1st, 11th, 21st and so on.
    if (index++ % every != 0) continue;
    RealOrbit o;
    o.name = line.substr(0, 7);
    // The century letter: 'K' - 'I' = 2 gives 2000, so "K25" is 2025.
    const int century = 1800 + 100 * (line[20] - 'I');
    const int year = century + std::stoi(line.substr(21, 2));
    o.epoch_jd = calendar_jd(year, packed_digit(line[23]), packed_digit(line[24]));
    const double mean = field(line, 27, 35);
    o.argper_deg = field(line, 38, 46);
    o.node_deg = field(line, 49, 57);
    o.incl_deg = field(line, 60, 68);
    o.e = field(line, 71, 79);
    const double a = field(line, 93, 103);
    o.q = a * (1.0 - o.e);
    const double mu = orbsieve::gm_sun_au3_day2;
    const double n = std::sqrt(mu / (a * a * a));  // rad/day
    // From M = n(t - tp). Reducing M to [-pi, pi] picks the perihelion nearest the epoch.
    o.tp_jd = o.epoch_jd - std::remainder(mean * rad, 2.0 * pi) / n;
    orbits.push_back(o);
  }
  return orbits;
}

std::vector<RealOrbit> read_comets(const std::string& path, int every) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::vector<RealOrbit> orbits;
  std::string line;
  long index = 0;
  while (std::getline(in, line)) {
    // Lines with a blank epoch in columns 82-89 are skipped before index counts them.
    if (line.size() < 100 || line.compare(81, 8, "        ") == 0) continue;
    if (index++ % every != 0) continue;
    RealOrbit o;
    o.name = line.substr(102, 30);
    // When the name is all blanks, find_last_not_of gives npos, npos + 1 is 0, and the name
    // becomes empty.
    o.name.erase(o.name.find_last_not_of(' ') + 1);
    o.tp_jd = calendar_jd(std::stoi(line.substr(14, 4)), std::stoi(line.substr(19, 2)),
                          field(line, 23, 29));
    o.q = field(line, 31, 39);
    o.e = field(line, 42, 49);
    o.argper_deg = field(line, 52, 59);
    o.node_deg = field(line, 62, 69);
    o.incl_deg = field(line, 72, 79);
    // The epoch is written YYYYMMDD in columns 82-89 and read at 0h.
    o.epoch_jd = calendar_jd(std::stoi(line.substr(81, 4)), std::stoi(line.substr(85, 2)),
                             std::stoi(line.substr(87, 2)));
    orbits.push_back(o);
  }
  return orbits;
}

}  // namespace small_body_testing
