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

}  // namespace orbsieve

#endif
