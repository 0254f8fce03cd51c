/*
 * Reads the MPC observatory list by fixed columns. parse_observatory_line turns one line into an
 * Observatory, and find_observatory walks a list's lines and returns the first line that has the
 * code and parses. The helpers field and number cut a column range, clipped to the line, and read
 * it as a double. A blank field is reported apart from a bad number, so a site with no place can
 * be told from a malformed line.
 */
#include "catalogue/observatories.h"

#include <cctype>
#include <charconv>
#include <cmath>

namespace orbsieve {
namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) {
    s.remove_suffix(1);
  }
  return s;
}

// The field `first`..`first + length` (0-based) of the line, shorter where the line ends.
std::string_view field(std::string_view line, std::size_t first, std::size_t length) {
  // A field starting past the line's end is empty and so reads as blank; substr clips a length
  // that runs past the end.
  if (first >= line.size()) return {};
  return line.substr(first, length);
}

// A number filling the trimmed field; none for a field that is not one. A blank field is
// read as `blank` (true) and no number.
std::optional<double> number(std::string_view text, bool& blank) {
  text = trim(text);
  blank = text.empty();
  if (blank) return std::nullopt;
  // from_chars rejects a leading '+', which the list writes on positive rho sin phi' values such
  // as "+0.33725"; a '-' it reads itself.
  if (text.front() == '+') text.remove_prefix(1);
  double x = 0;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), x);
  // The number must fill the trimmed field: "204.52x8" stops at the x and is refused.
  if (ec != std::errc() || ptr != text.data() + text.size() || !std::isfinite(x)) {
    return std::nullopt;
  }
  return x;
}

}  // namespace

std::optional<Observatory> parse_observatory_line(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
  if (line.size() < 3) return std::nullopt;
  for (std::size_t k = 0; k < 3; ++k) {
    const auto c = static_cast<unsigned char>(line[k]);
    if (!std::isdigit(c) && !std::isupper(c)) return std::nullopt;
  }
  // Column 4 must be blank or begin the longitude, so a longer word in upper case or digits at the
  // line start is not taken for a code.
  if (line.size() > 3 && line[3] != ' ' && !std::isdigit(static_cast<unsigned char>(line[3])) &&
      line[3] != '.' && line[3] != '-' && line[3] != '+') {
    return std::nullopt;  // "Code  Long." and the like
  }
  // The name runs from column 31 to the line end; the oversized length is clipped by substr.
  Observatory o{std::string(line.substr(0, 3)), 0, 0, 0, std::string(trim(field(line, 30, 1000))),
                true};
  bool blank[3] = {};
  const std::optional<double> values[3] = {number(field(line, 3, 10), blank[0]),
                                           number(field(line, 13, 8), blank[1]),
                                           number(field(line, 21, 9), blank[2])};
  // All three blank marks a site without a fixed place; its numbers stay 0.
  if (blank[0] && blank[1] && blank[2]) {
    o.fixed = false;
    return o;
  }
  for (const std::optional<double>& v : values) {
    // A blank field also gives no value, so a place given only in part is refused here along with
    // unreadable numbers.
    if (!v) return std::nullopt;  // unreadable, or a place given in part
  }
  o.east_longitude_deg = *values[0];
  o.rho_cos_phi = *values[1];
  o.rho_sin_phi = *values[2];
  // 360 itself is refused: the longitude range is half-open, 0 <= lon < 360.
  if (!(o.east_longitude_deg >= 0 && o.east_longitude_deg < 360) ||
      !(o.rho_cos_phi >= 0 && o.rho_cos_phi <= 1.1) || std::abs(o.rho_sin_phi) > 1.1) {
    return std::nullopt;
  }
  return o;
}

std::optional<Observatory> find_observatory(std::string_view list, std::string_view code) {
  if (code.size() != 3) return std::nullopt;
  std::string wanted(code);
  // Only the given code is upper-cased; the list's codes are compared exactly as written.
  for (char& c : wanted) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  while (!list.empty()) {
    const std::size_t end = list.find('\n');
    const std::string_view line = list.substr(0, end);
    list = end == std::string_view::npos ? std::string_view() : list.substr(end + 1);
    if (line.substr(0, 3) != wanted) continue;
    // A line with the code that fails to parse does not end the search; a later line with the same
    // code can still be returned.
    if (std::optional<Observatory> o = parse_observatory_line(line)) return o;
  }
  return std::nullopt;
}

std::optional<Observatory> find_observatory(std::string_view code) {
  return find_observatory(builtin_observatory_list(), code);
}

}  // namespace orbsieve
