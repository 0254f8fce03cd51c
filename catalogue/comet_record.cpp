/*
 * Recognizes, decodes and checks lines of the comet elements layout. The column helpers read
 * columns past a line's end as blanks, so a short line's missing fields look blank. is_comet_line,
 * may_be_comet_line and is_orbit_data_line tell the two layouts apart by fixed columns.
 * take_comet_line gives every reader the same sequence: a blank line is passed over, an orbit
 * record is a change of layout, an unended last line is read as ended, then the line is decoded
 * and, if that succeeds, checked by comet_line_fault.
 */
#include "catalogue/comet_record.h"

#include <algorithm>
#include <limits>

namespace orbsieve {
namespace {

// The character at a 1-based column, or a blank past the line's end.
char column(std::string_view line, std::size_t col) {
  return col <= line.size() ? line[col - 1] : ' ';
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Whether columns first..last (1-based) hold only blanks, columns past the line's end counting
// as blanks.
bool blank_columns(std::string_view line, std::size_t first, std::size_t last) {
  for (std::size_t col = first; col <= last; ++col) {
    if (column(line, col) != ' ') return false;
  }
  return true;
}

// Days in a month (1..12) of the Gregorian calendar.
int days_in_month(std::int32_t year, std::int32_t month) {
  static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  // Gregorian leap rule: 2000 is a leap year and 1900 is not. A month outside 1-12 gives 0 days.
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return days[month - 1] + (month == 2 && leap ? 1 : 0);
}

}  // namespace

bool is_comet_line(std::string_view line) {
  // Column 25 first: an orbit record holds the epoch's day code there, never a full stop.
  if (column(line, 25) != '.') return false;
  // A blank column 5 is not among the letters, so find gives npos and the line is rejected.
  if (std::string_view("CPDXIA").find(column(line, 5)) == std::string_view::npos) return false;
  for (std::size_t col : {15u, 16u, 17u, 18u}) {
    if (!is_digit(column(line, col))) return false;
  }
  // These separator columns must be blank. An orbit record or a line shifted by one column fails
  // here or on the decimal points below.
  for (std::size_t col : {13u, 14u, 19u, 22u, 30u, 40u, 41u, 50u, 51u, 60u, 61u, 70u, 71u}) {
    if (column(line, col) != ' ') return false;
  }
  for (std::size_t col : {25u, 33u, 43u, 55u, 65u, 75u}) {
    if (column(line, col) != '.') return false;
  }
  return true;
}

bool may_be_comet_line(std::string_view line) {
  // A looser test than is_comet_line: it checks neither the points nor the blanks, so a line with
  // a blank q or a shifted decimal point still passes.
  if (std::string_view("CPDXIA").find(column(line, 5)) == std::string_view::npos) return false;
  for (std::size_t col : {15u, 16u, 17u, 18u}) {
    if (!is_digit(column(line, col))) return false;
  }
  return true;
}

bool is_blank_line(std::string_view line) {
  return line.find_first_not_of(' ') == std::string_view::npos;
}

bool is_orbit_data_line(std::string_view line) {
  return column(line, 11) == '.' && column(line, 17) == '.';
}

DecodeResult decode_comet_record(std::string_view line, LineTail tail, CometRecord& r) {
  // Keeps at most 200 columns of text while the whole line is decoded; for a longer line, text()
  // is its first 200 columns.
  r.line_length = std::min(line.size(), r.line.size());
  std::copy_n(line.begin(), r.line_length, r.line.begin());
  const auto items = comet_record_read_items(r);
  const DecodeResult result = decode_fixed_line(comet_record_layout, line, tail, items);
  constexpr double none = std::numeric_limits<double>::quiet_NaN();
  // Runs after decoding, which would have stored 0 for a blank field; NaN marks an H or G that is
  // absent.
  if (blank_columns(line, 92, 95)) r.h_mag = none;
  if (blank_columns(line, 97, 100)) r.g_slope = none;
  return result;
}

CometLineFault comet_line_fault(std::string_view line, const CometRecord& r) {
  using Kind = CometLineFault::Kind;
  struct Required {
    std::size_t first, last;
    std::string_view field;
  };
  static constexpr Required required[] = {
      {15, 18, "T's year (columns 15-18)"},
      {20, 21, "T's month (columns 20-21)"},
      {23, 29, "T's day (columns 23-29)"},
      {31, 39, "q (columns 31-39)"},
      {42, 49, "e (columns 42-49)"},
      {52, 59, "argument of perihelion (columns 52-59)"},
      {62, 69, "node (columns 62-69)"},
      {72, 79, "i (columns 72-79)"},
  };
  for (const Required& f : required) {
    // Faults are reported in column order: a line cut after column 60 has T, q, e and the argument
    // of perihelion, so the node (62-69) is the first blank field.
    if (blank_columns(line, f.first, f.last)) return {Kind::blank_field, f.field};
  }
  // Writing !(day >= 1.0) also rejects a NaN day. The day must be below the month's length plus 1:
  // February 1986 has 28 days, so 29.5 fails, while April 30.9999 is below 31 and passes.
  if (r.peri_month < 1 || r.peri_month > 12 || !(r.peri_day >= 1.0) ||
      !(r.peri_day < days_in_month(r.peri_year, r.peri_month) + 1.0)) {
    return {Kind::impossible_date, "T (columns 15-29)"};
  }
  // The epoch is checked only if some column of 82-89 is filled; "2021    " reads month 0 and
  // fails.
  if (!blank_columns(line, 82, 89) &&
      (r.epoch_month < 1 || r.epoch_month > 12 || r.epoch_day < 1 ||
       r.epoch_day > days_in_month(r.epoch_year, r.epoch_month))) {
    return {Kind::impossible_date, "epoch (columns 82-89)"};
  }
  return {};
}

CometLineTaken take_comet_line(std::string_view line, LineTail tail, CometRecord& r) {
  CometLineTaken taken;
  // With tail `more` the line goes on past 200 columns, so blanks in its first part do not make it
  // a blank line.
  if (tail != LineTail::more && is_blank_line(line)) {
    taken.blank = true;
    return taken;
  }
  if (is_orbit_data_line(line)) {
    taken.decoded = {DecodeStatus::bad_character, 0};
    return taken;
  }
  // The last line of a file is decoded as if it ended normally; `unended` records that it did not.
  if (tail == LineTail::end_of_file) {
    taken.unended = true;
    tail = LineTail::line_end;
  }
  taken.decoded = decode_comet_record(line, tail, r);
  if (taken.decoded.status == DecodeStatus::ok) taken.fault = comet_line_fault(line, r);
  return taken;
}

std::string_view catalogue_line_designation(std::string_view line, bool comet_catalogue) {
  // In a comet catalogue, a line is a comet line unless it has the orbit layout's points; in an
  // orbit catalogue, only a full comet line counts. This picks a 12-column or a 7-column
  // designation.
  const bool comet = comet_catalogue ? !is_orbit_data_line(line) : is_comet_line(line);
  line = line.substr(0, comet ? 12 : 7);
  const std::size_t first = line.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  // Trims blanks at both ends; an all-blank span gives an empty view.
  return line.substr(first, line.find_last_not_of(' ') + 1 - first);
}

std::string not_an_orbit_remark(std::int64_t line_number, std::string_view designation) {
  return "catalogue line " + std::to_string(line_number) + " (" + std::string(designation) +
         "): values that cannot be an orbit (q <= 0, e < 0 or a value not finite); never "
         "selected";
}

}  // namespace orbsieve
