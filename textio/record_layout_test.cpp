#include "textio/record_layout.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <string_view>

namespace orbsieve {
namespace {

// The fields in a compact form: "A7 F6.2 1X I1".
std::string describe(const RecordLayout& layout) {
  std::string text;
  for (const EditField& field : layout.fields()) {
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
        text += std::to_string(field.width) + 'X';
        break;
    }
  }
  return text;
}

struct LayoutCase {
  std::string_view text;
  std::string_view fields;
  std::size_t data_fields;
  std::size_t columns;
};

TEST(RecordLayout, ExpandsFieldsCountsAndColumns) {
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
    const RecordLayout layout(c.text);
    EXPECT_EQ(describe(layout), c.fields);
    EXPECT_EQ(layout.data_field_count(), c.data_fields);
    EXPECT_EQ(layout.columns(), c.columns);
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
      const RecordLayout layout(c.text);
      ADD_FAILURE() << "accepted, " << layout.fields().size() << " fields";
    } catch (const std::invalid_argument& error) {
      EXPECT_EQ(std::string_view(error.what()), c.message);
    }
  }
}

struct ProgramLayoutCase {
  const RecordLayout& layout;
  std::string_view text;
  std::size_t data_fields;
  std::size_t columns;
};

TEST(RecordLayout, ProgramLayouts) {
  const ProgramLayoutCase cases[] = {
      {orbit_record_layout(),
       "(A7,2F6.2,1X,A1,2I1,2A1,F10.5,3F11.5,F11.7,F12.8,F12.7,A3,A16,I4,A76)", 19, 202},
      {data_line_search_layout(), "(A10,A1,A5,A1,A185)", 5, 202},
      {heading_skip_layout(), "(2A80,A42)", 3, 202},
      {report_heading_layout(), "(2A50,A58)", 3, 158},
      {extended_record_layout(),
       "(A7,2F12.7,4F10.5,F10.1,F6.2,A3,I4,F10.6,F11.5,2F9.4,2F8.4,I2)", 18, 151},
      {listing_layout(), "(I6,1X,A7,3F9.4,A3,2F8.4)", 8, 60},
      {answer_layout(), "(a1)", 1, 1},
  };
  for (const ProgramLayoutCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.layout.text(), c.text);
    EXPECT_EQ(c.layout.data_field_count(), c.data_fields);
    EXPECT_EQ(c.layout.columns(), c.columns);
  }
  // The catalogue record's fields, column by column, as its members take them.
  EXPECT_EQ(describe(orbit_record_layout()),
            "A7 F6.2 F6.2 1X A1 I1 I1 A1 A1 F10.5 F11.5 F11.5 F11.5 F11.7 F12.8 F12.7 A3 A16 "
            "I4 A76");
  EXPECT_EQ(describe(extended_record_layout()),
            "A7 F12.7 F12.7 F10.5 F10.5 F10.5 F10.5 F10.1 F6.2 A3 I4 F10.6 F11.5 F9.4 F9.4 "
            "F8.4 F8.4 I2");
  EXPECT_EQ(describe(listing_layout()), "I6 1X A7 F9.4 F9.4 F9.4 A3 F8.4 F8.4");
  // Each accessor parses once and hands out the same layout.
  EXPECT_EQ(&orbit_record_layout(), &orbit_record_layout());
}

}  // namespace
}  // namespace orbsieve
