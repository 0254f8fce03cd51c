/*
 * Checks each classification chain case by case in rule order, the record path's use of its own a,
 * the name round trip, and agreement with JPL's classes over two tab-separated tables of JPL
 * elements. Jupiter's semimajor axis comes from the planet table, as in the library's record and
 * conic paths.
 */
#include "dynamics/orbit_class.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "dynamics/planets.h"

namespace orbsieve {
namespace {

// Planet 5 of the table, the value the record and conic paths pass as a_J.
double jupiter_a() {
  PlanetOrbit jupiter{};
  choose_planet(5, jupiter);
  return jupiter.a_p;
}

// q from a and e, for cases stated by a.
double q_of(double a, double e) { return a * (1.0 - e); }

// Cases sit on both sides of each boundary: q = 1.016 is APO, while 1.017 fails the strict q <
// 1.017 and becomes AMO. The open orbit with q = 0 is HYA because the shape test skips q when e >=
// 1.
TEST(OrbitClass, AsteroidRulesInTheirOrder) {
  struct Case {
    double q, e, i;
    OrbitClass expected;
    const char* why;
  };
  const Case cases[] = {
      {0.5, 1.2, 10, OrbitClass::HYA, "e > 1"},
      {0.5, 1.0, 10, OrbitClass::PAA, "e = 1"},
      {q_of(0.8, 0.1), 0.1, 10, OrbitClass::IEO, "a < 1, Q = 0.88"},
      {q_of(0.9, 0.1), 0.1, 10, OrbitClass::ATE, "a < 1, Q = 0.99"},
      {q_of(1.5, 0.5), 0.5, 10, OrbitClass::APO, "q = 0.75"},
      {1.016, 0.4, 10, OrbitClass::APO, "q just below 1.017"},
      {1.017, 0.4, 10, OrbitClass::AMO, "q = 1.017 is no Apollo"},
      {1.29, 0.3, 10, OrbitClass::AMO, "q < 1.3"},
      {1.5, 0.4, 10, OrbitClass::MCA, "q < 1.666, a = 2.5"},
      {1.6, 0.55, 10, OrbitClass::OMB, "q < 1.666 but a = 3.56"},
      {1.8, 0.05, 10, OrbitClass::IMB, "a = 1.89"},
      {2.5, 0.1, 10, OrbitClass::MBA, "a = 2.78"},
      {3.5, 0.1, 10, OrbitClass::OMB, "a = 3.89"},
      {q_of(5.2, 0.1), 0.1, 10, OrbitClass::TJN, "a = 5.2, e = 0.1"},
      {q_of(5.2, 0.35), 0.35, 10, OrbitClass::AST, "a = 5.2, e = 0.35"},
      {q_of(10.0, 0.2), 0.2, 10, OrbitClass::CEN, "a = 10"},
      {q_of(44.0, 0.1), 0.1, 10, OrbitClass::TNO, "a = 44"},
      {0.0, 0.5, 10, OrbitClass::AST, "q = 0: no orbit"},
      {0.0, 1.5, 10, OrbitClass::HYA, "an open orbit is decided by e alone"},
      {1.0, -0.1, 10, OrbitClass::AST, "e < 0: no orbit"},
      {NAN, 0.1, 10, OrbitClass::AST, "q NaN"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // Names are compared, so a failure prints two class names.
    EXPECT_EQ(orbit_class_name(orbit_class(BodyKind::asteroid, c.q, c.e, c.i, jupiter_a())),
              orbit_class_name(c.expected));
  }
}

// q = 1.24, e = 0.64 gives a = 3.44, inside the JFc window by its note; i = 170 makes cos i
// negative, so T_J drops below 2 and the period rule gives JFC.
TEST(OrbitClass, CometRulesInTheirOrder) {
  struct Case {
    double q, e, i;
    OrbitClass expected;
    const char* why;
  };
  const Case cases[] = {
      {0.5, 1.001, 10, OrbitClass::HYP, "e > 1"},
      {0.5, 1.0, 10, OrbitClass::PAR, "e = 1"},
      {1.24, 0.64, 7, OrbitClass::JFc, "a = 3.44: T_J = 2.75"},
      {0.336, 0.848, 11.8, OrbitClass::ETc, "2P/Encke: T_J = 3.03, a = 2.2"},
      {8.4, 0.38, 6.9, OrbitClass::CTc, "95P/Chiron: T_J = 3.36, a = 13.6"},
      {1.0, 0.5, 170, OrbitClass::JFC, "retrograde, a = 2: T_J < 2, P = 2.8 y"},
      {0.586, 0.967, 162.3, OrbitClass::HTC, "1P/Halley: P = 75 y"},
      {1.0, 0.99, 50, OrbitClass::COM, "a = 100: P = 1000 y"},
      {-1.0, 0.5, 10, OrbitClass::COM, "q < 0: no orbit"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(orbit_class_name(orbit_class(BodyKind::comet, c.q, c.e, c.i, jupiter_a())),
              orbit_class_name(c.expected));
  }
}

// asteroid_orbit_class uses the record's a, so 5.5 stays exactly on the boundary and fails both
// TJN and CEN, while a hair below is TJN.
TEST(OrbitClass, AsteroidRecordUsesItsOwnSemimajorAxis) {
  OrbitRecord r;
  r.semimajor_axis = 5.5;  // on the boundary: neither a trojan nor a centaur
  r.eccentricity = 0.1;
  r.inclination = 5;
  EXPECT_EQ(orbit_class_name(asteroid_orbit_class(r)), "AST");
  r.semimajor_axis = 5.4999999;
  EXPECT_EQ(orbit_class_name(asteroid_orbit_class(r)), "TJN");
  // With e = 1, q = a(1 - e) is 0, but the open orbit skips the q test and is PAA.
  r.eccentricity = 1.0;
  EXPECT_EQ(orbit_class_name(asteroid_orbit_class(r)), "PAA");
}

// Every index maps to a name and back; case matters, and empty or longer strings find nothing.
TEST(OrbitClass, NamesReadBack) {
  for (int k = 0; k < orbit_class_count; ++k) {
    const auto c = static_cast<OrbitClass>(k);
    EXPECT_EQ(orbit_class_from_name(orbit_class_name(c)), c);
  }
  EXPECT_EQ(orbit_class_from_name("JFc"), OrbitClass::JFc);
  EXPECT_EQ(orbit_class_from_name("JFC"), OrbitClass::JFC);
  EXPECT_FALSE(orbit_class_from_name("apo"));
  EXPECT_FALSE(orbit_class_from_name(""));
  EXPECT_FALSE(orbit_class_from_name("APOX"));
}

// JPL's own elements, unrounded, give JPL's own class for every object of Debian's kstars-data
// (tests/data/jpl_classes, made by make_jpl_classes.py there).
TEST(OrbitClass, JplElementsGiveJplClasses) {
  // Asteroid rows carry an extra a column, giving 7 fields against the comets' 6.
  struct Table {
    const char* file;
    BodyKind kind;
    int columns;  // number, provisional, q, e, [a,] i, class
    int rows;
  };
  const Table tables[] = {{"asteroids_jpl.tsv", BodyKind::asteroid, 7, 7098},
                          {"comets_jpl.tsv", BodyKind::comet, 6, 3768}};
  for (const Table& t : tables) {
    SCOPED_TRACE(t.file);
    std::ifstream in(std::string(ORBSIEVE_SOURCE_DIR) + "/tests/data/jpl_classes/" + t.file);
    ASSERT_TRUE(in) << "cannot read " << t.file;
    std::map<std::string, int> per_class;
    std::string line;
    int rows = 0;
    while (std::getline(in, line)) {
      std::vector<std::string> f;
      std::istringstream fields(line);
      for (std::string field; std::getline(fields, field, '\t');) f.push_back(field);
      // ASSERT ends the whole test at the first row with the wrong field count.
      ASSERT_EQ(static_cast<int>(f.size()), t.columns) << line;
      const double q = std::stod(f[2]);
      const double e = std::stod(f[3]);
      // Inclination is the next-to-last field in both layouts (index 5 of 7, 4 of 6); the asteroid
      // a column is not read, so a is rederived from q and e.
      const double i = std::stod(f[static_cast<std::size_t>(t.columns) - 2]);
      const std::string& jpl = f.back();
      EXPECT_EQ(orbit_class_name(orbit_class(t.kind, q, e, i, jupiter_a())), jpl) << line;
      ++per_class[jpl];
      ++rows;
    }
    // The row count shows the whole file was read.
    EXPECT_EQ(rows, t.rows);
    // Every class of the data is met; the comets hold all eight comet classes.
    if (t.kind == BodyKind::comet) {
      // Eight is the number of comet classes in the enum, HYP to COM.
      EXPECT_EQ(per_class.size(), 8u);
    }
  }
}

}  // namespace
}  // namespace orbsieve
