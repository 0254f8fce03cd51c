#include "catalogue/catalogue.h"

#include <array>

#include "catalogue/record_layouts.h"
#include "textio/units.h"

namespace orbsieve {

int locate_data(std::string_view name) {
  open_unit(catalogue_unit, name);
  accept_compressed_input(catalogue_unit);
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
    read_fixed_record(catalogue_unit, data_line_search_layout, items, false);
    if (col11 == '.' && col17 == '.') return n;
    ++n;
  }
}

void open_for_data(std::string_view name, int heading_lines) {
  close_unit(catalogue_unit);
  open_unit(catalogue_unit, name);
  accept_compressed_input(catalogue_unit);
  std::array<char, 80> first{};
  std::array<char, 80> second{};
  std::array<char, 42> third{};
  const ReadItem items[] = {ReadItem::of(first.data(), first.size()),
                            ReadItem::of(second.data(), second.size()),
                            ReadItem::of(third.data(), third.size())};
  for (int k = 0; k < heading_lines; ++k) {
    read_fixed_record(catalogue_unit, heading_skip_layout, items, false);
  }
}

ReadStatus read_orbit_record(OrbitRecord& r) {
  return read_fixed_record_with(catalogue_unit, orbit_record_layout, true,
                                [&r](std::string_view line, LineTail tail) {
                                  return decode_orbit_record(line, tail, r);
                                });
}

void write_orbit_record(int n, const OrbitRecord& r) {
  write_fixed_record(n, orbit_record_layout, orbit_record_write_items(r));
}

}  // namespace orbsieve
