#ifndef ORBSIEVE_CATALOGUE_OBSERVATORIES_H
#define ORBSIEVE_CATALOGUE_OBSERVATORIES_H

// The MPC's list of observatory codes: for each code, where the site is on the Earth (east
// longitude and the parallax constants) and its name. The list of the program is built in
// (catalogue/data/ObsCodes.html, read at build time).

#include <optional>
#include <string>
#include <string_view>

namespace orbsieve {

/// One line of the list.
struct Observatory {
  std::string code;            ///< three characters: 568, I41, 500
  double east_longitude_deg;   ///< east longitude (deg), 0 <= lon < 360
  double rho_cos_phi;          ///< rho cos phi' (Earth equatorial radii)
  double rho_sin_phi;          ///< rho sin phi' (Earth equatorial radii), negative south
  std::string name;            ///< the site's name, outer blanks removed
  /// False for a code without a place on the Earth (a space telescope, a roving observer):
  /// its longitude and parallax constants are blank, and the three numbers are 0.
  bool fixed = true;
};

/// Reads one line of the list: code in columns 1-3, east longitude 4-13, rho cos phi' 14-21,
/// rho sin phi' 22-30 (numbers may touch: "005   2.231000.659891+0.748875Meudon"), name from
/// column 31. Returned: the observatory, or none for a line that is not one (a heading, the
/// <pre> markers, a code that is not three letters or digits, a number that cannot be read, a
/// place given in part, a longitude outside 0..360 or parallax constants outside -1.1..1.1).
/// A line whose three numbers are all blank is a code without a fixed place (fixed false).
std::optional<Observatory> parse_observatory_line(std::string_view line);

/// Looks `code` up in `list` (the text of an observatory list, one line each, as the MPC's
/// ObsCodes.html). Codes are compared exactly (upper case as the list writes them; a code given
/// in lower case is first turned to upper case). Returned: the observatory, or none when no
/// line of the list has the code.
std::optional<Observatory> find_observatory(std::string_view list, std::string_view code);

/// The program's own list (the MPC's ObsCodes.html of 2016, 1,772 sites), built in.
std::string_view builtin_observatory_list();

/// find_observatory over the program's own list.
std::optional<Observatory> find_observatory(std::string_view code);

}  // namespace orbsieve

#endif
