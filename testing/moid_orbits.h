#ifndef ORBSIEVE_TESTING_MOID_ORBITS_H
#define ORBSIEVE_TESTING_MOID_ORBITS_H

// For tests and benchmarks only: the planets and object orbits on which the MOID searches run,
// and the reader of real catalogue orbits.

#include <cstdint>
#include <string>
#include <vector>

#include "dynamics/planets.h"

namespace orbsieve::moid_testing {

/// An object's elements as taba takes them: angles in deg, a in au.
struct Orbit {
  double argper_deg, node_deg, incl_deg, e, a;
};

/// The planet's orbit as the run makes it (choose_planet).
///
/// Given:
///   number  int32  planet number, 1 (Mercury) to 8 (Neptune)
/// Returned:
///   (function value)  PlanetOrbit  the planet's orbit and MOID step count
/// Status:
///   throws std::invalid_argument for any other number
PlanetOrbit planet(std::int32_t number);

/// The real catalogues of the comparisons, relative to the source tree.
inline constexpr const char* real_catalogues[] = {"tests/data/real/Distant.txt",
                                                  "tests/data/real/MPCORB.excerpt.DAT",
                                                  "tests/data/real/MPCORB_TEST.DAT",
                                                  "tests/data/real/find_orb.dat",
                                                  "tests/data/real/nea2016.txt",
                                                  "tests/data/real/numbered2025.dat",
                                                  "examples/nea2019.dat"};

/// The orbits of a catalogue file in the MPC orbit format, in file order.
///
/// Given:
///   path  string  the file
/// Returned:
///   (function value)  vector<Orbit>  one orbit per record line: columns 36-46 argument of
///                                    perihelion, 47-57 node, 58-68 inclination, 69-79 e and
///                                    92-103 a (deg, au; columns counted from 1)
/// Status:
///   throws std::runtime_error naming the file when it cannot be opened
/// Notes:
///   A line is a record when each of the five fields holds one number and nothing else;
///   heading lines and short lines are left out.
std::vector<Orbit> read_catalogue_orbits(const std::string& path);

}  // namespace orbsieve::moid_testing

#endif
