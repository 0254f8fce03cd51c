#include "catalogue/designations.h"

#include <gtest/gtest.h>

#include <string>

namespace orbsieve {
namespace {

TEST(Designations, AsteroidFieldsUnpack) {
  struct Case {
    const char* packed;  // columns 1-7
    std::int32_t number;
    const char* provisional;
  };
  const Case cases[] = {
      {"00433  ", 433, ""},
      {"03202  ", 3202, ""},
      {"99999  ", 99999, ""},
      {"A0000  ", 100000, ""},
      {"A0345  ", 100345, ""},
      {"a0017  ", 360017, ""},
      {"z9999  ", 619999, ""},
      {"~0000  ", 620000, ""},
      {"~000z  ", 620061, ""},
      {"~AZaz  ", 3140113, ""},
      {"~zzzz  ", 15396335, ""},
      {"J95X00A", 0, "1995 XA"},
      {"J95X01L", 0, "1995 XL1"},
      {"J98SA8Q", 0, "1998 SQ108"},
      {"K07Tf8A", 0, "2007 TA418"},
      {"K19Y00Z", 0, "2019 YZ"},
      {"I01A00B", 0, "1801 AB"},
      {"PLS2040", 0, "2040 P-L"},
      {"T1S3138", 0, "3138 T-1"},
      {"T2S1010", 0, "1010 T-2"},
      {"T3S4101", 0, "4101 T-3"},
      // Fields that follow no rule: nothing, never a fault.
      {"       ", 0, ""},
      {"", 0, ""},
      {" 00433 ", 0, ""},  // leading blank
      {"0043   ", 0, ""},  // four characters
      {"0043x  ", 0, ""},  // a letter among the digits
      {"~00-0  ", 0, ""},  // not base 62
      {"H62K00B", 0, "1762 KB"},
      {"M95X00A", 0, ""},   // unknown century
      {"J95I00A", 0, ""},   // no half-month I
      {"J95Z00A", 0, ""},   // nor Z
      {"J95X00I", 0, ""},   // no second letter I
      {"J95X0aA", 0, ""},   // cycle's units not a digit
      {"J9XX00A", 0, ""},   // year not digits
      {"J95X00a", 0, ""},   // a fragment letter is a comet's
      {"PLS20x0", 0, ""},   // survey number not digits
      {"T4S3138", 0, ""},   // no fourth Trojan survey
      {"J95X00AB", 0, ""},  // eight characters
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.packed + "\"");
    const Designation d = unpack_asteroid_designation(c.packed);
    EXPECT_EQ(d.number, c.number);
    EXPECT_EQ(d.provisional(), c.provisional);
  }
}

TEST(Designations, CometFieldsUnpack) {
  struct Case {
    const char* number;  // columns 1-4
    char type;           // column 5
    const char* packed;  // columns 6-12
    std::int32_t expected_number;
    const char* provisional;
  };
  const Case cases[] = {
      {"0001", 'P', "       ", 1, ""},
      {"0333", 'P', "       ", 333, ""},
      {"    ", 'C', "J95O010", 0, "C/1995 O1"},
      {"    ", 'C', "J95A010", 0, "C/1995 A1"},
      {"    ", 'C', "H62K010", 0, "C/1762 K1"},
      {"    ", 'P', "J94P01b", 0, "P/1994 P1-B"},
      {"    ", 'C', "K88AA30", 0, "C/2088 A103"},
      {"    ", 'C', "K14O04E", 0, "C/2014 OE4"},
      {"    ", 'P', "K15E61b", 0, "P/2015 E61-B"},
      {"    ", 'A', "K21H00S", 0, "A/2021 HS"},
      {"    ", 'I', "K17U010", 0, "I/2017 U1"},
      {"0073", 'P', "J95W01c", 73, "P/1995 W1-C"},  // a fragment of a numbered comet
      // Fields that follow no rule leave their part empty.
      {"00x1", 'P', "       ", 0, ""},
      {"    ", 'C', "J95O000", 0, ""},  // order 0
      {"    ", 'C', "J95O01-", 0, ""},  // neither 0, a fragment nor a letter
      {"    ", 'Q', "J95O010", 0, ""},  // unknown orbit type
      {"    ", 'C', "J95O01", 0, ""},   // six characters
      {"0002", 'P', "X95O010", 2, ""},  // unknown century: the number stays
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.number) + c.type + c.packed);
    const Designation d = unpack_comet_designation(c.number, c.type, c.packed);
    EXPECT_EQ(d.number, c.expected_number);
    EXPECT_EQ(d.provisional(), c.provisional);
  }
}

}  // namespace
}  // namespace orbsieve
