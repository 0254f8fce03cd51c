/*
 * Checks encode_fixed_line against tables of expected lines, one table per field kind, then on
 * whole listing lines, and finally against snprintf's "%#.*f" on random values. Each table case
 * builds a layout from its text and encodes a single item through the encoded helper, so only that
 * field's formatting is under test. The whole-line tests also cover item/field kind mismatches,
 * running out of items, and reuse of the output string.
 */
#include "textio/fixed_fields.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <random>
#include <span>
#include <string>
#include <string_view>

#include "testing/parsed_layout.h"
#include "textio/record_layout.h"

namespace orbsieve {
namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// The line that a layout makes of the items.
std::string encoded(const char* layout_text, std::initializer_list<WriteItem> items) {
  const ParsedLayout layout(layout_text);
  std::string out;
  // The span covers the initializer list's array, which lives as long as the `items` parameter, so
  // it outlasts the call.
  encode_fixed_line(layout, std::span<const WriteItem>(items.begin(), items.size()), out);
  return out;
}

// ---------------------------------------------------------------------------
// Writing: one table per field kind.

struct IntegerWriteCase {
  const char* layout;
  std::int32_t value;
  std::string_view written;
};

// A value that needs more columns than the field fills the field with asterisks; for example -10
// needs three columns and I2 has two. The smallest int32 needs eleven columns, so I10 is too
// narrow.
TEST(WriteInteger, Table) {
  const IntegerWriteCase cases[] = {
      {"(I6)", 1, "     1"},
      {"(I4)", 0, "   0"},
      {"(I2)", -1, "-1"},
      {"(I2)", -10, "**"},
      {"(I2)", 100, "**"},
      {"(I1)", 0, "0"},
      {"(I1)", -1, "*"},
      {"(I3)", -12, "-12"},
      {"(I4)", 52, "  52"},
      {"(I11)", -2147483647 - 1, "-2147483648"},
      {"(I10)", -2147483647 - 1, "**********"},
      {"(I12)", 2147483647, "  2147483647"},
  };
  for (const IntegerWriteCase& c : cases) {
    SCOPED_TRACE(std::string(c.layout) + " " + std::to_string(c.value));
    EXPECT_EQ(encoded(c.layout, {WriteItem::of(c.value)}), c.written);
  }
}

struct DecimalWriteCase {
  const char* layout;
  double value;
  std::string_view written;
};

// The asterisk cases follow put_decimal's fitting rule. For F3.2 and 0.5, "0.50" is one column too
// many and starts with "0", so the "0" is dropped. For -0.5 in F3.2, ".50" plus the sign still
// needs four columns.
TEST(WriteDecimal, Table) {
  const DecimalWriteCase cases[] = {
      {"(F9.4)", 0.0791158, "   0.0791"},
      {"(F9.4)", -0.0791158, "  -0.0791"},
      {"(F8.4)", -0.00004, "  0.0000"},  // rounds to zero: no sign
      {"(F8.4)", -1.2345678, " -1.2346"},
      {"(F8.4)", 0.99999, "  1.0000"},
      {"(F10.1)", 2459000.5, " 2459000.5"},
      {"(F12.7)", 2.7660512, "   2.7660512"},
      {"(F6.2)", 0.0, "  0.00"},
      {"(F6.2)", -0.0, "  0.00"},
      {"(F4.2)", 0.5, "0.50"},
      {"(F3.2)", 0.5, ".50"},  // the leading "0" gives way
      {"(F4.2)", -0.5, "-.50"},
      {"(F3.2)", -0.5, "***"},
      {"(F6.2)", 1234.5, "******"},
      {"(F9.4)", 9999.99999, "*********"},  // rounds to 10000.0000
      {"(F11.7)", 0.0791158, "  0.0791158"},
      {"(F6.2)", 12.34, " 12.34"},
      {"(F9.4)", 151.03125, " 151.0312"},  // an exact half: the platform's conversion decides
      {"(F4.2)", 0.999, "1.00"},
      {"(F3.2)", 0.999, "***"},  // "1.00" has no "0" to give way
      {"(F3.2)", 0.0, ".00"},
      {"(F3.2)", -0.001, ".00"},
      {"(F2.2)", 0.0, "**"},
      {"(F5.0)", 12.3, "  12."},  // the point stands even with no decimals
      {"(F2.0)", 0.4, "0."},
      {"(F1.0)", 0.4, "."},
      {"(F2.0)", -0.4, "0."},
      {"(F3.0)", -0.6, "-1."},
      {"(F2.0)", -0.6, "**"},
      {"(F6.2)", 9999.994, "******"},
      {"(F7.2)", 9999.994, "9999.99"},
      {"(F7.2)", -999.994, "-999.99"},
      {"(F7.2)", -999.996, "*******"},  // "1000.00" has no "0" to give way for the "-"
      {"(F30.2)", 1e25, " 10000000000000000905969664.00"},
      {"(F28.2)", 1e25, "****************************"},
      {"(F6.2)", inf, "******"},
      {"(F6.2)", -inf, "******"},
      {"(F6.2)", nan, "******"},
  };
  for (const DecimalWriteCase& c : cases) {
    SCOPED_TRACE(std::string(c.layout) + " " + std::to_string(c.value));
    EXPECT_EQ(encoded(c.layout, {WriteItem::of(c.value)}), c.written);
  }
}

struct TextWriteCase {
  const char* layout;
  std::string_view value;
  std::string_view written;
};

// Text is right-aligned under blanks when short. When long, only its first width bytes are kept.
TEST(WriteText, Table) {
  const TextWriteCase cases[] = {
      {"(A5)", "abc", "  abc"},
      {"(A2)", "abc", "ab"},
      {"(A3)", "abc", "abc"},
      {"(A3)", "", "   "},
      {"(A4)", " a\t\xFF", " a\t\xFF"},  // every byte as it is
      {"(A2)", "  ", "  "},
  };
  for (const TextWriteCase& c : cases) {
    SCOPED_TRACE(std::string(c.layout) + " \"" + std::string(c.value) + "\"");
    EXPECT_EQ(encoded(c.layout, {WriteItem::of(c.value)}), c.written);
  }
}

struct SkipWriteCase {
  const char* layout;
  std::string_view written;
};

// Skips are held back and written only before a later data field, so blanks before the first item
// appear and a trailing 3X adds nothing.
TEST(WriteSkip, Table) {
  const SkipWriteCase cases[] = {
      {"(I1,2X,I1)", "1  2"},
      {"(2X,I1,I1)", "  12"},
      {"(I1,X,X,I1)", "1  2"},
      {"(I1,I1,3X)", "12"},  // nothing after the last item
  };
  for (const SkipWriteCase& c : cases) {
    SCOPED_TRACE(c.layout);
    EXPECT_EQ(encoded(c.layout, {WriteItem::of(std::int32_t{1}), WriteItem::of(std::int32_t{2})}),
              c.written);
  }
}

// ---------------------------------------------------------------------------
// Writing whole lines.

TEST(WriteRecord, ListingLineAndReuseOfTheString) {
  const WriteItem items[] = {WriteItem::of(std::int32_t{12}), WriteItem::of("K10L64F"),
                             WriteItem::of(1.3421055),       WriteItem::of(0.1645012),
                             WriteItem::of(17.52069),        WriteItem::of("  8"),
                             WriteItem::of(3.0466),          WriteItem::of(-0.00004)};
  const ParsedLayout listing("(I6,1X,A7,3F9.4,A3,2F8.4)");
  // The old contents must vanish, since encode_fixed_line clears `out` first.
  std::string out = "left over from an older line";
  encode_fixed_line(listing, items, out);
  // The layout spans 6+1+7+27+3+16 = 60 columns, all of them data or skip columns written before
  // the last item.
  EXPECT_EQ(out, "    12 K10L64F   1.3421   0.1645  17.5207  8  3.0466  0.0000");
  EXPECT_EQ(out.size(), listing.columns());

  // Built again into the same string: same storage, no new allocation.
  const char* storage = out.data();
  const std::size_t capacity = out.capacity();
  encode_fixed_line(listing, items, out);
  EXPECT_EQ(out.data(), storage);
  EXPECT_EQ(out.capacity(), capacity);
  EXPECT_EQ(out.size(), 60u);
}

TEST(WriteRecord, FewerItemsOrWrongKinds) {
  const ParsedLayout layout("(I1,2X,F4.1)");
  std::string out;
  const WriteItem one[] = {WriteItem::of(std::int32_t{7})};
  // Without a second item the loop stops at the F4.1 field, so the pending 2X blanks are never
  // written.
  encode_fixed_line(layout, one, out);
  EXPECT_EQ(out, "7");
  EXPECT_FALSE(items_match(layout, std::span<const WriteItem>(one)));

  const WriteItem swapped[] = {WriteItem::of(7.0), WriteItem::of(std::int32_t{7})};
  encode_fixed_line(layout, swapped, out);
  // Each mismatched item fills its own field with asterisks, and the skip between them is still
  // written: "*", two blanks, "****".
  EXPECT_EQ(out, "*  ****");
  EXPECT_FALSE(items_match(layout, std::span<const WriteItem>(swapped)));

  const WriteItem fitting[] = {WriteItem::of(std::int32_t{7}), WriteItem::of(7.0)};
  EXPECT_TRUE(items_match(layout, std::span<const WriteItem>(fitting)));
}

// ---------------------------------------------------------------------------
// Property check against the platform's own conversion.

// The digits written are those of "%#.*f": random magnitudes, exact halves and
// values at the edge of every decimal count.
TEST(WriteDecimal, AgreesWithPrintfOnRandomValues) {
  // A fixed seed makes any failing value reproducible.
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  // At 40 columns even about 1e12 with 8 decimals (22 characters plus a sign) leaves blanks, so no
  // case hits asterisks.
  const ParsedLayout layouts[] = {ParsedLayout("(F40.0)"), ParsedLayout("(F40.1)"),
                                  ParsedLayout("(F40.2)"), ParsedLayout("(F40.4)"),
                                  ParsedLayout("(F40.5)"), ParsedLayout("(F40.7)"),
                                  ParsedLayout("(F40.8)")};
  std::string out;
  char expected[64];
  for (int n = 0; n < 200000; ++n) {
    double value = 0.0;
    switch (n % 3) {
      case 0:  // any magnitude from 1e-10 to 1e12
        value = std::pow(10.0, -10.0 + 22.0 * unit(random));
        break;
      case 1:  // an exact binary half near a decimal half
        // Dividing by 1024 gives binary fractions held exactly, many of them ties at the chosen
        // decimals, where rounding direction matters.
        value = static_cast<double>(random() % 100000000) / 1024.0;
        break;
      default:  // five-decimal angles summed, as the derived longitudes are
        value = static_cast<double>(random() % 36000000) / 1e5 +
                static_cast<double>(random() % 36000000) / 1e5;
        break;
    }
    if (random() % 2 == 0) value = -value;
    const ParsedLayout& layout = layouts[static_cast<std::size_t>(n) % std::size(layouts)];
    const int decimals = layout.fields()[0].decimals;
    const WriteItem items[] = {WriteItem::of(value)};
    encode_fixed_line(layout, items, out);
    // The "#" flag keeps the point when there are no decimals, as put_decimal does.
    std::snprintf(expected, sizeof expected, "%#.*f", decimals, value);
    std::string_view want = expected;
    // A text of zeros only loses its "-".
    if (want.front() == '-' && want.find_first_not_of("0.", 1) == std::string_view::npos) {
      want.remove_prefix(1);
    }
    // The field always has leading blanks here, so find_first_not_of never returns npos.
    const std::string_view got = std::string_view(out).substr(out.find_first_not_of(' '));
    ASSERT_EQ(got, want) << "value " << value;
  }
}

}  // namespace
}  // namespace orbsieve
