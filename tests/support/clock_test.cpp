#include "support/clock.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <string>

namespace vantrel {
namespace {

TEST(VirtualClockTest, WaitsAdvanceTimeExactly) {
  VirtualClock clock(0);
  clock.DelayMicroseconds(500);
  clock.DelayMicroseconds(-20);
  clock.SleepMilliseconds(100);
  EXPECT_EQ(clock.NowMicroseconds(), 100'500);
  EXPECT_EQ(clock.TickNow(), 100);
}

TEST(VirtualClockTest, WaitUntilMovesOnToTheDeadlineNeverBack) {
  VirtualClock clock(1'000);
  clock.WaitUntilMicroseconds(1'500);
  EXPECT_EQ(clock.NowMicroseconds(), 1'500);
  clock.WaitUntilMicroseconds(1'200);  // already passed
  clock.WaitUntilMicroseconds(1'500);
  EXPECT_EQ(clock.NowMicroseconds(), 1'500);
  EXPECT_EQ(clock.BeginPreciseStretch(), nullptr);
}

TEST(VirtualClockTest, TickWrapsAfterTenDays) {
  VirtualClock clock(static_cast<int64_t>(kTickModulus - 5) * 1000);
  const int32_t stamp = clock.TickNow();
  EXPECT_EQ(stamp, kTickModulus - 5);
  clock.SleepMilliseconds(20);
  EXPECT_EQ(clock.TickNow(), 15);
  EXPECT_EQ(clock.TickElapsed(stamp), 20);
}

TEST(VirtualClockTest, LocalTimeRunsWithVirtualTime) {
  VirtualClock clock;
  clock.SetLocalTime({2026, 12, 31, 23, 59, 59, 0, 4});
  clock.SleepMilliseconds(1500);
  WallTime wall = clock.LocalTime();
  EXPECT_EQ(wall.year, 2027);
  EXPECT_EQ(wall.month, 1);
  EXPECT_EQ(wall.day, 1);
  EXPECT_EQ(wall.hour, 0);
  EXPECT_EQ(wall.second, 0);
  EXPECT_EQ(wall.millisecond, 500);
  EXPECT_EQ(wall.weekday, 5);  // Friday
}

// A program run on the virtual clock keeps a calendar: its UTC moment moves with every
// wait, and once started at a UTC moment its local time follows the zone's changes.
TEST(VirtualClockTest, UtcMovesWithVirtualTimeAndLocalTimeFollowsTheZone) {
  const char* saved = getenv("TZ");
  const std::string old = saved ? saved : "";
  setenv("TZ", "Europe/Amsterdam", 1);
  tzset();
  VirtualClock clock;
  // Sunday 25 October 2026, 00:30 UTC (02:30 CEST): an hour later the clocks go back.
  const int64_t start = 1'792'888'200LL * 1'000'000;
  clock.StartAtUtc(start);
  EXPECT_EQ(clock.UtcMicroseconds(), start);
  EXPECT_EQ(clock.LocalTime().hour, 2);
  EXPECT_EQ(clock.LocalTime().minute, 30);
  clock.WaitUntilMicroseconds(clock.NowMicroseconds() + 3'600'000'000LL);
  EXPECT_EQ(clock.UtcMicroseconds(), start + 3'600'000'000LL);
  const WallTime after = clock.LocalTime();
  EXPECT_EQ(after.hour, 2);  // 01:30 UTC is 02:30 CET
  EXPECT_EQ(after.minute, 30);
  EXPECT_EQ(after.weekday, 7);
  if (saved) {
    setenv("TZ", old.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

TEST(RealClockTest, DelayWaitsAtLeastItsTime) {
  RealClock clock;
  for (int64_t wait : {0, 200, 5'000}) {
    const int64_t start = clock.NowMicroseconds();
    clock.DelayMicroseconds(wait);
    EXPECT_GE(clock.NowMicroseconds() - start, wait);
  }
}

}  // namespace
}  // namespace vantrel
