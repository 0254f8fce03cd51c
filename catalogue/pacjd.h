#ifndef ORBSIEVE_CATALOGUE_PACJD_H
#define ORBSIEVE_CATALOGUE_PACJD_H

#include <cstdint>

namespace orbsieve {

/// Julian Date of 0 h on the day of a packed epoch (MPC packed dates, e.g.
/// "K205V" = 2020 May 31).
///
/// Given: century ('I' 1800, 'J' 1900, 'K' 2000, else 0), the tens and units
/// of the year as read from their one-column fields, month code ('1'-'9',
/// 'A'-'C'), day code ('1'-'9', 'A'-'V').
/// Returned: JD, a whole number minus 0.5.
/// Notes: unknown codes enter as 0 and are not rejected (a month or day of 0
/// still gives a number); lower-case letters are unknown. Never fails.
/// Day number by the Fliegel and Van Flandern formula (Comm. ACM 11, 657,
/// 1968), in 32-bit integers with divisions truncating toward zero.
double pacjd(char century, std::int32_t year_tens, std::int32_t year_units, char month, char day);

/// Julian Date of a calendar date with a fraction of a day (the MPC's perihelion times).
///
/// Given: year, month (1-12) and day (1.0 is 0 h on the first of the month; a fraction gives
/// the time of day), Gregorian calendar.
/// Returned: JD. The day enters linearly, so a day of 0 or 32 gives a date in the next or
/// previous month; a month outside 1-12 still gives a number. Never fails.
/// Notes: day number of the month's first day by the same formula as `pacjd`.
double calendar_jd(std::int32_t year, std::int32_t month, double day);

}  // namespace orbsieve

#endif
