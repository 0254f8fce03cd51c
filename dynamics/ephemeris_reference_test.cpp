// The two-body ephemeris against the reference written apart from it (testing/ephemeris_reference),
// over real asteroids and comets of every conic, at times decades around their epochs, from the
// geocentre and from sites. Prints the largest differences found.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "catalogue/comet_record.h"
#include "catalogue/pacjd.h"
#include "catalogue/record_layouts.h"
#include "dynamics/conic.h"
#include "dynamics/ephemeris.h"
#include "testing/ephemeris_reference.h"

namespace orbsieve {
namespace {

using ephemeris_testing::ReferenceMagnitude;
using ephemeris_testing::ReferenceOrbit;
using ephemeris_testing::ReferenceSite;

// Carries one catalogue object twice: the conic and magnitude model the system builds from the
// record, and a reference orbit filled directly from the record's fields. The two sides therefore
// share only the raw record, so a conversion slip in asteroid_conic or comet_orbit shows up as a
// difference.
struct Object {
  std::string name;
  ConicOrbit conic;         // production's input
  MagnitudeModel magnitude;
  ReferenceOrbit reference;  // the reference's input, from the record's own fields
  ReferenceMagnitude reference_magnitude;
};

// Reads a data file below the source tree and drops a trailing carriage return from each line, so
// files with Windows line ends decode the same as Unix ones. If the file does not open, the check
// fails and an empty list comes back.
std::vector<std::string> lines_of(const std::string& relative) {
  std::ifstream in(std::string(ORBSIEVE_SOURCE_DIR) + "/" + relative);
  EXPECT_TRUE(in) << relative;
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// Every `stride`-th asteroid of a catalogue.
void add_asteroids(const std::string& file, std::size_t stride, std::vector<Object>& out) {
  std::size_t seen = 0;
  for (const std::string& line : lines_of(file)) {
    if (!is_orbit_data_line(line)) continue;
    if (seen++ % stride != 0) continue;
    OrbitRecord r;
    if (decode_orbit_record(line, LineTail::line_end, r).status != DecodeStatus::ok) continue;
    Object o;
    o.name = line.substr(0, 7);
    o.conic = asteroid_conic(r);
    // Records the system does not accept as orbits are skipped, so both sides only ever see inputs
    // the production code takes.
    if (!o.conic.is_orbit) continue;
    o.magnitude = {MagnitudeModel::Law::asteroid, h_value(r), g_value(r)};
    // The reference is placed on its orbit by mean anomaly at the epoch, so it needs q derived
    // from a and e; for example a = 2.7675 and e = 0.0785 give q = 2.5503 au.
    o.reference.q_au = r.semimajor_axis * (1 - r.eccentricity);
    o.reference.e = r.eccentricity;
    o.reference.incl_deg = r.inclination;
    o.reference.argper_deg = r.arg_perihelion;
    o.reference.node_deg = r.node;
    o.reference.by_mean_anomaly = true;
    o.reference.a_au = r.semimajor_axis;
    o.reference.mean_anomaly_deg = r.mean_anomaly;
    o.reference.epoch_jd = pacjd(r.epoch_century, r.epoch_year_tens, r.epoch_year_units,
                                 r.epoch_month, r.epoch_day);
    // The leading false selects the asteroid H, G law in the reference, matching Law::asteroid on
    // the production side.
    o.reference_magnitude = {false, h_value(r), g_value(r)};
    out.push_back(o);
  }
}

void add_comets(std::vector<Object>& out) {
  for (const std::string& line : lines_of("tests/data/comets/CometEls.txt")) {
    if (!is_comet_line(line)) continue;
    CometRecord r;
    if (decode_comet_record(line, LineTail::line_end, r).status != DecodeStatus::ok) continue;
    Object o;
    o.name = line.substr(0, 12);
    o.conic = comet_orbit(r);
    if (!o.conic.is_orbit) continue;
    o.magnitude = {MagnitudeModel::Law::comet, r.h_mag, r.g_slope};
    o.reference.q_au = r.perihelion_au;
    o.reference.e = r.eccentricity;
    o.reference.incl_deg = r.inclination;
    o.reference.argper_deg = r.arg_perihelion;
    o.reference.node_deg = r.node;
    // Comets are placed by their perihelion time instead of a mean anomaly, and the leading true
    // in the next line selects the reference's comet law.
    o.reference.perihelion_jd = calendar_jd(r.peri_year, r.peri_month, r.peri_day);
    o.reference_magnitude = {true, r.h_mag, r.g_slope};
    out.push_back(o);
  }
}

// Angle between two directions given as RA, Dec (arcsec).
double separation_arcsec(double ra1, double dec1, double ra2, double dec2) {
  // Uses atan2 of the cross product's length against the dot product, which stays accurate both
  // for tiny separations and for separations near 180 deg. The angle in radians is divided by d
  // and times 3600 to give arcsec.
  const double d = M_PI / 180.0;
  const double a[3] = {std::cos(dec1 * d) * std::cos(ra1 * d), std::cos(dec1 * d) * std::sin(ra1 * d),
                       std::sin(dec1 * d)};
  const double b[3] = {std::cos(dec2 * d) * std::cos(ra2 * d), std::cos(dec2 * d) * std::sin(ra2 * d),
                       std::sin(dec2 * d)};
  const double c[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
  return std::atan2(std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]),
                    a[0] * b[0] + a[1] * b[1] + a[2] * b[2]) /
         d * 3600.0;
}

// Keeps the largest difference seen and where it occurred, and counts every value over the limit.
// The test written as !(v <= limit) also counts NaN as over the limit.
struct Worst {
  Worst(const char* w, double l) : what(w), limit(l) {}
  const char* what;
  double limit;
  double value = 0;
  std::string where;
  int over = 0;
  void take(double v, const std::string& at) {
    if (!(v <= limit)) ++over;
    if (!(v <= value)) {  // NaN is kept as the worst
      value = v;
      where = at;
    }
  }
};

TEST(EphemerisAgainstReference, RealOrbitsOfEveryConicAtSitesAndGeocentre) {
  std::vector<Object> objects;
  add_asteroids("tests/data/real/nea2016.txt", 40, objects);
  add_asteroids("tests/data/real/numbered2025.dat", 120, objects);
  add_asteroids("tests/data/real/Distant.txt", 12, objects);
  add_asteroids("tests/data/real/MPCORB_TEST.DAT", 1, objects);
  add_comets(objects);
  // Only an exact e of 1.0 counts as parabolic. near_parabolic excludes e = 1 itself, so it counts
  // orbits lying just off the parabola on either side.
  int parabolic = 0, hyperbolic = 0, near_parabolic = 0;
  for (const Object& o : objects) {
    parabolic += o.conic.e == 1.0;
    hyperbolic += o.conic.e > 1.0;
    near_parabolic += o.conic.e != 1.0 && std::fabs(o.conic.e - 1.0) < 1e-3;
  }
  // These floors make sure the sample really covers every conic class before any differences are
  // judged.
  ASSERT_GE(objects.size(), 1400u);
  ASSERT_GE(parabolic, 3);
  ASSERT_GE(hyperbolic, 50);
  ASSERT_GE(near_parabolic, 20);

  // Sites: the geocentre and, in turn, four places (a high mountain, the southern hemisphere,
  // the far north, the South Pole).
  const ReferenceSite sites[] = {{false, -155.4722, 19.8262, 4205.0},
                                 {false, -70.7377, -30.1652, 2207.0},
                                 {false, 18.9402, 69.6489, 100.0},
                                 {false, 0.0, -90.0, 2835.0}};
  // Offsets from the epoch (days), from decades before to decades after.
  const double offsets[] = {-9131.0, -3652.3, -365.2, -40.7, -1.3, 0.0, 0.25, 3.6, 29.9, 200.5,
                            1000.1, 3000.4, 7305.2, 10957.8};

  Worst ra_dec{"RA/Dec (arcsec)", 0.01}, delta{"delta (relative)", 1e-9},
      r{"r (relative)", 1e-9}, v{"V (mag)", 0.001}, elong{"elongation (arcsec)", 0.1},
      phase{"phase (arcsec)", 0.1}, xyz{"x, y, z (au; relative beyond 1 au)", 1e-10}, horizon{"alt/az (arcsec)", 0.01},
      rate{"rate (as observer velocity, mm/s)", 20.0}, pa{"PA (deg, rate > 0.01\"/min)", 1e-3};
  int pairs = 0, topocentric = 0, with_motion = 0, blank_h = 0;
  std::size_t n = 0;
  for (const Object& o : objects) {
    for (double offset : offsets) {
      ++n;
      const double jd_utc = o.conic.epoch_jd + offset;
      // n has already been counted for a skipped time, so the choice of site and of motion for
      // later times does not depend on which times fall outside the range.
      if (jd_utc < 2437300.5 || jd_utc > 2488000.0) continue;  // UTC of 1961 .. 2100
      for (int topo = 0; topo < 2; ++topo) {
        // Both sites stay default-constructed when topo is 0, which gives the geocentric case.
        ReferenceSite rs;
        ObserverSite site;
        if (topo) {
          // The site cycles with n through the four places, so successive times are seen from
          // different places; for example n = 6 gives sites[2], the far north.
          rs = sites[n % 4];
          ASSERT_TRUE(site_from_geodetic(rs.lon_deg, rs.lat_deg, rs.height_m, site));
        }
        // Rate and position angle are compared only on every fifth time, that is n = 5, 10, 15 and
        // so on.
        const bool motion = n % 5 == 0;
        const auto ref = ephemeris_testing::reference_ephemeris(o.reference, o.reference_magnitude,
                                                                rs, jd_utc, motion);
        ASSERT_TRUE(ref.ok) << o.name << " at " << jd_utc;
        const Observer observer = observer_at(jd_utc, site);
        ASSERT_EQ(observer.status, EphemerisStatus::ok);
        const Ephemeris e = twobody_ephemeris(o.conic, o.magnitude, observer);
        ASSERT_EQ(e.status, EphemerisStatus::ok) << o.name << " at " << jd_utc;
        const std::string at = o.name + " JD " + std::to_string(jd_utc) + (topo ? " site" : " geo");
        ++pairs;
        topocentric += topo;
        ra_dec.take(separation_arcsec(e.ra_deg, e.dec_deg, ref.ra_deg, ref.dec_deg), at);
        delta.take(std::fabs(e.delta_au / ref.delta_au - 1), at);
        r.take(std::fabs(e.r_au / ref.r_au - 1), at);
        if (std::isnan(ref.v_mag)) {
          ++blank_h;
          EXPECT_TRUE(std::isnan(e.v_mag)) << at;
        } else {
          v.take(std::fabs(e.v_mag - ref.v_mag), at);
        }
        elong.take(std::fabs(e.elong_deg - ref.elong_deg) * 3600, at);
        phase.take(std::fabs(e.phase_deg - ref.phase_deg) * 3600, at);
        // The largest coordinate difference is divided by the larger of 1 and the distance. It is
        // therefore absolute within 1 au of the Sun and relative beyond.
        xyz.take(std::max({std::fabs(e.x_au - ref.x_au), std::fabs(e.y_au - ref.y_au),
                           std::fabs(e.z_au - ref.z_au)}) /
                     std::max(1.0, std::hypot(ref.x_au, ref.y_au, ref.z_au)),
                 at);
        if (topo) {
          // Azimuth and altitude take the places of RA and Dec, so the horizon difference is a
          // true angle on the sky.
          horizon.take(separation_arcsec(e.az_deg, e.alt_deg, ref.az_deg, ref.alt_deg), at);
          // Airmass must be NaN exactly when the object is below the horizon.
          EXPECT_EQ(std::isnan(e.airmass), e.alt_deg < 0) << at;
        } else {
          EXPECT_TRUE(std::isnan(e.alt_deg) && std::isnan(e.az_deg) && std::isnan(e.airmass));
        }
        if (motion) {
          ++with_motion;
          // The difference as the observer velocity that would make it: the reference
          // differentiates positions, the system uses eraEpv00's velocity, whose own error
          // is a few mm/s.
          const double mm_per_s = std::fabs(e.rate_arcsec_min - ref.rate_arcsec_min) * 1440.0 /
                                  206264.806 * ref.delta_au * 1.495978707e14 / 86400.0;
          rate.take(mm_per_s, at);
          // Position angle is only compared above 0.01 "/min, where the direction of motion is
          // well defined. The difference wraps around, so 359.9 against 0.1 counts as 0.2 deg.
          if (ref.rate_arcsec_min > 0.01) {
            double d = std::fabs(e.pa_deg - ref.pa_deg);
            pa.take(std::min(d, 360 - d), at);
          }
        }
      }
    }
  }
  std::printf("%d object-time pairs (%d topocentric, %d with sky motion, %d blank H) over %zu "
              "objects (%d parabolic, %d hyperbolic, %d with 0 < |e - 1| < 1e-3)\n",
              pairs, topocentric, with_motion, blank_h, objects.size(), parabolic, hyperbolic,
              near_parabolic);
  // Every largest difference is printed even when all checks pass, and each quantity fails the
  // test if any value went over its limit.
  for (const Worst* w : {&ra_dec, &delta, &r, &v, &elong, &phase, &xyz, &horizon, &rate, &pa}) {
    std::printf("  largest %-38s %.3g (limit %.3g) at %s\n", w->what, w->value, w->limit,
                w->where.c_str());
    EXPECT_EQ(w->over, 0) << w->what << ": " << w->over << " over the limit, largest " << w->value
                          << " at " << w->where;
  }
  EXPECT_GE(pairs, 20000);
}

}  // namespace
}  // namespace orbsieve
