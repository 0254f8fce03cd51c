/*
 * Builds the comma-separated table's heading lines and object lines. Each column list is a
 * constexpr array of names and kinds, and each heading function joins its names. The line writers
 * append fields in the same order through shared helpers: text is quoted when needed and its
 * Latin-1 bytes become UTF-8, numbers are written in their shortest round-trip form, and
 * non-finite values become empty fields. A line writer writes every comma even when the field
 * after it is empty, so each line keeps one field per column of its heading. The reference and
 * ephemeris writers add fields after a line, matching the names their headings append.
 * next_csv_field reads one field back.
 */
#include "reports/csv_table.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>
#include <string_view>

#include "catalogue/designations.h"
#include "catalogue/mpc_flags.h"
#include "dynamics/orbit_class.h"
#include "dynamics/constants.h"

namespace orbsieve {
namespace {

template <std::size_t N>
std::string_view text(const std::array<char, N>& a) {
  // The view covers all N bytes, trailing blanks included; callers trim it.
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

// One byte of the catalogue's single-byte text, read as Latin-1, in UTF-8: a byte above 127 is
// the code point of the same value, two bytes long.
void add_latin1(std::string& line, char c) {
  const auto byte = static_cast<unsigned char>(c);
  if (byte < 0x80) {
    line += c;
    return;
  }
  // Two-byte UTF-8 form. For example, byte 0xE9 gives 0xC0|3 = 0xC3 and then 0x80|0x29 = 0xA9,
  // which is "é".
  line += static_cast<char>(0xc0 | (byte >> 6));
  line += static_cast<char>(0x80 | (byte & 0x3f));
}

void add_text(std::string& line, std::string_view s) {
  // A field is quoted when it holds a comma, a quote, CR or LF, or has a blank at either end;
  // without quotes, a reader would split it or strip those blanks.
  const bool quote = s.find_first_of(",\"\r\n") != std::string_view::npos ||
                     (!s.empty() && (s.front() == ' ' || s.back() == ' '));
  if (quote) line += '"';
  for (char c : s) {
    // The quote byte is below 0x80, so it is doubled here before add_latin1 copies it unchanged.
    if (quote && c == '"') line += '"';
    add_latin1(line, c);
  }
  if (quote) line += '"';
}

void add_number(std::string& line, double x) {
  // NaN and infinities append nothing, leaving an empty field between the caller's commas.
  if (!std::isfinite(x)) return;
  std::array<char, 32> buffer{};
  // Without a format, to_chars writes the shortest text that reads back to the same double, and
  // that text fits in 32 bytes.
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), x);
  line.append(buffer.data(), result.ptr);
}

void add_integer(std::string& line, std::int32_t n) { line += std::to_string(n); }

void add_bool(std::string& line, bool b) { line += b ? "true" : "false"; }

// The class, the readable number and designation, and the MPC's flags, each empty where the
// catalogue line does not give it.
void add_class_and_designation(std::string& line, OrbitClass c, const Designation& d) {
  line += ',';
  line += orbit_class_name(c);
  line += ',';
  // A number of 0 or below means the object is unnumbered, so the field is left empty.
  if (d.number > 0) add_integer(line, d.number);
  line += ',';
  add_text(line, d.provisional());
}

void add_class_and_flags(std::string& line, const OrbitRecord& r) {
  add_class_and_designation(line, asteroid_orbit_class(r), unpack_asteroid_designation(text(r.desig)));
  const MpcFlags flags = mpc_flags(r);
  line += ',';
  // When the flags are not valid, all six flag fields stay empty but their commas are still
  // written, keeping the column count.
  if (flags.valid) line.append(flags.text.data(), flags.text.size());
  line += ',';
  if (flags.valid) add_integer(line, flags.orbit_type());
  // The four booleans go in the order of the column list: neo, km_neo, pha, critical_list.
  for (std::uint16_t bit : {mpc_neo, mpc_km_neo, mpc_pha, mpc_critical}) {
    line += ',';
    if (flags.valid) add_bool(line, flags.has(bit));
  }
}

// Columns 167-194 lie at 40..67 of the text tail (columns 127-202).
constexpr std::size_t name_offset = 166 - 126;
constexpr std::size_t name_length = 194 - 166;

}  // namespace

// The line writers emit the 34 fields in exactly this order. The column table looks kinds up here
// by name, so a reordering here must be matched in csv_line and csv_comet_line.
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
    {"planet", CsvKind::integer},     {"orbit_class", CsvKind::text},
    {"number", CsvKind::integer},     {"provisional", CsvKind::text},
    {"mpc_flags", CsvKind::text},     {"mpc_orbit_type", CsvKind::integer},
    {"neo", CsvKind::boolean},        {"km_neo", CsvKind::boolean},
    {"pha", CsvKind::boolean},        {"critical_list", CsvKind::boolean},
    {"perihelion_jd", CsvKind::real}, {"orbit_type", CsvKind::text},
};

std::span<const CsvColumn> csv_columns() { return columns; }

// For a field that does not open with a quote, the field runs up to the next comma and at stops on
// that comma; the caller steps past it. For example, with `"a""b",c` and at 0, the field is `a"b`
// and at ends at 6, on the comma.
bool next_csv_field(std::string_view line, std::size_t& at, std::string& field) {
  field.clear();
  if (at >= line.size() || line[at] != '"') {
    // find gives npos when no comma follows; min clamps it to the line's end, so the last field
    // runs to the end.
    const std::size_t comma = std::min(line.find(',', at), line.size());
    field.assign(line.substr(at, comma - at));
    at = comma;
    return true;
  }
  ++at;
  while (at < line.size()) {
    if (line[at] != '"') {
      field += line[at++];
    } else if (at + 1 < line.size() && line[at + 1] == '"') {
      field += '"';
      at += 2;
    } else {
      ++at;
      return true;
    }
  }
  return false;
}

// This heading has no leading comma, while the reference and ephemeris headings begin with one, so
// they can be appended to it directly.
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
  line.reserve(384);
  // Only the right end is trimmed, so a designation keeps any leading blanks.
  add_text(line, trim_right(text(r.desig)));
  line += ',';
  add_text(line, trim(text(r.tail).substr(name_offset, name_length)));
  // A blank H or G does not exist: an empty field, not the 0 the layout reads.
  for (double x : {h_value(r), g_value(r), d.epoch_jd,
                   r.mean_anomaly, r.arg_perihelion, r.node,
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
  // With no planet chosen (0 or below), tisserand, the three MOIDs and planet are written as five
  // empty fields.
  const bool chosen = planet >= 1;
  // The sampled search's "no MOID" is no distance: an empty field, as an exact MOID not found.
  const double sampled_au =
      moids.sampled_au >= MoidSearchConstants::no_moid ? NAN : moids.sampled_au;
  for (double x : {d.tiss, sampled_au, moids.exact_au, moids.epoch_au}) {
    line += ',';
    if (chosen) add_number(line, x);
  }
  line += ',';
  if (chosen) add_integer(line, planet);
  add_class_and_flags(line, r);
  // These two empty fields bring an asteroid line to the 34 columns of the list.
  line += ",,";  // perihelion_jd, orbit_type: comets only
  return line;
}

std::string csv_comet_line(const CometRecord& r, const ConicOrbit& o, const DerivedElements& d,
                           std::int32_t planet, const TableMoids& moids) {
  std::string line;
  line.reserve(320);
  // The designation is the first 12 bytes of the comet line, with blanks trimmed from both ends.
  add_text(line, trim(std::string_view(r.text()).substr(0, 12)));
  line += ',';
  add_text(line, trim(text(r.name)));
  for (double x : {r.h_mag, r.g_slope, o.epoch_jd, o.mean_anomaly_deg, o.argper_deg, o.node_deg,
                   o.incl_deg, o.e, o.mean_motion_deg, o.a_au}) {
    line += ',';
    add_number(line, x);
  }
  // A comet has no U or oppositions value, so both fields stay empty to keep the column positions.
  line += ",,";  // U, oppositions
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
  add_class_and_designation(line, comet_orbit_class(o),
                            unpack_comet_designation(r.text().substr(0, 4), r.orbit_type,
                                                     r.text().substr(5, 7)));
  // Six empty fields stand for mpc_flags, mpc_orbit_type and the four booleans; the comma and
  // number that follow give perihelion_jd.
  line += ",,,,,,";  // the MPC's flags: the comet layout has none
  line += ',';
  add_number(line, o.perihelion_jd);
  line += ',';
  // The orbit type is a single byte; if it is a blank, trimming leaves an empty field.
  add_text(line, trim(std::string_view(&r.orbit_type, 1)));
  return line;
}

constexpr CsvColumn reference_columns[] = {
    {"d_sh", CsvKind::real},
    {"d_d", CsvKind::real},
    {"d_h", CsvKind::real},
    {"moid_ref_au", CsvKind::real},
};

std::span<const CsvColumn> csv_reference_columns() { return reference_columns; }

// Every name gets a comma before it, because this text is appended after csv_heading.
std::string csv_reference_heading() {
  std::string heading;
  for (const CsvColumn& column : reference_columns) {
    heading += ',';
    heading += column.name;
  }
  return heading;
}

void add_csv_reference_fields(std::string& line, double d_sh, double d_d, double d_h,
                              double moid_ref_au) {
  // The four fields go in the order of reference_columns, so this must match
  // csv_reference_heading.
  for (double x : {d_sh, d_d, d_h, moid_ref_au}) {
    line += ',';
    add_number(line, x);
  }
}

// The ephemeris columns: the first nine always, the three of a site, the three positions.
constexpr CsvColumn ephemeris_columns[] = {
    {"ra_deg", CsvKind::real},          {"dec_deg", CsvKind::real},
    {"delta_au", CsvKind::real},        {"r_au", CsvKind::real},
    {"phase_deg", CsvKind::real},       {"elong_deg", CsvKind::real},
    {"v_mag", CsvKind::real},           {"rate_arcsec_min", CsvKind::real},
    {"pa_deg", CsvKind::real},          {"alt_deg", CsvKind::real},
    {"az_deg", CsvKind::real},          {"airmass", CsvKind::real},
    {"x_au", CsvKind::real},            {"y_au", CsvKind::real},
    {"z_au", CsvKind::real},
};
constexpr CsvColumn ephemeris_columns_geocentric[] = {
    {"ra_deg", CsvKind::real},    {"dec_deg", CsvKind::real},         {"delta_au", CsvKind::real},
    {"r_au", CsvKind::real},      {"phase_deg", CsvKind::real},       {"elong_deg", CsvKind::real},
    {"v_mag", CsvKind::real},     {"rate_arcsec_min", CsvKind::real}, {"pa_deg", CsvKind::real},
    {"x_au", CsvKind::real},      {"y_au", CsvKind::real},            {"z_au", CsvKind::real},
};

// With a site there are 15 columns; without one there are 12, since alt_deg, az_deg and airmass
// are dropped. add_csv_ephemeris_fields skips the same three fields when site is false.
std::span<const CsvColumn> csv_ephemeris_columns(bool site) {
  if (site) return ephemeris_columns;
  return ephemeris_columns_geocentric;
}

std::string csv_ephemeris_heading(bool site) {
  std::string heading;
  for (const CsvColumn& column : csv_ephemeris_columns(site)) {
    heading += ',';
    heading += column.name;
  }
  return heading;
}

void add_csv_ephemeris_fields(std::string& line, const CsvEphemeris& v, bool site) {
  for (double x : {v.ra_deg, v.dec_deg, v.delta_au, v.r_au, v.phase_deg, v.elong_deg, v.v_mag,
                   v.rate_arcsec_min, v.pa_deg}) {
    line += ',';
    add_number(line, x);
  }
  // The site fields sit between pa_deg and x_au, as in ephemeris_columns.
  if (site) {
    for (double x : {v.alt_deg, v.az_deg, v.airmass}) {
      line += ',';
      add_number(line, x);
    }
  }
  for (double x : {v.x_au, v.y_au, v.z_au}) {
    line += ',';
    add_number(line, x);
  }
}

constexpr CsvColumn pair_columns[] = {
    {"designation_1", CsvKind::text}, {"number_1", CsvKind::integer},
    {"designation_2", CsvKind::text}, {"number_2", CsvKind::integer},
    {"d_m_s", CsvKind::real},         {"d_sh", CsvKind::real},
    {"da_au", CsvKind::real},         {"de", CsvKind::real},
    {"di_deg", CsvKind::real},        {"dnode_deg", CsvKind::real},
    {"dlonper_deg", CsvKind::real},
};

std::span<const CsvColumn> csv_pair_columns() { return pair_columns; }

std::string csv_pair_heading() {
  std::string heading;
  for (const CsvColumn& column : pair_columns) {
    if (!heading.empty()) heading += ',';
    heading += column.name;
  }
  return heading;
}

std::string csv_pair_line(const CsvPairObject& first, const CsvPairObject& second,
                          const CsvPairValues& v) {
  std::string line;
  line.reserve(160);
  // Each object gives a designation field and a number field, and the comma before the second
  // object separates the two pairs.
  for (const CsvPairObject* o : {&first, &second}) {
    if (o == &second) line += ',';
    add_text(line, trim(o->designation));
    line += ',';
    // A number of 0 or below leaves the number field empty.
    if (o->number > 0) add_integer(line, o->number);
  }
  // The differences are written as given, and any non-finite value becomes an empty field.
  for (double x : {v.d_m_s, v.d_sh, v.da_au, v.de, v.di_deg, v.dnode_deg, v.dlonper_deg}) {
    line += ',';
    add_number(line, x);
  }
  return line;
}

}  // namespace orbsieve
