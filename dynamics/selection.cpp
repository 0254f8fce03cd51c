#include "dynamics/selection.h"

#include <cstdint>
#include <cmath>
#include <limits>

#include "catalogue/mpc_flags.h"
#include "dynamics/moid.h"
#include "dynamics/orbit_class.h"

namespace orbsieve {
namespace {

// Closed window; any comparison with NaN is false, so NaN never passes.
bool inside(double value, double min, double max) { return min <= value && value <= max; }

// The longitudes are brought below 360 by one subtraction at most, and only above 360.
double reduce_once(double degrees) { return degrees > 360.0 ? degrees - 360.0 : degrees; }

// An end at the largest double or beyond is open.
bool open_above(double max) { return max >= std::numeric_limits<double>::max(); }
bool open_below(double min) { return min <= -std::numeric_limits<double>::max(); }

// A value that may be +infinity (a and Q of an open orbit): it passes an open upper end.
bool inside_or_unbounded(double value, double min, double max) {
  if (value == std::numeric_limits<double>::infinity()) return min <= value && open_above(max);
  return inside(value, min, max);
}

// A value that may not exist (NaN): it passes only a window open at both ends.
bool inside_or_open(double value, double min, double max, bool exists) {
  if (!exists) return open_below(min) && open_above(max);
  return inside(value, min, max);
}

}  // namespace

bool select_comet(const ConicOrbit& o, double h_mag, const SearchLimits& limits,
                  const PlanetOrbit* planet, DerivedElements& derived) {
  const bool closed = o.closed();
  const double a = closed ? o.a_au : std::numeric_limits<double>::infinity();

  // Catalogued and derived elements, in the order of select_object.
  // A blank H does not exist (NaN).
  if (!inside_or_open(h_mag, limits.h_min, limits.h_max, !std::isnan(h_mag))) return false;
  if (!inside_or_unbounded(a, limits.a_min, limits.a_max)) return false;
  if (!inside(o.e, limits.e_min, limits.e_max)) return false;
  if (!inside(o.incl_deg, limits.i_min, limits.i_max)) return false;
  if (!inside(o.argper_deg, limits.argper_min, limits.argper_max)) return false;
  if (!inside(o.node_deg, limits.node_min, limits.node_max)) return false;
  if (!inside_or_open(o.mean_anomaly_deg, limits.m_min, limits.m_max, closed)) return false;
  // A comet has no oppositions.
  if (limits.opps_min != std::numeric_limits<std::int32_t>::min() ||
      limits.opps_max != std::numeric_limits<std::int32_t>::max()) {
    return false;
  }

  derived.peri = o.q_au;
  if (!inside(derived.peri, limits.peri_min, limits.peri_max)) return false;
  derived.aphel = o.aphelion_au;
  if (!inside_or_unbounded(derived.aphel, limits.aphel_min, limits.aphel_max)) return false;
  derived.lon_per = reduce_once(o.argper_deg + o.node_deg);
  if (!inside(derived.lon_per, limits.lonper_min, limits.lonper_max)) return false;
  derived.lon_med = closed ? reduce_once(o.mean_anomaly_deg + derived.lon_per)
                           : std::numeric_limits<double>::quiet_NaN();
  if (!inside_or_open(derived.lon_med, limits.lonmed_min, limits.lonmed_max, closed)) {
    return false;
  }

  // A comet line carries none of the MPC's flags; its class is one of the comet classes.
  if (limits.flags_required != 0) return false;
  if (limits.class_set != every_orbit_class) {
    const auto bit = std::uint32_t{1} << static_cast<unsigned>(comet_orbit_class(o));
    if ((limits.class_set & bit) == 0) return false;
  }

  if (planet == nullptr) return true;

  derived.tiss = tisserand_q(*planet, o.q_au, o.e, o.incl_deg);
  return inside(derived.tiss, limits.tiss_min, limits.tiss_max);
}

bool select_object(const OrbitRecord& record, const SearchLimits& limits, const PlanetOrbit* planet,
                   DerivedElements& derived, const MoidSearch* search, const MoidModel* model) {
  const double a = record.semimajor_axis;
  const double e = record.eccentricity;

  // Catalogued elements.
  if (!inside(record.h_mag, limits.h_min, limits.h_max)) return false;
  if (!inside(a, limits.a_min, limits.a_max)) return false;
  if (!inside(e, limits.e_min, limits.e_max)) return false;
  if (!inside(record.inclination, limits.i_min, limits.i_max)) return false;
  if (!inside(record.arg_perihelion, limits.argper_min, limits.argper_max)) return false;
  if (!inside(record.node, limits.node_min, limits.node_max)) return false;
  if (!inside(record.mean_anomaly, limits.m_min, limits.m_max)) return false;
  if (record.oppositions < limits.opps_min || record.oppositions > limits.opps_max) return false;

  // Derived elements, each stored before its window is tested.
  derived.peri = a * (1.0 - e);
  if (!inside(derived.peri, limits.peri_min, limits.peri_max)) return false;
  derived.aphel = (e + 1.0) * a;
  if (!inside(derived.aphel, limits.aphel_min, limits.aphel_max)) return false;
  derived.lon_per = reduce_once(record.arg_perihelion + record.node);
  if (!inside(derived.lon_per, limits.lonper_min, limits.lonper_max)) return false;
  derived.lon_med = reduce_once(record.mean_anomaly + derived.lon_per);
  if (!inside(derived.lon_med, limits.lonmed_min, limits.lonmed_max)) return false;

  // The MPC's flags and the orbit class, cheap beside the Tisserand parameter and the MOID.
  if (limits.flags_required != 0 && !mpc_flags(record).has(limits.flags_required)) return false;
  if (limits.class_set != every_orbit_class) {
    const auto bit = std::uint32_t{1} << static_cast<unsigned>(asteroid_orbit_class(record));
    if ((limits.class_set & bit) == 0) return false;
  }

  // Without a planet the element windows decide alone.
  if (planet == nullptr) return true;

  derived.tiss = tisserand(*planet, a, e, record.inclination);
  if (!inside(derived.tiss, limits.tiss_min, limits.tiss_max)) return false;

  // Last and costliest.
  if (model != nullptr) {
    derived.moid = model->moid(record, limits.moid_min, limits.moid_max);
  } else if (search != nullptr) {
    derived.moid = taba_window(*search, limits.moid_min, record.arg_perihelion, record.node,
                               record.inclination, e, a);
  } else {
    derived.moid = taba(*planet, planet->steps, limits.moid_max, planet->a_p,
                        record.arg_perihelion, record.node, record.inclination, e, a);
  }
  return inside(derived.moid, limits.moid_min, limits.moid_max);
}

}  // namespace orbsieve
