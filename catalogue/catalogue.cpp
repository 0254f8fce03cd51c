#include "catalogue/catalogue.h"

#include <array>
#include <optional>

#include "catalogue/record_layouts.h"
#include "textio/compressed_input.h"
#include "textio/run_endings.h"
#include "textio/staging.h"
#include "textio/units.h"

namespace orbsieve {
namespace {

// Reads the catalogue's next line through the heading search's layout, and hands `look` the
// line as read.
template <typename Look>
void read_search_line(Look look) {
  std::array<char, 10> head{};
  char col11 = ' ';
  std::array<char, 5> middle{};
  char col17 = ' ';
  std::array<char, 185> rest{};
  const ReadItem items[] = {ReadItem::of(head.data(), head.size()), ReadItem::of(&col11, 1),
                            ReadItem::of(middle.data(), middle.size()), ReadItem::of(&col17, 1),
                            ReadItem::of(rest.data(), rest.size())};
  read_fixed_record_with(catalogue_unit, data_line_search_layout, false,
                         [&](std::string_view line, LineTail tail) {
                           look(line);
                           return decode_fixed_line(data_line_search_layout, line, tail, items);
                         });
}

// Reads the catalogue's next line; whether it is a data line (a full stop in columns 11 and 17).
bool read_is_data_line() {
  bool data = false;
  read_search_line([&](std::string_view line) { data = is_orbit_data_line(line); });
  return data;
}

// Counts the heading lines of input that gives its bytes once: each line is marked before it
// is read, and the unit goes back to the mark of the first data line, its next line to read.
int locate_data_in_one_pass() {
  int n = 0;
  for (;; ++n) {
    mark_input(catalogue_unit);
    if (read_is_data_line()) break;
  }
  return_to_input_mark(catalogue_unit);
  return n;
}

// Reads the catalogue's next line; the layout of data line it is, if it is one. A line that may
// be a damaged comet line counts as a comet line, so that its fault is reported.
std::optional<CatalogueLayout> read_data_line_layout() {
  std::optional<CatalogueLayout> layout;
  read_search_line([&](std::string_view line) { layout = data_line_layout(line); });
  return layout;
}

// Passes over a UTF-8 byte-order mark at the catalogue's next bytes (its start): an editor's
// mark, not a part of the first line.
void skip_byte_order_mark() {
  constexpr std::string_view mark = utf8_byte_order_mark;
  if (peek_input(catalogue_unit, mark.size()).starts_with(mark)) {
    io_unit(catalogue_unit).in.pos += mark.size();
  }
}

// Ends the run with the fatal report when a comet line holds a blank required field or a
// date that does not exist.
void check_comet_line(const CometLineFault& fault) {
  if (fault.kind == CometLineFault::Kind::none) return;
  report_fatal_io(
      fault.kind == CometLineFault::Kind::blank_field ? code_blank_field : code_impossible_date,
      fault.field);
}

// Passes over `heading_lines` lines of the catalogue.
void pass_heading_lines(int heading_lines);

// A line of the other layout met partway is read as a line whose characters do not fit.
constexpr DecodeResult layout_changed{DecodeStatus::bad_character, 0};

}  // namespace

std::optional<CatalogueLayout> data_line_layout(std::string_view line) {
  std::optional<CatalogueLayout> layout;
  if (is_orbit_data_line(line)) layout = CatalogueLayout::orbit;
  if (is_comet_line(line) || (!layout && may_be_comet_line(line))) {
    layout = CatalogueLayout::comet;
  }
  return layout;
}

void connect_catalogue(std::string_view name, bool standard_input) {
  if (standard_input) {
    connect_standard_input(catalogue_unit);
  } else {
    open_unit(catalogue_unit, name);
  }
}

std::string_view catalogue_unread_compression() {
  return unread_compression(peek_input(catalogue_unit, unread_compression_magic_size));
}

CatalogueLayout locate_data_of_either_layout(std::string_view name, bool standard_input) {
  accept_compressed_input(catalogue_unit);
  skip_byte_order_mark();
  if (standard_input || unit_reads_once(catalogue_unit)) {
    // Input that gives its bytes once: each line is marked before it is read, and the unit goes
    // back to the mark of the first data line, its next line to read.
    for (;;) {
      mark_input(catalogue_unit);
      if (const std::optional<CatalogueLayout> layout = read_data_line_layout()) {
        return_to_input_mark(catalogue_unit);
        return *layout;
      }
    }
  }
  // A file is searched, then opened again and its heading lines passed over, as locate_data
  // and open_for_data do.
  int heading_lines = 0;
  std::optional<CatalogueLayout> layout;
  while (!(layout = read_data_line_layout())) ++heading_lines;
  close_unit(catalogue_unit);
  open_unit(catalogue_unit, name);
  accept_compressed_input(catalogue_unit);
  skip_byte_order_mark();
  pass_heading_lines(heading_lines);
  return *layout;
}

ReadStatus read_orbit_record_unmixed(OrbitRecord& r) {
  return read_fixed_record_with(
      catalogue_unit, orbit_record_layout, true, [&r](std::string_view line, LineTail tail) {
        if (is_comet_line(line)) return layout_changed;
        return decode_orbit_record(line, tail, r);
      });
}

ReadStatus read_comet_record(CometRecord& r) {
  for (;;) {
    bool blank = false;
    bool unended = false;
    const ReadStatus status = read_fixed_record_with(
        catalogue_unit, comet_record_layout, true, [&](std::string_view line, LineTail tail) {
          // A blank line holds no comet (passed over); a line of the other layout is a change
          // of layout; a last line without a line end is a comet line as any other.
          const CometLineTaken taken = take_comet_line(line, tail, r);
          blank = taken.blank;
          unended = taken.unended;
          if (taken.decoded.status == DecodeStatus::ok && !blank) check_comet_line(taken.fault);
          return taken.decoded;
        });
    if (blank) {
      if (status == ReadStatus::end_of_file) return status;
      continue;
    }
    return unended ? ReadStatus::ok : status;
  }
}

int locate_data(std::string_view name) {
  open_unit(catalogue_unit, name);
  accept_compressed_input(catalogue_unit);
  if (unit_reads_once(catalogue_unit)) return locate_data_in_one_pass();
  int n = 0;
  while (!read_is_data_line()) ++n;
  return n;
}

void locate_data_on_standard_input() {
  connect_standard_input(catalogue_unit);
  accept_compressed_input(catalogue_unit);
  locate_data_in_one_pass();
}

void open_for_data(std::string_view name, int heading_lines) {
  // A pipe or FIFO has no second reading: locate_data left it at its first data line.
  if (unit_reads_once(catalogue_unit)) return;
  close_unit(catalogue_unit);
  open_unit(catalogue_unit, name);
  accept_compressed_input(catalogue_unit);
  pass_heading_lines(heading_lines);
}

namespace {

void pass_heading_lines(int heading_lines) {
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

}  // namespace

ReadStatus read_orbit_record(OrbitRecord& r) {
  return read_fixed_record_with(
      catalogue_unit, orbit_record_layout, true,
      [&r](std::string_view line, LineTail tail) { return decode_orbit_record(line, tail, r); });
}

void write_orbit_record(int n, const OrbitRecord& r) {
  write_fixed_record(n, orbit_record_layout, orbit_record_write_items(r));
}

}  // namespace orbsieve
