#include "dynamics/small_body.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "dynamics/constants.h"

namespace orbsieve {
namespace {

constexpr int n_bodies = solar_system_bodies;  // the Sun and the nine barycentres
constexpr int n_planets = n_bodies - 1;
constexpr int axes = 3;
constexpr int powers = 6;  // quintic Hermite
constexpr std::size_t interval_size = static_cast<std::size_t>(n_planets * axes * powers);

// The speed of light in au/day (au of 149,597,870.7 km), for the Sun's post-Newtonian term.
constexpr double c_au_day = 299792.458 * 86400.0 / 149597870.7;
constexpr double inv_c2 = 1.0 / (c_au_day * c_au_day);

// ---------------------------------------------------------------------------------------------
// The collocation's constants.
//
// A step of length h from time t0 holds the acceleration as the polynomial of degree 7 in
// tau = (t - t0) / h through its values F_i at the eight Gauss-Radau nodes tau_0 = 0 < tau_1
// < ... < tau_7 < 1 (tau_0 and the roots of P_7 + P_8 on [-1, 1] mapped to [0, 1]). Then
//   x(tau) = x0 + h tau v0 + h^2 sum_i F_i X_i(tau),   X_i(tau) = int_0^tau (tau - u) L_i(u) du
//   v(tau) = v0 + h sum_i F_i V_i(tau),                V_i(tau) = int_0^tau L_i(u) du
// with L_i the Lagrange basis of the nodes. The end of the step (tau = 1) is exact to order 15.

constexpr int radau_nodes = 8;
constexpr long double radau[radau_nodes] = {
    0.0L,
    0.0562625605369221464656521910318L,
    0.180240691736892364987579942780L,
    0.352624717113169637373907769648L,
    0.547153626330555383001448554766L,
    0.734210177215410531523210605558L,
    0.885320946839095768090359771030L,
    0.977520613561287501891174488626L,
};

// Five-point Gauss-Legendre rule on [-1, 1]: exact for the degree-8 integrands above.
constexpr long double gl_x[5] = {-0.906179845938663992797626878299L,
                                 -0.538469310105683091036314420700L, 0.0L,
                                 0.538469310105683091036314420700L,
                                 0.906179845938663992797626878299L};
constexpr long double gl_w[5] = {0.236926885056189087514264040720L,
                                 0.478628670499366468041291514836L,
                                 0.568888888888888888888888888889L,
                                 0.478628670499366468041291514836L,
                                 0.236926885056189087514264040720L};

constexpr long double lagrange(int i, long double u) {
  long double value = 1.0L;
  for (int j = 0; j < radau_nodes; ++j) {
    if (j != i) value *= (u - radau[j]) / (radau[i] - radau[j]);
  }
  return value;
}

struct Collocation {
  // Rows 1..7 the nodes, row 8 the step's end (tau = 1); row 0 unused (zero).
  double x[radau_nodes + 1][radau_nodes];
  double v[radau_nodes + 1][radau_nodes];
  // sum_i F_i top[i] is the coefficient of tau^7 in the acceleration's polynomial.
  double top[radau_nodes];
  double tau[radau_nodes + 1];
};

constexpr Collocation make_collocation() {
  Collocation c{};
  for (int row = 0; row <= radau_nodes; ++row) {
    const long double end = row == radau_nodes ? 1.0L : radau[row];
    c.tau[row] = static_cast<double>(end);
    for (int i = 0; i < radau_nodes; ++i) {
      long double sx = 0.0L;
      long double sv = 0.0L;
      for (int q = 0; q < 5; ++q) {
        const long double u = 0.5L * end * (gl_x[q] + 1.0L);
        const long double l = lagrange(i, u);
        sv += gl_w[q] * l;
        sx += gl_w[q] * (end - u) * l;
      }
      c.x[row][i] = static_cast<double>(0.5L * end * sx);
      c.v[row][i] = static_cast<double>(0.5L * end * sv);
    }
  }
  for (int i = 0; i < radau_nodes; ++i) {
    long double d = 1.0L;
    for (int j = 0; j < radau_nodes; ++j) {
      if (j != i) d *= radau[i] - radau[j];
    }
    c.top[i] = static_cast<double>(1.0L / d);
  }
  return c;
}

constexpr Collocation colloc = make_collocation();

// The Lagrange basis of the nodes at tau, all eight at once (used only to predict a step's
// accelerations from the step before): l[i] = top[i] * prod_{j != i} (tau - tau_j).
void lagrange_at(double tau, double l[radau_nodes]) {
  double before[radau_nodes];
  double product = 1.0;
  for (int i = 0; i < radau_nodes; ++i) {
    before[i] = product;
    product *= tau - colloc.tau[i];
  }
  product = 1.0;
  for (int i = radau_nodes - 1; i >= 0; --i) {
    l[i] = colloc.top[i] * before[i] * product;
    product *= tau - colloc.tau[i];
  }
}

// ---------------------------------------------------------------------------------------------
// The forces.

struct Forces {
  const PlanetTable& table;
  const SmallBodyModel& model;
  double gm[n_bodies];
  double epoch_jd;  // the propagation's epoch; times below are days from it
  bool collided = false;
  std::int64_t evaluations = 0;

  // The planets at `days` from the epoch: their positions and the Sun's acceleration by them
  // (the heliocentric frame's indirect term). They depend on the time alone, so a step finds
  // them once for each of its nodes, whatever the corrector's passes.
  struct At {
    double pos[n_planets][3];
    double sun[3];
  };
  void planets_at(double days, At& at) {
    at.sun[0] = at.sun[1] = at.sun[2] = 0.0;
    if (!model.planets) return;
    // Covered: the caller checked both ends, and the steps stay between them.
    if (table.positions(epoch_jd, days, at.pos) != SmallBodyStatus::ok) {
      collided = true;  // cannot happen; fail rather than read nothing
      return;
    }
    for (int p = 0; p < n_planets; ++p) {
      const double* r = at.pos[p];
      const double r2 = r[0] * r[0] + r[1] * r[1] + r[2] * r[2];
      const double g = gm[p + 1] / (r2 * std::sqrt(r2));
      for (int k = 0; k < 3; ++k) at.sun[k] += g * r[k];
    }
  }

  // Heliocentric acceleration of the object at x, v, with the planets `at` its time.
  void operator()(const At& at, const double x[3], const double v[3], double a[3]) {
    ++evaluations;
    const double r2 = x[0] * x[0] + x[1] * x[1] + x[2] * x[2];
    const double r = std::sqrt(r2);
    const double mu = gm[0];
    const double sun = -mu / (r2 * r);
    for (int k = 0; k < 3; ++k) a[k] = sun * x[k];
    if (r2 < 1e-16) collided = true;
    if (model.sun_relativity) {
      const double v2 = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
      const double rv = x[0] * v[0] + x[1] * v[1] + x[2] * v[2];
      const double scale = mu * inv_c2 / (r2 * r);
      const double cr = scale * (4.0 * mu / r - v2);
      const double cv = scale * 4.0 * rv;
      for (int k = 0; k < 3; ++k) a[k] += cr * x[k] + cv * v[k];
    }
    if (!model.planets) return;
    for (int p = 0; p < n_planets; ++p) {
      const double d[3] = {at.pos[p][0] - x[0], at.pos[p][1] - x[1], at.pos[p][2] - x[2]};
      const double d2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
      if (d2 < 1e-16) collided = true;
      const double g = gm[p + 1] / (d2 * std::sqrt(d2));
      for (int k = 0; k < 3; ++k) a[k] += g * d[k];
    }
    for (int k = 0; k < 3; ++k) a[k] -= at.sun[k];
  }
};

bool finite3(const double v[3]) {
  return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The planet table.

PlanetTable::PlanetTable(SolarSystem& system, double first_jd_tdb, double last_jd_tdb) {
  if (!std::isfinite(first_jd_tdb) || !std::isfinite(last_jd_tdb) ||
      first_jd_tdb > last_jd_tdb) {
    status_ = SmallBodyStatus::bad_input;
    return;
  }
  const double first_days = first_jd_tdb - j2000_jd;
  const double last_days = last_jd_tdb - j2000_jd;
  if (std::fabs(first_days) > solar_system_span_days ||
      std::fabs(last_days) > solar_system_span_days) {
    status_ = SmallBodyStatus::outside_span;
    return;
  }
  const auto first_node = static_cast<std::int64_t>(std::floor(first_days / step_days));
  auto last_node = static_cast<std::int64_t>(std::ceil(last_days / step_days));
  if (last_node == first_node) ++last_node;  // at least one interval
  const std::int64_t nodes = last_node - first_node + 1;

  // Each node's heliocentric position, velocity and acceleration, scaled to the interval's
  // local time (velocity times step, acceleration times step squared).
  double gm[n_bodies];
  for (int b = 0; b < n_bodies; ++b) gm[b] = solar_system_gm(b);
  std::vector<double> node_data(static_cast<std::size_t>(nodes) * n_planets * 9);
  for (std::int64_t n = 0; n < nodes; ++n) {
    double pv[n_bodies][2][3];
    const double jd = j2000_jd + static_cast<double>(first_node + n) * step_days;
    if (system.barycentric_states(jd, pv) != SolarSystemStatus::ok) {
      status_ = SmallBodyStatus::outside_span;  // a widened end just past the span
      return;
    }
    double acc[n_bodies][3] = {};
    for (int i = 0; i < n_bodies; ++i) {
      for (int j = i + 1; j < n_bodies; ++j) {
        const double d[3] = {pv[j][0][0] - pv[i][0][0], pv[j][0][1] - pv[i][0][1],
                             pv[j][0][2] - pv[i][0][2]};
        const double r2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
        const double inv_r3 = 1.0 / (r2 * std::sqrt(r2));
        for (int k = 0; k < 3; ++k) {
          acc[i][k] += gm[j] * inv_r3 * d[k];
          acc[j][k] -= gm[i] * inv_r3 * d[k];
        }
      }
    }
    for (int p = 0; p < n_planets; ++p) {
      double* out = &node_data[(static_cast<std::size_t>(n) * n_planets + static_cast<std::size_t>(p)) * 9];
      for (int k = 0; k < 3; ++k) {
        out[k] = pv[p + 1][0][k] - pv[0][0][k];
        out[3 + k] = (pv[p + 1][1][k] - pv[0][1][k]) * step_days;
        out[6 + k] = (acc[p + 1][k] - acc[0][k]) * (step_days * step_days);
      }
    }
  }

  // The quintic Hermite polynomial of each interval, body and axis, in u in [0, 1].
  intervals_ = nodes - 1;
  coefficients_.resize(static_cast<std::size_t>(intervals_) * interval_size);
  for (std::int64_t n = 0; n < intervals_; ++n) {
    for (int p = 0; p < n_planets; ++p) {
      const double* a = &node_data[(static_cast<std::size_t>(n) * n_planets + static_cast<std::size_t>(p)) * 9];
      const double* b = a + n_planets * 9;
      for (int k = 0; k < 3; ++k) {
        const double dp = b[k] - a[k];
        const double d0 = a[3 + k];
        const double d1 = b[3 + k];
        const double s0 = a[6 + k];
        const double s1 = b[6 + k];
        double* c = &coefficients_[static_cast<std::size_t>(n) * interval_size +
                                   static_cast<std::size_t>((p * axes + k) * powers)];
        c[0] = a[k];
        c[1] = d0;
        c[2] = 0.5 * s0;
        c[3] = 10.0 * dp - 6.0 * d0 - 4.0 * d1 - 0.5 * (3.0 * s0 - s1);
        c[4] = -15.0 * dp + 8.0 * d0 + 7.0 * d1 + 0.5 * (3.0 * s0 - 2.0 * s1);
        c[5] = 6.0 * dp - 3.0 * d0 - 3.0 * d1 - 0.5 * (s0 - s1);
      }
    }
  }
  first_node_ = first_node;
  status_ = SmallBodyStatus::ok;
}

double PlanetTable::first_jd_tdb() const {
  if (status_ != SmallBodyStatus::ok) return std::nan("");
  return j2000_jd + static_cast<double>(first_node_) * step_days;
}

double PlanetTable::last_jd_tdb() const {
  if (status_ != SmallBodyStatus::ok) return std::nan("");
  return j2000_jd + static_cast<double>(first_node_ + intervals_) * step_days;
}

bool PlanetTable::covers(double jd_tdb) const {
  return status_ == SmallBodyStatus::ok && jd_tdb >= first_jd_tdb() && jd_tdb <= last_jd_tdb();
}

SmallBodyStatus PlanetTable::positions(double jd_tdb, double pos[solar_system_bodies - 1][3]) const {
  return positions(jd_tdb, 0.0, pos);
}

SmallBodyStatus PlanetTable::positions(double base_jd_tdb, double days,
                                       double pos[solar_system_bodies - 1][3]) const {
  if (status_ != SmallBodyStatus::ok) return SmallBodyStatus::outside_span;
  // Days from the first node, as whole intervals and a remainder: base - J2000 is exact (the
  // two within a factor of two), and so are the whole intervals taken from it; only the
  // remainder plus `days` rounds, at the size of `days`.
  const double from_first =
      (base_jd_tdb - j2000_jd) - static_cast<double>(first_node_) * step_days;
  const double whole = std::floor(from_first / step_days);
  const double rest = (from_first - whole * step_days) + days;
  const double more = std::floor(rest / step_days);
  double u = (rest - more * step_days) / step_days;
  double interval = whole + more;
  // The end nodes themselves, and dates a rounding away from them, take the end intervals.
  constexpr double slack = 1e-9;
  if (interval == static_cast<double>(intervals_) && u <= slack) {
    interval -= 1.0;
    u = 1.0;
  } else if (interval == -1.0 && u >= 1.0 - slack) {
    interval = 0.0;
    u = 0.0;
  }
  if (!(interval >= 0.0 && interval < static_cast<double>(intervals_))) {
    return SmallBodyStatus::outside_span;
  }
  const auto index = static_cast<std::int64_t>(interval);
  const double* c = &coefficients_[static_cast<std::size_t>(index) * interval_size];
  for (int p = 0; p < n_planets; ++p) {
    for (int k = 0; k < 3; ++k, c += powers) {
      pos[p][k] = c[0] + u * (c[1] + u * (c[2] + u * (c[3] + u * (c[4] + u * c[5]))));
    }
  }
  return SmallBodyStatus::ok;
}

// ---------------------------------------------------------------------------------------------
// One object's propagation.

SmallBodyStatus propagate_small_body(const PlanetTable& planets, const double pv[2][3],
                                     double epoch_jd_tdb, double jd_tdb, double out[2][3],
                                     const SmallBodyModel& model, SmallBodyStats* stats) {
  if (stats != nullptr) *stats = SmallBodyStats{};
  if (!finite3(pv[0]) || !finite3(pv[1]) || !std::isfinite(epoch_jd_tdb) ||
      !std::isfinite(jd_tdb) || !(model.tolerance > 0.0) ||
      (pv[0][0] == 0.0 && pv[0][1] == 0.0 && pv[0][2] == 0.0)) {
    return SmallBodyStatus::bad_input;
  }
  if (!planets.covers(epoch_jd_tdb) || !planets.covers(jd_tdb)) {
    return SmallBodyStatus::outside_span;
  }
  const double span = jd_tdb - epoch_jd_tdb;
  if (span == 0.0) {
    for (int row = 0; row < 2; ++row) {
      for (int k = 0; k < 3; ++k) out[row][k] = pv[row][k];
    }
    return SmallBodyStatus::ok;
  }

  Forces force{planets, model, {}, epoch_jd_tdb};
  for (int b = 0; b < n_bodies; ++b) force.gm[b] = solar_system_gm(b);

  // Step limits and the step control's factors.
  constexpr std::int64_t max_steps = 1000000;
  constexpr double min_step = 1e-9;      // days
  constexpr double safety = 0.25;        // a step wanting to shrink below this is redone
  constexpr int max_iterations = 12;     // predictor-corrector passes a step
  // The corrector stops once a pass changes no acceleration by more than this part of the
  // largest: what is left moves a position by less than 1e-15 au a step.
  constexpr double converged = 1e-11;

  double x[3] = {pv[0][0], pv[0][1], pv[0][2]};
  double v[3] = {pv[1][0], pv[1][1], pv[1][2]};
  const double direction = span > 0.0 ? 1.0 : -1.0;
  double t = 0.0;  // days from the epoch

  // The first step: a tenth of the time scale of the orbit at the object's distance.
  const double r0 = std::sqrt(x[0] * x[0] + x[1] * x[1] + x[2] * x[2]);
  double h = direction * std::min(std::fabs(span), 0.1 * std::sqrt(r0 * r0 * r0 / force.gm[0]));

  // The last polynomial tried (accepted or not), for predicting the next step's values.
  double prev_f[radau_nodes][3] = {};
  double prev_t = 0.0;
  double prev_h = 0.0;
  bool have_prev = false;

  std::int64_t steps = 0;
  std::int64_t rejected = 0;
  SmallBodyStatus status = SmallBodyStatus::ok;
  double f[radau_nodes][3];
  Forces::At at[radau_nodes];
  force.planets_at(t, at[0]);
  force(at[0], x, v, f[0]);
  while (true) {
    const double remaining = span - t;
    bool last = false;
    if (std::fabs(h) >= std::fabs(remaining)) {
      h = remaining;
      last = true;
    }
    // The shortest step worth taking, from the state at the step's start.
    double floor_step = 0.0;
    {
      double nearest2 = x[0] * x[0] + x[1] * x[1] + x[2] * x[2];
      if (model.planets) {
        for (int p = 0; p < n_planets; ++p) {
          const double d[3] = {at[0].pos[p][0] - x[0], at[0].pos[p][1] - x[1],
                               at[0].pos[p][2] - x[2]};
          nearest2 = std::min(nearest2, d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        }
      }
      const double speed = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
      if (speed > 0.0) floor_step = std::min(0.01 * std::sqrt(nearest2) / speed, 1e-3);
    }
    // Predict the accelerations at the nodes.
    for (int i = 1; i < radau_nodes; ++i) {
      if (have_prev) {
        double l[radau_nodes];
        lagrange_at((t + h * colloc.tau[i] - prev_t) / prev_h, l);
        for (int k = 0; k < 3; ++k) f[i][k] = 0.0;
        for (int j = 0; j < radau_nodes; ++j) {
          for (int k = 0; k < 3; ++k) f[i][k] += l[j] * prev_f[j][k];
        }
      } else {
        for (int k = 0; k < 3; ++k) f[i][k] = f[0][k];
      }
      force.planets_at(t + h * colloc.tau[i], at[i]);
    }
    // Correct, node by node with the newest values, until the accelerations settle. A pass
    // that changes them no less than the one before means the step is too long to converge.
    double previous_change = HUGE_VAL;
    double change = HUGE_VAL;
    double scale = 0.0;
    bool settled = false;
    for (int pass = 0; pass < max_iterations; ++pass) {
      change = 0.0;
      scale = 0.0;
      for (int j = 1; j < radau_nodes; ++j) {
        double xj[3];
        double vj[3];
        for (int k = 0; k < 3; ++k) {
          double sx = 0.0;
          double sv = 0.0;
          for (int i = 0; i < radau_nodes; ++i) {
            sx += colloc.x[j][i] * f[i][k];
            sv += colloc.v[j][i] * f[i][k];
          }
          xj[k] = x[k] + h * (colloc.tau[j] * v[k] + h * sx);
          vj[k] = v[k] + h * sv;
        }
        double fj[3];
        force(at[j], xj, vj, fj);
        for (int k = 0; k < 3; ++k) {
          change = std::max(change, std::fabs(fj[k] - f[j][k]));
          scale = std::max(scale, std::fabs(fj[k]));
          f[j][k] = fj[k];
        }
      }
      if (!std::isfinite(change) || !std::isfinite(scale)) break;
      if (change <= scale * converged) {
        settled = true;
        break;
      }
      if (pass >= 1 && change >= previous_change) break;
      previous_change = change;
    }
    if (force.collided) {
      status = SmallBodyStatus::failed;
      break;
    }
    // The size of the polynomial's highest term sets the next step.
    double top = 0.0;
    double size = 0.0;
    for (int k = 0; k < 3; ++k) {
      double c = 0.0;
      for (int i = 0; i < radau_nodes; ++i) c += colloc.top[i] * f[i][k];
      top = std::max(top, std::fabs(c));
      for (int i = 0; i < radau_nodes; ++i) size = std::max(size, std::fabs(f[i][k]));
    }
    double next = 4.0 * h;
    if (top > 0.0 && size > 0.0) {
      const double grow = std::pow(model.tolerance / (top / size), 1.0 / 7.0);
      if (std::isfinite(grow)) next = h * std::min(grow, 4.0);
    }
    // Deep in an encounter the highest term's size meets the rounding of the accelerations
    // (near 1e-10 of them at 40,000 km from the Earth), and a tight tolerance would shrink
    // the steps for ever. No step need be shorter than a hundredth of the time the object
    // takes to cross its distance from the nearest body's centre, nor than 0.001 day (the
    // fastest planet, Mercury, turns 0.004 degrees in it): below both the term is noise.
    if (std::fabs(next) < floor_step) next = direction * std::min(floor_step, 4.0 * std::fabs(h));
    for (int i = 0; i < radau_nodes; ++i) {
      for (int k = 0; k < 3; ++k) prev_f[i][k] = f[i][k];
    }
    prev_t = t;
    prev_h = h;
    have_prev = true;

    if (!settled || !std::isfinite(next) || std::fabs(next) < safety * std::fabs(h)) {
      // Redo shorter.
      ++rejected;
      h = settled && std::isfinite(next) ? next : 0.5 * h;
      if (std::fabs(h) < min_step || rejected > max_steps) {
        status = SmallBodyStatus::failed;
        break;
      }
      continue;
    }

    // Accept: the state at the step's end.
    for (int k = 0; k < 3; ++k) {
      double sx = 0.0;
      double sv = 0.0;
      for (int i = 0; i < radau_nodes; ++i) {
        sx += colloc.x[radau_nodes][i] * f[i][k];
        sv += colloc.v[radau_nodes][i] * f[i][k];
      }
      x[k] = x[k] + h * (v[k] + h * sx);
      v[k] = v[k] + h * sv;
    }
    t = last ? span : t + h;
    ++steps;
    if (!finite3(x) || !finite3(v)) {
      status = SmallBodyStatus::failed;
      break;
    }
    if (last) break;
    if (steps >= max_steps || std::fabs(next) < min_step) {
      status = SmallBodyStatus::failed;
      break;
    }
    h = next;
    force.planets_at(t, at[0]);
    force(at[0], x, v, f[0]);
  }

  if (stats != nullptr) {
    stats->steps = steps;
    stats->rejected = rejected;
    stats->evaluations = force.evaluations;
  }
  if (status != SmallBodyStatus::ok) return status;
  for (int k = 0; k < 3; ++k) {
    out[0][k] = x[k];
    out[1][k] = v[k];
  }
  return SmallBodyStatus::ok;
}

}  // namespace orbsieve
