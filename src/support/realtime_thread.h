// Linux's means of making one thread punctual for a short stretch (a CM17A frame's 40 ms of
// bits) and of putting it back afterwards, kept in one adapter so that no other file
// includes their headers:
//   - timer slack at its minimum, so a sleep ends when asked rather than up to 50 us later;
//   - SCHED_FIFO at a low priority where the system allows it (root, CAP_SYS_NICE, or an
//     RLIMIT_RTPRIO above 0): no process at normal priority can then take the core away
//     mid-frame. Where it is refused the thread goes on at its normal priority; the refusal
//     is remembered, so there is no further attempt and no message per frame;
//   - without it, the shortest slice of the fair scheduler, so that the thread, waking at
//     normal priority, takes the core from a CPU-bound process at once;
//   - memory: the code the send runs is locked once (see LockSendPathCode) and the thread's
//     stack window is locked for the stretch, so no page fault lands inside a frame;
//   - where /dev/cpu_dma_latency may be written (root, or a group a udev rule names), a
//     request that the CPUs wake at once: an idle core then polls instead of halting, and a
//     virtual machine's halted core wakes up to milliseconds late. Held for the stretch only;
//     a refusal is remembered like the real-time one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "support/clock.h"

namespace vantrel {

// The priority a stretch runs at: low, above every normal thread and below the kernel's
// own real-time threads (interrupt threads run at 50).
inline constexpr int kStretchFifoPriority = 1;

class RealtimeStretch final : public ClockStretch {
 public:
  RealtimeStretch();
  ~RealtimeStretch() override;
  RealtimeStretch(const RealtimeStretch&) = delete;
  RealtimeStretch& operator=(const RealtimeStretch&) = delete;

  bool RaisedPriority() const { return raised_; }

 private:
  int savedPolicy_ = 0;
  int savedPriority_ = 0;
  bool raised_ = false;
  long savedSlack_ = -1;     // nanoseconds; -1 when it was left alone
  uint64_t savedSlice_ = 0;  // the fair scheduler's, nanoseconds; 0 when it was left alone
  void* lockedStack_ = nullptr;
  size_t lockedStackLength_ = 0;
  int wakeLatencyRequest_ = -1;  // the open /dev/cpu_dma_latency; -1 when not held
};

// True while the calling thread holds a RealtimeStretch.
bool InRealtimeStretch();

// Locks, once per process, the code and data of the program image and of the C library in
// memory as far as they are touched (MLOCK_ONFAULT): the send path's pages then stay
// resident between frames instead of being read back inside one. True when both were locked.
bool LockSendPathCode();

// One line for the log or a bench: what a stretch can do on this machine, found by trying.
std::string DescribeRealtimeSupport();

}  // namespace vantrel
