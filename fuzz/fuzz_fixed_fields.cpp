// Fuzz target for the fixed-width field codec with the catalogue record layout.
//
// Input: the first byte picks what follows the line (line end, end of file, or
// more of the line); the rest is the line, cut to the layout's 202 columns.
// The line is copied into a buffer of exactly its size, so a read past its
// end is caught by AddressSanitizer.
//
// Checked: the one-pass decoder of the catalogue reader gives what the
// field-by-field decoder gives, status, consumed count and every item bit for
// bit; it consumes no more than the line; a line read whole writes back to
// exactly 202 columns; and a line so written, unless it holds asterisks, reads
// back to the same values and so writes back identical.

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "catalogue/orbit_record.h"
#include "catalogue/record_layouts.h"
#include "textio/fixed_fields.h"
#include "textio/record_layout.h"

namespace {

using orbsieve::DecodeResult;
using orbsieve::DecodeStatus;
using orbsieve::LineTail;
using orbsieve::OrbitRecord;

void check(bool condition) {
  if (!condition) std::abort();
}

auto read_items(OrbitRecord& r) { return orbsieve::orbit_record_read_items(r); }
auto write_items(const OrbitRecord& r) { return orbsieve::orbit_record_write_items(r); }

// Every member equal, doubles bit for bit (+0 is not -0).
bool same_record(const OrbitRecord& a, const OrbitRecord& b) {
  const auto bits = [](double x) { return std::bit_cast<std::uint64_t>(x); };
  return a.desig == b.desig && bits(a.h_mag) == bits(b.h_mag) &&
         bits(a.g_slope) == bits(b.g_slope) && a.epoch_century == b.epoch_century &&
         a.epoch_year_tens == b.epoch_year_tens && a.epoch_year_units == b.epoch_year_units &&
         a.epoch_month == b.epoch_month && a.epoch_day == b.epoch_day &&
         bits(a.mean_anomaly) == bits(b.mean_anomaly) &&
         bits(a.arg_perihelion) == bits(b.arg_perihelion) && bits(a.node) == bits(b.node) &&
         bits(a.inclination) == bits(b.inclination) &&
         bits(a.eccentricity) == bits(b.eccentricity) &&
         bits(a.mean_motion) == bits(b.mean_motion) &&
         bits(a.semimajor_axis) == bits(b.semimajor_axis) && a.uncertainty == b.uncertainty &&
         a.reference == b.reference && a.oppositions == b.oppositions && a.tail == b.tail;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const orbsieve::RecordLayout& layout = orbsieve::orbit_record_layout;
  const std::size_t length = std::min(size - 1, layout.columns());
  LineTail tail = static_cast<LineTail>(data[0] % 3);
  if (tail == LineTail::more && length < layout.columns()) tail = LineTail::line_end;

  const std::unique_ptr<char[]> bytes(new char[length]);
  if (length > 0) std::memcpy(bytes.get(), data + 1, length);
  const std::string_view line(bytes.get(), length);

  OrbitRecord record;
  const auto items = read_items(record);
  const DecodeResult result = orbsieve::decode_orbit_record_line(line, tail, items);
  OrbitRecord by_field;
  const DecodeResult by_field_result =
      orbsieve::decode_fixed_line(layout, line, tail, read_items(by_field));
  check(result.status == by_field_result.status && result.consumed == by_field_result.consumed &&
        same_record(record, by_field));
  check(result.consumed <= length);
  if (result.status != DecodeStatus::ok) return 0;

  std::string written;
  orbsieve::encode_fixed_line(layout, write_items(record), written);
  check(written.size() == layout.columns());
  if (written.find('*') != std::string::npos) return 0;

  OrbitRecord again;
  const auto again_items = read_items(again);
  const DecodeResult reread =
      orbsieve::decode_orbit_record_line(written, LineTail::line_end, again_items);
  check(reread.status == DecodeStatus::ok && reread.consumed == layout.columns());
  std::string rewritten;
  orbsieve::encode_fixed_line(layout, write_items(again), rewritten);
  check(rewritten == written);
  return 0;
}
