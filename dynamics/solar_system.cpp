#include "dynamics/solar_system.h"

#include <cmath>
#include <cstddef>

namespace orbsieve {
namespace {

// The integration's own bodies: the ten of the interface, with the Earth-Moon barycentre's
// place (3) taken by the Earth's centre and the Moon as an eleventh body (10).
constexpr int n_bodies = solar_system_bodies;
constexpr int n_integrated = n_bodies + 1;
constexpr int earth = 3;
constexpr int moon = 10;
constexpr int dim = 6 * n_integrated;

// Units: the integration runs in au (IAU 2012, 149,597,870.7 km, DE430's) and days.
constexpr double au_km = 149597870.7;
constexpr double day_s = 86400.0;
constexpr double gm_unit = day_s * day_s / (au_km * au_km * au_km);  // km^3/s^2 to au^3/day^2

// The speed of light (au/day), for the Sun's post-Newtonian term.
constexpr double c_au_day = 299792.458 * day_s / au_km;
constexpr double inv_c2 = 1.0 / (c_au_day * c_au_day);

// The initial conditions: barycentric states at JD 2451545.0 TDB on the ICRF equatorial axes
// (km, km/day) and GMs (km^3/s^2) of the Sun and the nine system barycentres, the Earth and
// the Moon at 3 as their barycentre. The GMs are JPL's DE421 (the Earth-Moon GM is the
// Earth's 398600.436233 plus the Moon's 4902.800076). The states are DE421's (the project's
// shared data, de421-j2000-states.csv, extracted with python3-jplephem from a one-year DE421
// excerpt) corrected by a least-squares fit to DE430's published test points 1900-2100 between
// any two of the ten bodies (tests/data/jpl_testpo), as bench/fit_solar_system prints them:
// the nine heliocentric states fitted, the Sun's placed so that the ten bodies' barycentre is
// at the origin and at rest. The corrections reach 2e-6 au for Uranus, Neptune and Pluto,
// whose DE421 states differ from DE430's by that much, and they also take up what the model
// leaves out (the asteroids, the Sun's oblateness) over 1900-2100.
struct Initial {
  double gm_km3_s2;
  double pv[6];
};
constexpr Initial initial[n_bodies] = {
    {132712440040.944,  // Sun
     {-1.06759888118126732e+06, -3.95988829411214043e+05, -1.38071015649184061e+05,
      8.04605834283405898e+02, -1.01101119731769347e+03, -4.53708147050905097e+02}},
    {22032.09,  // Mercury system barycentre
     {-2.05293253064442687e+07, -6.03239565001641586e+07, -3.01308437049701773e+07,
      3.19717190551780537e+06, -7.37974969958631671e+05, -7.25619364080784377e+05}},
    {324858.592,  // Venus system barycentre
     {-1.08524092873391122e+08, -7.31851794309046213e+06, 3.54811588452977035e+06,
      1.20201293466052288e+05, -2.76735052631110372e+06, -1.25254828959594527e+06}},
    {403503.236309,  // Earth-Moon barycentre
     {-2.75701753787371218e+07, 1.32358187925960690e+08, 5.74177226281896159e+07,
      -2.57274387842596648e+06, -4.35269993034550978e+05, -1.88724064280681923e+05}},
    {42828.375214,  // Mars system barycentre
     {2.06980542720117837e+08, -1.86372668924194382e+05, -5.66723572021865379e+06,
      1.01259527583995703e+05, 2.06553957745907130e+06, 9.44690738032784313e+05}},
    {126712764.8,  // Jupiter system barycentre
     {5.97499979553393841e+08, 4.08990378889014781e+08, 1.60756246068787366e+08,
      -6.82605378033766639e+05, 8.78843206812947406e+05, 3.93333192004858225e+05}},
    {37940585.2,  // Saturn system barycentre
     {9.57317524193648100e+08, 9.23319668883191347e+08, 3.40162794156683266e+08,
      -6.41322095235124696e+05, 5.26821823439056985e+05, 2.45175751476269652e+05}},
    {5794548.6,  // Uranus system barycentre
     {2.15790742344746637e+09, -1.87130691580533648e+09, -8.50106721715611935e+08,
      4.01443489280268201e+05, 3.67299563151367358e+05, 1.55189343558214692e+05}},
    {6836535.0,  // Neptune system barycentre
     {2.51397868930639172e+09, -3.43817011563056135e+09, -1.46985146760108161e+09,
      3.86658505161596113e+05, 2.48581856726539816e+05, 9.21197464730174688e+04}},
    {977.0,  // Pluto system barycentre
     {-1.47839948381702781e+09, -4.18597529324680519e+09, -8.60877924962029576e+08,
      4.53899276485796436e+05, -1.69696647905697988e+05, -1.89714437068451458e+05}},
};

// DE421's GMs of the Earth and the Moon (km^3/s^2): their sum is the Earth-Moon barycentre's.
constexpr double gm_earth_km3_s2 = 398600.436233;
constexpr double gm_moon_km3_s2 = 4902.800076;
// The Moon's share of the Earth-Moon pair's mass, and the Earth's.
constexpr double moon_share = gm_moon_km3_s2 / (gm_earth_km3_s2 + gm_moon_km3_s2);
constexpr double earth_share = gm_earth_km3_s2 / (gm_earth_km3_s2 + gm_moon_km3_s2);

// The Moon's geocentric state at JD 2451545.0 TDB, ICRF equatorial axes (km, km/day): ERFA's
// eraMoon98 series at that date (a few arcseconds), not fitted. What the Earth-Moon
// barycentre feels of the Moon is the shape of its orbit, which the integration itself gives;
// the Moon's phase drifts from DE430's by decades.
constexpr double moon_geocentric[6] = {
    -2.91605466379074787e+05, -2.66715233283151349e+05, -7.60990363274097908e+04,
    5.55997362376508027e+04,  -5.75480387593998894e+04, -2.60344525246241756e+04};

struct Gm {
  double v[n_integrated];
};
constexpr Gm make_gm() {
  Gm g{};
  for (int b = 0; b < n_bodies; ++b) g.v[b] = initial[b].gm_km3_s2 * gm_unit;
  g.v[earth] = gm_earth_km3_s2 * gm_unit;
  g.v[moon] = gm_moon_km3_s2 * gm_unit;
  return g;
}
constexpr Gm gm = make_gm();

// Substeps of the modified midpoint rule in the extrapolation's stages.
constexpr int stages = 8;
constexpr int substeps[stages] = {2, 4, 6, 8, 10, 12, 14, 16};

// The time derivative of the state y (each body: x, y, z, vx, vy, vz).
void derivative(const double* y, double* dy) {
  for (int b = 0; b < n_integrated; ++b) {
    for (int k = 0; k < 3; ++k) {
      dy[6 * b + k] = y[6 * b + 3 + k];
      dy[6 * b + 3 + k] = 0.0;
    }
  }
  // Newtonian gravity, pair by pair in a fixed order.
  for (int i = 0; i < n_integrated; ++i) {
    for (int j = i + 1; j < n_integrated; ++j) {
      const double d[3] = {y[6 * j] - y[6 * i], y[6 * j + 1] - y[6 * i + 1],
                           y[6 * j + 2] - y[6 * i + 2]};
      const double r2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
      const double inv_r3 = 1.0 / (r2 * std::sqrt(r2));
      const double fi = gm.v[j] * inv_r3;
      const double fj = gm.v[i] * inv_r3;
      for (int k = 0; k < 3; ++k) {
        dy[6 * i + 3 + k] += fi * d[k];
        dy[6 * j + 3 + k] -= fj * d[k];
      }
    }
  }
  // The Sun's Schwarzschild term on each planet, relative to the Sun:
  // mu / (c^2 r^3) ((4 mu / r - v^2) r + 4 (r.v) v), with the reaction on the Sun that keeps
  // the barycentre.
  const double mu = gm.v[0];
  for (int b = 1; b < n_integrated; ++b) {
    double r[3];
    double v[3];
    for (int k = 0; k < 3; ++k) {
      r[k] = y[6 * b + k] - y[k];
      v[k] = y[6 * b + 3 + k] - y[3 + k];
    }
    const double r2 = r[0] * r[0] + r[1] * r[1] + r[2] * r[2];
    const double rn = std::sqrt(r2);
    const double v2 = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    const double rv = r[0] * v[0] + r[1] * v[1] + r[2] * v[2];
    const double scale = mu * inv_c2 / (r2 * rn);
    const double cr = scale * (4.0 * mu / rn - v2);
    const double cv = scale * 4.0 * rv;
    const double ratio = gm.v[b] / mu;
    for (int k = 0; k < 3; ++k) {
      const double a = cr * r[k] + cv * v[k];
      dy[6 * b + 3 + k] += a;
      dy[3 + k] -= ratio * a;
    }
  }
}

// One modified midpoint integration of y over h in n substeps, into out.
void modified_midpoint(const double* y, const double* dy0, double h, int n, double* out) {
  const double sub = h / n;
  double z0[dim];
  double z1[dim];
  double f[dim];
  for (int k = 0; k < dim; ++k) {
    z0[k] = y[k];
    z1[k] = y[k] + sub * dy0[k];
  }
  for (int m = 1; m < n; ++m) {
    derivative(z1, f);
    for (int k = 0; k < dim; ++k) {
      const double next = z0[k] + 2.0 * sub * f[k];
      z0[k] = z1[k];
      z1[k] = next;
    }
  }
  derivative(z1, f);
  for (int k = 0; k < dim; ++k) out[k] = 0.5 * (z0[k] + z1[k] + sub * f[k]);
}

// One Gragg-Bulirsch-Stoer step of fixed order over h: each stage's midpoint result is
// extrapolated to zero substep by Neville's scheme in (h/n)^2. The table holds differences
// from y, which keeps the small increments' digits.
void gbs_step(const double* y, double h, double* out) {
  double dy0[dim];
  derivative(y, dy0);
  double table[stages][dim];
  for (int j = 0; j < stages; ++j) {
    modified_midpoint(y, dy0, h, substeps[j], table[j]);
    for (int k = 0; k < dim; ++k) table[j][k] -= y[k];
    // Neville: table[j - m] becomes the extrapolation of stages j - m .. j.
    for (int m = 1; m <= j; ++m) {
      const double ratio = static_cast<double>(substeps[j]) / substeps[j - m];
      const double denom = ratio * ratio - 1.0;
      for (int k = 0; k < dim; ++k) {
        table[j - m][k] = table[j - m + 1][k] + (table[j - m + 1][k] - table[j - m][k]) / denom;
      }
    }
  }
  for (int k = 0; k < dim; ++k) out[k] = y[k] + table[0][k];
}

}  // namespace

double solar_system_gm(int body) {
  if (body < 0 || body >= n_bodies) return std::nan("");
  // Body 3 is the Earth-Moon barycentre: the Earth and the Moon together.
  return initial[body].gm_km3_s2 * gm_unit;
}

namespace {

// The integration's starting state from the ten bodies' barycentric states (the Earth-Moon
// barycentre at 3) and the Moon's geocentric state (au, au/day).
void split_earth_moon(const double start[n_bodies][2][3], const double moon_pv[2][3],
                      double* state) {
  for (int b = 0; b < n_bodies; ++b) {
    for (int k = 0; k < 6; ++k) state[6 * b + k] = start[b][k / 3][k % 3];
  }
  for (int k = 0; k < 6; ++k) {
    const double rho = moon_pv[k / 3][k % 3];
    state[6 * moon + k] = start[earth][k / 3][k % 3] + earth_share * rho;
    state[6 * earth + k] = start[earth][k / 3][k % 3] - moon_share * rho;
  }
}

}  // namespace

void solar_system_initial_moon(double moon_pv[2][3]) {
  for (int k = 0; k < 6; ++k) moon_pv[k / 3][k % 3] = moon_geocentric[k] / au_km;
}

SolarSystem::SolarSystem() {
  double start[n_bodies][2][3];
  for (int b = 0; b < n_bodies; ++b) {
    for (int k = 0; k < 6; ++k) start[b][k / 3][k % 3] = initial[b].pv[k] / au_km;
  }
  double moon_pv[2][3];
  solar_system_initial_moon(moon_pv);
  State state{};
  split_earth_moon(start, moon_pv, state.data());
  forward_.push_back(state);
  backward_.push_back(state);
}

SolarSystem::SolarSystem(const double start[solar_system_bodies][2][3]) {
  double moon_pv[2][3];
  solar_system_initial_moon(moon_pv);
  State state{};
  split_earth_moon(start, moon_pv, state.data());
  forward_.push_back(state);
  backward_.push_back(state);
}

SolarSystem::SolarSystem(const double start[solar_system_bodies][2][3],
                         const double moon_pv[2][3]) {
  State state{};
  split_earth_moon(start, moon_pv, state.data());
  forward_.push_back(state);
  backward_.push_back(state);
}

const SolarSystem::State& SolarSystem::node(std::vector<State>& walk, std::int64_t index,
                                            double step) {
  const auto wanted = static_cast<std::size_t>(index);
  while (walk.size() <= wanted) {
    State next;
    gbs_step(walk.back().data(), step, next.data());
    ++steps_taken_;
    walk.push_back(next);
  }
  return walk[wanted];
}

SolarSystemStatus SolarSystem::state_at(double jd_tdb, State& state) {
  // Days from J2000, exact for any epoch given to a multiple of 2^-20 day or so; NaN fails.
  const double days = jd_tdb - j2000_jd;
  if (!(std::fabs(days) <= solar_system_span_days)) return SolarSystemStatus::outside_span;

  const bool forward = days >= 0.0;
  const double step = forward ? solar_system_step_days : -solar_system_step_days;
  // The node next to the epoch on J2000's side, and what is left from it (exact: the node's
  // time is a whole multiple of the step, below the epoch's magnitude).
  const auto index = static_cast<std::int64_t>(std::fabs(days) / solar_system_step_days);
  const double rest = days - static_cast<double>(index) * step;
  state = node(forward ? forward_ : backward_, index, step);  // a copy: the walk grows
  if (rest != 0.0) {
    State end;
    gbs_step(state.data(), rest, end.data());
    ++steps_taken_;
    state = end;
  }
  return SolarSystemStatus::ok;
}

SolarSystemStatus SolarSystem::barycentric_states(double jd_tdb,
                                                  double pv[solar_system_bodies][2][3]) {
  State state;
  const SolarSystemStatus status = state_at(jd_tdb, state);
  if (status != SolarSystemStatus::ok) return status;
  for (int b = 0; b < n_bodies; ++b) {
    for (int k = 0; k < 6; ++k) pv[b][k / 3][k % 3] = state[static_cast<std::size_t>(6 * b + k)];
  }
  // The Earth-Moon barycentre from the Earth and the Moon.
  for (int k = 0; k < 6; ++k) {
    const double e = state[static_cast<std::size_t>(6 * earth + k)];
    const double m = state[static_cast<std::size_t>(6 * moon + k)];
    pv[earth][k / 3][k % 3] = e + moon_share * (m - e);
  }
  return SolarSystemStatus::ok;
}

SolarSystemStatus SolarSystem::earth_and_moon(double jd_tdb, double earth_pv[2][3],
                                              double moon_pv[2][3]) {
  State state;
  const SolarSystemStatus status = state_at(jd_tdb, state);
  if (status != SolarSystemStatus::ok) return status;
  for (int k = 0; k < 6; ++k) {
    const double sun = state[static_cast<std::size_t>(k)];
    const double e = state[static_cast<std::size_t>(6 * earth + k)];
    const double m = state[static_cast<std::size_t>(6 * moon + k)];
    earth_pv[k / 3][k % 3] = e - sun;
    moon_pv[k / 3][k % 3] = m - e;
  }
  return SolarSystemStatus::ok;
}

SolarSystemStatus SolarSystem::heliocentric_state(std::int32_t body, double jd_tdb,
                                                  double pv[2][3]) {
  if (body < 1 || body >= n_bodies) return SolarSystemStatus::bad_body;
  double all[n_bodies][2][3];
  const SolarSystemStatus status = barycentric_states(jd_tdb, all);
  if (status != SolarSystemStatus::ok) return status;
  for (int row = 0; row < 2; ++row) {
    for (int k = 0; k < 3; ++k) pv[row][k] = all[body][row][k] - all[0][row][k];
  }
  return SolarSystemStatus::ok;
}

}  // namespace orbsieve
