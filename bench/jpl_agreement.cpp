// The integrated model against JPL with what is at hand: the same object's orbit from JPL and
// from the MPC at different epochs (tests/data/jpl_mpc/jpl_mpc_pairs.csv). JPL's orbit is
// moved to the MPC's epoch by the integration (propagate_small_body) and by Kepler's motion
// (k^2), and each is compared with the MPC's orbit there: the distance between the positions
// (km) and the angle between them seen from the Earth-Moon barycentre (arcsec). The two orbit
// solutions differ on their own (other observations, comets' non-gravitational forces), so the
// figures are an upper bound of the model's error that shrinks as the model improves.
//   jpl_agreement [pairs.csv]
// Prints, for comets and for NEAs, by the time between the two epochs: the count, and the
// median and 90th percentile of each difference.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "dynamics/small_body.h"
#include "testing/small_body_reference.h"

namespace {

using namespace orbsieve;

struct Elements {
  double epoch, q, e, i, node, peri, tp;
};

struct Pair {
  std::string name;
  std::string kind;
  Elements jpl;
  Elements mpc;
};

std::vector<Pair> read_pairs(const std::string& path) {
  std::ifstream in(path);
  if (!in) {
    std::fprintf(stderr, "jpl_agreement: cannot read %s\n", path.c_str());
    std::exit(1);
  }
  std::vector<Pair> pairs;
  std::string line;
  std::getline(in, line);  // heading
  while (std::getline(in, line)) {
    std::stringstream s(line);
    std::string cell;
    std::vector<std::string> cells;
    while (std::getline(s, cell, ',')) cells.push_back(cell);
    if (cells.size() != 16) continue;
    Pair p;
    p.name = cells[0];
    p.kind = cells[1];
    double* j = &p.jpl.epoch;
    double* m = &p.mpc.epoch;
    for (int k = 0; k < 7; ++k) {
      j[k] = std::stod(cells[static_cast<std::size_t>(2 + k)]);
      m[k] = std::stod(cells[static_cast<std::size_t>(9 + k)]);
    }
    pairs.push_back(p);
  }
  return pairs;
}

void state(const Elements& el, double jd, double pv[2][3]) {
  small_body_testing::conic_state(el.q, el.e, el.i, el.node, el.peri, el.tp, jd, gm_sun_au3_day2, pv);
}

double angle_arcsec(const double a[3], const double b[3], const double from[3]) {
  double u[3];
  double w[3];
  for (int k = 0; k < 3; ++k) {
    u[k] = a[k] - from[k];
    w[k] = b[k] - from[k];
  }
  const double cross[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2],
                           u[0] * w[1] - u[1] * w[0]};
  const double dot = u[0] * w[0] + u[1] * w[1] + u[2] * w[2];
  return std::atan2(std::hypot(cross[0], cross[1], cross[2]), dot) * 206264.80624709636;
}

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return std::nan("");
  std::sort(v.begin(), v.end());
  const auto index = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
  return v[index];
}

struct Bin {
  std::vector<double> nbody_km, twobody_km, nbody_arcsec, twobody_arcsec;
};

}  // namespace

int main(int argc, char** argv) {
  const std::string path =
      argc > 1 ? argv[1] : std::string(ORBSIEVE_SOURCE_DIR) + "/tests/data/jpl_mpc/jpl_mpc_pairs.csv";
  constexpr double max_gap = 2000.0;  // days between the epochs
  std::vector<Pair> pairs;
  double first = HUGE_VAL;
  double last = -HUGE_VAL;
  for (const Pair& p : read_pairs(path)) {
    if (std::fabs(p.mpc.epoch - p.jpl.epoch) > max_gap) continue;
    pairs.push_back(p);
    first = std::min({first, p.jpl.epoch, p.mpc.epoch});
    last = std::max({last, p.jpl.epoch, p.mpc.epoch});
  }
  SolarSystem system;
  const PlanetTable table(system, first, last);
  if (table.status() != SmallBodyStatus::ok) {
    std::fprintf(stderr, "jpl_agreement: no planet table over %.1f..%.1f\n", first, last);
    return 1;
  }
  const double edges[] = {10.0, 50.0, 200.0, 1000.0, max_gap};
  const char* labels[] = {"0-10 d", "10-50 d", "50-200 d", "200-1000 d", "1000-2000 d"};
  std::map<std::string, Bin[5]> bins;
  int failures = 0;
  for (const Pair& p : pairs) {
    double jpl_start[2][3];
    state(p.jpl, p.jpl.epoch, jpl_start);
    double nbody[2][3];
    if (propagate_small_body(table, jpl_start, p.jpl.epoch, p.mpc.epoch, nbody) !=
        SmallBodyStatus::ok) {
      ++failures;
      continue;
    }
    double twobody[2][3];
    double mpc[2][3];
    state(p.jpl, p.mpc.epoch, twobody);
    state(p.mpc, p.mpc.epoch, mpc);
    double planets[solar_system_bodies - 1][3];
    table.positions(p.mpc.epoch, planets);
    const double gap = std::fabs(p.mpc.epoch - p.jpl.epoch);
    int b = 0;
    while (gap > edges[b]) ++b;
    Bin& bin = bins[p.kind][b];
    constexpr double au_km = 149597870.7;
    bin.nbody_km.push_back(std::hypot(nbody[0][0] - mpc[0][0], nbody[0][1] - mpc[0][1],
                                      nbody[0][2] - mpc[0][2]) * au_km);
    bin.twobody_km.push_back(std::hypot(twobody[0][0] - mpc[0][0], twobody[0][1] - mpc[0][1],
                                        twobody[0][2] - mpc[0][2]) * au_km);
    bin.nbody_arcsec.push_back(angle_arcsec(nbody[0], mpc[0], planets[2]));
    bin.twobody_arcsec.push_back(angle_arcsec(twobody[0], mpc[0], planets[2]));
  }
  std::printf("JPL's orbit moved to the MPC's epoch, against the MPC's orbit there "
              "(%zu pairs within %.0f days; %d failed)\n",
              pairs.size(), max_gap, failures);
  std::printf("%-6s %-12s %5s | %-24s | %-24s | %-22s | %-22s\n", "kind", "epochs apart", "n",
              "n-body km median / p90", "two-body km median / p90", "n-body \" median / p90",
              "two-body \" median / p90");
  for (const auto& [kind, row] : bins) {
    for (int b = 0; b < 5; ++b) {
      const Bin& bin = row[b];
      if (bin.nbody_km.empty()) continue;
      std::printf("%-6s %-12s %5zu | %11.1f %12.1f | %11.1f %12.1f | %10.2f %11.2f | %10.2f %11.2f\n",
                  kind.c_str(), labels[b], bin.nbody_km.size(), percentile(bin.nbody_km, 0.5),
                  percentile(bin.nbody_km, 0.9), percentile(bin.twobody_km, 0.5),
                  percentile(bin.twobody_km, 0.9), percentile(bin.nbody_arcsec, 0.5),
                  percentile(bin.nbody_arcsec, 0.9), percentile(bin.twobody_arcsec, 0.5),
                  percentile(bin.twobody_arcsec, 0.9));
    }
  }
  return failures == 0 ? 0 : 1;
}
