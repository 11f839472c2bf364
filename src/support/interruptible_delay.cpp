#include "support/interruptible_delay.h"

namespace vantrel {
namespace {

constexpr int32_t kSliceMilliseconds = 50;
// A wait that has no more than this left finishes in one precise piece.
constexpr int64_t kLastStretchMicroseconds = 60'000;

}  // namespace

bool DelayUnlessStopped(Clock& clock, int64_t microseconds, const StopQuery& stopRequested) {
  if (microseconds <= 0) return true;
  if (!stopRequested) {
    clock.DelayMicroseconds(microseconds);
    return true;
  }
  const int64_t end = clock.NowMicroseconds() + microseconds;
  for (;;) {
    if (stopRequested()) return false;
    const int64_t remaining = end - clock.NowMicroseconds();
    if (remaining <= kLastStretchMicroseconds) {
      clock.DelayMicroseconds(remaining);
      return true;
    }
    clock.SleepMilliseconds(kSliceMilliseconds);
  }
}

}  // namespace vantrel
