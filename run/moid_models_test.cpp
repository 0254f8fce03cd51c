// The MOID window's screen on the selection's thread (WindowScreen): with either exact model,
// an object it rejects is one that the window's own decision rejects, and it rejects most of
// the objects that the window would.

#include "run/moid_models.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "dynamics/planets.h"
#include "testing/moid_orbits.h"

namespace orbsieve {
namespace {

// An object of the real catalogue at a packed epoch (K2555: 2022 May 5).
OrbitRecord record_of(const moid_testing::Orbit& o, const char* epoch = "K2555") {
  OrbitRecord r;
  r.epoch_century = epoch[0];
  r.epoch_year_tens = epoch[1] - '0';
  r.epoch_year_units = epoch[2] - '0';
  r.epoch_month = epoch[3];
  r.epoch_day = epoch[4];
  r.arg_perihelion = o.argper_deg;
  r.node = o.node_deg;
  r.inclination = o.incl_deg;
  r.eccentricity = o.e;
  r.semimajor_axis = o.a;
  return r;
}

struct Screened {
  int rejected_by_screen = 0;
  int rejected_by_window = 0;
  int bad = 0;
};

// Holds the screen against the model's decision (its MOID with the window's shortcuts) and its
// MOID in full, over the near-Earth objects of a real catalogue.
Screened screen_against_window(MoidModelKind kind, std::int32_t planet_number, double moid_max) {
  PlanetOrbit planet;
  EXPECT_TRUE(choose_planet(planet_number, planet));
  RunMoids moids({kind, false}, &planet, planet_number, nullptr, 0.0, moid_max);
  const TableExactMoid table(planet);
  const EpochExactMoid epoch(planet_number, planet);
  const MoidModel& model = kind == MoidModelKind::exact ? static_cast<const MoidModel&>(table)
                                                        : static_cast<const MoidModel&>(epoch);
  const std::vector<moid_testing::Orbit> orbits = moid_testing::read_catalogue_orbits(
      std::string(ORBSIEVE_SOURCE_DIR) + "/tests/data/real/nea2016.txt");
  Screened s;
  for (const moid_testing::Orbit& o : orbits) {
    const OrbitRecord r = record_of(o);
    const double screened = moids.window()->moid(r, 0.0, moid_max);
    const double decided = model.moid(r, 0.0, moid_max);
    const bool window_rejects = !(decided <= moid_max);
    s.rejected_by_window += window_rejects ? 1 : 0;
    if (screened == 0.0) continue;  // passed on to the window, with its lower end
    ++s.rejected_by_screen;
    const double full = kind == MoidModelKind::exact ? table.value(r) : epoch.value(r);
    if (!(screened > moid_max) || !window_rejects || !(full > moid_max)) ++s.bad;
  }
  return s;
}

TEST(WindowScreen, RejectsOnlyWhatTheWindowRejectsWithEitherModel) {
  struct Case {
    MoidModelKind kind;
    std::int32_t planet;
    double moid_max;
  };
  const Case cases[] = {
      {MoidModelKind::exact, 3, 0.05}, {MoidModelKind::epoch, 3, 0.05},
      {MoidModelKind::exact, 3, 0.3},  {MoidModelKind::epoch, 3, 0.3},
      {MoidModelKind::exact, 5, 0.5},  {MoidModelKind::epoch, 5, 0.5},
      {MoidModelKind::exact, 2, 0.05}, {MoidModelKind::epoch, 2, 0.05},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind == MoidModelKind::exact ? "exact" : "epoch") + " planet " +
                 std::to_string(c.planet) + " moid_max " + std::to_string(c.moid_max));
    const Screened s = screen_against_window(c.kind, c.planet, c.moid_max);
    EXPECT_EQ(s.bad, 0);
    // Most of the work stays off the workers: of the objects that the window rejects, at
    // least half never reach them (against the Earth at 0.05 au, 97% with the table's orbit
    // and 90% with the orbit at the epoch, which the screen knows only to 0.01 au; at 0.3 au,
    // 66% and 57%).
    EXPECT_GT(s.rejected_by_window, 500);
    EXPECT_GE(s.rejected_by_screen, s.rejected_by_window / 2);
  }
}

// An epoch outside the planet model's span: the screen passes the object on, so that the
// window rejects it and counts it, far from the planet's orbit or not; for the Earth, an orbit
// far from the table's orbit is rejected before its epoch is looked at, as the window does.
TEST(WindowScreen, EpochsOutsideTheSpanAreLeftToTheWindow) {
  const moid_testing::Orbit far_from_earth{30, 40, 5, 0.1, 2.5};  // q = 2.25 au
  const moid_testing::Orbit crossing_earth{90, 0, 0, 0.5, 1.5};
  const moid_testing::Orbit inside_earth{30, 40, 5, 0.1, 0.9};  // Q = 0.99 au
  struct Case {
    std::int32_t planet;
    moid_testing::Orbit orbit;
    const char* epoch;
    bool rejected;
  };
  const Case cases[] = {
      {3, far_from_earth, "I0111", true},    // 1801: outside 1900-2100
      {3, crossing_earth, "I0111", false},
      {3, far_from_earth, "K2555", true},
      {4, far_from_earth, "I0111", true},    // Mars: 1801 lies inside 1800-2200
      {4, far_from_earth, "X2555", false},   // an unknown century: the year 25
      {4, far_from_earth, "K2555", true},
      {4, crossing_earth, "K2555", false},   // coplanar, crossing Mars' distances
      {4, inside_earth, "K2555", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.planet) + " " + c.epoch);
    PlanetOrbit planet;
    ASSERT_TRUE(choose_planet(c.planet, planet));
    RunMoids moids({MoidModelKind::epoch, false}, &planet, c.planet, nullptr, 0.0, 0.05);
    const double screened = moids.window()->moid(record_of(c.orbit, c.epoch), 0.0, 0.05);
    EXPECT_EQ(screened > 0.05, c.rejected);
    EXPECT_EQ(moids.epochs_outside_span(), 0);  // counted by the window alone
  }
}

}  // namespace
}  // namespace orbsieve
