#include "catalogue/pacjd.h"

#include <gtest/gtest.h>

#include <string>

namespace orbsieve {
namespace {

TEST(Pacjd, PackedEpochsGiveTheJulianDateOfTheirDay) {
  struct Case {
    const char* packed;  // century, tens, units, month, day; a blank digit reads 0
    double jd;
  };
  const Case cases[] = {
      {"K205V", 2459000.5},  // 2020 May 31
      {"K0011", 2451544.5},  // 2000 Jan 1
      {"J9611", 2450083.5},  // 1996 Jan 1
      {"K24C1", 2460645.5},  // 2024 Dec 1
      {"K201A", 2458858.5},  // 2020 Jan 10
      {"I8011", 2407715.5},  // 1880 Jan 1
      {"K0010", 2451543.5},  // day code 0: the day before 2000 Jan 1
      {"K  5V", 2451695.5},  // blank year digits: 2000 May 31
      {"K00xx", 2451512.5},  // month and day unknown
      {"k205V", 1728515.5},  // lower-case century unknown: year 20
      {"K205v", 2458969.5},  // lower-case day unknown: 2020 May 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.packed);
    auto digit = [](char ch) { return ch == ' ' ? 0 : ch - '0'; };
    EXPECT_EQ(pacjd(c.packed[0], digit(c.packed[1]), digit(c.packed[2]), c.packed[3], c.packed[4]),
              c.jd);
  }
}

}  // namespace
}  // namespace orbsieve
