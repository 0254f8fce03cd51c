#include "catalogue/record_layouts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "testing/fixed_testing.h"

namespace orbsieve {
namespace {

using namespace testing_fixed::decode_table;
using testing_fixed::same_double;

// ---------------------------------------------------------------------------
// The layouts.

struct LayoutCase {
  const RecordLayout& layout;
  std::string_view text;
  std::size_t data_fields;
  std::size_t columns;
};

TEST(CatalogueLayouts, TextsItemsAndColumns) {
  const LayoutCase cases[] = {
      {orbit_record_layout,
       "(A7,2F6.2,1X,A1,2I1,2A1,F10.5,3F11.5,F11.7,F12.8,F12.7,A3,A16,I4,A76)", 19, 202},
      {data_line_search_layout, "(A10,A1,A5,A1,A185)", 5, 202},
      {heading_skip_layout, "(2A80,A42)", 3, 202},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.layout.text(), c.text);
    EXPECT_EQ(c.layout.data_field_count(), c.data_fields);
    EXPECT_EQ(c.layout.columns(), c.columns);
  }
}

// The orbit record's fields at the columns of the MPC orbit format.
struct ColumnCase {
  std::size_t first;  // 1-based
  std::size_t last;
  FieldKind kind;
  int decimals;
};

TEST(CatalogueLayouts, OrbitRecordColumns) {
  constexpr FieldKind a = FieldKind::text;
  constexpr FieldKind i = FieldKind::integer;
  constexpr FieldKind f = FieldKind::decimal;
  const ColumnCase cases[] = {
      {1, 7, a, 0},    // designation
      {8, 13, f, 2},   // H
      {14, 19, f, 2},  // G
      {20, 20, FieldKind::skip, 0},
      {21, 21, a, 0},    // epoch: century
      {22, 22, i, 0},    // year tens
      {23, 23, i, 0},    // year units
      {24, 24, a, 0},    // month
      {25, 25, a, 0},    // day
      {26, 35, f, 5},    // M
      {36, 46, f, 5},    // argument of perihelion
      {47, 57, f, 5},    // node
      {58, 68, f, 5},    // i
      {69, 79, f, 7},    // e
      {80, 91, f, 8},    // n
      {92, 103, f, 7},   // a
      {104, 106, a, 0},  // U
      {107, 122, a, 0},  // reference and observations
      {123, 126, i, 0},  // oppositions
      {127, 202, a, 0},  // the rest
  };
  ASSERT_EQ(orbit_record_layout.fields().size(), std::size(cases));
  std::size_t column = 1;
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    const EditField& field = orbit_record_layout.fields()[k];
    const ColumnCase& c = cases[k];
    SCOPED_TRACE("columns " + std::to_string(c.first) + "-" + std::to_string(c.last));
    EXPECT_EQ(column, c.first);
    EXPECT_EQ(column + static_cast<std::size_t>(field.width) - 1, c.last);
    EXPECT_EQ(field.kind, c.kind);
    EXPECT_EQ(field.decimals, c.decimals);
    column += static_cast<std::size_t>(field.width);
  }
}

// ---------------------------------------------------------------------------
// Reading whole lines.

// A record whose every member differs from what any line gives.
OrbitRecord junk_record() {
  OrbitRecord r;
  r.desig.fill('#');
  r.h_mag = r.g_slope = r.mean_anomaly = r.arg_perihelion = r.node = r.inclination =
      r.eccentricity = r.mean_motion = r.semimajor_axis = untouched_real;
  r.epoch_century = r.epoch_month = r.epoch_day = '#';
  r.epoch_year_tens = r.epoch_year_units = r.oppositions = untouched_integer;
  r.uncertainty.fill('#');
  r.reference.fill('#');
  r.tail.fill('#');
  return r;
}

std::string_view view(const auto& text) { return {text.data(), text.size()}; }

// Reads `line` as the catalogue reader does.
DecodeResult read_record(std::string_view line, LineTail tail, OrbitRecord& r) {
  return decode_orbit_record_line(line, tail, orbit_record_read_items(r));
}

constexpr std::string_view eros =
    "00433   11.16  0.46 K1972  84.17190  178.83549  304.30424   10.82858  0.2227385  "
    "0.55973997   1.4581823  0 MPO467611  8406  52 1893-2019 0.69 M-v 38h MPCLINUX   1804    "
    "(433) Eros               20190509";

TEST(ReadRecord, CatalogueLine) {
  ASSERT_EQ(eros.size(), 202u);
  OrbitRecord r = junk_record();
  const DecodeResult result = read_record(eros, lf, r);
  EXPECT_EQ(result.status, ok);
  EXPECT_EQ(result.consumed, 202u);
  EXPECT_EQ(view(r.desig), "00433  ");
  EXPECT_TRUE(same_double(r.h_mag, 11.16));
  EXPECT_TRUE(same_double(r.g_slope, 0.46));
  EXPECT_EQ(r.epoch_century, 'K');
  EXPECT_EQ(r.epoch_year_tens, 1);
  EXPECT_EQ(r.epoch_year_units, 9);
  EXPECT_EQ(r.epoch_month, '7');
  EXPECT_EQ(r.epoch_day, '2');
  EXPECT_TRUE(same_double(r.mean_anomaly, 84.17190));
  EXPECT_TRUE(same_double(r.arg_perihelion, 178.83549));
  EXPECT_TRUE(same_double(r.node, 304.30424));
  EXPECT_TRUE(same_double(r.inclination, 10.82858));
  EXPECT_TRUE(same_double(r.eccentricity, 0.2227385));
  EXPECT_TRUE(same_double(r.mean_motion, 0.55973997));
  EXPECT_TRUE(same_double(r.semimajor_axis, 1.4581823));
  EXPECT_EQ(view(r.uncertainty), "  0");
  EXPECT_EQ(view(r.reference), " MPO467611  8406");
  EXPECT_EQ(r.oppositions, 52);
  EXPECT_EQ(view(r.tail),
            " 1893-2019 0.69 M-v 38h MPCLINUX   1804    (433) Eros               20190509");

  // The same line as the file's last, without a line feed: all 202 columns are
  // there, so the fields themselves meet no end of file.
  OrbitRecord last = junk_record();
  EXPECT_EQ(read_record(eros, eof, last).status, ok);
  EXPECT_EQ(view(last.tail), view(r.tail));
  // One column short of the layout at the end of the file: the A76 field asks
  // for a byte that is not there.
  EXPECT_EQ(read_record(eros.substr(0, 201), eof, last).status, end);
}

TEST(ReadRecord, ShortLinesGiveBlanksAndZeros) {
  // Ends after column 91: a, U, the reference, the oppositions and the tail
  // lie beyond the line end.
  OrbitRecord r = junk_record();
  DecodeResult result = read_record(eros.substr(0, 91), lf, r);
  EXPECT_EQ(result.status, ok);
  EXPECT_EQ(result.consumed, 91u);
  EXPECT_TRUE(same_double(r.mean_motion, 0.55973997));
  EXPECT_TRUE(same_double(r.semimajor_axis, 0.0));
  EXPECT_EQ(r.oppositions, 0);
  EXPECT_EQ(view(r.uncertainty), "   ");
  EXPECT_EQ(view(r.reference), std::string(16, ' '));
  EXPECT_EQ(view(r.tail), std::string(76, ' '));

  // Ends after column 150: the tail takes columns 127-150 and 52 blanks.
  r = junk_record();
  result = read_record(eros.substr(0, 150), lf, r);
  EXPECT_EQ(result.status, ok);
  EXPECT_EQ(r.oppositions, 52);
  EXPECT_EQ(view(r.tail), " 1893-2019 0.69 M-v 38h " + std::string(52, ' '));

  // An empty line: blanks and zeros throughout.
  r = junk_record();
  result = read_record("", lf, r);
  EXPECT_EQ(result.status, ok);
  EXPECT_EQ(result.consumed, 0u);
  std::string written;
  encode_fixed_line(orbit_record_layout, orbit_record_write_items(r), written);
  const std::string zero_record = std::string(7, ' ') + "  0.00" + "  0.00" + " " + " " + "0" +
                                  "0" + " " + " " + "   0.00000" + "    0.00000" + "    0.00000" +
                                  "    0.00000" + "  0.0000000" + "  0.00000000" + "   0.0000000" +
                                  "   " + std::string(16, ' ') + "   0" + std::string(76, ' ');
  EXPECT_EQ(written, zero_record);
}

TEST(ReadRecord, LongLineStopsAtTheLayoutsEnd) {
  const std::string line = std::string(eros) + std::string(48, '@');
  OrbitRecord r = junk_record();
  // Given only the layout's 202 columns, with more of the line to follow...
  DecodeResult result = read_record(std::string_view(line).substr(0, 202), more, r);
  EXPECT_EQ(result.status, ok);
  EXPECT_EQ(result.consumed, 202u);
  // ...or given all 250: columns 203 to 250 are never looked at.
  result = read_record(line, lf, r);
  EXPECT_EQ(result.status, ok);
  EXPECT_EQ(result.consumed, 202u);
  EXPECT_EQ(view(r.tail).back(), '9');
}

TEST(ReadRecord, BadCharacterStopsAtItsField) {
  std::string line(eros);
  line[30] = 'x';  // inside the mean anomaly, columns 26-35
  OrbitRecord r = junk_record();
  DecodeResult result = read_record(line, lf, r);
  EXPECT_EQ(result.status, bad);
  EXPECT_EQ(result.consumed, 35u);
  EXPECT_EQ(r.epoch_day, '2');  // filled before the fault
  EXPECT_TRUE(same_double(r.mean_anomaly, untouched_real));  // the bad field
  EXPECT_TRUE(same_double(r.arg_perihelion, untouched_real));

  line = eros;
  line[124] = '\t';  // inside the oppositions, columns 123-126
  result = read_record(line, lf, r);
  EXPECT_EQ(result.status, bad);
  EXPECT_EQ(result.consumed, 126u);
}

TEST(ReadRecord, PackedEpoch) {
  OrbitRecord r = junk_record();
  const std::string line = std::string(20, ' ') + "K205V";
  EXPECT_EQ(read_record(line, lf, r).status, ok);
  EXPECT_EQ(r.epoch_century, 'K');
  EXPECT_EQ(r.epoch_year_tens, 2);
  EXPECT_EQ(r.epoch_year_units, 0);
  EXPECT_EQ(r.epoch_month, '5');
  EXPECT_EQ(r.epoch_day, 'V');
}

TEST(ReadRecord, TextOnlyLayoutsTakeAnyLine) {
  std::string line(202, '\0');
  for (std::size_t i = 0; i < line.size(); ++i) line[i] = static_cast<char>(i * 37 + 1);
  line[10] = '.';
  line[16] = '.';
  std::array<char, 10> head{};
  char col11 = 0;
  std::array<char, 5> middle{};
  char col17 = 0;
  std::array<char, 185> rest{};
  const ReadItem items[] = {ReadItem::of(head.data(), head.size()), ReadItem::of(&col11, 1),
                            ReadItem::of(middle.data(), middle.size()), ReadItem::of(&col17, 1),
                            ReadItem::of(rest.data(), rest.size())};
  const DecodeResult result = decode_fixed_line(data_line_search_layout, line, more, items);
  EXPECT_EQ(result.status, ok);
  EXPECT_EQ(col11, '.');
  EXPECT_EQ(col17, '.');
  EXPECT_EQ(view(rest), std::string_view(line).substr(17));
}

// ---------------------------------------------------------------------------
// Whole catalogue lines. The catalogue reader reads a line that holds all of
// its columns, or is followed by its line end, in one pass over fixed columns
// (decode_orbit_record_line); the codec itself reads every layout field by
// field (decode_fixed_line). The two must agree on every line: status,
// consumed count and every item, bit for bit.

// Which items a read fills: the record's own, text items of other lengths than
// their fields (A7 into 5 bytes, A76 into 80), items of the wrong kind (H into
// an integer, the oppositions into a double), or one item too few.
enum class ItemSet { record, other_lengths, other_kinds, one_short };

// Where the items of one read go, every byte junk to begin with.
struct Target {
  OrbitRecord r = junk_record();
  std::array<char, 5> short_desig;
  std::array<char, 80> long_tail;
  std::int32_t h_as_integer = untouched_integer;
  double oppositions_as_real = untouched_real;

  Target() {
    short_desig.fill('#');
    long_tail.fill('#');
  }

  DecodeResult read(bool one_pass, std::string_view line, LineTail tail, ItemSet set) {
    auto items = orbit_record_read_items(r);
    std::size_t count = items.size();
    switch (set) {
      case ItemSet::record:
        break;
      case ItemSet::other_lengths:
        items[0] = ReadItem::of(short_desig.data(), short_desig.size());
        items.back() = ReadItem::of(long_tail.data(), long_tail.size());
        break;
      case ItemSet::other_kinds:
        items[1] = ReadItem::of(h_as_integer);
        items[items.size() - 2] = ReadItem::of(oppositions_as_real);
        break;
      case ItemSet::one_short:
        --count;
        break;
    }
    const std::span<const ReadItem> given(items.data(), count);
    return one_pass ? decode_orbit_record_line(line, tail, given)
                    : decode_fixed_line(orbit_record_layout, line, tail, given);
  }
};

// What two targets hold differently, by member name; empty when they agree.
std::string differences(const Target& a, const Target& b) {
  std::string out;
  const auto text = [&](const char* name, std::string_view x, std::string_view y) {
    if (x != y) {
      out += std::string(" ") + name + " \"" + std::string(x) + "\" \"" + std::string(y) + "\"";
    }
  };
  const auto real = [&](const char* name, double x, double y) {
    if (testing_fixed::bits(x) != testing_fixed::bits(y)) {
      char both[80];
      std::snprintf(both, sizeof both, " %s %a %a", name, x, y);
      out += both;
    }
  };
  const auto integer = [&](const char* name, std::int32_t x, std::int32_t y) {
    if (x != y) out += std::string(" ") + name + " " + std::to_string(x) + " " + std::to_string(y);
  };
  text("desig", view(a.r.desig), view(b.r.desig));
  real("H", a.r.h_mag, b.r.h_mag);
  real("G", a.r.g_slope, b.r.g_slope);
  text("century", {&a.r.epoch_century, 1}, {&b.r.epoch_century, 1});
  integer("year tens", a.r.epoch_year_tens, b.r.epoch_year_tens);
  integer("year units", a.r.epoch_year_units, b.r.epoch_year_units);
  text("month", {&a.r.epoch_month, 1}, {&b.r.epoch_month, 1});
  text("day", {&a.r.epoch_day, 1}, {&b.r.epoch_day, 1});
  real("M", a.r.mean_anomaly, b.r.mean_anomaly);
  real("peri", a.r.arg_perihelion, b.r.arg_perihelion);
  real("node", a.r.node, b.r.node);
  real("i", a.r.inclination, b.r.inclination);
  real("e", a.r.eccentricity, b.r.eccentricity);
  real("n", a.r.mean_motion, b.r.mean_motion);
  real("a", a.r.semimajor_axis, b.r.semimajor_axis);
  text("U", view(a.r.uncertainty), view(b.r.uncertainty));
  text("reference", view(a.r.reference), view(b.r.reference));
  integer("oppositions", a.r.oppositions, b.r.oppositions);
  text("tail", view(a.r.tail), view(b.r.tail));
  text("short desig", view(a.short_desig), view(b.short_desig));
  text("long tail", view(a.long_tail), view(b.long_tail));
  integer("H as integer", a.h_as_integer, b.h_as_integer);
  real("oppositions as real", a.oppositions_as_real, b.oppositions_as_real);
  return out;
}

// What differs between two reads of the same line; empty when nothing.
std::string differences(const Target& a, DecodeResult a_result, const Target& b,
                        DecodeResult b_result) {
  std::string out = differences(a, b);
  if (a_result.status != b_result.status) {
    out += " status " + std::to_string(static_cast<int>(a_result.status)) + " " +
           std::to_string(static_cast<int>(b_result.status));
  }
  if (a_result.consumed != b_result.consumed) {
    out += " consumed " + std::to_string(a_result.consumed) + " " +
           std::to_string(b_result.consumed);
  }
  return out;
}

// Reads `line` in one pass and field by field, from a heap block of exactly
// its size (a read past its end is caught under AddressSanitizer). Empty when
// both reads agree, else what differs. The record's own items are read in one
// pass twice: from their array, and straight into the record as the
// catalogue reader does.
std::string compare_reads(std::string_view line, LineTail tail, ItemSet set) {
  const std::unique_ptr<char[]> block(new char[line.size()]);
  std::copy(line.begin(), line.end(), block.get());
  const std::string_view exact(block.get(), line.size());
  Target one_pass;
  Target by_field;
  const DecodeResult a = one_pass.read(true, exact, tail, set);
  const DecodeResult b = by_field.read(false, exact, tail, set);
  std::string out = differences(one_pass, a, by_field, b);
  if (set == ItemSet::record) {
    Target into_record;
    const DecodeResult c = decode_orbit_record(exact, tail, into_record.r);
    out += differences(into_record, c, by_field, b);
  }
  return out;
}

// The catalogue line with `text` over its columns from `column` (1-based).
std::string eros_with(std::size_t column, std::string_view text) {
  std::string line(eros);
  line.replace(column - 1, text.size(), text);
  return line;
}

struct WholeLineDecimalCase {
  std::size_t column;
  std::string_view text;
  DecodeStatus status;
  double OrbitRecord::*member;
  double value;
  std::size_t consumed;
};

TEST(ReadRecord, DecimalsBesideTheUsualFormInAWholeLine) {
  const WholeLineDecimalCase cases[] = {
      {8, " 15.5 ", ok, &OrbitRecord::h_mag, 15.5, 202},  // H with one decimal
      {8, " -0.25", ok, &OrbitRecord::h_mag, -0.25, 202},
      {8, "  1550", ok, &OrbitRecord::h_mag, 15.5, 202},  // implied decimals
      {8, "      ", ok, &OrbitRecord::h_mag, 0.0, 202},
      {8, " -0.00", ok, &OrbitRecord::h_mag, 0.0, 202},
      {14, " +0.15", ok, &OrbitRecord::g_slope, 0.15, 202},
      {26, "  84.17190", ok, &OrbitRecord::mean_anomaly, 84.1719, 202},
      {26, "  84.1719 ", ok, &OrbitRecord::mean_anomaly, 84.1719, 202},
      {26, "084.171900", ok, &OrbitRecord::mean_anomaly, 84.1719, 202},
      {26, " 8 4.17190", ok, &OrbitRecord::mean_anomaly, 84.1719, 202},  // a blank is no zero
      {26, "  84.17 90", ok, &OrbitRecord::mean_anomaly, 84.179, 202},
      {26, "  84.1719E", bad, &OrbitRecord::mean_anomaly, untouched_real, 35},
      // Bytes 0x21 to 0x29 and bytes above 127 that end in a digit's nibble.
      {26, " !84.17190", bad, &OrbitRecord::mean_anomaly, untouched_real, 35},
      {26, " )84.17190", bad, &OrbitRecord::mean_anomaly, untouched_real, 35},
      {26, "  84.1\xB5" "190", bad, &OrbitRecord::mean_anomaly, untouched_real, 35},
      {26, "  84\xAE" "17190", bad, &OrbitRecord::mean_anomaly, untouched_real, 35},
      {26, "  84.1719\t", bad, &OrbitRecord::mean_anomaly, untouched_real, 35},
      {69, "  1.0012345", ok, &OrbitRecord::eccentricity, 1.0012345, 202},
      {69, " 12.0012345", ok, &OrbitRecord::eccentricity, 12.0012345, 202},  // 9 digits
      {80, "  0.55973997", ok, &OrbitRecord::mean_motion, 0.55973997, 202},
      {80, " 00.55973997", ok, &OrbitRecord::mean_motion, 0.55973997, 202},
      {80, "0 0.55973997", ok, &OrbitRecord::mean_motion, 0.55973997, 202},
      {80, "  1.23456789", ok, &OrbitRecord::mean_motion, 1.23456789, 202},
      {80, "  0:55973997", bad, &OrbitRecord::mean_motion, untouched_real, 91},
      {92, "  42.9876543", ok, &OrbitRecord::semimajor_axis, 42.9876543, 202},
      {92, "  -1.4581823", ok, &OrbitRecord::semimajor_axis, -1.4581823, 202},
      {92, " 1.4581823E0", ok, &OrbitRecord::semimajor_axis, 1.4581823, 202},
      {92, "   1.458182 ", ok, &OrbitRecord::semimajor_axis, 1.458182, 202},
  };
  for (const WholeLineDecimalCase& c : cases) {
    const std::string line = eros_with(c.column, c.text);
    SCOPED_TRACE("column " + std::to_string(c.column) + ": \"" + std::string(c.text) + "\"");
    OrbitRecord r = junk_record();
    const DecodeResult result = read_record(line, more, r);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.consumed, c.consumed);
    EXPECT_TRUE(same_double(r.*c.member, c.value));
    EXPECT_EQ(compare_reads(line, more, ItemSet::record), "");
  }
}

struct WholeLineIntegerCase {
  std::size_t column;
  std::string_view text;
  DecodeStatus status;
  std::int32_t OrbitRecord::*member;
  std::int32_t value;
  std::size_t consumed;
};

TEST(ReadRecord, IntegersBesideTheUsualFormInAWholeLine) {
  const WholeLineIntegerCase cases[] = {
      {123, "  52", ok, &OrbitRecord::oppositions, 52, 202},
      {123, "0052", ok, &OrbitRecord::oppositions, 52, 202},
      {123, " -52", ok, &OrbitRecord::oppositions, -52, 202},
      {123, "5 2 ", ok, &OrbitRecord::oppositions, 52, 202},
      {123, "52  ", ok, &OrbitRecord::oppositions, 52, 202},
      {123, "    ", ok, &OrbitRecord::oppositions, 0, 202},
      {123, "  5a", bad, &OrbitRecord::oppositions, untouched_integer, 126},
      {123, " %52", bad, &OrbitRecord::oppositions, untouched_integer, 126},
      {22, " ", ok, &OrbitRecord::epoch_year_tens, 0, 202},
      {22, "-", ok, &OrbitRecord::epoch_year_tens, 0, 202},
      {22, ",", ok, &OrbitRecord::epoch_year_tens, 0, 202},  // a comma ends the field at once
      {23, "\x29", bad, &OrbitRecord::epoch_year_units, untouched_integer, 23},
      {23, "\xB9", bad, &OrbitRecord::epoch_year_units, untouched_integer, 23},
  };
  for (const WholeLineIntegerCase& c : cases) {
    const std::string line = eros_with(c.column, c.text);
    SCOPED_TRACE("column " + std::to_string(c.column) + ": \"" + std::string(c.text) + "\"");
    OrbitRecord r = junk_record();
    const DecodeResult result = read_record(line, lf, r);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.consumed, c.consumed);
    EXPECT_EQ(r.*c.member, c.value);
    EXPECT_EQ(compare_reads(line, lf, ItemSet::record), "");
  }
}

ItemSet random_item_set(std::mt19937_64& random) {
  constexpr ItemSet sets[] = {ItemSet::record,      ItemSet::record,   ItemSet::record,
                              ItemSet::record,      ItemSet::record,   ItemSet::other_lengths,
                              ItemSet::other_kinds, ItemSet::one_short};
  return sets[random() % std::size(sets)];
}

// Every numeric field of the record layout, each with its first column.
std::vector<std::pair<std::size_t, EditField>> numeric_fields() {
  std::vector<std::pair<std::size_t, EditField>> out;
  std::size_t column = 0;
  for (const EditField& field : orbit_record_layout.fields()) {
    if (field.kind == FieldKind::integer || field.kind == FieldKind::decimal) {
      out.emplace_back(column, field);
    }
    column += static_cast<std::size_t>(field.width);
  }
  return out;
}

// One numeric field of the catalogue line replaced by a random text.
TEST(ReadRecord, OnePassAgreesWithFieldByFieldOnRandomFields) {
  const auto fields = numeric_fields();
  std::mt19937_64 random(2718281828);
  std::string line;
  for (int n = 0; n < 1000000; ++n) {
    const auto& [column, field] = fields[random() % fields.size()];
    line.assign(eros);
    line.replace(column, static_cast<std::size_t>(field.width),
                 testing_fixed::random_number_text(random, field, 20));
    // Mostly whole, now and then cut short within or after the field.
    LineTail tail = lf;
    if (random() % 8 == 0) {
      line.resize(column + random() % (static_cast<std::size_t>(field.width) + 8));
      tail = random() % 4 == 0 ? eof : lf;
    }
    const ItemSet set = n % 16 == 0 ? random_item_set(random) : ItemSet::record;
    ASSERT_EQ(compare_reads(line, tail, set), "") << "\"" << line << "\"";
  }
}

// Whole random lines: every field random, most numbers of the usual form.
TEST(ReadRecord, OnePassAgreesWithFieldByFieldOnRandomLines) {
  std::mt19937_64 random(1414213562);
  std::string line;
  for (int n = 0; n < 1000000; ++n) {
    line.clear();
    for (const EditField& field : orbit_record_layout.fields()) {
      if (field.kind == FieldKind::integer || field.kind == FieldKind::decimal) {
        line += testing_fixed::random_number_text(random, field, 95);
      } else {
        line += testing_fixed::random_text(random, static_cast<std::size_t>(field.width));
      }
    }
    const LineTail tail = testing_fixed::random_cut(random, line);
    const ItemSet set = random_item_set(random);
    ASSERT_EQ(compare_reads(line, tail, set), "") << "\"" << line << "\"";
  }
}

// ---------------------------------------------------------------------------
// Real catalogue lines, read and written back.

std::vector<std::string> read_lines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream file(path, std::ios::binary);
  std::string line;
  while (std::getline(file, line)) lines.push_back(line);
  return lines;
}

// Digits without leading zeros, or "0" alone.
bool plain_digits(std::string_view digits) {
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) {
    return false;
  }
  return digits.size() == 1 || digits.front() != '0';
}

// Does a numeric field's text carry what writing gives back: right-aligned, no
// leading zeros, exactly d decimals with a "0" before the point below 1, and a
// "-" only before a non-zero digit?
bool written_back_unchanged(std::string_view text, const EditField& field) {
  if (field.kind == FieldKind::text) return true;
  text.remove_prefix(std::min(text.find_first_not_of(' '), text.size()));
  const bool minus = !text.empty() && text.front() == '-';
  if (minus) text.remove_prefix(1);
  if (minus && text.find_first_not_of("0.") == std::string_view::npos) return false;
  if (field.kind == FieldKind::integer) return plain_digits(text);
  const std::size_t point = text.find('.');
  if (point == std::string_view::npos || !plain_digits(text.substr(0, point))) return false;
  const std::string_view decimals = text.substr(point + 1);
  return decimals.size() == static_cast<std::size_t>(field.decimals) &&
         decimals.find_first_not_of("0123456789") == std::string_view::npos;
}

TEST(CatalogueRoundTrip, NearEarthAsteroids) {
  // The records of examples/nea2019.dat, after its 43 heading lines.
  std::vector<std::string> lines = read_lines(ORBSIEVE_SOURCE_DIR "/examples/nea2019.dat");
  ASSERT_EQ(lines.size(), 43u + 20060u);
  lines.erase(lines.begin(), lines.begin() + 43);

  const RecordLayout& layout = orbit_record_layout;
  OrbitRecord r;
  const auto read = orbit_record_read_items(r);
  std::string out;
  std::size_t whole_lines = 0;
  std::size_t unchanged_fields = 0;
  for (std::size_t n = 0; n < lines.size(); ++n) {
    const std::string& line = lines[n];
    ASSERT_EQ(line.size(), 202u) << "line " << n + 1;
    ASSERT_EQ(decode_orbit_record_line(line, lf, read).status, ok) << "line " << n + 1;
    encode_fixed_line(layout, orbit_record_write_items(r), out);
    ASSERT_EQ(out.size(), 202u);

    // Field by field: whatever carries its decimals comes back unchanged.
    bool whole = true;
    std::size_t column = 0;
    for (const EditField& field : layout.fields()) {
      const std::size_t width = static_cast<std::size_t>(field.width);
      const std::string_view original = std::string_view(line).substr(column, width);
      if (field.kind == FieldKind::skip) {
        EXPECT_EQ(std::string_view(out).substr(column, width), std::string(width, ' '));
      } else if (written_back_unchanged(original, field)) {
        EXPECT_EQ(std::string_view(out).substr(column, width), original)
            << "line " << n + 1 << " column " << column + 1;
        ++unchanged_fields;
      } else {
        whole = false;
      }
      column += width;
    }
    if (whole) {
      EXPECT_EQ(out, line) << "line " << n + 1;
      ++whole_lines;
    }
  }
  // 28 lines carry every field's decimals; the other 20,032 write H or G
  // with fewer decimals or leave them blank.
  EXPECT_EQ(whole_lines, 28u);
  EXPECT_EQ(unchanged_fields, lines.size() * orbit_record_item_count - 20034);

  // H with one decimal, then blank H and G: rewritten with two decimals.
  struct Rewritten {
    std::size_t line;
    std::string_view written;
  };
  const Rewritten rewritten[] = {
      {2,
       "00719   15.50  0.15 K1972  63.48955  156.16594  183.88436   11.56493  0.5463278  "
       "0.22992624   2.6388236  0 MPO467616  1790  17 1911-2019 0.41 M-v 38h MPCLINUX   1804    "
       "(719) Albert             20190125"},
      {5298,
       "K10L64F  0.00  0.00 K1972 283.37046  239.61117   19.10043   17.52069  0.1645012  "
       "0.63390490   1.3421055  8 MPO460897    24   1    3 days 1.00 M-v 38h MPCW       3804    "
       "      2010 LF64          20100605"},
  };
  for (const Rewritten& c : rewritten) {
    SCOPED_TRACE("line " + std::to_string(c.line));
    ASSERT_EQ(decode_orbit_record_line(lines[c.line - 1], lf, read).status, ok);
    encode_fixed_line(layout, orbit_record_write_items(r), out);
    EXPECT_EQ(out, c.written);
  }
}

}  // namespace
}  // namespace orbsieve
