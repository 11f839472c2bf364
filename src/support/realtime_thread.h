// Linux's means of making one thread punctual for a short stretch (a CM17A frame's 40 ms of
// bits) and of putting it back afterwards, kept in one adapter so that no other file
// includes their headers:
//   - timer slack at its minimum, so a sleep ends when asked rather than up to 50 us later;
//   - SCHED_FIFO at a low priority where the system allows it (root, CAP_SYS_NICE, or an
//     RLIMIT_RTPRIO above 0): no process at normal priority can then take the core away
//     mid-frame. Where it is refused the thread goes on at its normal priority; the refusal
//     is remembered, so there is no further attempt and no message per frame;
//   - without it, the shortest slice of the fair scheduler, so that the thread, waking at
//     normal priority, takes the core from a CPU-bound process at once; afterwards the slice
//     is given back to the kernel's default (a slice of 0), not set to the value it read: a
//     set value, even the default's, stays the thread's own and no longer follows the
//     system's setting;
//   - memory: the code the send runs is locked once (see LockSendPathCode) and the thread's
//     stack window is locked for the stretch, so no page fault lands inside a frame. Both
//     stay within RLIMIT_MEMLOCK unless the process may lock without a limit;
//   - where /dev/cpu_dma_latency may be written (root, or a group a udev rule names), a
//     request that the CPUs wake at once: an idle core then polls instead of halting, and a
//     virtual machine's halted core wakes up to milliseconds late. Held for the stretch only;
//     a refusal is remembered like the real-time one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "support/clock.h"

namespace vantrel {

// The priority a stretch runs at: low, above every normal thread and below the kernel's
// own real-time threads (interrupt threads run at 50).
inline constexpr int kStretchFifoPriority = 1;
// The stack a stretch locks below its caller (with the pages at its ends): the waits, the
// line driver and the system calls it makes.
inline constexpr size_t kStretchStackWindowBytes = 32 * 1024;

class RealtimeStretch final : public ClockStretch {
 public:
  RealtimeStretch();
  ~RealtimeStretch() override;
  RealtimeStretch(const RealtimeStretch&) = delete;
  RealtimeStretch& operator=(const RealtimeStretch&) = delete;

  bool RaisedPriority() const { return raised_; }
  // True when the fair scheduler's shortest slice was set for the stretch.
  bool ShortenedSlice() const { return shortenedSlice_; }
  // True when the stack window below the caller is locked for the stretch.
  bool LockedStack() const { return lockedStack_ != nullptr; }

 private:
  int savedPolicy_ = 0;
  int savedPriority_ = 0;
  bool raised_ = false;
  long savedSlack_ = -1;  // nanoseconds; -1 when it was left alone
  bool shortenedSlice_ = false;
  void* lockedStack_ = nullptr;
  size_t lockedStackLength_ = 0;
  int wakeLatencyRequest_ = -1;  // the open /dev/cpu_dma_latency; -1 when not held
};

// True while the calling thread holds a RealtimeStretch.
bool InRealtimeStretch();

// The calling thread's slice in the fair scheduler as the kernel reports it (Linux 6.12 on:
// the thread's own or the default), nanoseconds; 0 where the kernel keeps none per thread or
// the thread runs at a real-time policy.
uint64_t ReportedFairSlice();

// Marks a function the CM17A send path runs inside a stretch: the linker gathers them in one
// section, which LockSendPathCode locks in memory.
#define VANTREL_SEND_PATH [[gnu::section("vantrel_send_path")]]

// Locks, once per process, the pages the send path runs: the functions marked
// VANTREL_SEND_PATH and the C library's functions the waits and the line driver call, so that
// they stay resident between frames instead of being read back inside one. What does not fit
// in RLIMIT_MEMLOCK (less the stack window each stretch locks) is left unlocked, unless the
// process may lock without a limit. True when all of it was locked.
bool LockSendPathCode();

// How much of the send path LockSendPathCode locked, in bytes (0 and 0 before it ran).
struct SendPathMemory {
  size_t wanted = 0;
  size_t locked = 0;
  int refusal = 0;  // the errno of a refused lock; 0 when none was refused
};
SendPathMemory SendPathMemoryLocked();

// What a stretch gets on this machine, found by trying one on the calling thread.
struct RealtimeSupport {
  bool priority = false;       // real-time priority (SCHED_FIFO, or the thread's own)
  int priorityRefusal = 0;     // the errno of its refusal
  long long rtprioLimit = -1;  // RLIMIT_RTPRIO; -1 when unlimited
  bool fairSlice = false;      // the shortest fair slice instead, where refused
  // Bytes of the send path's code and of a stretch's stack window, wanted and locked.
  size_t memoryWanted = 0;
  size_t memoryLocked = 0;
  int memoryRefusal = 0;
  long long memlockLimit = -1;  // RLIMIT_MEMLOCK in bytes; -1 when unlimited
  bool wakeRequest = false;     // the CPU wake-up latency request
  int wakeRefusal = 0;

  bool MemoryComplete() const { return memoryWanted > 0 && memoryLocked >= memoryWanted; }
  bool Complete() const { return priority && MemoryComplete() && wakeRequest; }
};
RealtimeSupport ProbeRealtimeSupport();

// One line for the log or a bench: what a stretch gets, and for what is refused, why.
std::string DescribeRealtimeSupport(const RealtimeSupport& support);
std::string DescribeRealtimeSupport();
// How to grant what was refused, for the program at `programPath`; empty when nothing was.
std::string RealtimeGrantAdvice(const RealtimeSupport& support, const std::string& programPath);
// A word or two for a status line: "real-time", "real-time, partly" or "no real-time".
std::string RealtimeStatusWord(const RealtimeSupport& support);

// The answer a resident program found at its start (ProbeRealtimeSupport), kept for whoever
// shows it later; empty until it is set, and in runs that send no frames.
void KeepRealtimeSupport(const RealtimeSupport& support);
std::optional<RealtimeSupport> KeptRealtimeSupport();

}  // namespace vantrel
