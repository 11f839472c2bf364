/*
 * Converts between calendar dates and day numbers using integer arithmetic only, with FloorDiv so
 * that days and years before 1970 round downwards.
 */
#include "support/civil_date.h"

#include <cstdio>

namespace vantrel {

// The day-number conversions count in eras of 400 years, which repeat exactly, from a year
// that starts in March so that the leap day falls at the end.
int64_t DaysFromCivil(const CivilDate& date) {
  const int64_t year = date.year - (date.month <= 2 ? 1 : 0);
  const int64_t era = FloorDiv(year, 400);
  const int64_t yearOfEra = year - era * 400;
  const int64_t monthFromMarch = date.month > 2 ? date.month - 3 : date.month + 9;
  // (153 * m + 2) / 5 is the number of days before month m of a March-based year: m = 1 (April)
  // gives 31.
  const int64_t dayOfYear = (153 * monthFromMarch + 2) / 5 + date.day - 1;
  const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  // 146'097 is the number of days in 400 years. Subtracting 719'468 makes 1970-01-01 day 0: year
  // 1969, era 4, yearOfEra 369, dayOfYear 306, dayOfEra 135'080.
  return era * 146'097 + dayOfEra - 719'468;
}

CivilDate CivilFromDays(int64_t days) {
  const int64_t shifted = days + 719'468;
  const int64_t era = FloorDiv(shifted, 146'097);
  const int64_t dayOfEra = shifted - era * 146'097;
  // The terms remove the leap days of every 4, 100 and 400 years so that dividing by 365 gives the
  // year of the era. Day 0 gives 369, then dayOfYear 306 and month 10, which map back to
  // 1970-01-01.
  const int64_t yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36'524 - dayOfEra / 146'096) / 365;
  const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const int64_t monthFromMarch = (5 * dayOfYear + 2) / 153;
  CivilDate date;
  date.day = static_cast<int32_t>(dayOfYear - (153 * monthFromMarch + 2) / 5 + 1);
  date.month = static_cast<int32_t>(monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9);
  date.year = static_cast<int32_t>(yearOfEra + era * 400 + (date.month <= 2 ? 1 : 0));
  return date;
}

int32_t WeekdayOfDay(int64_t days) {
  // 1970-01-01 was a Thursday.
  return static_cast<int32_t>(days + 3 - FloorDiv(days + 3, 7) * 7);
}

int64_t FloorDiv(int64_t value, int64_t divisor) {
  const int64_t quotient = value / divisor;
  // -1 / 7 truncates to 0 and leaves a remainder, and the signs differ, so the result is -1.
  return (value % divisor != 0 && ((value < 0) != (divisor < 0))) ? quotient - 1 : quotient;
}

std::string FormatCivilDate(const CivilDate& date) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", static_cast<int>(date.year),
                static_cast<int>(date.month), static_cast<int>(date.day));
  return text;
}

}  // namespace vantrel
