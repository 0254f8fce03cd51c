#include "catalogue/record_layouts.h"

#include "textio/whole_line_decode.h"

namespace orbsieve {

DecodeResult decode_orbit_record_line(std::string_view line, LineTail tail,
                                      std::span<const ReadItem> items) {
  return decode_whole_line<orbit_record_layout>(line, tail, items);
}

DecodeResult decode_orbit_record(std::string_view line, LineTail tail, OrbitRecord& r) {
  return decode_whole_line_into<orbit_record_layout, orbit_record_read_items>(line, tail, r);
}

}  // namespace orbsieve
