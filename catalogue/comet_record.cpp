#include "catalogue/comet_record.h"

#include <algorithm>

namespace orbsieve {
namespace {

// The character at a 1-based column, or a blank past the line's end.
char column(std::string_view line, std::size_t col) {
  return col <= line.size() ? line[col - 1] : ' ';
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool is_comet_line(std::string_view line) {
  // Column 25 first: an orbit record holds the epoch's day code there, never a full stop.
  if (column(line, 25) != '.') return false;
  if (std::string_view("CPDXIA").find(column(line, 5)) == std::string_view::npos) return false;
  for (std::size_t col : {15u, 16u, 17u, 18u}) {
    if (!is_digit(column(line, col))) return false;
  }
  for (std::size_t col : {13u, 14u, 19u, 22u, 30u, 40u, 41u, 50u, 51u, 60u, 61u, 70u, 71u}) {
    if (column(line, col) != ' ') return false;
  }
  for (std::size_t col : {25u, 33u, 43u, 55u, 65u, 75u}) {
    if (column(line, col) != '.') return false;
  }
  return true;
}

bool is_orbit_data_line(std::string_view line) {
  return column(line, 11) == '.' && column(line, 17) == '.';
}

DecodeResult decode_comet_record(std::string_view line, LineTail tail, CometRecord& r) {
  r.line_length = std::min(line.size(), r.line.size());
  std::copy_n(line.begin(), r.line_length, r.line.begin());
  const auto items = comet_record_read_items(r);
  return decode_fixed_line(comet_record_layout, line, tail, items);
}

}  // namespace orbsieve
