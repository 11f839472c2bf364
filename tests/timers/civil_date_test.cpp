#include "support/civil_date.h"

#include <gtest/gtest.h>
#include <time.h>

namespace vantrel {
namespace {

// The C library's timegm is the reference: every day from 1900 to 2100 round-trips and
// agrees with it, weekdays included (tm_wday counts from Sunday).
TEST(CivilDateTest, AgreesWithTheCLibraryForTwoCenturies) {
  for (int64_t day = DaysFromCivil({1900, 1, 1}); day <= DaysFromCivil({2100, 12, 31}); ++day) {
    const CivilDate date = CivilFromDays(day);
    ASSERT_EQ(DaysFromCivil(date), day);
    struct tm broken {};
    broken.tm_year = date.year - 1900;
    broken.tm_mon = date.month - 1;
    broken.tm_mday = date.day;
    const time_t seconds = timegm(&broken);
    ASSERT_EQ(seconds, day * kSecondsPerDay) << FormatCivilDate(date);
    ASSERT_EQ(broken.tm_mday, date.day) << "not a real date: " << FormatCivilDate(date);
    ASSERT_EQ(WeekdayOfDay(day), (broken.tm_wday + 6) % 7) << FormatCivilDate(date);
  }
}

TEST(CivilDateTest, DividesDownwardsBefore1970) {
  EXPECT_EQ(FloorDiv(-1, kSecondsPerDay), -1);
  EXPECT_EQ(FloorDiv(-kSecondsPerDay, kSecondsPerDay), -1);
  EXPECT_EQ(FloorDiv(kSecondsPerDay - 1, kSecondsPerDay), 0);
  EXPECT_EQ(FormatCivilDate(CivilFromDays(-1)), "1969-12-31");
}

}  // namespace
}  // namespace vantrel
