#include "catalogue/catalogue.h"

#include <array>

#include "textio/units.h"

namespace orbsieve {

int locate_data(std::string_view name) {
  open_unit(catalogue_unit, name);
  int n = 0;
  std::array<char, 10> head{};
  char col11 = ' ';
  std::array<char, 5> middle{};
  char col17 = ' ';
  std::array<char, 185> rest{};
  const ReadItem items[] = {ReadItem::of(head.data(), head.size()), ReadItem::of(&col11, 1),
                            ReadItem::of(middle.data(), middle.size()), ReadItem::of(&col17, 1),
                            ReadItem::of(rest.data(), rest.size())};
  for (;;) {
    read_fixed_record(catalogue_unit, data_line_search_layout(), items, false);
    if (col11 == '.' && col17 == '.') return n;
    ++n;
  }
}

void open_for_data(std::string_view name, int heading_lines) {
  close_unit(catalogue_unit);
  open_unit(catalogue_unit, name);
  std::array<char, 80> first{};
  std::array<char, 80> second{};
  std::array<char, 42> third{};
  const ReadItem items[] = {ReadItem::of(first.data(), first.size()),
                            ReadItem::of(second.data(), second.size()),
                            ReadItem::of(third.data(), third.size())};
  for (int k = 0; k < heading_lines; ++k) {
    read_fixed_record(catalogue_unit, heading_skip_layout(), items, false);
  }
}

namespace {

// The items of one record, in the order of the record layout's data fields.
std::array<ReadItem, 19> record_items(OrbitRecord& r) {
  return {
      ReadItem::of(r.desig.data(), r.desig.size()),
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
      ReadItem::of(r.tail.data(), r.tail.size()),
  };
}

}  // namespace

ReadStatus read_orbit_record(OrbitRecord& r) {
  // The record loop reads into one record: its items are built once.
  static OrbitRecord* bound = nullptr;
  static std::array<ReadItem, 19> items;
  if (bound != &r) {
    items = record_items(r);
    bound = &r;
  }
  return read_fixed_record(catalogue_unit, orbit_record_layout(), items, true);
}

void write_orbit_record(int n, const OrbitRecord& r) {
  auto text = [](const auto& a) { return std::string_view(a.data(), a.size()); };
  const WriteItem items[] = {
      WriteItem::of(text(r.desig)),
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
      WriteItem::of(text(r.tail)),
  };
  write_fixed_record(n, orbit_record_layout(), items);
}

}  // namespace orbsieve
