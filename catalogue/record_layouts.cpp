/*
 * Takes one catalogue line apart as an orbit record through decode_whole_line over
 * orbit_record_layout, either into caller-given items or straight into an OrbitRecord, which also
 * records whether H and G are blank.
 */
#include "catalogue/record_layouts.h"

#include "textio/whole_line_decode.h"

namespace orbsieve {

DecodeResult decode_orbit_record_line(std::string_view line, LineTail tail,
                                      std::span<const ReadItem> items) {
  return decode_whole_line<orbit_record_layout>(line, tail, items);
}

DecodeResult decode_orbit_record(std::string_view line, LineTail tail, OrbitRecord& r) {
  // Columns past the line's end are blanks.
  const auto blank = [&](std::size_t first, std::size_t last) {
    // Columns are 1-based and substr clips at the line end, so on a 10-column line blank(14, 19)
    // is true at once and blank(8, 13) checks only columns 8-10.
    return first > line.size() ||
           line.substr(first - 1, last - first + 1).find_first_not_of(' ') == std::string_view::npos;
  };
  r.h_blank = blank(8, 13);
  r.g_blank = blank(14, 19);
  return decode_whole_line_into<orbit_record_layout, orbit_record_read_items>(line, tail, r);
}

}  // namespace orbsieve
