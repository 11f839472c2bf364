// Time for the whole program: a monotonic microsecond count, the ten-day millisecond tick,
// waits, and the local wall-clock time. The real clock waits for real; the virtual clock
// advances on every wait, so tests run long scripts instantly and assert exact times.
#pragma once

#include <atomic>
#include <cstdint>

namespace vantrel {

// A tick stamp wraps after ten days; -1 means "no stamp".
inline constexpr int32_t kTickModulus = 864'000'000;
inline constexpr int32_t kNoTickStamp = -1;

struct WallTime {
  int year = 2000;
  int month = 1;   // 1-12
  int day = 1;     // 1-31
  int hour = 0;    // 0-23
  int minute = 0;  // 0-59
  int second = 0;  // 0-59
  int millisecond = 0;
  int weekday = 6;  // 1 = Monday ... 7 = Sunday
};

class Clock {
 public:
  virtual ~Clock() = default;

  // Monotonic microseconds since an arbitrary start.
  virtual int64_t NowMicroseconds() const = 0;
  // Waits at least `microseconds` (zero or less returns at once). Precise to a few
  // microseconds: the CM17A bit clock depends on it.
  virtual void DelayMicroseconds(int64_t microseconds) = 0;
  // A wait that may be coarse (retries, polling); never used for signalling.
  virtual void SleepMilliseconds(int32_t milliseconds) = 0;
  virtual WallTime LocalTime() const = 0;

  // Millisecond tick modulo ten days.
  int32_t TickNow() const;
  // Milliseconds since a stamp taken with TickNow(), across the wrap.
  int32_t TickElapsed(int32_t stamp) const;
};

// The machine's clocks. Waits longer than a few milliseconds sleep until shortly before
// their end and spin the rest, so long waits cost next to no CPU.
class RealClock final : public Clock {
 public:
  int64_t NowMicroseconds() const override;
  void DelayMicroseconds(int64_t microseconds) override;
  void SleepMilliseconds(int32_t milliseconds) override;
  WallTime LocalTime() const override;
};

// Time that moves only when somebody waits. Safe to share between threads.
class VirtualClock final : public Clock {
 public:
  explicit VirtualClock(int64_t startMicroseconds = 1'000'000);

  int64_t NowMicroseconds() const override;
  void DelayMicroseconds(int64_t microseconds) override;
  void SleepMilliseconds(int32_t milliseconds) override;
  // A set wall time (by default Friday 4 December 2026, 15:04:05) plus the virtual time
  // that has passed since.
  WallTime LocalTime() const override;

  void Advance(int64_t microseconds);
  void SetLocalTime(const WallTime& wallTime);

 private:
  const int64_t start_;
  std::atomic<int64_t> now_;
  std::atomic<int64_t> wallStartSeconds_;  // local seconds since 1970 at start_
};

}  // namespace vantrel
