#include "reports/column_table.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/comet_record.h"
#include "catalogue/record_layouts.h"
#include "dynamics/conic.h"

namespace orbsieve {
namespace {

std::string shortest(double x) {
  std::array<char, 32> b{};
  return std::string(b.data(), std::to_chars(b.data(), b.data() + b.size(), x).ptr);
}

// One decoded field: its kind and value, as the module fills its columns.
struct Value {
  CsvKind kind = CsvKind::text;
  double real = NAN;
  std::optional<std::int64_t> integer;
  std::optional<bool> boolean;
  std::string text;
};

std::vector<Value> decode_row(const std::string& record, const ColumnTableHeading& heading) {
  const std::string bytes = record + '\n';  // the record views these bytes
  const auto whole = next_column_table_record(bytes);
  EXPECT_TRUE(whole.has_value());
  if (!whole) return {};
  EXPECT_EQ(whole->size, record.size() + 1);
  ColumnTableFields fields(whole->body);
  std::vector<Value> out;
  for (const CsvKind kind : heading.kinds) {
    Value v;
    v.kind = kind;
    switch (kind) {
      case CsvKind::real:
        v.real = fields.real();
        break;
      case CsvKind::integer:
        v.integer = fields.integer();
        break;
      case CsvKind::boolean:
        v.boolean = fields.boolean();
        break;
      case CsvKind::text:
        v.text = std::string(fields.text());
        break;
    }
    out.push_back(v);
  }
  fields.finish();
  return out;
}

// The table's fields (RFC 4180, quotes undone), to hold the records against.
std::vector<std::string> csv_fields(std::string_view line) {
  std::vector<std::string> out(1);
  bool quoted = false;
  for (std::size_t k = 0; k < line.size(); ++k) {
    const char c = line[k];
    if (quoted) {
      if (c == '"' && k + 1 < line.size() && line[k + 1] == '"') {
        out.back() += '"';
        ++k;
      } else if (c == '"') {
        quoted = false;
      } else {
        out.back() += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      out.emplace_back();
    } else {
      out.back() += c;
    }
  }
  return out;
}

// Every field of a table line, held against its record: a real is the double its text reads
// back to, to the bit; an empty field is NaN or empty.
void expect_record_is_line(const std::string& line, const ColumnTableHeading& heading) {
  const std::vector<std::string> fields = csv_fields(line);
  const std::vector<Value> values = decode_row(column_table_row_record(line, heading), heading);
  ASSERT_EQ(fields.size(), heading.names.size());
  ASSERT_EQ(values.size(), fields.size());
  for (std::size_t c = 0; c < fields.size(); ++c) {
    SCOPED_TRACE(heading.names[c] + " = \"" + fields[c] + "\"");
    const std::string& f = fields[c];
    const Value& v = values[c];
    switch (v.kind) {
      case CsvKind::real:
        if (f.empty()) {
          EXPECT_TRUE(std::isnan(v.real));
        } else {
          double x = 0;
          std::from_chars(f.data(), f.data() + f.size(), x);
          EXPECT_EQ(std::bit_cast<std::uint64_t>(v.real), std::bit_cast<std::uint64_t>(x));
          EXPECT_EQ(shortest(v.real), f);
        }
        break;
      case CsvKind::integer:
        EXPECT_EQ(v.integer.has_value(), !f.empty());
        if (v.integer) {
          EXPECT_EQ(std::to_string(*v.integer), f);
        }
        break;
      case CsvKind::boolean:
        EXPECT_EQ(v.boolean.has_value(), !f.empty());
        if (v.boolean) {
          EXPECT_EQ(*v.boolean ? "true" : "false", f);
        }
        break;
      case CsvKind::text:
        EXPECT_EQ(v.text, f);
        break;
    }
  }
}

TEST(ColumnTable, HeadingKindsFollowTheTablesColumnLists) {
  const ColumnTableHeading heading =
      column_table_heading(csv_heading() + csv_reference_heading() + ",ra_unknown_column");
  const std::size_t own = csv_columns().size();
  ASSERT_EQ(heading.names.size(), own + csv_reference_columns().size() + 1);
  for (std::size_t c = 0; c < own; ++c) {
    EXPECT_EQ(heading.names[c], csv_columns()[c].name);
    EXPECT_EQ(heading.kinds[c], csv_columns()[c].kind) << heading.names[c];
  }
  EXPECT_EQ(heading.names[own], "d_sh");
  EXPECT_EQ(heading.kinds[own], CsvKind::real);
  // A column no list names passes as text, its fields unchanged.
  EXPECT_EQ(heading.kinds.back(), CsvKind::text);
  EXPECT_EQ(csv_column_kind("number_2"), CsvKind::integer);

  // The heading record reads back to the same columns.
  const std::string record = column_table_heading_record(heading) + '\n';
  const auto whole = next_column_table_record(record);
  ASSERT_TRUE(whole.has_value());
  const ColumnTableHeading back = read_column_table_heading(whole->body);
  EXPECT_EQ(back.names, heading.names);
  EXPECT_EQ(back.kinds, heading.kinds);
}

// The table's own lines of an asteroid and of comets of every conic, with a reference orbit's
// columns: every field of the record is the line's.
TEST(ColumnTable, RecordsHoldTheTableLinesValues) {
  const ColumnTableHeading heading = column_table_heading(csv_heading() + csv_reference_heading());
  const char* comets[] = {
      "0001P         1986 02  9.1002  0.603730  0.966221  111.7655   58.8333  162.2409  20211016"
      "   4.0  6.0  1P/Halley                                                 98, 1083",
      "    CK14O04E  2016 12 13.0297  6.250308  1.003218   65.8969  240.4297   81.2836  20211016"
      "  11.0  2.0  C/2014 OE4 (PANSTARRS)                                   MPEC 2021-P47",
      "    CK18F030  2017 08 15.2313  2.483172  1.000000  293.0113  173.0311  105.5348          "
      "  13.0  4.0  C/2018 F3 (Johnson)                                      MPC110084",
  };
  for (const char* text : comets) {
    SCOPED_TRACE(text);
    CometRecord r;
    ASSERT_EQ(decode_comet_record(text, LineTail::line_end, r).status, DecodeStatus::ok);
    const ConicOrbit o = comet_orbit(r);
    DerivedElements d;
    d.peri = o.q_au;
    d.aphel = o.aphelion_au;
    d.lon_per = 1.0 / 3.0;
    d.lon_med = o.closed() ? 2.5 : NAN;
    d.tiss = 0.1 + 0.2;
    std::string line = csv_comet_line(r, o, d, 3, {NAN, 5e-324, 1.7976931348623157e308});
    add_csv_reference_fields(line, 0.1, NAN, -0.0, 1e-300);
    expect_record_is_line(line, heading);
  }
  // Ceres as the MPC's MPCORB.DAT gives it.
  const std::string asteroid =
      "00001    3.4   0.15 K205V 162.68631   73.73161   80.28698   10.58862  0.0775571  "
      "0.21406009   2.7676569  0 MPO492748  6751 115 1801-2019 0.60 M-v 30h Williams   0000      "
      "(1) Ceres              20190915";
  OrbitRecord r;
  ASSERT_EQ(decode_orbit_record(asteroid, LineTail::line_end, r).status, DecodeStatus::ok);
  DerivedElements d;
  d.peri = r.semimajor_axis * (1 - r.eccentricity);
  d.aphel = r.semimajor_axis * (1 + r.eccentricity);
  d.lon_per = 129.2;
  d.lon_med = 79.74;
  d.tiss = 4.58;
  d.epoch_jd = 2461000.5;
  std::string line = csv_line(r, d, 4, {0.15, 0.1499999999999999, NAN});
  add_csv_reference_fields(line, 1, 2, 3, 4);
  expect_record_is_line(line, heading);
  // No planet: its columns are empty, read as NaN and an empty planet.
  line = csv_line(r, d, 0, {});
  add_csv_reference_fields(line, NAN, NAN, NAN, NAN);
  expect_record_is_line(line, heading);
}

// Texts the table quotes (a comma, a quote, outer blanks) and bytes beyond ASCII pass as the
// table's field without its quotes.
TEST(ColumnTable, QuotedTextsLoseOnlyTheirQuotes) {
  const ColumnTableHeading heading = column_table_heading("name,H,designation");
  const std::vector<Value> v = decode_row(
      column_table_row_record("\"A, \"\"B\"\" \",1e-07,\" \xc3\xa9t\xc3\xa9\"", heading), heading);
  ASSERT_EQ(v.size(), 3u);
  EXPECT_EQ(v[0].text, "A, \"B\" ");
  EXPECT_EQ(v[1].real, 1e-07);
  EXPECT_EQ(v[2].text, " \xc3\xa9t\xc3\xa9");
  const std::vector<Value> empty =
      decode_row(column_table_row_record(",,", heading), heading);
  EXPECT_EQ(empty[0].text, "");
  EXPECT_TRUE(std::isnan(empty[1].real));
}

// A line that is not the heading's columns is the program's fault, never a quiet wrong value.
TEST(ColumnTable, LinesThatAreNotTheHeadingsColumnsAreRefused) {
  const ColumnTableHeading heading = column_table_heading("H,number,neo,name");
  for (const char* line : {"1,2,true", "1,2,true,x,y", "1x,2,true,x", "1,2.5,true,x",
                           "1,2,yes,x", "1,2,true,\"x", "1,99999999999999999999,true,x"}) {
    SCOPED_TRACE(line);
    EXPECT_THROW(column_table_row_record(line, heading), ColumnTableError);
  }
  EXPECT_NO_THROW(column_table_row_record("-1.5e300,-7,false,\"\"", heading));
}

// Records are read whole: a cut record waits for its bytes, a record without its line end
// or a heading of another form is refused, a row with bytes missing or left over too.
TEST(ColumnTable, RecordsAreReadWholeOrRefused) {
  const ColumnTableHeading heading = column_table_heading("H,number,neo,name");
  const std::string record = column_table_row_record("1.25,7,true,Eros", heading) + '\n';
  for (std::size_t cut = 0; cut < record.size(); ++cut) {
    EXPECT_FALSE(next_column_table_record(std::string_view(record).substr(0, cut)).has_value())
        << cut;
  }
  const auto two = next_column_table_record(record + record);
  ASSERT_TRUE(two.has_value());
  EXPECT_EQ(two->size, record.size());

  std::string unended = record;
  unended.back() = 'x';
  EXPECT_THROW(next_column_table_record(unended), ColumnTableError);

  std::string heading_record = column_table_heading_record(heading);
  heading_record[4 + 17] = '2';  // "ORBSIEVE COLUMNS 2"
  EXPECT_THROW(read_column_table_heading(std::string_view(heading_record).substr(4)),
               ColumnTableError);
  EXPECT_THROW(read_column_table_heading(
                   std::string_view(column_table_heading_record(heading)).substr(4, 30)),
               ColumnTableError);

  const std::string_view body = std::string_view(record).substr(4, record.size() - 5);
  ColumnTableFields short_row(body.substr(0, body.size() - 1));
  short_row.real();
  short_row.integer();
  short_row.boolean();
  EXPECT_THROW(short_row.text(), ColumnTableError);
  ColumnTableFields long_row(body);
  long_row.real();
  long_row.integer();
  EXPECT_THROW(long_row.finish(), ColumnTableError);
}

}  // namespace
}  // namespace orbsieve
