#include "support/realtime_thread.h"

#include <fcntl.h>
#include <link.h>
#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace vantrel {
namespace {

// prctl takes 0 as "back to the default", so the least slack there is is 1 ns.
constexpr unsigned long kLeastTimerSlackNanoseconds = 1;
// Below the sending frame: the waits, the line driver and the system calls it makes.
constexpr size_t kStackWindowBytes = 32 * 1024;
constexpr size_t kStackTouchStride = 256;

// The least slice the fair scheduler grants on request (Linux 6.12 on).
constexpr uint64_t kShortestFairSliceNanoseconds = 100'000;

// What the system answered when a right was last asked for: kUntried, 0 when it was granted,
// or the errno of its refusal. A refusal is remembered: the right is not asked for again.
constexpr int kUntried = -1;
std::atomic<int> fifoAnswer{kUntried};
std::atomic<int> wakeLatencyAnswer{kUntried};

// The kernel's CPU wake-up latency request: held while the descriptor is open.
constexpr const char* kWakeLatencyDevice = "/dev/cpu_dma_latency";

thread_local int stretchDepth = 0;

uintptr_t PageSize() {
  static const uintptr_t size = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  return size;
}

// Touches a window of stack below its caller, so that the pages exist, and locks it with the
// page above. Out of line: the window has to lie below the frame that goes on to send.
[[gnu::noinline]] void LockStackWindow(void*& begin, size_t& length) {
  volatile char window[kStackWindowBytes];
  for (size_t i = 0; i < kStackWindowBytes; i += kStackTouchStride)
    window[i] = 0;
  const uintptr_t page = PageSize();
  const uintptr_t low = reinterpret_cast<uintptr_t>(&window[0]) & ~(page - 1);
  const uintptr_t high =
      (reinterpret_cast<uintptr_t>(&window[kStackWindowBytes - 1]) + 2 * page) & ~(page - 1);
  void* const start = reinterpret_cast<void*>(low);
  if (mlock(start, high - low) == 0) {
    begin = start;
    length = high - low;
  }
}

// Sets the calling thread's slice in the fair scheduler and returns the one it had, or 0
// when the kernel keeps no slice per thread or refused. A thread whose slice is shorter than
// the running thread's takes the core as soon as it wakes, instead of waiting out the other's
// slice (1-3 ms); the request needs no privilege.
uint64_t SetFairSlice(uint64_t nanoseconds) {
  // The kernel's struct sched_attr, first version; its header clashes with the C library's.
  struct {
    uint32_t size = 48;
    uint32_t sched_policy = 0;
    uint64_t sched_flags = 0;
    int32_t sched_nice = 0;
    uint32_t sched_priority = 0;
    uint64_t sched_runtime = 0;
    uint64_t sched_deadline = 0;
    uint64_t sched_period = 0;
  } attributes;
  static_assert(sizeof attributes == 48);
  if (syscall(SYS_sched_getattr, 0, &attributes, sizeof attributes, 0) != 0) return 0;
  const uint64_t previous = attributes.sched_runtime;
  if (attributes.sched_policy != SCHED_OTHER || previous == 0) return 0;
  attributes.sched_runtime = nanoseconds;
  return syscall(SYS_sched_setattr, 0, &attributes, 0) == 0 ? previous : 0;
}

struct ImageSearch {
  uintptr_t address = 0;
  bool found = false;
  bool locked = true;
};

// Locks every loaded segment of the object that holds `search->address`.
int LockObjectHolding(dl_phdr_info* info, size_t, void* data) {
  auto* search = static_cast<ImageSearch*>(data);
  bool holds = false;
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& segment = info->dlpi_phdr[i];
    if (segment.p_type != PT_LOAD) continue;
    const uintptr_t start = info->dlpi_addr + segment.p_vaddr;
    if (search->address >= start && search->address < start + segment.p_memsz) holds = true;
  }
  if (!holds) return 0;
  search->found = true;
  const uintptr_t page = PageSize();
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& segment = info->dlpi_phdr[i];
    if (segment.p_type != PT_LOAD || segment.p_memsz == 0) continue;
    const uintptr_t start = (info->dlpi_addr + segment.p_vaddr) & ~(page - 1);
    const uintptr_t end =
        (info->dlpi_addr + segment.p_vaddr + segment.p_memsz + page - 1) & ~(page - 1);
    if (mlock2(reinterpret_cast<void*>(start), end - start, MLOCK_ONFAULT) != 0)
      search->locked = false;
  }
  return 1;
}

// Asks that the CPUs wake at once (no latency at all) for as long as the returned descriptor
// is open; -1 when the system does not let this process ask.
int RequestImmediateWakeUps() {
  if (wakeLatencyAnswer.load() > 0) return -1;
  const int fd = open(kWakeLatencyDevice, O_WRONLY | O_CLOEXEC);
  const int32_t microseconds = 0;
  if (fd >= 0 && write(fd, &microseconds, sizeof microseconds) == sizeof microseconds) {
    wakeLatencyAnswer = 0;
    return fd;
  }
  wakeLatencyAnswer = errno != 0 ? errno : EIO;
  if (fd >= 0) close(fd);
  return -1;
}

bool LockImageHolding(const void* address) {
  ImageSearch search;
  search.address = reinterpret_cast<uintptr_t>(address);
  dl_iterate_phdr(LockObjectHolding, &search);
  return search.found && search.locked;
}

}  // namespace

RealtimeStretch::RealtimeStretch() {
  if (stretchDepth++ > 0) return;  // the outermost stretch does it all
  const int slack = prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0);
  if (slack > 0 && prctl(PR_SET_TIMERSLACK, kLeastTimerSlackNanoseconds, 0, 0, 0) == 0)
    savedSlack_ = slack;
  LockStackWindow(lockedStack_, lockedStackLength_);
  wakeLatencyRequest_ = RequestImmediateWakeUps();
  sched_param current{};
  int policy = 0;
  if (pthread_getschedparam(pthread_self(), &policy, &current) != 0) return;
  if (policy == SCHED_FIFO || policy == SCHED_RR) return;  // already real-time: leave it be
  if (fifoAnswer.load() <= 0) {
    sched_param raised{};
    raised.sched_priority = kStretchFifoPriority;
    const int error = pthread_setschedparam(pthread_self(), SCHED_FIFO, &raised);
    if (error == 0) {
      raised_ = true;
      savedPolicy_ = policy;
      savedPriority_ = current.sched_priority;
      fifoAnswer = 0;
      return;
    }
    if (error == EPERM) fifoAnswer = error;
  }
  savedSlice_ = SetFairSlice(kShortestFairSliceNanoseconds);
}

RealtimeStretch::~RealtimeStretch() {
  --stretchDepth;
  if (raised_) {
    sched_param saved{};
    saved.sched_priority = savedPriority_;
    pthread_setschedparam(pthread_self(), savedPolicy_, &saved);
  }
  if (savedSlice_ != 0) SetFairSlice(savedSlice_);
  if (lockedStack_ != nullptr) munlock(lockedStack_, lockedStackLength_);
  if (wakeLatencyRequest_ >= 0) close(wakeLatencyRequest_);
  if (savedSlack_ > 0) prctl(PR_SET_TIMERSLACK, static_cast<unsigned long>(savedSlack_), 0, 0, 0);
}

bool InRealtimeStretch() {
  return stretchDepth > 0;
}

bool LockSendPathCode() {
  static const bool locked = [] {
    // This file's image holds the clock and the line driver; the C library the system
    // calls they make.
    const bool own = LockImageHolding(reinterpret_cast<const void*>(&LockImageHolding));
    const bool library = LockImageHolding(reinterpret_cast<const void*>(&clock_nanosleep));
    return own && library;
  }();
  return locked;
}

std::string DescribeRealtimeSupport() {
  std::string text;
  sched_param current{};
  int policy = 0;
  pthread_getschedparam(pthread_self(), &policy, &current);
  if (policy == SCHED_FIFO || policy == SCHED_RR) {
    text = "CM17A frames at the thread's own real-time priority";
  } else {
    RealtimeStretch probe;
    if (probe.RaisedPriority()) {
      text = "CM17A frames at real-time priority (SCHED_FIFO " +
             std::to_string(kStretchFifoPriority) + ")";
    } else {
      rlimit limit{};
      getrlimit(RLIMIT_RTPRIO, &limit);
      text = "CM17A frames at normal priority (real-time refused: ";
      const int refusal = fifoAnswer.load();
      text += refusal > 0 ? std::strerror(refusal) : "not tried";
      text += ", RLIMIT_RTPRIO ";
      text += limit.rlim_cur == RLIM_INFINITY ? "unlimited" : std::to_string(limit.rlim_cur);
      text += ')';
    }
  }
  text += LockSendPathCode() ? ", send path locked in memory"
                             : ", send path not locked in memory (RLIMIT_MEMLOCK too low)";
  {
    RealtimeStretch probe;  // tries the wake-up request once, if no stretch has
  }
  const int wakeLatency = wakeLatencyAnswer.load();
  if (wakeLatency == 0) {
    text += ", CPUs kept from sleeping during frames";
  } else {
    text += ", CPUs may sleep during frames (";
    text += kWakeLatencyDevice;
    text += ": ";
    text += wakeLatency > 0 ? std::strerror(wakeLatency) : "not tried";
    text += ')';
  }
  return text;
}

}  // namespace vantrel
