#include "dynamics/moid.h"

#include <cmath>

#include "dynamics/constants.h"

namespace orbsieve {
namespace {

using Moid = MoidSearchConstants;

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

// The quantities fixed for one call, in radians and au.
struct CallQuantities {
  double h;  // the step of both anomalies
  double argper, node, incl;
  double r_lower, r_upper;  // the radius bounds, inclusive
  double drop_distance;
  double p, p_p;  // the object's and the planet's semi-latus rectum
  std::int64_t scan_cap;
};

CallQuantities call_quantities(const PlanetOrbit& planet, std::int32_t steps, double moid_max,
                               double a_p, double argper_deg, double node_deg, double incl_deg,
                               double e, double a) {
  constexpr double deg = OrbitConstants::deg;
  CallQuantities q;
  q.h = OrbitConstants::twopi / static_cast<double>(steps);
  q.argper = argper_deg * deg;
  q.node = node_deg * deg;
  q.incl = incl_deg * deg;
  const double q_p = a_p * (1.0 - planet.e_p);
  const double aphel_p = (1.0 + planet.e_p) * a_p;
  q.r_lower = q_p - Moid::radius_margin * moid_max;
  q.r_upper = aphel_p + Moid::radius_margin * moid_max;
  q.drop_distance = Moid::drop_factor * moid_max;
  q.p = (1.0 - e * e) * a;
  q.p_p = (1.0 - planet.e_p * planet.e_p) * a_p;
  q.scan_cap = Moid::scan_cap(steps);
  return q;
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

// What the scans of one sample found.
struct SampleSearch {
  double best;
  bool dropped;
  std::int64_t scans;
};

// The sample at distance r and true anomaly f, within the radius bounds: its position, the
// seed from its ecliptic longitude, and its scans.
SampleSearch search_sample(const PlanetOrbit& planet, const CallQuantities& q, double r, double f,
                           MoidSearchStats* stats) {
  constexpr double twopi = OrbitConstants::twopi;
  const Position s = place(r, q.argper + f, q.node, q.incl);

  // Seed: the planet's anomaly whose longitude along its orbit matches the sample's ecliptic
  // longitude, less 10 steps so that the first scan straddles it.
  double lambda = std::acos(s.x / std::sqrt(s.x * s.x + s.y * s.y));
  if (s.y < 0.0) lambda = twopi - lambda;
  double anomaly_p = lambda - planet.node_p - planet.argper_p - Moid::seed_offset_steps * q.h;
  if (anomaly_p < 0.0) anomaly_p = anomaly_p + twopi;

  SampleSearch out{Moid::no_moid, false, 0};
  for (;;) {
    ++out.scans;
    int mark = 0;
    for (int j = 1; j <= Moid::probes; ++j) {
      anomaly_p = anomaly_p + q.h;
      const double r_p = q.p_p / (1.0 + planet.e_p * std::cos(anomaly_p));
      const Position b = place(r_p, anomaly_p + planet.argper_p, planet.node_p, planet.i_p);
      const double dx = s.x - b.x;
      const double dy = s.y - b.y;
      const double dz = s.z - b.z;
      const double d = std::sqrt(dx * dx + dy * dy + dz * dz);
      if (stats != nullptr) ++stats->probes;
      if (d > q.drop_distance) {
        out.dropped = true;
        return out;
      }
      // Of equal distances the later probe takes the mark.
      if (d <= out.best) {
        out.best = d;
        mark = j;
      }
    }
    // A closest probe inside the scan ends the search of this sample.
    if (mark != Moid::probes && mark != 1) return out;
    if (out.scans == q.scan_cap) {
      if (stats != nullptr) ++stats->samples_capped;
      return out;
    }
    if (mark == Moid::probes) {
      // The next scan repeats probes 19 and 20, then goes 18 beyond.
      anomaly_p = anomaly_p - Moid::rewind_forward_steps * q.h;
      if (stats != nullptr) ++stats->moves_forward;
    } else {
      // The next scan starts 18 before probe 1 and ends on probes 1 and 2.
      anomaly_p = anomaly_p - Moid::rewind_back_steps * q.h;
      if (stats != nullptr) ++stats->moves_back;
    }
  }
}

double taba_search(const PlanetOrbit& planet, std::int32_t steps, double moid_max, double a_p,
                   double argper_deg, double node_deg, double incl_deg, double e, double a,
                   MoidSearchStats* stats) {
  if (stats != nullptr) *stats = MoidSearchStats{};

  // Result first: with N < 1 nothing below changes it.
  double result = Moid::no_moid;
  const CallQuantities q =
      call_quantities(planet, steps, moid_max, a_p, argper_deg, node_deg, incl_deg, e, a);

  // The first sample lands at argument of latitude twopi, the ascending node.
  double f = (OrbitConstants::twopi - q.argper) - q.h;

  for (std::int32_t k = 0; k < steps; ++k) {
    f = f + q.h;
    if (stats != nullptr) ++stats->samples;
    const double r = q.p / (1.0 + e * std::cos(f));
    // Inclusive bounds; a NaN r passes them and is searched (and yields nothing).
    if (r > q.r_upper || r < q.r_lower) continue;
    if (stats != nullptr) ++stats->samples_searched;
    const SampleSearch sample = search_sample(planet, q, r, f, stats);
    if (stats != nullptr) {
      stats->scans += sample.scans;
      if (sample.scans > stats->longest_search) stats->longest_search = sample.scans;
    }
    if (sample.dropped) {
      // Nothing of a dropped sample reaches the result, not even an earlier best.
      if (stats != nullptr) ++stats->samples_dropped;
      continue;
    }
    if (sample.best <= result) result = sample.best;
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
