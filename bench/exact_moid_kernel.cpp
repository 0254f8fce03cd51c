// One build of the exact MOID against a planet, as a plain C function, for
// bench/run_exact_moid_interleaved.sh: compiled once from the tree and once from an earlier commit
// (its namespace renamed), so that one process times both, block by block.
//
// EXACT_MOID_KERNEL names the function. Arguments: the planet's a (au), e, i, node and argument
// of perihelion (rad); n orbits of five numbers each (argument of perihelion, node,
// inclination in deg, e, a in au); the mode: 0 exact_moid, 1 exact_moid with a ceiling of
// 0.05 au, 2 exact_moid_conic from q = a (1 - e). Returns the sum of the MOIDs and adds the
// evaluations to *evaluations.

#include "dynamics/exact_moid.h"
#include "dynamics/planets.h"

extern "C" double EXACT_MOID_KERNEL(const double* planet, const double* orbits, int n, int mode,
                                    long* evaluations) {
  orbsieve::PlanetOrbit p;
  p.a_p = planet[0];
  p.e_p = planet[1];
  p.i_p = planet[2];
  p.node_p = planet[3];
  p.argper_p = planet[4];
  const orbsieve::ExactMoidPlanet exact = orbsieve::make_exact_moid_planet(p, p.a_p);
  double sum = 0.0;
  for (int k = 0; k < n; ++k) {
    const double* o = orbits + 5 * k;
    const orbsieve::ExactMoidResult r =
        mode == 0   ? orbsieve::exact_moid(exact, o[0], o[1], o[2], o[3], o[4])
        : mode == 1 ? orbsieve::exact_moid(exact, o[0], o[1], o[2], o[3], o[4], 0.05)
                    : orbsieve::exact_moid_conic(exact, o[0], o[1], o[2], o[3], o[4] * (1.0 - o[3]));
    sum += r.moid_au;
    *evaluations += r.evaluations;
  }
  return sum;
}
