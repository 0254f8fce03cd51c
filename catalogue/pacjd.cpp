#include "catalogue/pacjd.h"

namespace orbsieve {

double pacjd(char century, std::int32_t year_tens, std::int32_t year_units, char month, char day) {
  // Century letter.
  std::int32_t y = 0;
  if (century == 'I') y = 1800;
  if (century == 'J') y = 1900;
  if (century == 'K') y = 2000;
  // The year digits come from one-column fields, so they lie in -9..9 and
  // nothing below can overflow.
  y += 10 * year_tens + year_units;

  // Month: 1-9, then A-C for 10-12.
  std::int32_t m = 0;
  if (month >= '1' && month <= '9') m = month - '0';
  if (month >= 'A' && month <= 'C') m = month - 'A' + 10;

  // Day: 1-9, then A-V for 10-31.
  std::int32_t d = 0;
  if (day >= '1' && day <= '9') d = day - '0';
  if (day >= 'A' && day <= 'V') d = day - 'A' + 10;

  // Julian Day Number of the Gregorian date (the day beginning at noon).
  const std::int32_t k = (m - 14) / 12;
  const std::int32_t jdn = d - 32075 + (1461 * (y + 4800 + k)) / 4 +
                           (367 * (m - 2 - 12 * k)) / 12 - (3 * ((y + 4900 + k) / 100)) / 4;
  return static_cast<double>(jdn) - 0.5;
}

double calendar_jd(std::int32_t year, std::int32_t month, double day) {
  // Day number of the month's first day; 64 bits, as the fields give any 4-digit year.
  const std::int64_t y = year;
  const std::int64_t m = month;
  const std::int64_t k = (m - 14) / 12;
  const std::int64_t jdn = 1 - 32075 + (1461 * (y + 4800 + k)) / 4 +
                           (367 * (m - 2 - 12 * k)) / 12 - (3 * ((y + 4900 + k) / 100)) / 4;
  // 0 h on the first is jdn - 0.5, and day 1.0 falls there.
  return static_cast<double>(jdn) - 1.5 + day;
}

}  // namespace orbsieve
