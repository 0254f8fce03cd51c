#include "dynamics/solar_system.h"

#include <cmath>
#include <cstddef>

namespace orbsieve {
namespace {

constexpr int n_bodies = solar_system_bodies;
constexpr int dim = 6 * n_bodies;

// Units: the integration runs in au (IAU 2012, 149,597,870.7 km, DE430's) and days.
constexpr double au_km = 149597870.7;
constexpr double day_s = 86400.0;
constexpr double gm_unit = day_s * day_s / (au_km * au_km * au_km);  // km^3/s^2 to au^3/day^2

// The speed of light (au/day), for the Sun's post-Newtonian term.
constexpr double c_au_day = 299792.458 * day_s / au_km;
constexpr double inv_c2 = 1.0 / (c_au_day * c_au_day);

// The initial conditions: barycentric states at JD 2451545.0 TDB on the ICRF equatorial axes
// (km, km/day) and GMs (km^3/s^2) of the Sun and the nine system barycentres. The GMs are
// JPL's DE421 (the Earth-Moon GM is the Earth's 398600.436233 plus the Moon's 4902.800076).
// The states are DE421's (the project's shared data, de421-j2000-states.csv, extracted with
// python3-jplephem from a one-year DE421 excerpt) corrected by a least-squares fit to DE430's
// published test points 1900-2100 (tests/data/jpl_testpo), as bench/fit_solar_system prints
// them: the nine heliocentric states fitted, the Sun's placed so that the ten bodies'
// barycentre is at the origin and at rest. The corrections reach 2e-6 au for Uranus, Neptune
// and Pluto, whose DE421 states differ from DE430's by that much, and they also take up what
// the model leaves out (the asteroids, the Sun's oblateness) over 1900-2100.
struct Initial {
  double gm_km3_s2;
  double pv[6];
};
constexpr Initial initial[n_bodies] = {
    {132712440040.944,  // Sun
     {-1.06759888152691675e+06, -3.95988832194319868e+05, -1.38071015996740869e+05,
      8.04605833969583045e+02, -1.01101119364824922e+03, -4.53708146701507985e+02}},
    {22032.09,  // Mercury system barycentre
     {-2.05293233577599376e+07, -6.03239554981111735e+07, -3.01308452944603190e+07,
      3.19717199169260357e+06, -7.37975018900459632e+05, -7.25619137514626374e+05}},
    {324858.592,  // Venus system barycentre
     {-1.08524092954436973e+08, -7.31851778287742566e+06, 3.54811594556332612e+06,
      1.20201289688584540e+05, -2.76735052189932531e+06, -1.25254829478258593e+06}},
    {403503.236309,  // Earth-Moon barycentre
     {-2.75701768791418076e+07, 1.32358187026931509e+08, 5.74177241776326522e+07,
      -2.57274386373033561e+06, -4.35270228497697448e+05, -1.88723687688412378e+05}},
    {42828.375214,  // Mars system barycentre
     {2.06980542357197106e+08, -1.86376103014175402e+05, -5.66723580210326333e+06,
      1.01259564649243941e+05, 2.06553957416871190e+06, 9.44690750028864248e+05}},
    {126712764.8,  // Jupiter system barycentre
     {5.97499979879513025e+08, 4.08990381768580198e+08, 1.60756246274613738e+08,
      -6.82605377933011274e+05, 8.78843203724971740e+05, 3.93333190480469784e+05}},
    {37940585.2,  // Saturn system barycentre
     {9.57317524727083206e+08, 9.23319669320164680e+08, 3.40162794370931506e+08,
      -6.41322094713310711e+05, 5.26821823427793803e+05, 2.45175751254133997e+05}},
    {5794548.6,  // Uranus system barycentre
     {2.15790742365478802e+09, -1.87130691577863765e+09, -8.50106720356893301e+08,
      4.01443489243949647e+05, 3.67299563297996589e+05, 1.55189343532124010e+05}},
    {6836535.0,  // Neptune system barycentre
     {2.51397868692409039e+09, -3.43817011736013412e+09, -1.46985146709852290e+09,
      3.86658505323232617e+05, 2.48581856533308805e+05, 9.21197464134190232e+04}},
    {977.0,  // Pluto system barycentre
     {-1.47839948444264245e+09, -4.18597529188600588e+09, -8.60877924809178233e+08,
      4.53899276546266919e+05, -1.69696648022443260e+05, -1.89714437106979196e+05}},
};

struct Gm {
  double v[n_bodies];
};
constexpr Gm make_gm() {
  Gm g{};
  for (int b = 0; b < n_bodies; ++b) g.v[b] = initial[b].gm_km3_s2 * gm_unit;
  return g;
}
constexpr Gm gm = make_gm();

// Substeps of the modified midpoint rule in the extrapolation's stages.
constexpr int stages = 8;
constexpr int substeps[stages] = {2, 4, 6, 8, 10, 12, 14, 16};

// The time derivative of the state y (each body: x, y, z, vx, vy, vz).
void derivative(const double* y, double* dy) {
  for (int b = 0; b < n_bodies; ++b) {
    for (int k = 0; k < 3; ++k) {
      dy[6 * b + k] = y[6 * b + 3 + k];
      dy[6 * b + 3 + k] = 0.0;
    }
  }
  // Newtonian gravity, pair by pair in a fixed order.
  for (int i = 0; i < n_bodies; ++i) {
    for (int j = i + 1; j < n_bodies; ++j) {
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
  // The Earth and the Moon are one point at their barycentre, but the Sun pulls the pair
  // harder than it would their total mass there: averaged over the Moon's orbit, the pair's
  // quadrupole adds 3/4 mu f <rho^2> / R^4 towards the Sun (f = m_E m_M / (m_E + m_M)^2,
  // <rho^2> the mean square Earth-Moon distance), 5.9e-8 of the Sun's pull. Left out, the
  // barycentre's mean motion drifts by 4.7e-5 au in a century.
  {
    constexpr double gm_e = 398600.436233;  // DE421's Earth and Moon (km^3/s^2)
    constexpr double gm_m = 4902.800076;
    constexpr double f = gm_e * gm_m / ((gm_e + gm_m) * (gm_e + gm_m));
    // Mean of rho^2 from the Moon's mean distance (385,000.56 km) and its three largest
    // periodic terms (20,905, 3,699 and 2,956 km): r0^2 + sum of amplitude^2 / 2, in km^2.
    constexpr double rho2 = 1.48455e11 / (au_km * au_km);
    constexpr int emb = 3;
    double r[3];
    for (int k = 0; k < 3; ++k) r[k] = y[6 * emb + k] - y[k];
    const double r2 = r[0] * r[0] + r[1] * r[1] + r[2] * r[2];
    const double c = -0.75 * gm.v[0] * f * rho2 / (r2 * r2 * std::sqrt(r2));
    const double ratio = gm.v[emb] / gm.v[0];
    for (int k = 0; k < 3; ++k) {
      dy[6 * emb + 3 + k] += c * r[k];
      dy[3 + k] -= ratio * c * r[k];
    }
  }
  // The Sun's Schwarzschild term on each planet, relative to the Sun:
  // mu / (c^2 r^3) ((4 mu / r - v^2) r + 4 (r.v) v), with the reaction on the Sun that keeps
  // the barycentre.
  const double mu = gm.v[0];
  for (int b = 1; b < n_bodies; ++b) {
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
  return gm.v[body];
}

SolarSystem::SolarSystem() {
  State start{};
  for (int b = 0; b < n_bodies; ++b) {
    for (int k = 0; k < 6; ++k) start[static_cast<std::size_t>(6 * b + k)] = initial[b].pv[k] / au_km;
  }
  forward_.push_back(start);
  backward_.push_back(start);
}

SolarSystem::SolarSystem(const double start[solar_system_bodies][2][3]) {
  State state{};
  for (int b = 0; b < n_bodies; ++b) {
    for (int k = 0; k < 6; ++k) state[static_cast<std::size_t>(6 * b + k)] = start[b][k / 3][k % 3];
  }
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

SolarSystemStatus SolarSystem::barycentric_states(double jd_tdb,
                                                  double pv[solar_system_bodies][2][3]) {
  // Days from J2000, exact for any epoch given to a multiple of 2^-20 day or so; NaN fails.
  const double days = jd_tdb - j2000_jd;
  if (!(std::fabs(days) <= solar_system_span_days)) return SolarSystemStatus::outside_span;

  const bool forward = days >= 0.0;
  const double step = forward ? solar_system_step_days : -solar_system_step_days;
  // The node next to the epoch on J2000's side, and what is left from it (exact: the node's
  // time is a whole multiple of 8 days, below the epoch's magnitude).
  const auto index = static_cast<std::int64_t>(std::fabs(days) / solar_system_step_days);
  const double rest = days - static_cast<double>(index) * step;
  State state = node(forward ? forward_ : backward_, index, step);  // a copy: the walk grows
  if (rest != 0.0) {
    State end;
    gbs_step(state.data(), rest, end.data());
    ++steps_taken_;
    state = end;
  }
  for (int b = 0; b < n_bodies; ++b) {
    for (int k = 0; k < 3; ++k) {
      pv[b][0][k] = state[static_cast<std::size_t>(6 * b + k)];
      pv[b][1][k] = state[static_cast<std::size_t>(6 * b + 3 + k)];
    }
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
