/*
 * Tests the record layout parser: repeat counts are expanded into single fields, data fields and
 * columns are counted, and malformed text is rejected with an exact message giving a 1-based
 * position. `describe` turns a layout's fields back into compact text so that each case can be
 * compared as one string. A layout parsed at compile time through `record_layout` is also checked
 * against the same text parsed at run time by `ParsedLayout`.
 */
#include "textio/record_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <string_view>

#include "testing/parsed_layout.h"

namespace orbsieve {
namespace {

// The fields in a compact form: "A7 F6.2 1X I1".
std::string describe(const RecordLayout& layout) {
  std::string text;
  for (const EditField& field : layout.fields()) {
    // The space goes before every field but the first, so the result has no leading or trailing
    // space.
    if (!text.empty()) text += ' ';
    switch (field.kind) {
      case FieldKind::text:
        text += 'A' + std::to_string(field.width);
        break;
      case FieldKind::integer:
        text += 'I' + std::to_string(field.width);
        break;
      case FieldKind::decimal:
        text += 'F' + std::to_string(field.width) + '.' + std::to_string(field.decimals);
        break;
      case FieldKind::skip:
        // A skip prints its width before the letter, so a bare "X" shows as "1X".
        text += std::to_string(field.width) + 'X';
        break;
    }
  }
  return text;
}

struct LayoutCase {
  std::string_view text;
  std::string_view fields;
  // Counts every field except skips.
  std::size_t data_fields;
  // The sum of all widths, skips included: "(3X,I2)" gives 3 + 2 = 5.
  std::size_t columns;
};

TEST(RecordLayout, ExpandsFieldsCountsAndColumns) {
  // Letters may be lowercase: "(2a3,i4,f8.0)" expands to A3 A3 I4 F8.0, with 3+3+4+8 = 18 columns.
  // A99999 is the widest accepted; A100000 below is refused.
  const LayoutCase cases[] = {
      {"(A7)", "A7", 1, 7},
      {"(2F6.2)", "F6.2 F6.2", 2, 12},
      {"(3X,I2)", "3X I2", 1, 5},
      {"(X,I2)", "1X I2", 1, 3},
      {"(1X,X,2x)", "1X 1X 2X", 0, 4},
      {"(2a3,i4,f8.0)", "A3 A3 I4 F8.0", 4, 18},
      {"(F3.5)", "F3.5", 1, 3},
      {"(12F1.0)", "F1.0 F1.0 F1.0 F1.0 F1.0 F1.0 F1.0 F1.0 F1.0 F1.0 F1.0 F1.0", 12, 12},
      {"(A99999)", "A99999", 1, 99999},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.text);
    const ParsedLayout layout(c.text);
    EXPECT_EQ(describe(layout), c.fields);
    EXPECT_EQ(layout.data_field_count(), c.data_fields);
    EXPECT_EQ(layout.columns(), c.columns);
    // `text()` returns the text as given, not the expanded form.
    EXPECT_EQ(layout.text(), c.text);
  }
}

struct MalformedCase {
  std::string_view text;
  std::string_view message;
};

TEST(RecordLayout, RejectsMalformedTextsWithPosition) {
  const MalformedCase cases[] = {
      {"", R"m(bad record layout "" at 1: expected "(")m"},
      {"A7", R"m(bad record layout "A7" at 1: expected "(")m"},
      {"()", R"m(bad record layout "()" at 2: expected a field)m"},
      {"(A7", R"m(bad record layout "(A7" at 4: expected "," or ")")m"},
      {"(A7,)", R"m(bad record layout "(A7,)" at 5: expected a field)m"},
      {"(A7;F6.2)", R"m(bad record layout "(A7;F6.2)" at 4: expected "," or ")")m"},
      {"(A7, F6.2)", R"m(bad record layout "(A7, F6.2)" at 5: expected a field)m"},
      {"(A7) ", R"m(bad record layout "(A7) " at 5: text after ")")m"},
      {"(F6)", R"m(bad record layout "(F6)" at 4: expected ".")m"},
      {"(F6.)", R"m(bad record layout "(F6.)" at 5: expected decimals)m"},
      {"(I4.2)", R"m(bad record layout "(I4.2)" at 4: expected "," or ")")m"},
      {"(A)", R"m(bad record layout "(A)" at 3: expected a width)m"},
      {"(A0)", R"m(bad record layout "(A0)" at 3: width 0)m"},
      {"(0A5)", R"m(bad record layout "(0A5)" at 2: count 0)m"},
      {"(0X)", R"m(bad record layout "(0X)" at 2: count 0)m"},
      {"(2)", R"m(bad record layout "(2)" at 3: expected a field)m"},
      {"(E12.4)", R"m(bad record layout "(E12.4)" at 2: expected a field)m"},
      {"(X3)", R"m(bad record layout "(X3)" at 3: expected "," or ")")m"},
      {"(A100000)", R"m(bad record layout "(A100000)" at 3: number too large)m"},
  };
  for (const MalformedCase& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      const ParsedLayout layout(c.text);
      ADD_FAILURE() << "accepted, " << layout.fields().size() << " fields";
    } catch (const std::invalid_argument& error) {
      // The whole message is compared, including the quoted text and the position: "(A7" fails at
      // 4, one past its last character.
      EXPECT_EQ(std::string_view(error.what()), c.message);
    }
  }
}

// The program's layouts are parsed when it is compiled, by the same parser.
constexpr RecordLayout compiled = record_layout<"(A7,2f6.2,X,2I1,3x,a1)">;
static_assert(compiled.data_field_count() == 6 && compiled.columns() == 26);

TEST(RecordLayout, CompiledAsWhenParsedAtRunTime) {
  const ParsedLayout parsed("(A7,2f6.2,X,2I1,3x,a1)");
  EXPECT_EQ(compiled.text(), parsed.text());
  EXPECT_TRUE(std::ranges::equal(compiled.fields(), parsed.fields()));
  EXPECT_EQ(describe(compiled), "A7 F6.2 F6.2 1X I1 I1 3X A1");
}

}  // namespace
}  // namespace orbsieve
