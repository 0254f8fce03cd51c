#ifndef ORBSIEVE_CATALOGUE_RECORD_LAYOUTS_H
#define ORBSIEVE_CATALOGUE_RECORD_LAYOUTS_H

// The catalogue's record layouts: the orbit record, in which every object is
// read and the selected ones are written back (MPC orbit format, columns
// 1-202), and the two layouts of the heading lines before the first record.

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

#include "catalogue/orbit_record.h"
#include "textio/fixed_fields.h"
#include "textio/record_layout.h"

namespace orbsieve {

/// The orbit record, columns 1-202, one data field per member of OrbitRecord.
inline constexpr RecordLayout orbit_record_layout =
    record_layout<"(A7,2F6.2,1X,A1,2I1,2A1,F10.5,3F11.5,F11.7,F12.8,F12.7,A3,A16,I4,A76)">;

/// The items of one read or write of an orbit record.
inline constexpr std::size_t orbit_record_item_count = orbit_record_layout.data_field_count();

/// The search for the first data line: sets apart columns 11 and 17, which
/// hold the decimal points of H and G in a data line.
inline constexpr RecordLayout data_line_search_layout = record_layout<"(A10,A1,A5,A1,A185)">;

/// A heading line passed over: its 202 columns as text.
inline constexpr RecordLayout heading_skip_layout = record_layout<"(2A80,A42)">;

/// Where a read of one orbit record puts each field (pointers into `r`).
constexpr std::array<ReadItem, orbit_record_item_count> orbit_record_read_items(OrbitRecord& r) {
  return {ReadItem::of(r.desig.data(), r.desig.size()),
          ReadItem::of(r.h_mag),
          ReadItem::of(r.g_slope),
          ReadItem::of(&r.epoch_century, 1),
          ReadItem::of(r.epoch_year_tens),
          ReadItem::of(r.epoch_year_units),
          ReadItem::of(&r.epoch_month, 1),
          ReadItem::of(&r.epoch_day, 1),
          ReadItem::of(r.mean_anomaly),
          ReadItem::of(r.arg_perihelion),
          ReadItem::of(r.node),
          ReadItem::of(r.inclination),
          ReadItem::of(r.eccentricity),
          ReadItem::of(r.mean_motion),
          ReadItem::of(r.semimajor_axis),
          ReadItem::of(r.uncertainty.data(), r.uncertainty.size()),
          ReadItem::of(r.reference.data(), r.reference.size()),
          ReadItem::of(r.oppositions),
          ReadItem::of(r.tail.data(), r.tail.size())};
}

/// The values a write of `r` as an orbit record takes (views into `r`).
constexpr std::array<WriteItem, orbit_record_item_count> orbit_record_write_items(
    const OrbitRecord& r) {
  const auto text = [](const auto& member) {
    return std::string_view(member.data(), member.size());
  };
  return {WriteItem::of(text(r.desig)),
          WriteItem::of(r.h_mag),
          WriteItem::of(r.g_slope),
          WriteItem::of(std::string_view(&r.epoch_century, 1)),
          WriteItem::of(r.epoch_year_tens),
          WriteItem::of(r.epoch_year_units),
          WriteItem::of(std::string_view(&r.epoch_month, 1)),
          WriteItem::of(std::string_view(&r.epoch_day, 1)),
          WriteItem::of(r.mean_anomaly),
          WriteItem::of(r.arg_perihelion),
          WriteItem::of(r.node),
          WriteItem::of(r.inclination),
          WriteItem::of(r.eccentricity),
          WriteItem::of(r.mean_motion),
          WriteItem::of(r.semimajor_axis),
          WriteItem::of(text(r.uncertainty)),
          WriteItem::of(text(r.reference)),
          WriteItem::of(r.oppositions),
          WriteItem::of(text(r.tail))};
}

static_assert(orbit_record_layout.columns() == 202);
static_assert(
    [] {
      OrbitRecord r;
      return items_match(orbit_record_layout, orbit_record_read_items(r)) &&
             items_match(orbit_record_layout, orbit_record_write_items(r));
    }(),
    "every member of OrbitRecord fits its field of the orbit record layout, in order");

/// Takes one catalogue line apart into the items of an orbit record, in one
/// pass over fixed columns where it can (decode_whole_line).
///
/// Given, Returned, Status and Notes: as decode_fixed_line(orbit_record_layout,
/// line, tail, items), which it gives the same results as on every line and
/// every items.
DecodeResult decode_orbit_record_line(std::string_view line, LineTail tail,
                                      std::span<const ReadItem> items);

/// The same into the members of `r`, as the catalogue reader takes a line
/// apart: decode_orbit_record_line(line, tail, orbit_record_read_items(r)),
/// without building the items for a line read in one pass; and r.h_blank, r.g_blank say
/// whether H's and G's columns are blank.
DecodeResult decode_orbit_record(std::string_view line, LineTail tail, OrbitRecord& r);

}  // namespace orbsieve

#endif
