#include "dynamics/selection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>

#include "catalogue/mpc_flags.h"
#include "dynamics/moid.h"
#include "dynamics/moid_fast.h"
#include "dynamics/orbit_class.h"
#include "dynamics/planets.h"
#include "testing/moid_orbit_mix.h"
#include "testing/moid_orbits.h"

namespace orbsieve {
namespace {

std::string fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

// A main-belt record (a, e and i close to Ceres') whose angles make exact binary sums:
// lon_per = 73.25 + 80.5 = 153.75, lon_med = 352.25 + 153.75 = 506 -> 146.
OrbitRecord main_belt_record() {
  OrbitRecord r;
  r.h_mag = 3.34;
  r.semimajor_axis = 2.7660512;
  r.eccentricity = 0.0791158;
  r.inclination = 10.58819;
  r.arg_perihelion = 73.25;
  r.node = 80.5;
  r.mean_anomaly = 352.25;
  r.oppositions = 120;
  return r;
}

// The main-belt record with the elements of another orbit (angles in deg, a in au).
OrbitRecord record_with_orbit(const moid_testing::Orbit& o) {
  OrbitRecord r = main_belt_record();
  r.arg_perihelion = o.argper_deg;
  r.node = o.node_deg;
  r.inclination = o.incl_deg;
  r.eccentricity = o.e;
  r.semimajor_axis = o.a;
  return r;
}

// Every window wide open (a_min raised to 0.0001 as the run does); moid_max 5 au.
SearchLimits open_limits() {
  SearchLimits l;
  for (double SearchLimits::*lo :
       {&SearchLimits::a_min, &SearchLimits::e_min, &SearchLimits::i_min, &SearchLimits::peri_min,
        &SearchLimits::aphel_min, &SearchLimits::h_min, &SearchLimits::argper_min,
        &SearchLimits::node_min, &SearchLimits::m_min, &SearchLimits::lonper_min,
        &SearchLimits::lonmed_min, &SearchLimits::tiss_min}) {
    l.*lo = -1e9;
  }
  for (double SearchLimits::*hi :
       {&SearchLimits::a_max, &SearchLimits::e_max, &SearchLimits::i_max, &SearchLimits::peri_max,
        &SearchLimits::aphel_max, &SearchLimits::h_max, &SearchLimits::argper_max,
        &SearchLimits::node_max, &SearchLimits::m_max, &SearchLimits::lonper_max,
        &SearchLimits::lonmed_max, &SearchLimits::tiss_max}) {
    l.*hi = 1e9;
  }
  l.a_min = 0.0001;
  l.opps_min = 0;
  l.opps_max = 100000;
  l.planet = 5;
  l.moid_min = 0.0;
  l.moid_max = 5.0;
  return l;
}

using moid_testing::planet;

// Derived values of main_belt_record(): a(1 - e) and (e + 1)a as IEEE doubles.
constexpr double kPeri = 2.5472128464710404;
constexpr double kAphel = 2.9848895535289603;

// ---------------------------------------------------------------------------------------------

struct WindowCase {
  const char* quantity;
  double SearchLimits::*min;
  double SearchLimits::*max;
  double value;  // the record's value of the quantity
};

TEST(SelectObject, EveryWindowIsClosedAtBothEnds) {
  const PlanetOrbit jupiter = planet(5);
  const OrbitRecord record = main_belt_record();
  const WindowCase cases[] = {
      {"H", &SearchLimits::h_min, &SearchLimits::h_max, 3.34},
      {"a", &SearchLimits::a_min, &SearchLimits::a_max, 2.7660512},
      {"e", &SearchLimits::e_min, &SearchLimits::e_max, 0.0791158},
      {"i", &SearchLimits::i_min, &SearchLimits::i_max, 10.58819},
      {"argper", &SearchLimits::argper_min, &SearchLimits::argper_max, 73.25},
      {"node", &SearchLimits::node_min, &SearchLimits::node_max, 80.5},
      {"M", &SearchLimits::m_min, &SearchLimits::m_max, 352.25},
      {"peri", &SearchLimits::peri_min, &SearchLimits::peri_max, kPeri},
      {"aphel", &SearchLimits::aphel_min, &SearchLimits::aphel_max, kAphel},
      {"lon_per", &SearchLimits::lonper_min, &SearchLimits::lonper_max, 153.75},
      {"lon_med", &SearchLimits::lonmed_min, &SearchLimits::lonmed_max, 146.0},
      {"tiss", &SearchLimits::tiss_min, &SearchLimits::tiss_max,
       tisserand(jupiter, 2.7660512, 0.0791158, 10.58819)},
  };
  constexpr double kUp = std::numeric_limits<double>::infinity();
  for (const WindowCase& c : cases) {
    SCOPED_TRACE(c.quantity);
    DerivedElements derived;
    SearchLimits limits = open_limits();
    limits.*c.min = c.value;
    limits.*c.max = c.value;
    EXPECT_TRUE(select_object(record, limits, &jupiter, derived));
    limits.*c.min = std::nextafter(c.value, kUp);
    EXPECT_FALSE(select_object(record, limits, &jupiter, derived));
    limits.*c.min = c.value;
    limits.*c.max = std::nextafter(c.value, -kUp);
    EXPECT_FALSE(select_object(record, limits, &jupiter, derived));
  }
  // The oppositions window compares integers, also closed.
  SearchLimits limits = open_limits();
  DerivedElements derived;
  limits.opps_min = limits.opps_max = 120;
  EXPECT_TRUE(select_object(record, limits, &jupiter, derived));
  limits.opps_min = 121;
  EXPECT_FALSE(select_object(record, limits, &jupiter, derived));
  limits.opps_min = 120;
  limits.opps_max = 119;
  EXPECT_FALSE(select_object(record, limits, &jupiter, derived));
}

TEST(SelectObject, MoidWindowIsClosedAtMoidMaxItself) {
  // moid_max also steers the search, so find a moid_max that the search returns unchanged:
  // Earth example orbit, whose closest sample stays searched and undropped down to 0.029 au.
  // The same with the run's fast search, built for each moid_max as a run builds it: a MOID
  // equal to the window's upper end is inside it.
  const PlanetOrbit earth = planet(3);
  const OrbitRecord record = record_with_orbit({40.0, 80.0, 3.0, 0.5, 1.5});
  for (const bool with_search : {false, true}) {
    SCOPED_TRACE(with_search ? "fast search" : "literal search");
    std::unique_ptr<MoidSearch> search;
    auto select = [&](const SearchLimits& limits, DerivedElements& derived) {
      if (with_search) {
        search = std::make_unique<MoidSearch>(
            make_moid_search(earth, earth.steps, limits.moid_max, earth.a_p));
      }
      return select_object(record, limits, &earth, derived, search.get());
    };
    SearchLimits limits = open_limits();
    limits.moid_max = 0.05;
    DerivedElements derived;
    ASSERT_TRUE(select(limits, derived));
    const double moid = derived.moid;
    limits.moid_max = moid;
    EXPECT_TRUE(select(limits, derived));
    EXPECT_EQ(derived.moid, moid);
    limits.moid_min = moid;
    EXPECT_TRUE(select(limits, derived));
    limits.moid_min = std::nextafter(moid, 1.0);
    EXPECT_FALSE(select(limits, derived));
    limits.moid_min = 0.0;
    limits.moid_max = std::nextafter(moid, 0.0);
    EXPECT_FALSE(select(limits, derived));
    if (!with_search) {
      EXPECT_EQ(derived.moid, moid);  // taba's value outside the window too
    }
  }
}

TEST(SelectObject, TheRunsFastSearchSelectsAsTheLiteralOne) {
  // Orbits near each planet's (half of the mix is made to pass close to it), against MOID
  // windows with and without a lower end: the same decision, and for a selected object the
  // same derived elements to the bit.
  std::int64_t selected = 0;
  for (const std::int32_t number : {3, 5}) {
    const PlanetOrbit p = planet(number);
    moid_testing::OrbitMix mix(p, 77u + static_cast<std::uint64_t>(number));
    for (const double moid_max : {0.05, 0.2}) {
      const auto search =
          std::make_unique<MoidSearch>(make_moid_search(p, p.steps, moid_max, p.a_p));
      for (std::int64_t n = 0; n < 300; ++n) {
        const OrbitRecord record = record_with_orbit(mix.next(n, moid_max));
        for (const double moid_min : {-1.0, 0.5 * moid_max}) {
          SearchLimits limits = open_limits();
          limits.moid_min = moid_min;
          limits.moid_max = moid_max;
          DerivedElements literal{};
          DerivedElements fast{};
          const bool want = select_object(record, limits, &p, literal);
          ASSERT_EQ(select_object(record, limits, &p, fast, search.get()), want)
              << "planet " << number << " moid_max " << moid_max << " orbit " << n;
          if (!want) continue;
          ++selected;
          EXPECT_EQ(std::memcmp(&literal, &fast, sizeof literal), 0) << "orbit " << n;
        }
      }
    }
  }
  EXPECT_GT(selected, 50);  // the windows are not all empty
}

// ---------------------------------------------------------------------------------------------

// Which derived members an object sets before it is accepted or rejected: the first failing
// window stops everything after it, and the MOID is computed only when all else passed.
struct OrderCase {
  const char* what;
  std::function<void(SearchLimits&)> narrow;
  bool with_planet;
  bool selected;
  int written;  // how many of peri, aphel, lon_per, lon_med, tiss, moid were written, in order
};

TEST(SelectObject, FirstFailedWindowStopsTheRest) {
  const PlanetOrbit jupiter = planet(5);
  const OrbitRecord record = main_belt_record();
  const OrderCase cases[] = {
      {"H", [](SearchLimits& l) { l.h_max = 3.0; }, true, false, 0},
      {"a", [](SearchLimits& l) { l.a_min = 2.8; }, true, false, 0},
      {"e", [](SearchLimits& l) { l.e_max = 0.05; }, true, false, 0},
      {"i", [](SearchLimits& l) { l.i_min = 11.0; }, true, false, 0},
      {"argper", [](SearchLimits& l) { l.argper_max = 70.0; }, true, false, 0},
      {"node", [](SearchLimits& l) { l.node_min = 90.0; }, true, false, 0},
      {"M", [](SearchLimits& l) { l.m_max = 350.0; }, true, false, 0},
      {"oppositions", [](SearchLimits& l) { l.opps_max = 100; }, true, false, 0},
      {"peri", [](SearchLimits& l) { l.peri_min = 2.6; }, true, false, 1},
      {"aphel", [](SearchLimits& l) { l.aphel_max = 2.9; }, true, false, 2},
      {"lon_per", [](SearchLimits& l) { l.lonper_max = 150.0; }, true, false, 3},
      {"lon_med", [](SearchLimits& l) { l.lonmed_min = 150.0; }, true, false, 4},
      // The record has no flags field, and is a main-belt asteroid.
      {"MPC flags", [](SearchLimits& l) { l.flags_required = mpc_neo; }, true, false, 4},
      {"class", [](SearchLimits& l) { l.class_set = 1u << static_cast<unsigned>(OrbitClass::APO); },
       true, false, 4},
      {"class passes",
       [](SearchLimits& l) {
         l.class_set = 1u << static_cast<unsigned>(OrbitClass::MBA) |
                       1u << static_cast<unsigned>(OrbitClass::APO);
       },
       true, true, 6},
      {"tiss", [](SearchLimits& l) { l.tiss_min = 3.4; }, true, false, 5},
      {"moid", [](SearchLimits& l) { l.moid_min = 4.0; }, true, false, 6},
      {"all pass", [](SearchLimits&) {}, true, true, 6},
      // No planet: selected after the element windows, tiss and moid untouched.
      {"no planet", [](SearchLimits& l) { l.tiss_min = l.tiss_max = 1e9; }, false, true, 4},
      // A window whose minimum exceeds its maximum passes nothing.
      {"crossed window",
       [](SearchLimits& l) {
         l.e_min = 0.1;
         l.e_max = 0.05;
       },
       true, false, 0},
  };
  const PlanetOrbit* const none = nullptr;
  for (const OrderCase& c : cases) {
    SCOPED_TRACE(c.what);
    SearchLimits limits = open_limits();
    c.narrow(limits);
    const double sentinel = -7.0;
    DerivedElements derived{sentinel, sentinel, sentinel, sentinel, sentinel, sentinel, sentinel};
    EXPECT_EQ(select_object(record, limits, c.with_planet ? &jupiter : none, derived), c.selected);
    const double values[] = {derived.peri,    derived.aphel, derived.lon_per,
                             derived.lon_med, derived.tiss,  derived.moid};
    const double expected[] = {
        kPeri, kAphel, 153.75, 146.0, tisserand(jupiter, 2.7660512, 0.0791158, 10.58819), -1.0};
    for (int k = 0; k < 6; ++k) {
      SCOPED_TRACE(k);
      if (k >= c.written) {
        EXPECT_EQ(values[k], sentinel);
      } else if (k < 5) {
        EXPECT_EQ(values[k], expected[k]);
      } else {
        EXPECT_GE(values[k], 0.0);  // a MOID was computed
        EXPECT_LT(values[k], 99.0);
      }
    }
    EXPECT_EQ(derived.epoch_jd, sentinel);
  }
}

TEST(SelectObject, FlagWindowNeedsEveryFlagNamed) {
  struct Case {
    const char* flags;  // columns 162-165
    std::uint16_t required;
    bool selected;
  };
  const Case cases[] = {
      {"8803", mpc_pha, true},
      {"8803", mpc_pha | mpc_neo, true},
      {"8803", mpc_pha | mpc_km_neo, false},
      {"0803", mpc_pha, false},
      {"F800", mpc_pha | mpc_neo | mpc_km_neo | mpc_critical, true},
      {"    ", mpc_neo, false},  // blank: no flag set
      {"    ", 0, true},         // no flag named: the field is not read
      {"88x3", mpc_neo, false},  // unreadable
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    OrbitRecord record = main_belt_record();
    record.tail.fill(' ');
    std::memcpy(record.tail.data() + 35, c.flags, 4);
    SearchLimits limits = open_limits();
    limits.flags_required = c.required;
    DerivedElements derived{};
    EXPECT_EQ(select_object(record, limits, nullptr, derived), c.selected);
  }
}

TEST(SelectObject, LongitudesAreReducedOnceAndOnlyAbove360) {
  struct {
    double argper, node, mean_anomaly;
    double lon_per, lon_med;
  } const cases[] = {
      {200.0, 160.0, 0.0, 360.0, 360.0},    // exactly 360 stays
      {200.0, 170.0, 0.0, 10.0, 10.0},      // 370 becomes 10
      {10.0, 10.0, 350.0, 20.0, 10.0},      // M 350 + 20 = 370 -> 10
      {30.0, 30.0, 300.0, 60.0, 360.0},     // M 300 + 60 = 360 stays
      {400.0, 400.0, 359.0, 440.0, 439.0},  // 800 -> 440 (once only); 359 + 440 = 799 -> 439
      {-30.0, 10.0, 5.0, -20.0, -15.0},     // nothing is added to negative values
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lon_per);
    OrbitRecord record = main_belt_record();
    record.arg_perihelion = c.argper;
    record.node = c.node;
    record.mean_anomaly = c.mean_anomaly;
    DerivedElements derived;
    ASSERT_TRUE(select_object(record, open_limits(), nullptr, derived));
    EXPECT_EQ(derived.lon_per, c.lon_per);
    EXPECT_EQ(derived.lon_med, c.lon_med);
    // Without a planet the Tisserand parameter and MOID keep their starting 0.
    EXPECT_EQ(derived.tiss, 0.0);
    EXPECT_EQ(derived.moid, 0.0);
  }
}

TEST(SelectObject, MainBeltDerivedElementsAndTisserand) {
  const PlanetOrbit jupiter = planet(5);
  DerivedElements derived;
  ASSERT_TRUE(select_object(main_belt_record(), open_limits(), &jupiter, derived));
  EXPECT_EQ(fixed(derived.peri, 4), "2.5472");
  EXPECT_EQ(fixed(derived.aphel, 4), "2.9849");
  EXPECT_EQ(fixed(derived.tiss, 4), "3.3102");
  EXPECT_NEAR(derived.tiss, 3.310175957443291576, 1e-14);
}

TEST(SelectObject, BlankRecordFailsTheSemimajorAxisWindow) {
  // A record read from a blank line: all numbers 0. H = 0 lies in the H window; a = 0 is
  // below the raised a_min.
  SearchLimits limits = open_limits();
  limits.h_min = -1.0;
  limits.h_max = 1.0;
  DerivedElements derived{-7, -7, -7, -7, -7, -7, -7};
  EXPECT_FALSE(select_object(OrbitRecord{}, limits, nullptr, derived));
  EXPECT_EQ(derived.peri, -7.0);
}

TEST(SelectObject, HyperbolicOrbitFailsTheTisserandWindowAsNaN) {
  const PlanetOrbit jupiter = planet(5);
  OrbitRecord record = main_belt_record();
  record.eccentricity = 1.5;
  record.semimajor_axis = 2.0;
  SearchLimits limits = open_limits();
  limits.tiss_min = -std::numeric_limits<double>::infinity();
  limits.tiss_max = std::numeric_limits<double>::infinity();
  DerivedElements derived;
  derived.moid = -7.0;
  EXPECT_FALSE(select_object(record, limits, &jupiter, derived));
  EXPECT_TRUE(std::isnan(derived.tiss));
  EXPECT_EQ(derived.moid, -7.0);  // the MOID search never ran
}

TEST(SelectObject, MoidComesFromTheSearchWithThePlanetsStepsAndAxis) {
  struct {
    std::int32_t planet;
    double moid_max;
    moid_testing::Orbit orbit;
    bool selected;
    const char* moid;
  } const cases[] = {
      {3, 0.05, {40.0, 80.0, 3.0, 0.5, 1.5}, true, "0.028994"},
      {3, 0.001, {40.0, 80.0, 3.0, 0.5, 1.5}, false, "99.000000"},  // every sample dropped
      {5, 0.5, {200.0, 100.0, 10.0, 0.5, 3.5}, true, "0.124053"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.moid);
    const PlanetOrbit p = planet(c.planet);
    const OrbitRecord record = record_with_orbit(c.orbit);
    SearchLimits limits = open_limits();
    limits.moid_max = c.moid_max;
    DerivedElements derived;
    EXPECT_EQ(select_object(record, limits, &p, derived), c.selected);
    EXPECT_EQ(fixed(derived.moid, 6), c.moid);
  }
}

}  // namespace
}  // namespace orbsieve
