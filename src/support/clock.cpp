/*
 * Implements the real clock on the system's monotonic and real-time clocks, and the virtual clock
 * on an atomic microsecond counter. Helpers turn seconds into wall times and back through the
 * civil_date functions. The real clock's microsecond waits all end in WaitUntilMicroseconds, which
 * sleeps to an absolute monotonic time and then spins. The virtual clock's waits only move its
 * counter forward, and its wall and UTC times are start values plus the counter's advance.
 */
#include "support/clock.h"

#include <time.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "support/civil_date.h"
#include "support/realtime_thread.h"

namespace vantrel {
namespace {

// Outside a precise stretch, with the thread's default timer slack: below this a wait
// spins; above it the thread sleeps until kSpinTail before the end.
constexpr int64_t kSleepThreshold = 3'000;
// Outside a stretch, the spun remainder absorbs a wake-up that is up to 1.5 ms late.
constexpr int64_t kSpinTail = 1'500;

WallTime CivilFromSeconds(int64_t seconds, int millisecond) {
  // Uses floor division: -1 second gives day -1 and 86'399 seconds, which is 23:59:59.
  int64_t days = seconds / 86400;
  int64_t rest = seconds % 86400;
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  const CivilDate date = CivilFromDays(days);
  WallTime wall;
  wall.day = date.day;
  wall.month = date.month;
  wall.year = date.year;
  wall.hour = static_cast<int>(rest / 3600);
  wall.minute = static_cast<int>(rest / 60 % 60);
  wall.second = static_cast<int>(rest % 60);
  wall.millisecond = millisecond;
  // Counting from Sunday as 0, day 0 gives 11 % 7 = 4 (Thursday) and day -1 gives 3. Sunday's 0
  // becomes 7, as WallTime expects.
  const int64_t weekdayFromSunday = (days % 7 + 11) % 7;  // 1970-01-01 was a Thursday
  wall.weekday = weekdayFromSunday == 0 ? 7 : static_cast<int>(weekdayFromSunday);
  return wall;
}

int64_t SecondsFromCivil(const WallTime& wall) {
  // No time-zone offset is applied, and the millisecond and weekday fields are ignored.
  return DaysFromCivil({wall.year, wall.month, wall.day}) * 86400 + wall.hour * 3600 +
         wall.minute * 60 + wall.second;
}

WallTime LocalWallTime(const timespec& now) {
  tm local{};
  localtime_r(&now.tv_sec, &local);
  WallTime wall;
  wall.year = local.tm_year + 1900;
  wall.month = local.tm_mon + 1;
  wall.day = local.tm_mday;
  wall.hour = local.tm_hour;
  wall.minute = local.tm_min;
  wall.second = local.tm_sec;
  wall.millisecond = static_cast<int>(now.tv_nsec / 1'000'000);
  wall.weekday = local.tm_wday == 0 ? 7 : local.tm_wday;
  return wall;
}

int64_t RealUtcMicroseconds() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<int64_t>(now.tv_sec) * 1'000'000 + now.tv_nsec / 1000;
}

}  // namespace

int32_t Clock::TickNow() const {
  return static_cast<int32_t>((NowMicroseconds() / 1000) % kTickModulus);
}

int32_t Clock::TickElapsed(int32_t stamp) const {
  int32_t now = TickNow();
  // A stamp ahead of now means the tick wrapped: stamp 863'999'900 with now at 100 gives 200.
  if (now < stamp) now += kTickModulus;
  return now - stamp;
}

void Clock::WaitUntilMicroseconds(int64_t deadline) {
  DelayMicroseconds(deadline - NowMicroseconds());
}

RealClock::RealClock(int64_t preciseSpinTailMicroseconds)
    : preciseSpinTail_(preciseSpinTailMicroseconds) {}

VANTREL_SEND_PATH int64_t RealClock::NowMicroseconds() const {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1'000'000 + now.tv_nsec / 1000;
}

VANTREL_SEND_PATH void RealClock::DelayMicroseconds(int64_t microseconds) {
  const int64_t start = NowMicroseconds();
  if (microseconds <= 0) return;
  WaitUntilMicroseconds(start + microseconds);
}

VANTREL_SEND_PATH void RealClock::WaitUntilMicroseconds(int64_t deadline) {
  const int64_t remaining = deadline - NowMicroseconds();
  if (remaining <= 0) return;
  const bool precise = InRealtimeStretch();
  const int64_t tail = precise ? preciseSpinTail_ : kSpinTail;
  // Outside a stretch, 10'000 us left sleeps until 1'500 us before the deadline, while 2'000 us
  // left spins throughout. Inside a stretch with the default tail, 500 us left sleeps until 50 us
  // before.
  if (remaining > (precise ? tail : kSleepThreshold)) {
    const int64_t wake = deadline - tail;
    timespec until{static_cast<time_t>(wake / 1'000'000),
                   static_cast<long>(wake % 1'000'000 * 1000)};
    // An absolute wake time lets a sleep interrupted by a signal resume without drift.
    // clock_nanosleep returns the error number itself and does not set errno.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
  }
  while (NowMicroseconds() < deadline) {
  }
}

std::unique_ptr<ClockStretch> RealClock::BeginPreciseStretch() {
  LockSendPathCode();
  return std::make_unique<RealtimeStretch>();
}

void RealClock::SleepMilliseconds(int32_t milliseconds) {
  if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

int64_t Clock::UtcMicroseconds() const {
  return RealUtcMicroseconds();
}

WallTime RealClock::LocalTime() const {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return LocalWallTime(now);
}

int64_t RealClock::UtcMicroseconds() const {
  return RealUtcMicroseconds();
}

VirtualClock::VirtualClock(int64_t startMicroseconds)
    : start_(startMicroseconds),
      now_(startMicroseconds),
      wallStartSeconds_(SecondsFromCivil(WallTime{2026, 12, 4, 15, 4, 5, 0, 5})),
      utcAtStart_(SecondsFromCivil(WallTime{2026, 12, 4, 15, 4, 5, 0, 5}) * 1'000'000) {}

int64_t VirtualClock::NowMicroseconds() const {
  return now_.load();
}

void VirtualClock::DelayMicroseconds(int64_t microseconds) {
  if (microseconds > 0) now_ += microseconds;
}

void VirtualClock::WaitUntilMicroseconds(int64_t deadline) {
  int64_t now = now_.load();
  // Only moves now_ forward: a failed exchange reloads now, and the loop stops once another thread
  // has passed the deadline.
  while (now < deadline && !now_.compare_exchange_weak(now, deadline)) {
  }
}

void VirtualClock::SleepMilliseconds(int32_t milliseconds) {
  // The value is widened before multiplying, because 3'000'000 ms times 1000 would overflow 32
  // bits.
  if (milliseconds > 0) now_ += static_cast<int64_t>(milliseconds) * 1000;
}

void VirtualClock::Advance(int64_t microseconds) {
  DelayMicroseconds(microseconds);
}

void VirtualClock::SetLocalTime(const WallTime& wallTime) {
  // Backdates the start by the whole seconds already elapsed, so LocalTime now returns wallTime
  // plus the elapsed sub-second milliseconds. This has no effect while localFromUtc_ is set.
  wallStartSeconds_ = SecondsFromCivil(wallTime) - (now_.load() - start_) / 1'000'000;
}

int64_t VirtualClock::UtcMicroseconds() const {
  return utcAtStart_.load() + (now_.load() - start_);
}

void VirtualClock::StartAtUtc(int64_t utcMicroseconds) {
  // Backdated by the elapsed virtual time, so UtcMicroseconds() returns the argument at this
  // moment.
  utcAtStart_ = utcMicroseconds - (now_.load() - start_);
  localFromUtc_ = true;
}

WallTime VirtualClock::LocalTime() const {
  if (localFromUtc_) {
    const int64_t utc = UtcMicroseconds();
    timespec now{};
    now.tv_sec = static_cast<time_t>(utc / 1'000'000);
    now.tv_nsec = static_cast<long>(utc % 1'000'000) * 1000;
    return LocalWallTime(now);
  }
  const int64_t elapsed = now_.load() - start_;
  const int64_t milliseconds = elapsed / 1000;
  return CivilFromSeconds(wallStartSeconds_.load() + milliseconds / 1000,
                          static_cast<int>(milliseconds % 1000));
}

}  // namespace vantrel
