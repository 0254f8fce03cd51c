/*
 * Reads the four-hex-digit flags field of an orbit record: mpc_flags cuts it from the record's
 * text tail, and read_mpc_flags checks its length and digits before filling in the value and the
 * text.
 */
#include "catalogue/mpc_flags.h"

namespace orbsieve {
namespace {

// Columns 162-165 lie at 35..38 of the text tail (columns 127-202).
constexpr std::size_t flags_offset = 161 - 126;
constexpr std::size_t flags_length = 4;

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

MpcFlags read_mpc_flags(std::string_view field) {
  MpcFlags flags;
  // Any rejected field returns the default MpcFlags, so valid is false and value and text stay
  // zero.
  if (field.size() != flags_length) return flags;
  unsigned value = 0;
  for (char c : field) {
    const int v = hex_digit(c);
    if (v < 0) return flags;
    value = value * 16 + static_cast<unsigned>(v);
  }
  flags.valid = true;
  flags.value = static_cast<std::uint16_t>(value);
  for (std::size_t k = 0; k < flags_length; ++k) flags.text[k] = field[k];
  return flags;
}

MpcFlags mpc_flags(const OrbitRecord& record) {
  return read_mpc_flags(
      std::string_view(record.tail.data(), record.tail.size()).substr(flags_offset, flags_length));
}

}  // namespace orbsieve
