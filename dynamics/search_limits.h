#ifndef ORBSIEVE_DYNAMICS_SEARCH_LIMITS_H
#define ORBSIEVE_DYNAMICS_SEARCH_LIMITS_H

#include <array>
#include <cstdint>

namespace orbsieve {

/// Every orbit class: the class window of a run that names none.
inline constexpr std::uint32_t every_orbit_class = 0xFFFFFFFFu;

/// The run's windows, read from the parameter file "orbsieve.ent" in this order.
/// Angles in degrees, distances in AU. Every window is closed: min <= value <= max.
struct SearchLimits {
  std::array<char, 12> catalogue_name{};  ///< blank-padded file name of the catalogue
  std::array<char, 8> base_name{};        ///< blank-padded base of the report names
  double a_min = 0, a_max = 0;            ///< semimajor axis (AU)
  double e_min = 0, e_max = 0;            ///< eccentricity
  double i_min = 0, i_max = 0;            ///< inclination (deg)
  double peri_min = 0, peri_max = 0;      ///< perihelion distance (AU)
  double aphel_min = 0, aphel_max = 0;    ///< aphelion distance (AU)
  double h_min = 0, h_max = 0;            ///< absolute magnitude
  double argper_min = 0, argper_max = 0;  ///< argument of perihelion (deg)
  double node_min = 0, node_max = 0;      ///< longitude of the ascending node (deg)
  double m_min = 0, m_max = 0;            ///< mean anomaly (deg)
  double lonper_min = 0, lonper_max = 0;  ///< longitude of perihelion (deg)
  double lonmed_min = 0, lonmed_max = 0;  ///< mean longitude (deg)
  std::int32_t opps_min = 0, opps_max = 0;  ///< number of oppositions
  std::int32_t planet = 0;                  ///< 1..8 Mercury..Neptune; 0 or below: none
  double tiss_min = 0, tiss_max = 0;        ///< Tisserand parameter
  double moid_min = 0, moid_max = 0;        ///< MOID (AU); moid_max also steers the search
  std::array<char, 12> selection_name{};    ///< base_name (8 chars) + ".mpc"
  std::array<char, 12> extended_name{};     ///< base_name (8 chars) + ".dat"
  // Windows of the command line alone (--class, --flag); the parameter file has none.
  std::uint32_t class_set = every_orbit_class;  ///< bit 1 << OrbitClass of each class passed
  std::uint16_t flags_required = 0;  ///< MPC flag bits (MpcFlagBit) each object must have
};

}  // namespace orbsieve

#endif
