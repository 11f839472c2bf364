#include "support/clock.h"

#include <gtest/gtest.h>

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
