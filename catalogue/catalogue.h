#ifndef ORBSIEVE_CATALOGUE_CATALOGUE_H
#define ORBSIEVE_CATALOGUE_CATALOGUE_H

#include <optional>
#include <string_view>

#include "catalogue/comet_record.h"
#include "catalogue/orbit_record.h"
#include "textio/fixed_io.h"

namespace orbsieve {

/// The catalogue is read on unit 1.
inline constexpr int catalogue_unit = 1;

/// Opens the catalogue named by the fixed-length text `name` on unit 1 and
/// counts its heading lines: the lines before the first one with a full stop
/// in both column 11 and column 17 (the decimal points of H and G).
///
/// Returned: n, the number of heading lines; the unit is left open.
/// Notes: a catalogue whose content is a gzip stream (MPCORB.DAT.gz as the
/// MPC distributes it) is read unpacked, here and by `open_for_data` and
/// `read_orbit_record`; a fault of its compressed data ends the run with
/// "read" and what is wrong (for example "read: compressed data truncated").
/// A missing catalogue is created empty; end of file before a data line
/// ends the run with "fmt: end of file" (or "read start: end of file").
/// A catalogue that gives its bytes once (a pipe, a FIFO, a character
/// device: see `unit_reads_once`) is read in one pass instead, as standard
/// input is: the unit is left at its first data line.
int locate_data(std::string_view name);

/// Closes unit 1, opens the catalogue again from its start and passes over
/// `heading_lines` lines, leaving it at the first data line. A catalogue
/// read in one pass by `locate_data` is already there and is left as it is.
void open_for_data(std::string_view name, int heading_lines);

/// The heading search and the passing over of the heading lines in one pass, for a catalogue
/// on standard input, which cannot be read twice: connects unit 1 to standard input and reads
/// its lines as `locate_data` does until the first data line, which is then the next line to
/// read. Gzipped data are unpacked as from a file. Faults as for `locate_data`.
void locate_data_on_standard_input();

/// Reads the next catalogue line into `record`. Returned: ok, or end_of_file
/// at the end of the catalogue (a last line without a line end counts as
/// end of file). A letter where a number belongs ends the run with
/// "fmt: read unexpected character".
ReadStatus read_orbit_record(OrbitRecord& record);

/// The layout of a catalogue's data lines, as its first data line shows it.
enum class CatalogueLayout {
  orbit,  ///< the orbit record (MPC orbit format, asteroids)
  comet,  ///< the MPC's comet elements (CometEls.txt)
};

/// The layout of data line `line` (without its line end) is, as the search for the first data
/// line of either layout tells it: an orbit record (is_orbit_data_line), a comet line
/// (is_comet_line, which wins over the former), or a line that may be a damaged comet line
/// (may_be_comet_line), taken as a comet line so that its fault is reported; nothing for a
/// heading line.
std::optional<CatalogueLayout> data_line_layout(std::string_view line);

/// A UTF-8 byte-order mark: an editor's mark at a catalogue's first bytes (after unpacking),
/// passed over, not a part of the first line.
inline constexpr std::string_view utf8_byte_order_mark = "\xEF\xBB\xBF";

/// Connects unit 1 to the catalogue of the command-line run, reading nothing: standard input
/// when `standard_input`, else the file `name` (opened as `locate_data` opens it; a FIFO waits
/// for its writer). Faults as for `locate_data`.
void connect_catalogue(std::string_view name, bool standard_input);

/// The compression that is not read ("xz", "bzip2", "zstd" or "zlib": see
/// `unread_compression`) which the catalogue connected to unit 1 begins with; empty for anything
/// else. Its first bytes are read ahead for this and stay for `locate_data_of_either_layout`,
/// so that a pipe loses none of them. Called before `locate_data_of_either_layout`.
std::string_view catalogue_unread_compression();

/// The first data line of either layout of the catalogue that `connect_catalogue` connected to
/// unit 1, for the command-line run: as `locate_data` followed by `open_for_data`, or in one
/// pass for standard input and a catalogue that gives its bytes once, with a comet line
/// (is_comet_line) also taken as the first data line.
///
/// Given: name and standard_input, as given to `connect_catalogue`.
/// Returned: the layout of the first data line, which is then the next line to read.
/// Notes: faults as for `locate_data`; a file holding neither layout ends the run with
/// "fmt: end of file".
CatalogueLayout locate_data_of_either_layout(std::string_view name, bool standard_input);

/// Reads the next catalogue line as `read_orbit_record` does, for a catalogue whose first data
/// line was an orbit record: a comet line is a change of layout and ends the run with
/// "fmt: read unexpected character" at that line.
ReadStatus read_orbit_record_unmixed(OrbitRecord& record);

/// Reads the next line of a comet catalogue into `record`, the line as read included.
/// Returned: ok, or end_of_file at the end of the catalogue (a last line without a line end
/// counts as end of file). A letter where a number belongs, or a data line of the orbit record
/// layout (a change of layout), ends the run with "fmt: read unexpected character".
ReadStatus read_comet_record(CometRecord& record);

/// Writes `record` as one 202-column line of unit `n` in the catalogue layout.
void write_orbit_record(int n, const OrbitRecord& record);

}  // namespace orbsieve

#endif
