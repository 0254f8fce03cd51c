/*
 * Builds a ConicOrbit from a comet line's perihelion-based elements and evaluates the Tisserand
 * parameter in its q form. comet_orbit copies q, e and the three angles, turns T and the epoch
 * into Julian dates, and sets is_orbit from can_be_orbit plus finite dates. It then derives a for
 * every conic, and Q, n and M only for ellipses, giving open orbits infinity or NaN for those
 * three. tisserand_q applies the same validity check and returns NaN where it fails.
 */
#include "dynamics/conic.h"

#include <cmath>
#include <limits>
#include <numbers>

#include "catalogue/pacjd.h"
#include "dynamics/constants.h"

namespace orbsieve {
namespace {

constexpr double degrees_per_radian = 180.0 / std::numbers::pi;

// A NaN q or e already fails the two comparisons; the isfinite calls add the infinite cases and
// the three angles.
bool can_be_orbit(double q_au, double e, double incl, double argper, double node) {
  return q_au > 0.0 && e >= 0.0 && std::isfinite(q_au) && std::isfinite(e) &&
         std::isfinite(incl) && std::isfinite(argper) && std::isfinite(node);
}

}  // namespace

ConicOrbit comet_orbit(const CometRecord& r) {
  ConicOrbit o;
  o.q_au = r.perihelion_au;
  o.e = r.eccentricity;
  o.incl_deg = r.inclination;
  o.argper_deg = r.arg_perihelion;
  o.node_deg = r.node;
  o.perihelion_jd = calendar_jd(r.peri_year, r.peri_month, r.peri_day);
  // A blank epoch: the elements hold at T.
  o.epoch_jd = r.epoch_year == 0
                   ? o.perihelion_jd
                   : calendar_jd(r.epoch_year, r.epoch_month, static_cast<double>(r.epoch_day));
  o.is_orbit = can_be_orbit(o.q_au, o.e, o.incl_deg, o.argper_deg, o.node_deg) &&
               std::isfinite(o.perihelion_jd) && std::isfinite(o.epoch_jd);

  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  constexpr double inf = std::numeric_limits<double>::infinity();
  // a as JPL writes it: negative for a hyperbola, none for a parabola.
  o.a_au = o.e == 1.0 ? nan : o.q_au / (1.0 - o.e);
  // Open orbits return here with a already set, negative when e > 1.
  if (!o.closed()) {
    o.aphelion_au = inf;
    o.mean_motion_deg = nan;
    o.mean_anomaly_deg = nan;
    return o;
  }
  o.aphelion_au = o.a_au * (1.0 + o.e);
  o.mean_motion_deg = gauss_k * std::pow(o.a_au, -1.5) * degrees_per_radian;
  // M at the epoch, brought into 0..360.
  double m = std::fmod(o.mean_motion_deg * (o.epoch_jd - o.perihelion_jd), 360.0);
  if (m < 0.0) m += 360.0;
  if (m >= 360.0) m = 0.0;  // a tiny negative value rounds up to 360
  o.mean_anomaly_deg = m;
  return o;
}

double tisserand_q(const PlanetOrbit& planet, double q_au, double e, double incl_deg) {
  if (!can_be_orbit(q_au, e, incl_deg, 0.0, 0.0)) return std::numeric_limits<double>::quiet_NaN();
  return planet.a_p * (1.0 - e) / q_au +
         2.0 * std::cos(incl_deg * OrbitConstants::deg) * std::sqrt(q_au * (1.0 + e) / planet.a_p);
}

}  // namespace orbsieve
