#ifndef ORBSIEVE_CATALOGUE_ORBIT_RECORD_ITEMS_H
#define ORBSIEVE_CATALOGUE_ORBIT_RECORD_ITEMS_H

// The members of an OrbitRecord as the items of the catalogue record layout
// "(A7,2F6.2,1X,A1,2I1,2A1,F10.5,3F11.5,F11.7,F12.8,F12.7,A3,A16,I4,A76)",
// in the order of its data fields.

#include <array>
#include <string_view>

#include "catalogue/orbit_record.h"
#include "textio/fixed_fields.h"

namespace orbsieve {

/// Where a read of one catalogue line puts each field (pointers into `r`).
inline std::array<ReadItem, 19> orbit_record_read_items(OrbitRecord& r) {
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

/// The values a write of `r` in the catalogue layout takes (views into `r`).
inline std::array<WriteItem, 19> orbit_record_write_items(const OrbitRecord& r) {
  const auto text = [](const auto& member) { return std::string_view(member.data(), member.size()); };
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

}  // namespace orbsieve

#endif
