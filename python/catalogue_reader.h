#ifndef ORBSIEVE_PYTHON_CATALOGUE_READER_H
#define ORBSIEVE_PYTHON_CATALOGUE_READER_H

// The Python module's catalogue reader: every record of a catalogue of either layout, read in
// the interpreter's own process with the catalogue's record decoders, and handed over row by
// row as the values of the command line's table (csv_line, csv_comet_line) for a run with no
// windows and no planet. A fault is an exception, never the end of the process.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/comet_record.h"
#include "catalogue/orbit_record.h"
#include "dynamics/search_limits.h"
#include "dynamics/selection.h"

namespace orbsieve {

/// A call the command line would refuse (a catalogue that cannot be read, a compression that
/// is not read): what() is its one line, without "orbsieve: ".
struct CatalogueRefusal : std::runtime_error {
  using std::runtime_error::runtime_error;
};

/// A fault in the catalogue, met where the command line's run ends with its fatal report.
struct CatalogueFault : std::runtime_error {
  CatalogueFault(std::vector<std::string> report_lines, std::int64_t line)
      : std::runtime_error(report_lines.front()), lines(std::move(report_lines)),
        line_number(line) {}
  /// "<operation>: <message>" as the fatal report's first line, then where: the line number,
  /// the file and, for a record, its designation.
  std::vector<std::string> lines;
  std::int64_t line_number;  ///< 1-based line of the file where the fault lies
};

/// The values of one row, as the table's columns hold them. Texts are the catalogue's bytes
/// (Latin-1), outer blanks removed as in the table; a number that is not finite is NaN; a
/// whole number or a true-or-false value that the table leaves empty has `has_*` false.
struct CatalogueRow {
  std::string_view designation, name, uncertainty, orbit_class, provisional, mpc_flags,
      orbit_type;
  // H, G, epoch_jd, M_deg, argper_deg, node_deg, i_deg, e, n_deg_per_day, a_au, q_au, Q_au,
  // lonper_deg, lonmed_deg, perihelion_jd.
  std::array<double, 15> reals{};
  std::int64_t oppositions = 0, number = 0, mpc_orbit_type = 0;
  bool has_oppositions = false, has_number = false, has_mpc_orbit_type = false;
  std::array<bool, 4> flags{};  ///< neo, km_neo, pha, critical_list
  bool has_flags = false;
};

/// Reads a catalogue, plain or gzip, of the asteroid or the comet layout.
class CatalogueReader {
 public:
  /// Opens `path` for reading (never creating it) and looks at its first bytes.
  /// Throws CatalogueRefusal as the command line refuses the catalogue (with the same line).
  /// `interrupted`, when given, is asked while a read waits (a FIFO, a gzip stream): true
  /// stops the wait and makes the read throw Interrupted.
  explicit CatalogueReader(const std::string& path, bool (*interrupted)() = nullptr);
  ~CatalogueReader();
  CatalogueReader(const CatalogueReader&) = delete;
  CatalogueReader& operator=(const CatalogueReader&) = delete;

  /// Thrown by next() when `interrupted` said so.
  struct Interrupted {};

  /// The next row into `row` (views valid until the next call). Returns false at the end of
  /// the catalogue. Throws CatalogueFault where the command line's run meets a fault, and
  /// Interrupted.
  bool next(CatalogueRow& row);

  /// Lines of the file not yet read, at most (a regular file not compressed); -1: unknown.
  std::int64_t lines_left_at_most() const;

  /// The run's remarks on standard error that the command line's run gives at its end (without
  /// "orbsieve: "), once next() has returned false.
  std::vector<std::string> remarks() const;

 private:
  struct Input;
  enum class Layout { unknown, orbit, comet };
  bool next_line(std::string_view& head, bool& complete, std::size_t columns);
  [[noreturn]] void fault(int code, std::string_view operation, std::string_view designation);
  void locate_data();
  enum class Taken { end, skipped, row };
  Taken fill_orbit(std::string_view head, bool complete, CatalogueRow& row);
  Taken fill_comet(std::string_view head, bool complete, CatalogueRow& row);

  std::string path_;
  std::unique_ptr<Input> input_;
  Layout layout_ = Layout::unknown;
  std::int64_t line_number_ = 0;  // lines taken so far
  std::vector<std::string> remarks_;  // comet lines that cannot be an orbit, named
  bool ended_ = false;
  SearchLimits limits_;
  DerivedElements derived_{};
  OrbitRecord orbit_{};
  CometRecord comet_{};
  std::string provisional_;
  // A line's first columns kept: the first data line, read again as the first record
  // (replay_), or the head of a line longer than a block.
  std::string kept_head_;
  bool kept_complete_ = false;
  bool replay_ = false;
};

}  // namespace orbsieve

#endif
