// Calendar dates as day numbers (days since 1970-01-01), so that the clock and the timers
// step through days and weekdays without the C library's time functions.
#pragma once

#include <cstdint>
#include <string>

namespace vantrel {

struct CivilDate {
  int32_t year = 1970;
  int32_t month = 1;  // 1-12
  int32_t day = 1;    // 1-31

  friend bool operator==(const CivilDate&, const CivilDate&) = default;
};

inline constexpr int64_t kSecondsPerDay = 86'400;

// Proleptic Gregorian calendar, valid far beyond any date a timer meets.
int64_t DaysFromCivil(const CivilDate& date);
CivilDate CivilFromDays(int64_t days);
// 0 = Monday ... 6 = Sunday.
int32_t WeekdayOfDay(int64_t days);
// Division rounded towards minus infinity, for day numbers before 1970.
int64_t FloorDiv(int64_t value, int64_t divisor);

// "2026-06-21".
std::string FormatCivilDate(const CivilDate& date);

}  // namespace vantrel
