#ifndef ORBSIEVE_REPORTS_CSV_TABLE_H
#define ORBSIEVE_REPORTS_CSV_TABLE_H

// The selection as a comma-separated table (RFC 4180) that pandas, astropy and TOPCAT read
// with no options: one heading line of column names, then one line per selected object in the
// order of the listing.

#include <cmath>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "catalogue/comet_record.h"
#include "catalogue/orbit_record.h"
#include "dynamics/conic.h"
#include "dynamics/selection.h"

namespace orbsieve {

/// The MOIDs of the table; NaN where not computed (an empty field).
struct TableMoids {
  double sampled_au = NAN;  ///< the sampled search's MOID (au); its "no MOID" 99 is written empty
  double exact_au = NAN;    ///< exact MOID with the planet table's orbit (au)
  double epoch_au = NAN;  ///< exact MOID with the planet's osculating orbit at the epoch (au)
};

/// What a column holds. Any field may be empty: a text that is blank, a number that is not
/// finite, or a planet's column without a planet.
enum class CsvKind {
  text,     ///< a text
  real,     ///< a number, the shortest text that reads back to the same double
  integer,  ///< a whole number
  boolean,  ///< true or false
};

/// One column of the table: its name in the heading line and what its fields hold.
struct CsvColumn {
  const char* name;
  CsvKind kind;
};

/// The table's columns, in order (the one list that the heading, the Python module's
/// DataFrames and their dtypes follow):
/// designation, name, H, G, epoch_jd, M_deg, argper_deg, node_deg, i_deg, e, n_deg_per_day,
/// a_au, U, oppositions, q_au, Q_au, lonper_deg, lonmed_deg, tisserand, moid_au,
/// moid_exact_au, moid_epoch_au, planet, orbit_class, number, provisional, mpc_flags,
/// mpc_orbit_type, neo, km_neo, pha, critical_list, perihelion_jd, orbit_type.
std::span<const CsvColumn> csv_columns();

/// The heading line (without line end): the names of csv_columns, in order, comma-separated.
std::string csv_heading();

/// Reads one field of a table line as the table writes it (RFC 4180: a field unquoted, or
/// quoted with its inner quotes doubled).
///
/// Given: line (without its line end), at (the field's first character).
/// Returned: field, the field's text; at, on the comma after the field or at the line's end.
///   False when a quoted field has no closing quote: field then holds the text to the line's
///   end and at is the line's end.
bool next_csv_field(std::string_view line, std::size_t& at, std::string& field);

/// One object's line (without line end).
///
/// Given:
///   record   OrbitRecord      the object as read (angles deg, a au, n deg/day)
///   derived  DerivedElements  q, Q, longitudes, Tisserand parameter, epoch_jd
///   planet   int32            the chosen planet 1..8; 0 or below: none
///   moids    TableMoids       the sampled and exact MOIDs, NaN where not computed
/// Notes:
///   designation is columns 1-7 and name the readable designation of columns 167-194, each
///   with outer blanks removed (the designation keeps leading ones, as packed numbers have
///   none). U is column 106. The line is UTF-8: a text byte above 127 is read as Latin-1.
///   Numbers are the shortest text that reads back to the same double; a NaN or an infinity
///   is an empty field, and so is the sampled search's "no MOID" (99) in moid_au; tisserand,
///   moid_au, moid_exact_au, moid_epoch_au and planet are empty when no planet is chosen. A
///   text holding a comma, a quote, a line break or an outer blank is quoted, its quotes
///   doubled.
///   orbit_class is JPL's class from a, e and i (asteroid_orbit_class), whatever the planet.
///   number and provisional unpack columns 1-7 (unpack_asteroid_designation); a numbered
///   object has no provisional designation there. mpc_flags is columns 162-165 as written,
///   mpc_orbit_type its low 6 bits, and neo, km_neo, pha and critical_list its bits as true or
///   false. A field that follows no packing rule, or a blank or unreadable flags field, gives
///   empty values.
///   perihelion_jd and orbit_type are empty (asteroids have neither).
std::string csv_line(const OrbitRecord& record, const DerivedElements& derived, std::int32_t planet,
                     const TableMoids& moids);

/// One comet's line (without line end), in the columns of csv_heading.
///
/// Given:
///   record   CometRecord      the comet line as read
///   orbit    ConicOrbit       its conic (comet_orbit)
///   derived  DerivedElements  q, Q, longitudes, Tisserand parameter
///   planet   int32            the chosen planet 1..8; 0 or below: none
///   moids    TableMoids       the exact MOIDs, NaN where not computed
/// Notes:
///   designation is columns 1-12 without outer blanks (0001P, CJ95O010), name columns
///   103-158. epoch_jd is the epoch (T when the line gives none). a_au is q/(1-e), negative
///   for a hyperbola; M_deg, n_deg_per_day, Q_au and lonmed_deg exist for ellipses only, and
///   U and oppositions for no comet: the fields of values that do not exist are empty.
///   orbit_type is column 5. Numbers and quoting as csv_line.
std::string csv_comet_line(const CometRecord& record, const ConicOrbit& orbit,
                           const DerivedElements& derived, std::int32_t planet,
                           const TableMoids& moids);

/// The columns a run with a reference orbit (--reference) adds after those of csv_columns, in
/// order: d_sh, d_d, d_h (the D-criteria with the reference) and moid_ref_au (the exact MOID
/// between the object's orbit and the reference orbit, au).
std::span<const CsvColumn> csv_reference_columns();

/// ",d_sh,d_d,d_h,moid_ref_au": what the heading line gains with a reference orbit.
std::string csv_reference_heading();

/// Appends the reference columns' fields to a line of csv_line or csv_comet_line: a comma and
/// the number before each, a value that is not finite as an empty field.
void add_csv_reference_fields(std::string& line, double d_sh, double d_d, double d_h,
                              double moid_ref_au);

/// An object's place and brightness at the run's time (--at), as the table gives them; NaN
/// where a value does not exist (an empty field).
struct CsvEphemeris {
  double ra_deg = NAN;           ///< astrometric right ascension, ICRF (deg, 0..360)
  double dec_deg = NAN;          ///< astrometric declination, ICRF (deg)
  double delta_au = NAN;         ///< distance from the observer (au)
  double r_au = NAN;             ///< distance from the Sun (au)
  double phase_deg = NAN;        ///< phase angle, Sun-object-observer (deg)
  double elong_deg = NAN;        ///< solar elongation, Sun-observer-object (deg)
  double v_mag = NAN;            ///< V (asteroids) or total magnitude (comets); NaN without H
  double rate_arcsec_min = NAN;  ///< rate of the sky motion ("/min)
  double pa_deg = NAN;           ///< position angle of the sky motion, north through east (deg)
  double alt_deg = NAN;          ///< altitude (deg; with a site)
  double az_deg = NAN;           ///< azimuth, north through east (deg; with a site)
  double airmass = NAN;          ///< airmass (with a site; NaN below the horizon)
  double x_au = NAN;             ///< heliocentric position, J2000 ecliptic, geometric (au)
  double y_au = NAN;
  double z_au = NAN;
};

/// The columns a run with a time (--at) adds after the others (and after the reference
/// columns), in order: ra_deg, dec_deg, delta_au, r_au, phase_deg, elong_deg, v_mag,
/// rate_arcsec_min, pa_deg, then with a site (`site` true) alt_deg, az_deg, airmass, then x_au,
/// y_au, z_au.
std::span<const CsvColumn> csv_ephemeris_columns(bool site);

/// What the heading line gains with a time: a comma before each name of
/// csv_ephemeris_columns(site).
std::string csv_ephemeris_heading(bool site);

/// Appends the fields of csv_ephemeris_columns(site) to a line: a comma and the number before
/// each, a value that is not finite as an empty field.
void add_csv_ephemeris_fields(std::string& line, const CsvEphemeris& values, bool site);

/// The columns of the pairs table (--pairs): designation_1, number_1, designation_2,
/// number_2, d_m_s, d_sh, da_au, de, di_deg, dnode_deg, dlonper_deg.
std::span<const CsvColumn> csv_pair_columns();

/// The pairs table's heading line (without line end).
std::string csv_pair_heading();

/// One object of a pair as the pairs table names it.
struct CsvPairObject {
  std::string_view designation;  ///< as the table's designation column, without outer blanks
  std::int32_t number = 0;       ///< permanent or periodic number; 0: none (an empty field)
};

/// The differences of a pair, second object minus first.
struct CsvPairValues {
  double d_m_s = 0;      ///< pair distance (m/s)
  double d_sh = 0;       ///< Southworth-Hawkins D
  double da_au = 0;      ///< semimajor axis (au)
  double de = 0;         ///< eccentricity
  double di_deg = 0;     ///< inclination (deg)
  double dnode_deg = 0;  ///< node, in (-180, 180] (deg)
  double dlonper_deg = 0;  ///< longitude of perihelion, in (-180, 180] (deg)
};

/// One line of the pairs table (without line end); numbers and quoting as csv_line.
std::string csv_pair_line(const CsvPairObject& first, const CsvPairObject& second,
                          const CsvPairValues& values);

}  // namespace orbsieve

#endif
