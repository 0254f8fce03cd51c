/*
 * Finds the MOID between two orbits by making one of them an ellipse record that stands in the
 * planet's place, and walking the other with exact_moid or exact_moid_conic.
 * search_takes_two_second picks the roles by a strict order on the orbits, so both argument orders
 * run the same search. When `one` is taken second, the anomalies are swapped back so that
 * object_anomaly always belongs to `one`.
 */
#include "dynamics/exact_moid_between.h"

#include <cmath>
#include <limits>
#include <utility>

#include "dynamics/constants.h"
#include "dynamics/planets.h"

namespace orbsieve {
namespace {

bool is_ellipse(const PairOrbit& o) {
  return o.e >= 0.0 && o.e < 1.0 && o.size_au > 0.0 && std::isfinite(o.size_au);
}

// With by_q, size_au is already q; otherwise q = a (1 - e).
double perihelion(const PairOrbit& o) { return o.by_q ? o.size_au : o.size_au * (1.0 - o.e); }

// Whether `x` comes before `y` in the order of search_takes_two_second (both ellipses).
bool before(const PairOrbit& x, const PairOrbit& y) {
  // Lower e comes first, then each later field breaks ties; orbits equal in every field come
  // before each other in neither direction.
  if (x.e != y.e) return x.e < y.e;
  const double qx = perihelion(x), qy = perihelion(y);
  if (qx != qy) return qx < qy;
  if (x.incl_deg != y.incl_deg) return x.incl_deg < y.incl_deg;
  if (x.node_deg != y.node_deg) return x.node_deg < y.node_deg;
  if (x.argper_deg != y.argper_deg) return x.argper_deg < y.argper_deg;
  return !x.by_q && y.by_q;
}

ExactMoidResult walk(const PairOrbit& o, const ExactMoidPlanet& second, double ceiling_au) {
  return o.by_q ? exact_moid_conic(second, o.argper_deg, o.node_deg, o.incl_deg, o.e, o.size_au,
                                   ceiling_au)
                : exact_moid(second, o.argper_deg, o.node_deg, o.incl_deg, o.e, o.size_au,
                             ceiling_au);
}

ExactMoidResult nothing() {
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  return {nan, nan, nan, false, 0, false};
}

}  // namespace

ExactMoidPlanet pair_orbit_record(const PairOrbit& orbit) {
  if (!is_ellipse(orbit)) return {};
  PlanetOrbit p;
  // By q the semimajor axis is q / (1 - e), for example q = 0.5 and e = 0.5 give a = 1.
  p.a_p = orbit.by_q ? orbit.size_au / (1.0 - orbit.e) : orbit.size_au;
  p.e_p = orbit.e;
  p.i_p = orbit.incl_deg * OrbitConstants::deg;
  p.node_p = orbit.node_deg * OrbitConstants::deg;
  p.argper_p = orbit.argper_deg * OrbitConstants::deg;
  return make_exact_moid_planet(p, p.a_p);
}

bool search_takes_two_second(const PairOrbit& one, const PairOrbit& two) {
  const bool one_ellipse = is_ellipse(one), two_ellipse = is_ellipse(two);
  if (!two_ellipse) return false;
  if (!one_ellipse) return true;
  return !before(one, two);
}

ExactMoidResult exact_moid_between(const PairOrbit& one, const PairOrbit& two,
                                   double ceiling_au) {
  if (search_takes_two_second(one, two)) {
    return walk(one, pair_orbit_record(two), ceiling_au);
  }
  // Here `two` is not an ellipse, since an ellipse `two` against a non-ellipse `one` returns true
  // above, so an `one` that is not an ellipse leaves neither orbit an ellipse.
  if (!is_ellipse(one)) return nothing();
  ExactMoidResult r = walk(two, pair_orbit_record(one), ceiling_au);
  std::swap(r.object_anomaly, r.planet_anomaly);
  return r;
}

ExactMoidResult exact_moid_between(const PairOrbit& one, const PairOrbit& two,
                                   const ExactMoidPlanet& two_record, double ceiling_au) {
  if (search_takes_two_second(one, two)) return walk(one, two_record, ceiling_au);
  // The caller's record is of `two`, so it serves only when `two` is taken second.
  return exact_moid_between(one, two, ceiling_au);
}

}  // namespace orbsieve
