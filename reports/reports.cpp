#include "reports/reports.h"

#include <array>
#include <string_view>

#include "catalogue/catalogue.h"
#include "catalogue/pacjd.h"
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

void write_heading(int unit, const char* const (&parts)[3]) {
  write_fixed_record(unit, report_heading_layout, heading_items(parts));
}

// One line of a file written without a format (the table).
void write_text_line(int unit, std::string_view line) {
  start_write(unit, {});
  write_unit_line(unit, line);
}

}  // namespace

ReportFiles dialogue_report_files(const SearchLimits& limits) {
  return {text(limits.selection_name), text(limits.extended_name), {}, true};
}

void start_reports(const ReportFiles& files) {
  open_unit(selection_unit, files.selection_name, OpenStatus::unknown);
  write_heading(selection_unit, selection_heading);
  open_unit(extended_unit, files.extended_name, OpenStatus::unknown);
  write_heading(extended_unit, extended_heading);
  if (!files.table_name.empty()) {
    open_unit(table_unit, files.table_name, OpenStatus::unknown);
    write_text_line(table_unit, csv_heading());
  }
  if (files.listing) write_console_line(listing_heading);
}

void report_object(const ReportFiles& files, std::int32_t& counter, const OrbitRecord& r,
                   DerivedElements& d, std::int32_t planet, std::string_view table_line) {
  if (files.listing) write_fixed_record(stdout_unit, listing_layout, listing_items(counter, r, d));
  ++counter;

  write_orbit_record(selection_unit, r);

  d.epoch_jd = pacjd(r.epoch_century, r.epoch_year_tens, r.epoch_year_units, r.epoch_month,
                     r.epoch_day);

  write_fixed_record(extended_unit, extended_record_layout, extended_items(r, d, planet));

  if (!files.table_name.empty()) write_text_line(table_unit, table_line);
}

}  // namespace orbsieve
