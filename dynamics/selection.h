#ifndef ORBSIEVE_DYNAMICS_SELECTION_H
#define ORBSIEVE_DYNAMICS_SELECTION_H

#include "catalogue/comet_record.h"
#include "catalogue/orbit_record.h"
#include "dynamics/conic.h"
#include "dynamics/moid_fast.h"
#include "dynamics/planets.h"
#include "dynamics/search_limits.h"

namespace orbsieve {

/// Elements derived for the current object; one set for the run, overwritten object by object.
struct DerivedElements {
  double peri = 0;      ///< perihelion distance q = a(1 - e) (au)
  double aphel = 0;     ///< aphelion distance Q = (e + 1)a (au)
  double lon_per = 0;   ///< longitude of perihelion (deg)
  double lon_med = 0;   ///< mean longitude (deg)
  double tiss = 0;      ///< Tisserand parameter with the chosen planet; 0 while none is chosen
  double moid = 0;      ///< MOID with the chosen planet (au); 0 while none is chosen
  double epoch_jd = 0;  ///< epoch as a Julian Date; set by the caller after selection
};

/// A MOID other than the sampled search's, for the MOID window of the selection.
class MoidModel {
 public:
  virtual ~MoidModel() = default;
  /// The object's MOID with the chosen planet (au), or NaN when it has none (the object then
  /// fails the window). A value above moid_max may be any value above it: the window rejects
  /// it either way, so a model may stop at a bound that proves the MOID lies above moid_max.
  virtual double moid(const OrbitRecord& record, double moid_min, double moid_max) const = 0;
};

/// Decides whether one catalogue object is selected.
///
/// Given:
///   record   OrbitRecord   the object's elements (angles in deg, a in au)
///   limits   SearchLimits  the run's windows; a_min already raised to at least 0.0001
///   planet   PlanetOrbit*  the chosen planet, or null when no planet is chosen
///   search   MoidSearch*   the run's fast MOID search (make_moid_search with the same planet,
///                          steps, moid_max and a_p), or null for the literal taba
///   model    MoidModel*    when given, the MOID window tests model->moid instead of the
///                          sampled search (search is then not used)
/// Returned:
///   derived  DerivedElements  peri, aphel, lon_per, lon_med, tiss, moid as far as computed
///   (function value)  bool    true when the object is selected
/// Notes:
/// 1) The tests run in a fixed order and the first failure rejects: H, a, e, i, argument of
///    perihelion, node, M, oppositions, peri, aphel, lon_per, lon_med, the MPC's flags
///    (every bit of flags_required set in columns 162-165; a blank or unreadable field has
///    none) and the orbit class (asteroid_orbit_class in class_set); then, only with a planet,
///    the Tisserand parameter and last the MOID, so the costly MOID search runs only for
///    objects that passed everything else. Every window is closed, min <= value <= max; a NaN
///    value fails its window, and a window with min > max passes nothing.
/// 2) Each derived value is stored before its window is tested; values of later steps are left
///    as they were (from an earlier object, or 0).
/// 3) lon_per = argper + node and lon_med = M + lon_per are each reduced by 360 once, and only
///    when strictly above 360: 360 stays 360, 370 becomes 10, negative values stay negative.
/// 4) The planet number in limits is not consulted: the caller passes null for a planet number
///    of 0 or below. The MOID is taba(planet, planet->steps, limits.moid_max, planet->a_p,
///    argper, node, i, e, a). When a search is given it is found by taba_window, which takes
///    the same decision and, for a selected object, gives the same value to the bit; for an
///    object that the MOID window rejects, moid then lies outside the window on the same side
///    as taba's value but may differ from it.
bool select_object(const OrbitRecord& record, const SearchLimits& limits, const PlanetOrbit* planet,
                   DerivedElements& derived, const MoidSearch* search = nullptr,
                   const MoidModel* model = nullptr);

/// Decides whether one comet passes the element windows and the Tisserand window.
///
/// Given:
///   orbit   ConicOrbit    the comet's conic (comet_orbit)
///   h_mag   double        its absolute magnitude; NaN when blank (it then passes only an H
///                         window open at both ends)
///   limits  SearchLimits  the run's windows; an end at plus or minus the largest double (or
///                         beyond) is an open end
///   planet  PlanetOrbit*  the chosen planet, or null when no planet is chosen
/// Returned:
///   derived  DerivedElements  peri (q), aphel (Q; +infinity for an open orbit), lon_per,
///                             lon_med (NaN for an open orbit), tiss, as far as computed
///   (function value)  bool    true when the comet passes every window tested here
/// Notes:
/// 1) The windows and their order are those of select_object; the MOID window is not tested
///    here: the caller decides it, with an exact MOID, for a comet that passed.
/// 2) An open orbit (e >= 1) has a and Q of +infinity: it passes an a or Q window only when the
///    window's upper end is open. It has no M and no mean longitude, and a comet has no
///    oppositions: a value that does not exist passes only a window open at both ends.
/// 3) The Tisserand parameter is tisserand_q, NaN for values that cannot be an orbit, so such
///    a comet is never selected while a planet is chosen.
bool select_comet(const ConicOrbit& orbit, double h_mag, const SearchLimits& limits,
                  const PlanetOrbit* planet, DerivedElements& derived);

}  // namespace orbsieve

#endif
