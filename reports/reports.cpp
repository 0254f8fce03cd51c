#include "reports/reports.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <string>
#include <string_view>

#include "catalogue/catalogue.h"
#include "catalogue/pacjd.h"
#include "reports/column_table.h"
#include "reports/csv_table.h"
#include "textio/console.h"
#include "textio/fixed_io.h"
#include "textio/units.h"

namespace orbsieve {
namespace {

template <std::size_t N>
constexpr std::string_view text(const std::array<char, N>& a) {
  return std::string_view(a.data(), N);
}

constexpr std::array<WriteItem, report_heading_layout.data_field_count()> heading_items(
    const char* const (&parts)[3]) {
  return {WriteItem::of(std::string_view(parts[0])), WriteItem::of(std::string_view(parts[1])),
          WriteItem::of(std::string_view(parts[2]))};
}

constexpr std::array<WriteItem, listing_layout.data_field_count()> listing_items(
    std::int32_t counter, const OrbitRecord& r, const DerivedElements& d) {
  return {WriteItem::of(counter),          WriteItem::of(text(r.desig)),
          WriteItem::of(r.semimajor_axis), WriteItem::of(r.eccentricity),
          WriteItem::of(r.inclination),    WriteItem::of(text(r.uncertainty)),
          WriteItem::of(d.tiss),           WriteItem::of(d.moid)};
}

constexpr std::array<WriteItem, extended_record_layout.data_field_count()> extended_items(
    const OrbitRecord& r, const DerivedElements& d, std::int32_t planet) {
  return {WriteItem::of(text(r.desig)),  WriteItem::of(r.semimajor_axis),
          WriteItem::of(r.eccentricity), WriteItem::of(r.inclination),
          WriteItem::of(r.node),         WriteItem::of(r.arg_perihelion),
          WriteItem::of(r.mean_anomaly), WriteItem::of(d.epoch_jd),
          WriteItem::of(r.h_mag),        WriteItem::of(text(r.uncertainty)),
          WriteItem::of(r.oppositions),  WriteItem::of(d.peri),
          WriteItem::of(d.aphel),        WriteItem::of(d.lon_per),
          WriteItem::of(d.lon_med),      WriteItem::of(d.tiss),
          WriteItem::of(d.moid),         WriteItem::of(planet)};
}

// Each layout's width, and each item in its field.
static_assert(report_heading_layout.columns() == 158 && extended_record_layout.columns() == 151 &&
              listing_layout.columns() == 60);
static_assert(items_match(report_heading_layout, heading_items(selection_heading)) &&
              items_match(report_heading_layout, heading_items(extended_heading)));
static_assert(items_match(listing_layout, listing_items(1, OrbitRecord{}, DerivedElements{})));
static_assert(items_match(extended_record_layout,
                          extended_items(OrbitRecord{}, DerivedElements{}, 0)));

// Writes `items` as one line of `layout`, the data fields numbered in `blank` (from 0) left
// blank: values that do not exist keep their columns without a made-up number.
void write_fixed_record_blanking(int unit, const RecordLayout& layout,
                                 std::span<const WriteItem> items,
                                 std::span<const std::size_t> blank,
                                 std::string_view suffix = {}) {
  std::string line;
  line.reserve(layout.columns());
  encode_fixed_line(layout, items, line);
  std::size_t column = 0;
  std::size_t field = 0;
  for (const EditField& f : layout.fields()) {
    const std::size_t width = static_cast<std::size_t>(f.width);
    if (f.kind != FieldKind::skip) {
      if (std::find(blank.begin(), blank.end(), field) != blank.end()) {
        line.replace(column, width, width, ' ');
      }
      ++field;
    }
    column += width;
  }
  line.append(suffix);
  start_write(unit, layout.text());
  write_unit_line(unit, line);
  end_fixed_statement();
}

// A comet's seven-character designation, left-justified as an asteroid's: "0001P  " for a
// numbered comet, else the packed provisional designation.
std::array<char, 7> comet_desig(const CometRecord& r) {
  if (r.number == 0) return r.desig;
  std::array<char, 7> desig;
  desig.fill(' ');
  const std::string_view numbered = std::string_view(r.text()).substr(0, 5);
  std::copy(numbered.begin(), numbered.end(), desig.begin());
  return desig;
}

// A value that does not exist is written as 0 in a field then blanked.
double or_zero(double x) { return std::isfinite(x) ? x : 0.0; }

// The comet line's designation columns 1-12 as written (number, orbit type, provisional
// designation, fragment): what tells every comet apart, where the seven columns of the
// layouts' designation field do not (C/1995 O1 and P/1995 O1, 73P and 73P-T).
// A comet line holds its required fields, so it is longer than 12 columns.
std::string_view comet_key(const CometRecord& r) { return r.text().substr(0, 12); }

// Columns between a comet line's listing line or extended line and its designation columns.
constexpr std::string_view listing_key_gap = "  ";
constexpr std::string_view extended_key_gap = "   ";

void write_heading(int unit, const char* const (&parts)[3]) {
  write_fixed_record(unit, report_heading_layout, heading_items(parts));
}

// One line of a file written without a format (the table).
void write_text_line(int unit, std::string_view line) {
  start_write(unit, {});
  write_unit_line(unit, line);
}

// The columns of the run's table, for the column table's records.
ColumnTableHeading column_table_columns;

// The table line, and its record in the column table when that is named.
void write_table_line(const ReportFiles& files, std::string_view line) {
  if (files.table_name.empty()) return;
  write_text_line(table_unit, line);
  if (!files.column_table_name.empty()) {
    write_text_line(column_table_unit, column_table_row_record(line, column_table_columns));
  }
}

}  // namespace

ReportFiles dialogue_report_files(const SearchLimits& limits) {
  return {text(limits.selection_name), text(limits.extended_name), {}, true};
}

void start_reports(const ReportFiles& files) {
  open_unit(selection_unit, files.selection_name, OpenStatus::unknown);
  if (!files.comets) {
    write_heading(selection_unit, selection_heading);
  } else {
    start_write(selection_unit, {});  // the file is this run's from its start
  }
  open_unit(extended_unit, files.extended_name, OpenStatus::unknown);
  if (files.comets) {
    // The heading through its "Pla", then the label of the comet's designation columns.
    std::string heading = std::string(extended_heading[0]) + extended_heading[1] +
                          extended_heading[2];
    heading.resize(extended_record_layout.columns() + extended_key_gap.size() - 1);
    start_write(extended_unit, {});
    write_unit_line(extended_unit, heading + " Designation");
  } else {
    write_heading(extended_unit, extended_heading);
  }
  if (!files.table_name.empty()) {
    open_unit(table_unit, files.table_name, OpenStatus::unknown);
    std::string heading = csv_heading();
    if (files.reference_columns) heading += csv_reference_heading();
    if (files.ephemeris_columns) heading += csv_ephemeris_heading(files.site_columns);
    write_text_line(table_unit, heading);
    if (!files.column_table_name.empty()) {
      column_table_columns = column_table_heading(heading);
      open_unit(column_table_unit, files.column_table_name, OpenStatus::unknown);
      write_text_line(column_table_unit, column_table_heading_record(column_table_columns));
    }
  }
  if (!files.pairs_name.empty()) {
    open_unit(pairs_unit, files.pairs_name, OpenStatus::unknown);
    write_text_line(pairs_unit, csv_pair_heading());
  }
  if (files.listing) {
    if (files.comets) {
      std::string heading(listing_heading);
      heading.resize(listing_layout.columns() + listing_key_gap.size(), ' ');
      write_console_line(heading + "Designation");
    } else {
      write_console_line(listing_heading);
    }
  }
}

void write_pairs_line(std::string_view line) { write_text_line(pairs_unit, line); }

void report_object(const ReportFiles& files, std::int32_t& counter, const OrbitRecord& r,
                   DerivedElements& d, std::int32_t planet, std::string_view table_line) {
  if (files.listing) write_fixed_record(stdout_unit, listing_layout, listing_items(counter, r, d));
  ++counter;

  write_orbit_record(selection_unit, r);

  d.epoch_jd = pacjd(r.epoch_century, r.epoch_year_tens, r.epoch_year_units, r.epoch_month,
                     r.epoch_day);

  write_fixed_record(extended_unit, extended_record_layout, extended_items(r, d, planet));

  write_table_line(files, table_line);
}

void report_comet(const ReportFiles& files, std::int32_t& counter, const CometRecord& r,
                  const ConicOrbit& o, DerivedElements& d, std::int32_t planet,
                  std::string_view table_line) {
  const std::array<char, 7> desig_text = comet_desig(r);
  const std::string_view desig = text(desig_text);
  const std::string_view no_u = "   ";
  const bool closed = o.closed();
  const double a = closed ? o.a_au : 0.0;
  if (files.listing) {
    const std::array<WriteItem, listing_layout.data_field_count()> items = {
        WriteItem::of(counter),       WriteItem::of(desig),      WriteItem::of(or_zero(a)),
        WriteItem::of(o.e),           WriteItem::of(o.incl_deg), WriteItem::of(no_u),
        WriteItem::of(d.tiss),        WriteItem::of(d.moid)};
    const std::string suffix = std::string(listing_key_gap) + std::string(comet_key(r));
    static constexpr std::size_t open_blanks[] = {2};
    write_fixed_record_blanking(stdout_unit, listing_layout, items,
                                closed ? std::span<const std::size_t>() : open_blanks, suffix);
  }
  ++counter;

  start_write(selection_unit, {});
  write_unit_line(selection_unit, r.text());

  d.epoch_jd = o.epoch_jd;

  const std::array<WriteItem, extended_record_layout.data_field_count()> items = {
      WriteItem::of(desig),         WriteItem::of(or_zero(a)),
      WriteItem::of(o.e),           WriteItem::of(o.incl_deg),
      WriteItem::of(o.node_deg),    WriteItem::of(o.argper_deg),
      WriteItem::of(or_zero(o.mean_anomaly_deg)), WriteItem::of(d.epoch_jd),
      WriteItem::of(or_zero(r.h_mag)), WriteItem::of(no_u),
      WriteItem::of(std::int32_t{0}), WriteItem::of(d.peri),
      WriteItem::of(or_zero(d.aphel)), WriteItem::of(d.lon_per),
      WriteItem::of(or_zero(d.lon_med)), WriteItem::of(d.tiss),
      WriteItem::of(d.moid),        WriteItem::of(planet)};
  // A blank H stays blank (field 8).
  const std::string suffix = std::string(extended_key_gap) + std::string(comet_key(r));
  static constexpr std::size_t closed_blanks[] = {10};
  static constexpr std::size_t closed_no_h_blanks[] = {8, 10};
  static constexpr std::size_t open_blanks[] = {1, 6, 10, 12, 14};
  static constexpr std::size_t open_no_h_blanks[] = {1, 6, 8, 10, 12, 14};
  const bool no_h = std::isnan(r.h_mag);
  const std::span<const std::size_t> blank =
      closed ? (no_h ? std::span<const std::size_t>(closed_no_h_blanks) : closed_blanks)
             : (no_h ? std::span<const std::size_t>(open_no_h_blanks) : open_blanks);
  write_fixed_record_blanking(extended_unit, extended_record_layout, items, blank, suffix);

  write_table_line(files, table_line);
}

}  // namespace orbsieve
