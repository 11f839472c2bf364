// Long waits of running commands (DELAY, WAIT) that a close request may cut short: the
// program must not sit out a 59-second DELAY, or a script's loop of them, before it ends.
#pragma once

#include <cstdint>
#include <functional>

#include "support/clock.h"

namespace vantrel {

// Asked during a wait; true ends it early. An empty function never stops a wait.
using StopQuery = std::function<bool()>;

// Waits like clock.DelayMicroseconds(microseconds), asking `stopRequested` at least every
// 50 ms; only the last stretch is waited in one piece, so the end stays as precise as the
// clock's own. False when the wait was cut short.
bool DelayUnlessStopped(Clock& clock, int64_t microseconds, const StopQuery& stopRequested);

}  // namespace vantrel
