#include "dynamics/moid.h"

#include <cmath>

#include "dynamics/constants.h"

namespace orbsieve {
namespace {

struct Position {
  double x, y, z;
};

// Heliocentric ecliptic position from the distance r (au), the argument of latitude u, the
// longitude of the node and the inclination (rad). Each cosine and sine is taken where the
// formula names it, in the formula's order of operations.
Position place(double r, double u, double node, double incl) {
  return {r * (std::cos(u) * std::cos(node) - std::sin(u) * std::sin(node) * std::cos(incl)),
          r * (std::cos(u) * std::sin(node) + std::sin(u) * std::cos(node) * std::cos(incl)),
          r * std::sin(u) * std::sin(incl)};
}

// Why a sample's scans always end.
//
// Every loop but one runs a fixed number of times (N samples, 20 probes). The scans of one
// sample go on only while a scan's mark is 1 or 20, and a probe takes the mark only when
// d <= best. A NaN distance fails that test (and d > drop too), so a sample whose position,
// seed or probes are not numbers ends after one scan, with best = 99. Infinite distances fail
// d <= best as well.
//
// For finite distances the scans could in principle go on: there is no cap on their number,
// and F is never brought back into 0..twopi. Going on forward (mark 20 each time) needs the
// last probe of every scan to be no farther than every probe before it; the first scan after a
// reversal repeats the two probes it started from, so a reversal needs a tie to the last bit,
// and the scan after it walks back over probes already known to be no closer. Over a full
// turn of forward scans the last probes, 18 steps apart all round the planet's orbit, would
// all have to lie within rounding (and the 2e-10 rad by which N*h falls short of 2*pi) of the
// least of them. For an orbit with e_p > 0 that cannot be: the squared distance from any point
// to it, as a function of the eccentric anomaly, has a cos 2E term of amplitude a_p^2 e_p^2 / 2
// that nothing about the point can cancel, so the distance varies round the orbit by at least
// a_p^2 e_p^2 / (4 (99 + 2 Q_p)), about 6e-8 au for Venus, the least eccentric table planet, and
// more than 55 points spread evenly round the orbit see that variation. So for the table planets
// the scans of a sample stop less than a turn from where they began.
//
// A degenerate planet orbit is another matter. With a_p = 0 (or tiny) every probe is at the
// Sun, every probe ties with best, the mark is always 20, and F would creep on until F + h == F,
// after which the loop would never end; a circular orbit seen from a point on its axis comes
// close to that. So taba stops a sample's scans after N/18 + 3 of them:
// by then they have moved more than N steps, a full turn, so every point of the planet's orbit
// has been probed at spacing h and more scans could only repeat them. By the argument above the
// cap never cuts a search short for the table planets, and whatever the planet, the result
// stays a true distance between a point of each orbit.
double taba_search(const PlanetOrbit& planet, std::int32_t steps, double moid_max, double a_p,
                   double argper_deg, double node_deg, double incl_deg, double e, double a,
                   MoidSearchStats* stats) {
  constexpr double twopi = OrbitConstants::twopi;
  constexpr double deg = OrbitConstants::deg;
  if (stats != nullptr) *stats = MoidSearchStats{};

  // Result first: with N < 1 nothing below changes it.
  double result = 99.0;

  // Quantities fixed for the call.
  const double h = twopi / static_cast<double>(steps);
  const double argper = argper_deg * deg;
  const double node = node_deg * deg;
  const double incl = incl_deg * deg;
  const double q_p = a_p * (1.0 - planet.e_p);
  const double aphel_p = (1.0 + planet.e_p) * a_p;
  const double r_lower = q_p - 3.0 * moid_max;
  const double r_upper = aphel_p + 3.0 * moid_max;
  const double drop_distance = 50.0 * moid_max;
  const double p = (1.0 - e * e) * a;
  const double p_p = (1.0 - planet.e_p * planet.e_p) * a_p;
  const std::int64_t scan_cap = static_cast<std::int64_t>(steps) / 18 + 3;

  // The first sample lands at argument of latitude twopi, the ascending node.
  double f = (twopi - argper) - h;

  for (std::int32_t k = 0; k < steps; ++k) {
    f = f + h;
    if (stats != nullptr) ++stats->samples;
    const double r = p / (1.0 + e * std::cos(f));
    // Inclusive bounds; a NaN r passes them and is searched (and yields nothing).
    if (r > r_upper || r < r_lower) continue;
    if (stats != nullptr) ++stats->samples_searched;
    const Position s = place(r, argper + f, node, incl);

    // Seed: the planet's anomaly whose longitude along its orbit matches the sample's ecliptic
    // longitude, less 10 steps so that the first scan straddles it.
    double lambda = std::acos(s.x / std::sqrt(s.x * s.x + s.y * s.y));
    if (s.y < 0.0) lambda = twopi - lambda;
    double anomaly_p = lambda - planet.node_p - planet.argper_p - 10.0 * h;
    if (anomaly_p < 0.0) anomaly_p = anomaly_p + twopi;
    double best = 99.0;

    bool dropped = false;
    std::int64_t scans = 0;
    for (;;) {
      ++scans;
      int mark = 0;
      for (int j = 1; j <= 20; ++j) {
        anomaly_p = anomaly_p + h;
        const double r_p = p_p / (1.0 + planet.e_p * std::cos(anomaly_p));
        const Position b = place(r_p, anomaly_p + planet.argper_p, planet.node_p, planet.i_p);
        const double dx = s.x - b.x;
        const double dy = s.y - b.y;
        const double dz = s.z - b.z;
        const double d = std::sqrt(dx * dx + dy * dy + dz * dz);
        if (stats != nullptr) ++stats->probes;
        if (d > drop_distance) {
          dropped = true;
          break;
        }
        // Of equal distances the later probe takes the mark.
        if (d <= best) {
          best = d;
          mark = j;
        }
      }
      if (dropped) break;
      // A closest probe inside the scan ends the search of this sample.
      if (mark != 20 && mark != 1) break;
      if (scans == scan_cap) {
        if (stats != nullptr) ++stats->samples_capped;
        break;
      }
      if (mark == 20) {
        anomaly_p = anomaly_p - 2.0 * h;  // the next scan repeats probes 19 and 20, then 18 beyond
        if (stats != nullptr) ++stats->moves_forward;
      } else {
        anomaly_p = anomaly_p - 38.0 * h;  // the next scan starts 18 before and ends on probes 1, 2
        if (stats != nullptr) ++stats->moves_back;
      }
    }
    if (stats != nullptr) {
      stats->scans += scans;
      if (scans > stats->longest_search) stats->longest_search = scans;
    }
    if (dropped) {
      // Nothing of a dropped sample reaches the result, not even an earlier best.
      if (stats != nullptr) ++stats->samples_dropped;
      continue;
    }
    if (best <= result) result = best;
  }
  return result;
}

}  // namespace

double taba(const PlanetOrbit& planet, std::int32_t steps, double moid_max, double a_p,
            double argper_deg, double node_deg, double incl_deg, double e, double a) {
  return taba_search(planet, steps, moid_max, a_p, argper_deg, node_deg, incl_deg, e, a, nullptr);
}

double taba(const PlanetOrbit& planet, std::int32_t steps, double moid_max, double a_p,
            double argper_deg, double node_deg, double incl_deg, double e, double a,
            MoidSearchStats& stats) {
  return taba_search(planet, steps, moid_max, a_p, argper_deg, node_deg, incl_deg, e, a, &stats);
}

}  // namespace orbsieve
