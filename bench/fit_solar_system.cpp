// fit_solar_system: the initial states of the integrated solar system (dynamics/solar_system)
// corrected by least squares to JPL's DE430 test points (tests/data/jpl_testpo), and printed
// as the constants of dynamics/solar_system.cpp. A developer's tool, never part of the program:
//   cmake --build --preset release --target fit_solar_system
//   build/release/fit_solar_system              the constants: every point of 1900-2100 fitted
//   build/release/fit_solar_system --hold-out   every other point of 1900-2100 fitted (in date
//                                               order), the rest held out to judge the fit
// Both print the largest differences by body for the fitted points, the held-out ones, all of
// 1900-2100 and all the points (1850-2150), before and after the fit: of the heliocentric
// lines of each planet, of the Earth (integrated) and of the Moon from the Earth, and of every
// line between two of the ten bodies.
//
// Fitted: the lines of 1900-2100 between any two of the Sun, the planets' system barycentres
// and the Earth-Moon barycentre (Mercury against Venus as well as against the Sun), not those
// of the Earth or the Moon apart. Unknowns: the heliocentric states of the nine system
// barycentres at J2000 (54 numbers); the Sun's barycentric state follows from them, putting
// the ten bodies' barycentre at the origin and at rest. The GMs and the Moon's geocentric state
// stay. Residuals weighted by the targets, 1e-6 au in position and 1e-9 au/day in velocity.
// Method: Levenberg-Marquardt, the partials by central differences through the integration,
// each linear problem solved by Householder QR. It starts from the states the code holds, so
// running it on fitted constants gives back (nearly) the same constants.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "dynamics/solar_system.h"

namespace {

using orbsieve::SolarSystem;
using orbsieve::SolarSystemStatus;
constexpr int n_bodies = orbsieve::solar_system_bodies;
constexpr int n_params = 6 * (n_bodies - 1);
constexpr double j2000 = 2451545.0;
constexpr double au_km = 149597870.7;

// The GMs of dynamics/solar_system.cpp (km^3/s^2): only their ratios matter here.
constexpr double gm[n_bodies] = {132712440040.944, 22032.09,   324858.592, 403503.236309,
                                 42828.375214,     126712764.8, 37940585.2, 5794548.6,
                                 6836535.0,        977.0};
const char* const names[n_bodies] = {"Sun",     "Mercury", "Venus",   "EMB",     "Mars",
                                     "Jupiter", "Saturn",  "Uranus",  "Neptune", "Pluto"};

// One coordinate of JPL's test points: target minus centre, as the file numbers the bodies
// (1-9 the planets' system barycentres, 3 the Earth, 10 the Moon, 11 the Sun, 13 the
// Earth-Moon barycentre).
struct Point {
  double jd;
  int target, centre;
  int coord;  // 0..2 position (au), 3..5 velocity (au/day)
  double value;
  int set;  // 0 fitted, 1 held out (both 1900-2100), 2 not fitted
};

bool earth_or_moon(int code) { return code == 3 || code == 10; }

std::vector<Point> read_points(bool hold_out) {
  const std::string path =
      std::string(ORBSIEVE_SOURCE_DIR) + "/tests/data/jpl_testpo/testpo_bodies.430";
  std::ifstream in(path);
  if (!in) {
    std::fprintf(stderr, "fit_solar_system: cannot read %s\n", path.c_str());
    std::exit(1);
  }
  std::vector<Point> points;
  std::string de, date;
  double jd, value;
  int target, centre, coord;
  while (in >> de >> date >> jd >> target >> centre >> coord >> value) {
    points.push_back({jd, target, centre, coord - 1, value, 2});
  }
  std::stable_sort(points.begin(), points.end(),
                   [](const Point& a, const Point& b) { return a.jd < b.jd; });
  // Fitted: the points of 1900-2100 between the planets, the Earth-Moon barycentre and the
  // Sun. The Earth and the Moon apart are left out: the model lacks the tides and the
  // Earth's figure that move the Moon over decades.
  int count = 0;
  for (Point& p : points) {
    if (p.jd < 2415020.5 || p.jd > 2488069.5) continue;  // 1900 Jan 1 to 2100 Jan 1
    if (earth_or_moon(p.target) || earth_or_moon(p.centre)) continue;
    p.set = hold_out ? count++ % 2 : 0;
  }
  return points;
}

// Barycentric states at J2000 from the nine heliocentric ones: the Sun placed so that the ten
// bodies' barycentre is at the origin, at rest.
void barycentric(const std::array<double, n_params>& helio, double start[n_bodies][2][3]) {
  double total = 0;
  for (double g : gm) total += g;
  double sun[6] = {};
  for (int b = 1; b < n_bodies; ++b) {
    for (int k = 0; k < 6; ++k) sun[k] -= gm[b] / total * helio.data()[6 * (b - 1) + k];
  }
  for (int k = 0; k < 6; ++k) start[0][k / 3][k % 3] = sun[k];
  for (int b = 1; b < n_bodies; ++b) {
    for (int k = 0; k < 6; ++k) start[b][k / 3][k % 3] = helio.data()[6 * (b - 1) + k] + sun[k];
  }
}

// Heliocentric state of a body as the test points number it, from the ten barycentric states
// and the Earth and Moon (coordinate k: 0..2 position, 3..5 velocity).
double heliocentric(int code, int k, const double all[n_bodies][2][3], const double earth[2][3],
                    const double moon[2][3]) {
  if (code == 11) return 0.0;
  if (code == 3) return earth[k / 3][k % 3];
  if (code == 10) return earth[k / 3][k % 3] + moon[k / 3][k % 3];
  const int body = code == 13 ? 3 : code;
  return all[body][k / 3][k % 3] - all[0][k / 3][k % 3];
}

// The model's value at each point (those of the sets up to max_set).
std::vector<double> model(const std::array<double, n_params>& helio,
                          const std::vector<Point>& points, int max_set) {
  double start[n_bodies][2][3];
  barycentric(helio, start);
  SolarSystem system(start);
  std::vector<double> out;
  double last_jd = 0;
  double all[n_bodies][2][3] = {};
  double earth[2][3] = {}, moon[2][3] = {};
  for (const Point& p : points) {
    if (p.set > max_set) continue;
    if (p.jd != last_jd) {
      if (system.barycentric_states(p.jd, all) != SolarSystemStatus::ok) std::exit(2);
      if (max_set == 2 && system.earth_and_moon(p.jd, earth, moon) != SolarSystemStatus::ok) {
        std::exit(2);
      }
      last_jd = p.jd;
    }
    out.push_back(heliocentric(p.target, p.coord, all, earth, moon) -
                  heliocentric(p.centre, p.coord, all, earth, moon));
  }
  return out;
}

// The step of the differences for unknown j: 3e-7 au in position, 3e-9 au/day in velocity.
// Smaller steps drown in the integration's rounding (Mercury's velocity at a test point moves
// by 5e-11 au/day, at random, when its initial velocity moves by 1e-10 au/day), larger ones in
// the differences' third-order term.
double delta(int j) { return j % 6 < 3 ? 3e-7 : 3e-9; }

double weight(const Point& p) { return p.coord < 3 ? 1e6 : 1e9; }

// Least squares: x minimising |A x - r| (A m rows by n columns, row-major), Householder QR.
std::vector<double> solve(std::vector<double> a, std::vector<double> r, int m, int n) {
  for (int j = 0; j < n; ++j) {
    double norm = 0;
    for (int i = j; i < m; ++i) norm += a.data()[i * n + j] * a.data()[i * n + j];
    norm = std::sqrt(norm);
    const double alpha = a.data()[j * n + j] > 0 ? -norm : norm;
    std::vector<double> v(static_cast<std::size_t>(m), 0.0);
    for (int i = j; i < m; ++i) v.data()[i] = a.data()[i * n + j];
    v.data()[j] -= alpha;
    double vv = 0;
    for (int i = j; i < m; ++i) vv += v.data()[i] * v.data()[i];
    if (vv == 0) continue;
    for (int c = j; c < n; ++c) {
      double s = 0;
      for (int i = j; i < m; ++i) s += v.data()[i] * a.data()[i * n + c];
      s = 2 * s / vv;
      for (int i = j; i < m; ++i) a.data()[i * n + c] -= s * v.data()[i];
    }
    double s = 0;
    for (int i = j; i < m; ++i) s += v.data()[i] * r.data()[i];
    s = 2 * s / vv;
    for (int i = j; i < m; ++i) r.data()[i] -= s * v.data()[i];
  }
  std::vector<double> x(static_cast<std::size_t>(n), 0.0);
  for (int j = n - 1; j >= 0; --j) {
    double s = r.data()[j];
    for (int c = j + 1; c < n; ++c) s -= a.data()[j * n + c] * x.data()[c];
    x.data()[j] = s / a.data()[j * n + j];
  }
  return x;
}

// Largest differences by body of the heliocentric lines (the Sun as target or centre), and
// of the Moon's geocentric ones, position and velocity: fitted points, held-out ones, all of
// 1900-2100, all the points (1850-2150); and of every line between two bodies, fitted or not.
void report(const char* title, const std::array<double, n_params>& helio,
            const std::vector<Point>& points) {
  const std::vector<double> values = model(helio, points, 2);
  std::printf("%s\n  %-8s %10s %10s %10s %10s %10s %10s %10s %10s\n", title, "body",
              "fit pos", "fit vel", "held pos", "held vel", "1900-2100p", "1900-2100v",
              "all pos", "all vel");
  const int codes[] = {1, 2, 13, 4, 5, 6, 7, 8, 9, 3, 10};
  for (int code : codes) {
    double worst[4][2] = {};
    for (std::size_t i = 0; i < points.size(); ++i) {
      const Point& p = points[i];
      const bool line = code == 10 ? (p.target == 10 && p.centre == 3) ||
                                         (p.target == 3 && p.centre == 10)
                                   : (p.target == code && p.centre == 11) ||
                                         (p.target == 11 && p.centre == code);
      if (!line) continue;
      const double d = std::fabs(values[i] - p.value);
      const int v = p.coord >= 3;
      if (p.set <= 1) worst[p.set][v] = std::max(worst[p.set][v], d);
      if (p.jd >= 2415020.5 && p.jd <= 2488069.5) worst[2][v] = std::max(worst[2][v], d);
      worst[3][v] = std::max(worst[3][v], d);
    }
    const char* name = code == 13 ? "EMB" : code == 3 ? "Earth" : code == 10 ? "Moon/E" : names[code];
    std::printf("  %-8s", name);
    for (auto& w : worst) std::printf(" %10.2e %10.2e", w[0], w[1]);
    std::printf("\n");
  }
  double pair[2][2] = {};  // [fitted or held out, 1900-2100 or all][position, velocity]
  for (std::size_t i = 0; i < points.size(); ++i) {
    const Point& p = points[i];
    if (earth_or_moon(p.target) || earth_or_moon(p.centre)) continue;
    const double d = std::fabs(values[i] - p.value);
    const int v = p.coord >= 3;
    if (p.set == 1) pair[0][v] = std::max(pair[0][v], d);
    pair[1][v] = std::max(pair[1][v], d);
  }
  std::printf("  every line between two of the ten bodies: held out %.2e au, %.2e au/day; "
              "all %.2e au, %.2e au/day\n", pair[0][0], pair[0][1], pair[1][0], pair[1][1]);
}

}  // namespace

int main(int argc, char** argv) {
  const bool hold_out = argc > 1 && std::string(argv[1]) == "--hold-out";
  const std::vector<Point> points = read_points(hold_out);
  std::vector<const Point*> fitted;
  for (const Point& p : points) {
    if (p.set == 0) fitted.push_back(&p);
  }
  const int m = static_cast<int>(fitted.size());
  std::printf("%zu test points, %d fitted (%s 1900-2100 between the ten bodies)\n",
              points.size(), m, hold_out ? "every other one of" : "all those of");

  // Start: the heliocentric states the code holds now.
  std::array<double, n_params> helio{};
  {
    SolarSystem now;
    double all[n_bodies][2][3];
    if (now.barycentric_states(j2000, all) != SolarSystemStatus::ok) return 2;
    for (int b = 1; b < n_bodies; ++b) {
      for (int k = 0; k < 6; ++k) {
        helio.data()[6 * (b - 1) + k] = all[b][k / 3][k % 3] - all[0][k / 3][k % 3];
      }
    }
  }
  report("Before the fit (differences from DE430, au and au/day):", helio, points);

  double lambda = 1e-6;
  for (int iteration = 1; iteration <= 5; ++iteration) {
    const std::vector<double> base = model(helio, points, 0);
    std::vector<double> r(static_cast<std::size_t>(m));
    double chi2 = 0;
    for (int i = 0; i < m; ++i) {
      r.data()[i] = (fitted.data()[i]->value - base.data()[i]) * weight(*fitted.data()[i]);
      chi2 += r.data()[i] * r.data()[i];
    }
    std::vector<double> a(static_cast<std::size_t>(m) * n_params);
    for (int j = 0; j < n_params; ++j) {
      // Central differences: a forward difference's second-order term (Mercury's velocity
      // moves its longitude by 1e-4 rad a century per 1e-9 au/day) is larger than what the
      // weakest directions (Pluto's) are worth, and spoils them.
      std::array<double, n_params> up = helio;
      std::array<double, n_params> down = helio;
      up.data()[j] += delta(j);
      down.data()[j] -= delta(j);
      const std::vector<double> above = model(up, points, 0);
      const std::vector<double> below = model(down, points, 0);
      // Columns scaled by delta: the unknowns are the corrections in units of delta.
      for (int i = 0; i < m; ++i) {
        a.data()[i * n_params + j] = 0.5 * (above.data()[i] - below.data()[i]) * weight(*fitted.data()[i]);
      }
    }
    // Levenberg-Marquardt: the step damped by lambda times each column's norm, lambda raised
    // tenfold until the step lowers the residuals (and lowered after a step that does).
    std::vector<double> norm(n_params, 0.0);
    for (int j = 0; j < n_params; ++j) {
      for (int i = 0; i < m; ++i) norm.data()[j] += a.data()[i * n_params + j] * a.data()[i * n_params + j];
      norm.data()[j] = std::sqrt(norm.data()[j]);
    }
    bool better = false;
    for (int attempt = 0; attempt < 8 && !better; ++attempt, lambda *= 10) {
      std::vector<double> aa(a);
      std::vector<double> rr(r);
      aa.resize(static_cast<std::size_t>(m + n_params) * n_params, 0.0);
      rr.resize(static_cast<std::size_t>(m + n_params), 0.0);
      for (int j = 0; j < n_params; ++j) aa.data()[(m + j) * n_params + j] = lambda * norm.data()[j];
      const std::vector<double> x = solve(aa, rr, m + n_params, n_params);
      std::array<double, n_params> next = helio;
      for (int j = 0; j < n_params; ++j) next.data()[j] += x.data()[j] * delta(j);
      const std::vector<double> after = model(next, points, 0);
      double chi2_after = 0, off[n_bodies] = {};
      for (int i = 0; i < m; ++i) {
        double predicted = r.data()[i];
        for (int j = 0; j < n_params; ++j) predicted -= a.data()[i * n_params + j] * x.data()[j];
        const double actual = (fitted.data()[i]->value - after.data()[i]) * weight(*fitted.data()[i]);
        chi2_after += actual * actual;
        const int body = fitted.data()[i]->target == 11 ? fitted.data()[i]->centre
                                                        : fitted.data()[i]->target;
        const int b = body == 13 ? 3 : body;
        off[b] = std::max(off[b], std::fabs(actual - predicted));
      }
      std::printf("iteration %d, lambda %.0e: weighted rms %.3e before, %.3e after; largest "
                  "departure from the linear prediction by body:",
                  iteration, lambda, std::sqrt(chi2 / m), std::sqrt(chi2_after / m));
      for (int b = 1; b < n_bodies; ++b) std::printf(" %.1e", off[b]);
      std::printf("\n");
      std::fflush(stdout);
      if (chi2_after < chi2) {
        better = true;
        helio = next;
        lambda /= 100;
      }
    }
    if (!better) break;
  }
  report("After the fit:", helio, points);

  double start[n_bodies][2][3];
  barycentric(helio, start);
  std::printf("\nBarycentric states at JD 2451545.0 TDB (km, km/day):\n");
  for (int b = 0; b < n_bodies; ++b) {
    std::printf("    {%.15g,  // %s\n     {", gm[b], names[b]);
    for (int k = 0; k < 6; ++k) {
      std::printf("%.17e%s", start[b][k / 3][k % 3] * au_km,
                  k == 5 ? "}},\n" : (k == 2 ? ",\n      " : ", "));
    }
  }
  return 0;
}
