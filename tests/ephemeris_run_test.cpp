// The ephemerides of the command-line run (--at, --site, --ephemeris-model and the sky
// windows): the table's columns against the ephemeris functions called directly and against
// the magnitude laws written out here, the windows keeping exactly the rows whose column lies
// inside them, the geocentre against a site, comets, a gzipped catalogue, the two models, and
// the refusals of options that cannot apply.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <sstream>
#include <vector>

#include "dynamics/conic.h"
#include "dynamics/ephemeris.h"
#include "testing/ephemeris_reference.h"
#include "testing/gzip_writer.h"
#include "tests/e2e_harness.h"

namespace orbsieve::e2e {
namespace {

namespace fs = std::filesystem;

constexpr double deg = std::numbers::pi / 180.0;
constexpr double gauss_k = 0.01720209895;

// The first `count` lines of a catalogue of tests/data.
std::string first_lines(const char* path, int count) {
  std::istringstream in(read_file(source_dir() / path));
  std::string text;
  int n = 0;
  for (std::string line; n < count && std::getline(in, line); ++n) text += line + "\n";
  return text;
}

const std::string& neas() {  // the MPC's NEA.txt of April 2016 (epoch 2016 Jan 13), 3,000 lines
  static const std::string text = first_lines("tests/data/real/nea2016.txt", 3000);
  return text;
}
const std::string& comets() {  // the MPC's CometEls.txt of 2021 Oct 16
  static const std::string text = read_file(source_dir() / "tests/data/comets/CometEls.txt");
  return text;
}

double number(const CsvRow& row, const char* column) {
  const std::string& field = row.at(column);
  return field.empty() ? NAN : std::stod(field);
}

// A run in a temporary directory on `catalogue` (as cat.dat) with the table; its rows.
struct TableRun {
  RunResult result;
  std::vector<CsvRow> rows;
};
TableRun run_table(const std::string& catalogue, std::vector<std::string> args) {
  RunSpec setup;
  setup.files["cat.dat"] = catalogue;
  args.insert(args.end(), {"--csv", "-q", "-o", "sel", "cat.dat"});
  setup.args = args;
  setup.stdin_kind = Stdin::dev_null;
  TableRun run{run_program(setup), {}};
  EXPECT_TRUE(run.result.exited);
  EXPECT_EQ(run.result.exit_status, 0) << run.result.err;
  if (run.result.files.count("sel.csv") != 0) run.rows = read_csv(run.result.files.at("sel.csv"));
  return run;
}

// The conic of a table row, from its element columns by a route of its own: an asteroid's
// perihelion time from M and n = k a^-1.5, a comet's as the table gives it.
ConicOrbit row_conic(const CsvRow& row) {
  ConicOrbit o;
  o.e = number(row, "e");
  o.incl_deg = number(row, "i_deg");
  o.node_deg = number(row, "node_deg");
  o.argper_deg = number(row, "argper_deg");
  o.epoch_jd = number(row, "epoch_jd");
  if (row.at("perihelion_jd").empty()) {
    const double a = number(row, "a_au");
    o.q_au = a * (1.0 - o.e);
    o.a_au = a;
    const double n_deg = gauss_k / (a * std::sqrt(a)) / deg;
    o.perihelion_jd = o.epoch_jd - number(row, "M_deg") / n_deg;
  } else {
    o.q_au = number(row, "q_au");
    o.perihelion_jd = number(row, "perihelion_jd");
    o.a_au = o.e == 1.0 ? NAN : o.q_au / (1.0 - o.e);
  }
  o.is_orbit = true;
  return o;
}

// The IAU H, G magnitude (Bowell et al. 1989), G = 0.15 where it is blank.
double hg_magnitude(double h, double g, double r, double delta, double phase_deg) {
  if (std::isnan(g)) g = 0.15;
  const double t = std::tan(0.5 * phase_deg * deg);
  const double phi1 = std::exp(-3.33 * std::pow(t, 0.63));
  const double phi2 = std::exp(-1.87 * std::pow(t, 1.22));
  return h + 5.0 * std::log10(r * delta) - 2.5 * std::log10((1.0 - g) * phi1 + g * phi2);
}

// The angle between two directions given by RA and Dec (deg), in arcseconds.
double separation_arcsec(double ra1, double dec1, double ra2, double dec2) {
  const double a[3] = {std::cos(dec1 * deg) * std::cos(ra1 * deg),
                       std::cos(dec1 * deg) * std::sin(ra1 * deg), std::sin(dec1 * deg)};
  const double b[3] = {std::cos(dec2 * deg) * std::cos(ra2 * deg),
                       std::cos(dec2 * deg) * std::sin(ra2 * deg), std::sin(dec2 * deg)};
  const double c[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2],
                       a[0] * b[1] - a[1] * b[0]};
  return std::atan2(std::hypot(c[0], c[1], c[2]), a[0] * b[0] + a[1] * b[1] + a[2] * b[2]) /
         deg * 3600.0;
}

const char* const sky_columns[] = {"ra_deg",    "dec_deg",   "delta_au", "r_au",
                                   "phase_deg", "elong_deg", "v_mag",    "rate_arcsec_min",
                                   "pa_deg",    "x_au",      "y_au",     "z_au"};

// 2016-02-01T10:00 UTC (midnight at Mauna Kea) and 2021-11-01T20:00 UTC.
constexpr double nea_time_jd = 2457419.5 + 10.0 / 24.0;
constexpr double comet_time_jd = 2459519.5 + 20.0 / 24.0;

TEST(EphemerisRun, TwoBodyColumnsAreTheEphemerisOfEachRowAtTheTimeAndSite) {
  ObserverSite mauna_kea, geodetic;
  ASSERT_TRUE(site_from_parallax(204.5278, 0.94171, 0.33725, mauna_kea));
  ASSERT_TRUE(site_from_geodetic(-70.7366, -30.2407, 2715, geodetic));
  const struct Case {
    const char* what;
    const std::string* catalogue;
    std::vector<std::string> args;
    double jd_utc;
    ObserverSite site;
    bool comet;
  } cases[] = {
      {"NEAs, geocentre", &neas(), {"--at", "2016-02-01T10:00"}, nea_time_jd, {}, false},
      {"NEAs, code 500", &neas(), {"--at", "JD2457419.9166666665", "--site", "500"},
       nea_time_jd, {}, false},
      {"NEAs, Mauna Kea", &neas(), {"--at", "2016-02-01T10:00:00", "--site", "568"},
       nea_time_jd, mauna_kea, false},
      {"comets, geocentre", &comets(), {"--at", "2021-11-01T20:00"}, comet_time_jd, {}, true},
      {"comets, a place in Chile", &comets(),
       {"--at", "2021-11-01 20:00Z", "--site", "-70.7366,-30.2407,2715"}, comet_time_jd,
       geodetic, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--ephemeris-model", "twobody"});
    const TableRun run = run_table(*c.catalogue, args);
    EXPECT_EQ(run.result.err, "");
    ASSERT_GT(run.rows.size(), c.comet ? 900u : 2900u);
    const Observer observer = observer_at(c.jd_utc, c.site);
    ASSERT_EQ(observer.status, EphemerisStatus::ok);
    const bool site = !c.site.geocentre;
    EXPECT_EQ(run.rows[0].count("alt_deg"), site ? 1u : 0u);
    int hyperbolic = 0, parabolic = 0, below_horizon = 0;
    for (const CsvRow& row : run.rows) {
      SCOPED_TRACE(row.at("designation"));
      const ConicOrbit orbit = row_conic(row);
      hyperbolic += orbit.e > 1 ? 1 : 0;
      parabolic += orbit.e == 1 ? 1 : 0;
      MagnitudeModel magnitude;
      magnitude.law = c.comet ? MagnitudeModel::Law::comet : MagnitudeModel::Law::asteroid;
      magnitude.h = number(row, "H");
      magnitude.g = number(row, "G");
      const Ephemeris e = twobody_ephemeris(orbit, magnitude, observer);
      ASSERT_EQ(e.status, EphemerisStatus::ok);
      EXPECT_LT(separation_arcsec(number(row, "ra_deg"), number(row, "dec_deg"), e.ra_deg,
                                  e.dec_deg),
                1e-4);
      EXPECT_NEAR(number(row, "delta_au"), e.delta_au, 1e-10 * e.delta_au);
      EXPECT_NEAR(number(row, "r_au"), e.r_au, 1e-10 * e.r_au);
      EXPECT_NEAR(number(row, "phase_deg"), e.phase_deg, 1e-7);
      EXPECT_NEAR(number(row, "elong_deg"), e.elong_deg, 1e-7);
      EXPECT_NEAR(number(row, "rate_arcsec_min"), e.rate_arcsec_min,
                  1e-6 * e.rate_arcsec_min + 1e-9);
      for (const char* xyz : {"x_au", "y_au", "z_au"}) {
        const double expected = xyz[0] == 'x' ? e.x_au : xyz[0] == 'y' ? e.y_au : e.z_au;
        EXPECT_NEAR(number(row, xyz), expected, 1e-10);
      }
      // r is the length of the heliocentric position at the light's departure: within the
      // distance travelled in the light time of the geometric position at the time.
      const double r_now = std::hypot(number(row, "x_au"), number(row, "y_au"), number(row, "z_au"));
      EXPECT_NEAR(r_now, number(row, "r_au"), 0.002 * number(row, "delta_au"));
      // The magnitude by the law written out here, from the table's own columns.
      const double h = number(row, "H"), g = number(row, "G");
      const double r = number(row, "r_au"), delta = number(row, "delta_au");
      const double expected_v =
          c.comet ? h + 5.0 * std::log10(delta) + 2.5 * (std::isnan(g) ? 4.0 : g) * std::log10(r)
                  : hg_magnitude(h, g, r, delta, number(row, "phase_deg"));
      if (std::isnan(h)) {
        EXPECT_EQ(row.at("v_mag"), "");
      } else {
        EXPECT_NEAR(number(row, "v_mag"), expected_v, 1e-9);
      }
      if (site) {
        EXPECT_NEAR(number(row, "alt_deg"), e.alt_deg, 1e-7);
        EXPECT_NEAR(number(row, "az_deg"), e.az_deg, 1e-7);
        if (e.alt_deg < 0) {
          ++below_horizon;
          EXPECT_EQ(row.at("airmass"), "");
        } else {
          EXPECT_GE(number(row, "airmass"), 1.0);
        }
      }
    }
    if (c.comet) {  // every conic is there
      EXPECT_GT(hyperbolic, 50);
      EXPECT_GT(parabolic, 0);
    }
    if (site) {
      EXPECT_GT(below_horizon, 0);
    }
  }
}

TEST(EphemerisRun, TheTableAgreesWithATwoBodyEphemerisWrittenApart) {
  // The reference of testing/ solves each conic by its classical anomaly in long double and
  // iterates the light time by re-solving the elements: the whole chain from the catalogue
  // line and the command line to the table's digits, held to it.
  using namespace ephemeris_testing;
  const struct Case {
    const char* what;
    const std::string* catalogue;
    const char* at;
    double jd_utc;
    bool comet;
  } cases[] = {
      {"NEAs", &neas(), "2016-02-01T10:00", nea_time_jd, false},
      {"comets", &comets(), "2021-11-01T20:00", comet_time_jd, true},
  };
  ReferenceSite site;
  site.geocentre = false;
  site.lon_deg = -155.4681;
  site.lat_deg = 19.8207;
  site.height_m = 4205;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TableRun run = run_table(
        *c.catalogue,
        {"--at", c.at, "--site", "-155.4681,19.8207,4205", "--ephemeris-model", "twobody"});
    ASSERT_GT(run.rows.size(), 900u);
    double worst_arcsec = 0, worst_v = 0;
    for (const CsvRow& row : run.rows) {
      SCOPED_TRACE(row.at("designation"));
      ReferenceOrbit orbit;
      orbit.e = number(row, "e");
      orbit.incl_deg = number(row, "i_deg");
      orbit.argper_deg = number(row, "argper_deg");
      orbit.node_deg = number(row, "node_deg");
      if (c.comet) {
        orbit.q_au = number(row, "q_au");
        orbit.perihelion_jd = number(row, "perihelion_jd");
      } else {
        orbit.by_mean_anomaly = true;
        orbit.a_au = number(row, "a_au");
        orbit.mean_anomaly_deg = number(row, "M_deg");
        orbit.epoch_jd = number(row, "epoch_jd");
      }
      ReferenceMagnitude magnitude;
      magnitude.comet = c.comet;
      magnitude.h = number(row, "H");
      magnitude.g = number(row, "G");
      const ReferenceEphemeris e = reference_ephemeris(orbit, magnitude, site, c.jd_utc, false);
      ASSERT_TRUE(e.ok);
      const double arcsec = separation_arcsec(number(row, "ra_deg"), number(row, "dec_deg"),
                                              e.ra_deg, e.dec_deg);
      worst_arcsec = std::max(worst_arcsec, arcsec);
      EXPECT_LT(arcsec, 0.01);
      EXPECT_NEAR(number(row, "delta_au"), e.delta_au, 1e-9 * e.delta_au);
      EXPECT_NEAR(number(row, "r_au"), e.r_au, 1e-9 * e.r_au);
      EXPECT_NEAR(number(row, "elong_deg"), e.elong_deg, 0.1 / 3600);
      EXPECT_NEAR(number(row, "phase_deg"), e.phase_deg, 0.1 / 3600);
      EXPECT_NEAR(number(row, "alt_deg"), e.alt_deg, 0.01 / 3600 + 1e-9);
      if (!std::isnan(e.v_mag)) {
        worst_v = std::max(worst_v, std::abs(number(row, "v_mag") - e.v_mag));
        EXPECT_NEAR(number(row, "v_mag"), e.v_mag, 0.001);
      }
    }
    std::printf("%s: largest difference from the reference %.2e arcsec, %.2e mag\n", c.what,
                worst_arcsec, worst_v);
  }
}

TEST(EphemerisRun, ASiteSeesTheObjectShiftedByItsParallax) {
  // The model does not matter here: two-body motion, the cheaper.
  const TableRun geocentre =
      run_table(neas(), {"--at", "2016-02-01T10:00", "--ephemeris-model", "twobody"});
  const TableRun site = run_table(
      neas(), {"--at", "2016-02-01T10:00", "--site", "568", "--ephemeris-model", "twobody"});
  ASSERT_EQ(geocentre.rows.size(), site.rows.size());
  constexpr double earth_radius_au = 6378.137 / 149597870.7;
  double largest = 0;
  for (std::size_t k = 0; k < site.rows.size(); ++k) {
    const CsvRow& g = geocentre.rows[k];
    const CsvRow& s = site.rows[k];
    ASSERT_EQ(g.at("designation"), s.at("designation"));
    const double shift = separation_arcsec(number(g, "ra_deg"), number(g, "dec_deg"),
                                           number(s, "ra_deg"), number(s, "dec_deg"));
    // At most the Earth's radius seen from the object (plus the site's motion in the light
    // time), and never nothing.
    const double parallax = earth_radius_au / number(g, "delta_au") / deg * 3600.0;
    EXPECT_LE(shift, 1.001 * parallax + 0.01) << g.at("designation");
    EXPECT_GT(shift, 0.0);
    EXPECT_LE(std::abs(number(g, "delta_au") - number(s, "delta_au")), 1.01 * earth_radius_au);
    largest = std::max(largest, shift / parallax);
    // The heliocentric position does not depend on the observer's place.
    EXPECT_EQ(g.at("x_au"), s.at("x_au"));
  }
  EXPECT_GT(largest, 0.9);  // some object is seen near the horizon, where the shift is whole
}

TEST(EphemerisRun, EachSkyWindowKeepsExactlyTheRowsInsideIt) {
  // The windows do not depend on the model: two-body motion, the cheaper.
  const std::vector<std::string> common = {"--at", "2016-02-01T10:00", "--site", "568",
                                           "--ephemeris-model", "twobody"};
  const TableRun all = run_table(neas(), common);
  ASSERT_GT(all.rows.size(), 2900u);
  const struct {
    const char* option;
    const char* column;
  } windows[] = {{"--V", "v_mag"},         {"--elong", "elong_deg"},
                 {"--dec", "dec_deg"},     {"--delta", "delta_au"},
                 {"--rate", "rate_arcsec_min"}, {"--alt", "alt_deg"}};
  for (const auto& w : windows) {
    // The window's ends are values of the table (kept: the ends belong to the window).
    std::vector<std::string> values;
    for (const CsvRow& row : all.rows) {
      if (!row.at(w.column).empty()) values.push_back(row.at(w.column));
    }
    ASSERT_GT(values.size(), 100u) << w.column;
    std::sort(values.begin(), values.end(),
              [](const std::string& a, const std::string& b) { return std::stod(a) < std::stod(b); });
    const std::string low = values[values.size() / 4], high = values[values.size() * 3 / 4];
    for (const std::string& window : {low + ":" + high, ":" + low, high + ":"}) {
      SCOPED_TRACE(std::string(w.option) + " " + window);
      const std::size_t colon = window.find(':');
      const double min = colon == 0 ? -INFINITY : std::stod(window.substr(0, colon));
      const double max = colon + 1 == window.size() ? INFINITY : std::stod(window.substr(colon + 1));
      std::vector<std::string> expected;
      for (const CsvRow& row : all.rows) {
        const double x = number(row, w.column);
        if (x >= min && x <= max) expected.push_back(row.at("designation"));
      }
      std::vector<std::string> args = common;
      args.insert(args.end(), {w.option, window});
      const TableRun kept = run_table(neas(), args);
      std::vector<std::string> got;
      for (const CsvRow& row : kept.rows) got.push_back(row.at("designation"));
      EXPECT_EQ(got, expected);
      EXPECT_GT(got.size(), 0u);
      EXPECT_LT(got.size(), all.rows.size());
      // The listing's files hold the same objects: one selection line each.
      EXPECT_EQ(std::count(kept.result.files.at("sel.mpc").begin(),
                           kept.result.files.at("sel.mpc").end(), '\n'),
                static_cast<long>(expected.size()) + 1);  // and the heading line
    }
  }
}

TEST(EphemerisRun, SkyWindowsComeAfterTheMoidWindowAndNeedNoTable) {
  // The PHA query, then those brighter than V = 20 at more than 60 deg from the Sun.
  const std::vector<std::string> pha = {"--planet", "3", "--moid", ":0.05", "--H", ":22"};
  std::vector<std::string> args = pha;
  args.insert(args.end(), {"--at", "2016-02-01T10:00"});
  const TableRun all = run_table(neas(), args);
  std::vector<std::string> expected;
  for (const CsvRow& row : all.rows) {
    if (number(row, "v_mag") <= 20 && number(row, "elong_deg") >= 60) {
      expected.push_back(row.at("designation"));
    }
  }
  ASSERT_GT(expected.size(), 0u);
  ASSERT_LT(expected.size(), all.rows.size());
  args.insert(args.end(), {"--V", ":20", "--elong", "60:"});
  const TableRun kept = run_table(neas(), args);
  std::vector<std::string> got;
  for (const CsvRow& row : kept.rows) got.push_back(row.at("designation"));
  EXPECT_EQ(got, expected);

  // Without --csv the selection file holds the same objects.
  RunSpec setup;
  setup.files["cat.dat"] = neas();
  setup.args = args;
  setup.args.insert(setup.args.end(), {"-q", "-o", "sel", "cat.dat"});
  setup.stdin_kind = Stdin::dev_null;
  const RunResult plain = run_program(setup);
  EXPECT_EQ(plain.exit_status, 0);
  EXPECT_EQ(plain.files.at("sel.mpc"), kept.result.files.at("sel.mpc"));
  EXPECT_EQ(plain.files.at("sel.dat"), kept.result.files.at("sel.dat"));
  EXPECT_EQ(plain.files.count("sel.csv"), 0u);
}

TEST(EphemerisRun, AtAloneChangesNoReportButTheTable) {
  RunSpec setup;
  setup.files["cat.dat"] = neas();
  setup.args = {"--planet", "3", "--moid", ":0.1", "--csv", "-o", "sel", "cat.dat"};
  setup.stdin_kind = Stdin::dev_null;
  const RunResult before = run_program(setup);
  setup.args.insert(setup.args.begin(), {"--at", "2016-03-01T00:00", "--site", "I41"});
  const RunResult after = run_program(setup);
  EXPECT_EQ(after.exit_status, 0);
  EXPECT_EQ(after.out, before.out);
  EXPECT_EQ(after.err, before.err);
  for (const char* file : {"sel.mpc", "sel.dat"}) {
    EXPECT_EQ(after.files.at(file), before.files.at(file)) << file;
  }
  // The table: each line of the run without --at, then the ephemeris fields.
  std::istringstream with(after.files.at("sel.csv")), without(before.files.at("sel.csv"));
  std::string a, b;
  std::getline(with, a);
  std::getline(without, b);
  EXPECT_EQ(a, b + ",ra_deg,dec_deg,delta_au,r_au,phase_deg,elong_deg,v_mag,rate_arcsec_min,"
                   "pa_deg,alt_deg,az_deg,airmass,x_au,y_au,z_au");
  int lines = 0;
  while (std::getline(without, b)) {
    ASSERT_TRUE(std::getline(with, a));
    EXPECT_EQ(a.substr(0, b.size() + 1), b + ",");
    ++lines;
  }
  EXPECT_FALSE(std::getline(with, a));
  EXPECT_GT(lines, 10);
}

TEST(EphemerisRun, AGzippedCatalogueGivesTheSameTable) {
  const std::vector<std::string> args = {"--at", "2021-11-01T20:00", "--site", "I41",
                                         "--ephemeris-model", "twobody", "--alt", "0:"};
  const TableRun plain = run_table(comets(), args);
  const TableRun packed = run_table(gzip_testing::gzip(comets()), args);
  EXPECT_GT(plain.rows.size(), 100u);
  EXPECT_EQ(packed.result.files.at("sel.csv"), plain.result.files.at("sel.csv"));
}

TEST(EphemerisRun, TheModelsAgreeAtTheEpochAndPartAfterIt) {
  // (1) to (4), epoch 2020 May 31.0 TT: at the epoch (00:00 TT is 23:58:50.816 UTC the day
  // before) the integration has nothing to do.
  const std::string catalogue = read_file(source_dir() / "tests/data/real/MPCORB.excerpt.DAT");
  for (const char* at : {"2020-05-30T23:58:50.816", "2020-09-08T00:00"}) {
    SCOPED_TRACE(at);
    const TableRun twobody = run_table(catalogue, {"--at", at, "--ephemeris-model", "twobody"});
    const TableRun nbody = run_table(catalogue, {"--at", at, "--ephemeris-model", "nbody"});
    const TableRun fallback = run_table(catalogue, {"--at", at});
    EXPECT_EQ(fallback.result.files.at("sel.csv"), nbody.result.files.at("sel.csv"));
    ASSERT_EQ(twobody.rows.size(), 4u);
    ASSERT_EQ(nbody.rows.size(), 4u);
    const bool at_epoch = at[5] == '0' && at[6] == '5';
    for (std::size_t k = 0; k < 4; ++k) {
      const CsvRow& t = twobody.rows[k];
      const CsvRow& n = nbody.rows[k];
      const double shift = separation_arcsec(number(t, "ra_deg"), number(t, "dec_deg"),
                                             number(n, "ra_deg"), number(n, "dec_deg"));
      if (at_epoch) {
        EXPECT_LT(shift, 1e-6) << t.at("designation");
      } else {
        // 100 days on, the planets have moved the main-belt orbits by seconds of arc, not
        // degrees (Jupiter's pull: a few arcseconds to a few arcminutes).
        EXPECT_GT(shift, 0.1) << t.at("designation");
        EXPECT_LT(shift, 600) << t.at("designation");
      }
    }
  }
}

struct Refusal {
  std::vector<std::string> args;
  std::string message;
};

TEST(EphemerisRun, OptionsThatCannotApplyAreRefusedWithOneLineAndChangeNothing) {
  const std::string forms =
      "give the time as 2026-12-14T22:00 (UTC; seconds optional), now, or JD2461389.5 (UTC)";
  const Refusal cases[] = {
      {{"--at", "tonight", "cat.dat"}, "--at tonight: " + forms},
      {{"--at", "2026-02-30T22:00", "cat.dat"},
       "--at 2026-02-30T22:00: there is no day 30 in that month"},
      {{"--at", "1850-01-01", "cat.dat"},
       "--at: give a time from 1900 to 2100 (the span of the Earth's positions the ephemerides "
       "use)"},
      {{"--at", "now", "--site", "250", "cat.dat"},
       "--site 250: Hubble Space Telescope has no fixed place on the Earth; give a site on the "
       "ground (a code, or LON,LAT,HEIGHT)"},
      {{"--at", "now", "--site", "Z99", "cat.dat"},
       "--site Z99: no observatory has that code in the program's list (the MPC's of 2016); give "
       "LON,LAT,HEIGHT for another place"},
      {{"--at", "now", "--site", "10,95,0", "cat.dat"},
       "--site 10,95,0: the latitude must lie from -90 to 90 deg"},
      {{"--at", "now", "--ephemeris-model", "kepler", "cat.dat"},
       "--ephemeris-model kepler: give nbody or twobody"},
      {{"--V", ":20", "cat.dat"},
       "--V needs --at (the time of the ephemerides: --at now, --at 2026-12-14T22:00)"},
      {{"--rate", "1:", "cat.dat"},
       "--rate needs --at (the time of the ephemerides: --at now, --at 2026-12-14T22:00)"},
      {{"--site", "568", "cat.dat"}, "--site needs --at (the time of the ephemerides)"},
      {{"--ephemeris-model", "twobody", "cat.dat"},
       "--ephemeris-model needs --at (the time of the ephemerides)"},
      {{"--at", "now", "--alt", "30:", "cat.dat"},
       "--alt needs --site on the ground (an observatory code or LON,LAT,HEIGHT)"},
      {{"--at", "now", "--site", "500", "--alt", "30:", "cat.dat"},
       "--alt needs --site on the ground (an observatory code or LON,LAT,HEIGHT)"},
      {{"--at", "now", "--V", "20", "cat.dat"},
       "--V 20: give a window as MIN:MAX (either end may be left empty)"},
      {{"--at", "now", "--elong", "x:", "cat.dat"}, "--elong x:: x is not a number"},
      {{"--at", "now", "--V", ":20", "--write-params", "new.ent", "cat.dat"},
       "--write-params: a parameter file has no place for --V, --elong, --dec, --delta, --rate "
       "and --alt; write it without them and give them beside --params"},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.message);
    RunSpec setup;
    setup.files["cat.dat"] = first_lines("tests/data/real/nea2016.txt", 20);
    setup.args = c.args;
    setup.stdin_kind = Stdin::dev_null;
    const RunResult r = run_program(setup);
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_EQ(r.err, "orbsieve: " + c.message + "\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.files, setup.files);
  }
}

TEST(EphemerisRun, ObjectsWithoutAnEphemerisAreCountedAndFailEveryWindow) {
  // Halley's line as it is; with a blank H (an empty magnitude, which --V does not keep); and
  // with an epoch of 1750, outside the planets' model: no integrated place at all (empty
  // columns, counted on standard error, kept by no sky window).
  const std::string& all = comets();
  const std::size_t halley = all.find("\n0001P ") + 1;
  ASSERT_NE(halley, 0u);
  const std::string good = all.substr(halley, all.find('\n', halley) + 1 - halley);
  std::string blank_h = good;
  blank_h.replace(91, 4, "    ");
  std::string old_epoch = good;
  const std::size_t epoch = old_epoch.find("20211016");
  ASSERT_EQ(epoch, 81u);
  old_epoch.replace(epoch, 8, "17500101");
  const std::string catalogue = good + blank_h + old_epoch;

  const TableRun run = run_table(catalogue, {"--at", "2021-11-01T20:00"});
  ASSERT_EQ(run.rows.size(), 3u);
  EXPECT_NE(run.rows[0].at("v_mag"), "");
  EXPECT_EQ(run.rows[1].at("v_mag"), "");
  EXPECT_EQ(run.rows[1].at("ra_deg"), run.rows[0].at("ra_deg"));
  for (const char* column : sky_columns) EXPECT_EQ(run.rows[2].at(column), "") << column;
  EXPECT_EQ(run.result.err,
            "orbsieve: 1 object without an ephemeris (empty columns; no sky window passes them), "
            "1 of them with an epoch outside 1800-2200, the span of the planets' model\n");

  const TableRun bright = run_table(catalogue, {"--at", "2021-11-01T20:00", "--V", ":99"});
  ASSERT_EQ(bright.rows.size(), 1u);
  EXPECT_EQ(bright.rows[0].at("designation"), "0001P");
  const TableRun anywhere =
      run_table(catalogue, {"--at", "2021-11-01T20:00", "--dec", ":", "--ephemeris-model", "nbody"});
  EXPECT_EQ(anywhere.rows.size(), 2u);  // an open window still needs a place

  // The two-body model places the old orbit all the same.
  const TableRun twobody =
      run_table(catalogue, {"--at", "2021-11-01T20:00", "--ephemeris-model", "twobody"});
  ASSERT_EQ(twobody.rows.size(), 3u);
  EXPECT_NE(twobody.rows[2].at("ra_deg"), "");
  EXPECT_EQ(twobody.result.err, "");
}

}  // namespace
}  // namespace orbsieve::e2e
