#ifndef ORBSIEVE_CATALOGUE_ORBIT_RECORD_H
#define ORBSIEVE_CATALOGUE_ORBIT_RECORD_H

#include <array>
#include <cstdint>
#include <limits>

namespace orbsieve {

/// One catalogue line in the MPC orbit format, columns 1-202, as the record layout
/// "(A7,2F6.2,1X,A1,2I1,2A1,F10.5,3F11.5,F11.7,F12.8,F12.7,A3,A16,I4,A76)" reads it.
/// Angles in degrees, a in AU, n in degrees per day. Text members are blank padded.
struct OrbitRecord {
  std::array<char, 7> desig{};        ///< cols 1-7: packed number or designation
  double h_mag = 0;                   ///< cols 8-13: absolute magnitude H
  double g_slope = 0;                 ///< cols 14-19: slope parameter G
  char epoch_century = ' ';           ///< col 21: packed epoch, century letter
  std::int32_t epoch_year_tens = 0;   ///< col 22
  std::int32_t epoch_year_units = 0;  ///< col 23
  char epoch_month = ' ';             ///< col 24: month code
  char epoch_day = ' ';               ///< col 25: day code
  double mean_anomaly = 0;            ///< cols 26-35: M (deg)
  double arg_perihelion = 0;          ///< cols 36-46: argument of perihelion (deg)
  double node = 0;                    ///< cols 47-57: longitude of the ascending node (deg)
  double inclination = 0;             ///< cols 58-68: i (deg)
  double eccentricity = 0;            ///< cols 69-79: e
  double mean_motion = 0;             ///< cols 80-91: n (deg/day)
  double semimajor_axis = 0;          ///< cols 92-103: a (AU)
  std::array<char, 3> uncertainty{};  ///< cols 104-106: U in col 106
  std::array<char, 16> reference{};   ///< cols 107-122: reference and #obs, as text
  std::int32_t oppositions = 0;       ///< cols 123-126: number of oppositions
  std::array<char, 76> tail{};        ///< cols 127-202: arc, rms, perturbers, computer...
  /// Cols 8-13 (H) or 14-19 (G) are blank: the value does not exist (h_mag or g_slope is then
  /// the 0 the layout reads). Set by decode_orbit_record; not a field of the layout.
  bool h_blank = false;
  bool g_blank = false;
};

/// H and G as values: NaN where their columns are blank (the value does not exist), as the
/// table and every reader of a record's values show them.
inline double h_value(const OrbitRecord& r) {
  return r.h_blank ? std::numeric_limits<double>::quiet_NaN() : r.h_mag;
}
inline double g_value(const OrbitRecord& r) {
  return r.g_blank ? std::numeric_limits<double>::quiet_NaN() : r.g_slope;
}

}  // namespace orbsieve

#endif
