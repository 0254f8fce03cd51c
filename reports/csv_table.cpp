#include "reports/csv_table.h"

#include <array>
#include <charconv>
#include <string_view>

namespace orbsieve {
namespace {

template <std::size_t N>
std::string_view text(const std::array<char, N>& a) {
  return std::string_view(a.data(), N);
}

std::string_view trim_right(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

std::string_view trim(std::string_view s) {
  s = trim_right(s);
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  return s;
}

void add_text(std::string& line, std::string_view s) {
  const bool quote = s.find_first_of(",\"\r\n") != std::string_view::npos ||
                     (!s.empty() && (s.front() == ' ' || s.back() == ' '));
  if (!quote) {
    line += s;
    return;
  }
  line += '"';
  for (char c : s) {
    if (c == '"') line += '"';
    line += c;
  }
  line += '"';
}

void add_number(std::string& line, double x) {
  if (!std::isfinite(x)) return;
  std::array<char, 32> buffer{};
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), x);
  line.append(buffer.data(), result.ptr);
}

void add_integer(std::string& line, std::int32_t n) { line += std::to_string(n); }

// Columns 167-194 lie at 40..67 of the text tail (columns 127-202).
constexpr std::size_t name_offset = 166 - 126;
constexpr std::size_t name_length = 194 - 166;

}  // namespace

constexpr CsvColumn columns[] = {
    {"designation", CsvKind::text},   {"name", CsvKind::text},
    {"H", CsvKind::real},             {"G", CsvKind::real},
    {"epoch_jd", CsvKind::real},      {"M_deg", CsvKind::real},
    {"argper_deg", CsvKind::real},    {"node_deg", CsvKind::real},
    {"i_deg", CsvKind::real},         {"e", CsvKind::real},
    {"n_deg_per_day", CsvKind::real}, {"a_au", CsvKind::real},
    {"U", CsvKind::text},             {"oppositions", CsvKind::integer},
    {"q_au", CsvKind::real},          {"Q_au", CsvKind::real},
    {"lonper_deg", CsvKind::real},    {"lonmed_deg", CsvKind::real},
    {"tisserand", CsvKind::real},     {"moid_au", CsvKind::real},
    {"moid_exact_au", CsvKind::real}, {"moid_epoch_au", CsvKind::real},
    {"planet", CsvKind::integer},
};

std::span<const CsvColumn> csv_columns() { return columns; }

std::string csv_heading() {
  std::string heading;
  for (const CsvColumn& column : columns) {
    if (!heading.empty()) heading += ',';
    heading += column.name;
  }
  return heading;
}

std::string csv_line(const OrbitRecord& r, const DerivedElements& d, std::int32_t planet,
                     const TableMoids& moids) {
  std::string line;
  line.reserve(320);
  add_text(line, trim_right(text(r.desig)));
  line += ',';
  add_text(line, trim(text(r.tail).substr(name_offset, name_length)));
  for (double x : {r.h_mag, r.g_slope, d.epoch_jd, r.mean_anomaly, r.arg_perihelion, r.node,
                   r.inclination, r.eccentricity, r.mean_motion, r.semimajor_axis}) {
    line += ',';
    add_number(line, x);
  }
  line += ',';
  add_text(line, trim(text(r.uncertainty).substr(2)));
  line += ',';
  add_integer(line, r.oppositions);
  for (double x : {d.peri, d.aphel, d.lon_per, d.lon_med}) {
    line += ',';
    add_number(line, x);
  }
  const bool chosen = planet >= 1;
  for (double x : {d.tiss, moids.sampled_au, moids.exact_au, moids.epoch_au}) {
    line += ',';
    if (chosen) add_number(line, x);
  }
  line += ',';
  if (chosen) add_integer(line, planet);
  return line;
}

}  // namespace orbsieve
