// The virtual clock with waits for a deadline that end late, the way a real thread's do:
// each by `lateness` (the wake-up cost of a sleep), and one chosen wait by `stall` more (the
// thread lost its core to another process). Waits are counted from 1 among those whose
// deadline still lay ahead, so in a byte or frame wait n is the wait for edge n.
#pragma once

#include "support/clock.h"

namespace vantrel {

class StallingClock final : public Clock {
 public:
  int64_t NowMicroseconds() const override { return clock.NowMicroseconds(); }
  void DelayMicroseconds(int64_t microseconds) override { clock.DelayMicroseconds(microseconds); }
  void WaitUntilMicroseconds(int64_t deadline) override {
    if (deadline <= clock.NowMicroseconds()) return;
    ++waits;
    clock.WaitUntilMicroseconds(deadline + lateness + (waits == stallAtWait ? stall : 0));
  }
  void SleepMilliseconds(int32_t milliseconds) override { clock.SleepMilliseconds(milliseconds); }
  WallTime LocalTime() const override { return clock.LocalTime(); }

  VirtualClock clock{0};
  int64_t lateness = 0;
  int stallAtWait = 0;
  int64_t stall = 0;
  int waits = 0;
};

}  // namespace vantrel
