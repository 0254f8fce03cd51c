#ifndef ORBSIEVE_REPORTS_REPORTS_H
#define ORBSIEVE_REPORTS_REPORTS_H

#include <cstdint>
#include <string_view>

#include "catalogue/comet_record.h"
#include "catalogue/orbit_record.h"
#include "dynamics/conic.h"
#include "dynamics/search_limits.h"
#include "dynamics/selection.h"
#include "textio/record_layout.h"

namespace orbsieve {

/// The selection file (catalogue layout) is unit 2, the extended data file unit 3.
inline constexpr int selection_unit = 2;
inline constexpr int extended_unit = 3;
/// The table (comma-separated values) of the command-line run is unit 4.
inline constexpr int table_unit = 4;
/// The pairs table of the command-line run (--pairs) is unit 7.
inline constexpr int pairs_unit = 7;
/// The column table (column_table.h) that the Python module reads (--column-table) is unit 8.
inline constexpr int column_table_unit = 8;

/// Heading line of each report file, 158 columns: its three texts.
inline constexpr RecordLayout report_heading_layout = record_layout<"(2A50,A58)">;
/// Extended data file record, 151 columns: desig, a, e, i, node, argument of
/// perihelion, M, epoch (JD), H, U, oppositions, q, Q, longitude of
/// perihelion, mean longitude, Tisserand parameter, MOID, planet.
inline constexpr RecordLayout extended_record_layout =
    record_layout<"(A7,2F12.7,4F10.5,F10.1,F6.2,A3,I4,F10.6,F11.5,2F9.4,2F8.4,I2)">;
/// Console listing line, 60 columns: counter, desig, a, e, i, U, Tisserand
/// parameter, MOID.
inline constexpr RecordLayout listing_layout = record_layout<"(I6,1X,A7,3F9.4,A3,2F8.4)">;

/// Heading texts of the two report files and of the console listing.
inline constexpr const char* selection_heading[3] = {
    "Desig     H     G   Epoch     M       arg Per.    ",
    "Node       Incl.       e            n           a ",
    "     U Reference #Obs #Opp    Arc    rms  Perts   Computer"};
inline constexpr const char* extended_heading[3] = {
    "Desig      a           e           i       lon nod",
    "   arg per     M       epoch      H    U ops   per",
    "i        aphel  lon per  lon med   Tiss  MOID(UA) Pla     "};
inline constexpr const char listing_heading[] =
    "count Desig      a        e       i       U   Tiss   MOID";

/// Where a run reports its selection.
struct ReportFiles {
  std::string_view selection_name;  ///< the selection file (catalogue layout), any length
  std::string_view extended_name;   ///< the extended data file
  std::string_view table_name;      ///< the table (csv_table.h); empty: none
  bool listing = true;              ///< the numbered listing on the console
  /// The catalogue is a comet catalogue: the selection file holds the selected lines as read,
  /// without a heading line, so that it is a comet catalogue itself.
  bool comets = false;
  /// The table has the columns of a reference orbit (csv_reference_columns) after its own.
  bool reference_columns = false;
  /// The table has the ephemeris columns (csv_ephemeris_columns) after those: a run with a
  /// time (--at); `site_columns` adds the altitude, azimuth and airmass.
  bool ephemeris_columns = false;
  bool site_columns = false;
  /// The pairs table (--pairs); empty: none. Its lines are written by write_pairs_line.
  std::string_view pairs_name{};
  /// The column table (column_table.h): the table's heading and lines, object for object, in
  /// the binary form of the Python module; empty: none. Only with the table named.
  std::string_view column_table_name{};
};

/// The report files of the dialogue run: the parameter file's 12-character names (trailing
/// blanks dropped when the files are opened), with the listing.
ReportFiles dialogue_report_files(const SearchLimits& limits);

/// Opens the selection file and the extended data file (and the table when
/// it is named, with the reference columns when asked for, and the pairs table when it is
/// named, and the column table when it is named) with status "unknown", writes their heading
/// lines (the column table's heading record is the table heading's), and prints the console heading
/// when the listing is on. An existing file is written over from its start
/// (and cut after this run's last line when it is closed); a missing one is
/// created. A report file that is read-only ends the run with "write start:
/// can't write file".
void start_reports(const ReportFiles& files);

/// Writes one line of the pairs table (without line end); its heading is written by
/// start_reports.
void write_pairs_line(std::string_view line);

/// Reports one selected object, in this order: its listing line (numbered
/// `counter`, which is then increased by 1; printed only when the listing is
/// on), its record in catalogue layout in the selection file, its epoch as a
/// Julian Date (stored in `derived.epoch_jd`), its line in the extended
/// data file and, when the table is named, `table_line` there (the object's csv_line, made with
/// its epoch_jd set), and its row record in the column table when that is named (a table line
/// whose fields are not the heading's columns throws ColumnTableError, a fault of the program).
void report_object(const ReportFiles& files, std::int32_t& counter, const OrbitRecord& record,
                   DerivedElements& derived, std::int32_t planet, std::string_view table_line = {});

/// Reports one selected comet as report_object reports an object: its listing line, its line
/// in the selection file exactly as it was read, its epoch (T when none is given) stored in
/// `derived.epoch_jd`, its line in the extended data file and the table line.
///
/// Notes: the listing and the extended data file keep their layouts' columns. Their
/// designation field is columns 1-5 of a numbered comet (0001P) and columns 6-12 otherwise,
/// which does not tell every comet apart (C/1995 O1 and P/1995 O1, 73P and 73P-T): each line
/// is therefore followed by the comet line's columns 1-12 as written, after 2 blanks in the
/// listing (columns 63-74) and 3 in the extended data file (columns 155-166), under the
/// heading "Designation". The fields of values that do not exist are left blank: a, M, Q and
/// the mean longitude of an open orbit, H when it is blank, U and the oppositions of every
/// comet.
void report_comet(const ReportFiles& files, std::int32_t& counter, const CometRecord& record,
                  const ConicOrbit& orbit, DerivedElements& derived, std::int32_t planet,
                  std::string_view table_line = {});

}  // namespace orbsieve

#endif
