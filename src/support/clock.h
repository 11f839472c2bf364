// Time for the whole program: a monotonic microsecond count, the ten-day millisecond tick,
// waits, and the local wall-clock time. The real clock waits for real; the virtual clock
// advances on every wait, so tests run long scripts instantly and assert exact times.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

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

// Held while a run of waits must keep every microsecond (a CM17A frame's bits); letting it
// go puts the thread back as it was.
class ClockStretch {
 public:
  virtual ~ClockStretch() = default;
};

class Clock {
 public:
  virtual ~Clock() = default;

  // Monotonic microseconds since an arbitrary start.
  virtual int64_t NowMicroseconds() const = 0;
  // Waits at least `microseconds` (zero or less returns at once). Precise to a few
  // microseconds: the CM17A bit clock depends on it.
  virtual void DelayMicroseconds(int64_t microseconds) = 0;
  // Waits until NowMicroseconds() reaches `deadline` (at once when it has). A run of waits
  // against deadlines fixed in advance does not add up the small lateness of each.
  virtual void WaitUntilMicroseconds(int64_t deadline);
  // A wait that may be coarse (retries, polling); never used for signalling.
  virtual void SleepMilliseconds(int32_t milliseconds) = 0;
  virtual WallTime LocalTime() const = 0;
  // Microseconds since 1970-01-01 00:00 UTC on this clock: the system's real time, unless
  // the clock keeps a time of its own.
  virtual int64_t UtcMicroseconds() const;

  // Called before a run of waits whose every microsecond counts, and held until it ends.
  // The real clock makes the thread as punctual as the system allows for that time; other
  // clocks need nothing and return null.
  virtual std::unique_ptr<ClockStretch> BeginPreciseStretch() { return nullptr; }

  // Millisecond tick modulo ten days.
  int32_t TickNow() const;
  // Milliseconds since a stamp taken with TickNow(), across the wrap.
  int32_t TickElapsed(int32_t stamp) const;
};

// How long before its deadline a wait inside a precise stretch stops sleeping and spins: a
// little more than waking from a sleep usually takes. Spinning only this tail instead of a
// whole half-bit keeps the thread's share of the core, so the scheduler does not take the core
// away for milliseconds in the middle of a frame; it also has to stay well inside the 100 us
// fair-scheduler slice a stretch asks for without real-time priority, or the thread loses the
// core while spinning. bench_cm17a_frames_under_load --tails compares tails: beside two
// CPU hogs at normal priority 50 us kept the most frames whole (150 us kept half as many) at
// under 5 ms of CPU per frame (150 us: 12.7 ms), and waking alone, without a tail, is late by
// 80-100 us at p99 on an idle machine.
inline constexpr int64_t kPreciseSpinTailMicroseconds = 50;

// The machine's clocks. A wait sleeps until shortly before its end and spins the rest: inside
// a precise stretch the thread's timer slack is at its minimum and the spin is short
// (kPreciseSpinTailMicroseconds); elsewhere only waits of more than a few milliseconds sleep,
// so long waits cost next to no CPU.
class RealClock final : public Clock {
 public:
  // Another tail is for the bench that compares them. Precise stretches run at real-time
  // priority wherever the system allows it.
  explicit RealClock(int64_t preciseSpinTailMicroseconds = kPreciseSpinTailMicroseconds);

  int64_t NowMicroseconds() const override;
  void DelayMicroseconds(int64_t microseconds) override;
  void WaitUntilMicroseconds(int64_t deadline) override;
  void SleepMilliseconds(int32_t milliseconds) override;
  WallTime LocalTime() const override;
  int64_t UtcMicroseconds() const override;
  std::unique_ptr<ClockStretch> BeginPreciseStretch() override;

 private:
  const int64_t preciseSpinTail_;
};

// Time that moves only when somebody waits. Safe to share between threads.
class VirtualClock final : public Clock {
 public:
  explicit VirtualClock(int64_t startMicroseconds = 1'000'000);

  int64_t NowMicroseconds() const override;
  void DelayMicroseconds(int64_t microseconds) override;
  // Moves time on to `deadline` when it is ahead.
  void WaitUntilMicroseconds(int64_t deadline) override;
  void SleepMilliseconds(int32_t milliseconds) override;
  // A set wall time (by default Friday 4 December 2026, 15:04:05) plus the virtual time
  // that has passed since; after StartAtUtc, the local time of UtcMicroseconds() in the
  // process's time zone.
  WallTime LocalTime() const override;
  // A set UTC moment (by default 4 December 2026, 15:04:05 UTC) plus the virtual time that
  // has passed since.
  int64_t UtcMicroseconds() const override;

  void Advance(int64_t microseconds);
  void SetLocalTime(const WallTime& wallTime);
  // The calendar of a program run on this clock: now is `utcMicroseconds`, and the local
  // time follows it through the time zone's changes.
  void StartAtUtc(int64_t utcMicroseconds);

 private:
  const int64_t start_;
  std::atomic<int64_t> now_;
  std::atomic<int64_t> wallStartSeconds_;  // local seconds since 1970 at start_
  std::atomic<int64_t> utcAtStart_;        // UTC microseconds at start_
  std::atomic<bool> localFromUtc_{false};
};

}  // namespace vantrel
