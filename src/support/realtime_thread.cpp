#include "support/realtime_thread.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <pthread.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

// The linker's bounds of the section VANTREL_SEND_PATH fills; null where nothing is in it.
extern "C" {
[[gnu::weak]] extern const char __start_vantrel_send_path[];
[[gnu::weak]] extern const char __stop_vantrel_send_path[];
}

namespace vantrel {
namespace {

// prctl takes 0 as "back to the default", so the least slack there is is 1 ns.
constexpr unsigned long kLeastTimerSlackNanoseconds = 1;
constexpr size_t kStackWindowBytes = kStretchStackWindowBytes;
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

// The kernel's struct sched_attr, first version; its header clashes with the C library's.
struct SchedAttributes {
  uint32_t size = 48;
  uint32_t sched_policy = 0;
  uint64_t sched_flags = 0;
  int32_t sched_nice = 0;
  uint32_t sched_priority = 0;
  uint64_t sched_runtime = 0;
  uint64_t sched_deadline = 0;
  uint64_t sched_period = 0;
};
static_assert(sizeof(SchedAttributes) == 48);

// The calling thread's.
bool ReadSchedAttributes(SchedAttributes& attributes) {
  return syscall(SYS_sched_getattr, 0, &attributes, sizeof attributes, 0) == 0;
}

// Sets the calling thread's slice in the fair scheduler; 0 gives the thread back the kernel's
// default (a thread given a slice keeps it as its own, even one equal to the default, and no
// longer follows the system's setting). True when it was set; false at a real-time policy,
// where the kernel keeps no slice per thread (before Linux 6.12 sched_getattr reports none),
// or when refused. A thread whose slice is shorter than the running thread's takes the core
// as soon as it wakes, instead of waiting out the other's slice (1-3 ms); the request needs
// no privilege.
bool SetFairSlice(uint64_t nanoseconds) {
  SchedAttributes attributes;
  if (!ReadSchedAttributes(attributes)) return false;
  if (attributes.sched_policy != SCHED_OTHER || attributes.sched_runtime == 0) return false;
  attributes.sched_runtime = nanoseconds;
  return syscall(SYS_sched_setattr, 0, &attributes, 0) == 0;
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

// The bytes a stretch locks below its caller, at most: the window and the pages at its ends.
size_t StackWindowLockBytes() {
  return kStackWindowBytes + 2 * PageSize();
}

struct PageRange {
  uintptr_t begin = 0;
  uintptr_t end = 0;
};

PageRange PagesOf(uintptr_t begin, uintptr_t end) {
  const uintptr_t page = PageSize();
  return {begin & ~(page - 1), (end + page - 1) & ~(page - 1)};
}

// The pages of a function of a shared object, as long as its symbol says; one page where
// the symbol gives no size.
PageRange PagesOfFunction(const void* function) {
  const auto address = reinterpret_cast<uintptr_t>(function);
  Dl_info info{};
  void* symbol = nullptr;
  size_t size = 1;
  if (dladdr1(function, &info, &symbol, RTLD_DL_SYMENT) != 0 && symbol != nullptr &&
      reinterpret_cast<uintptr_t>(info.dli_saddr) == address) {
    const auto* entry = static_cast<const ElfW(Sym)*>(symbol);
    if (entry->st_size > 0) size = entry->st_size;
  }
  return PagesOf(address, address + size);
}

// What the send path runs: the marked functions, and the C library's functions under the
// waits (clock_gettime, clock_nanosleep) and the line driver (ioctl); sorted and joined.
std::vector<PageRange> SendPathPages() {
  std::vector<PageRange> ranges;
  const auto begin = reinterpret_cast<uintptr_t>(__start_vantrel_send_path);
  const auto end = reinterpret_cast<uintptr_t>(__stop_vantrel_send_path);
  if (begin != 0 && end > begin) ranges.push_back(PagesOf(begin, end));
  for (const void* function :
       {reinterpret_cast<const void*>(&clock_gettime),
        reinterpret_cast<const void*>(&clock_nanosleep), reinterpret_cast<const void*>(&ioctl)})
    ranges.push_back(PagesOfFunction(function));
  std::sort(ranges.begin(), ranges.end(),
            [](const PageRange& a, const PageRange& b) { return a.begin < b.begin; });
  std::vector<PageRange> joined;
  for (const PageRange& range : ranges) {
    if (!joined.empty() && range.begin <= joined.back().end)
      joined.back().end = std::max(joined.back().end, range.end);
    else
      joined.push_back(range);
  }
  return joined;
}

// A number from a "Name:  value" line of /proc/self/status, read in `base`; -1 when absent.
long long ProcessStatusNumber(const char* name, int base) {
  std::FILE* status = std::fopen("/proc/self/status", "re");
  if (status == nullptr) return -1;
  long long value = -1;
  char line[256];
  const size_t length = std::strlen(name);
  while (std::fgets(line, sizeof line, status) != nullptr) {
    if (std::strncmp(line, name, length) == 0 && line[length] == ':') {
      value = std::strtoll(line + length + 1, nullptr, base);
      break;
    }
  }
  std::fclose(status);
  return value;
}

// The bytes this process may still lock: RLIMIT_MEMLOCK less what it has locked already;
// SIZE_MAX when the limit is infinite or the process has CAP_IPC_LOCK, which it does not bind.
size_t MemoryLockBudget() {
  rlimit limit{};
  if (getrlimit(RLIMIT_MEMLOCK, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return SIZE_MAX;
  constexpr int kCapIpcLock = 14;
  const long long capabilities = ProcessStatusNumber("CapEff", 16);
  if (capabilities > 0 && (capabilities >> kCapIpcLock & 1) != 0) return SIZE_MAX;
  const long long lockedKib = ProcessStatusNumber("VmLck", 10);
  const size_t locked = lockedKib > 0 ? static_cast<size_t>(lockedKib) * 1024 : 0;
  return limit.rlim_cur > locked ? limit.rlim_cur - locked : 0;
}

long long LimitOrUnlimited(int resource) {
  rlimit limit{};
  if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return -1;
  return static_cast<long long>(limit.rlim_cur);
}

std::once_flag sendPathOnce;
SendPathMemory sendPath;

std::mutex keptMutex;
std::optional<RealtimeSupport> kept;

std::string Kibibytes(size_t bytes) {
  return std::to_string((bytes + 1023) / 1024) + " KiB";
}

}  // namespace

uint64_t ReportedFairSlice() {
  SchedAttributes attributes;
  if (!ReadSchedAttributes(attributes)) return 0;
  return attributes.sched_policy == SCHED_OTHER ? attributes.sched_runtime : 0;
}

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
  shortenedSlice_ = SetFairSlice(kShortestFairSliceNanoseconds);
}

RealtimeStretch::~RealtimeStretch() {
  --stretchDepth;
  if (raised_) {
    sched_param saved{};
    saved.sched_priority = savedPriority_;
    pthread_setschedparam(pthread_self(), savedPolicy_, &saved);
  }
  if (shortenedSlice_) SetFairSlice(0);  // the kernel's default, not a slice of its own
  if (lockedStack_ != nullptr) munlock(lockedStack_, lockedStackLength_);
  if (wakeLatencyRequest_ >= 0) close(wakeLatencyRequest_);
  if (savedSlack_ > 0) prctl(PR_SET_TIMERSLACK, static_cast<unsigned long>(savedSlack_), 0, 0, 0);
}

bool InRealtimeStretch() {
  return stretchDepth > 0;
}

bool LockSendPathCode() {
  std::call_once(sendPathOnce, [] {
    // Room is kept for the stack window every stretch locks.
    size_t budget = MemoryLockBudget();
    if (budget != SIZE_MAX)
      budget = budget > StackWindowLockBytes() ? budget - StackWindowLockBytes() : 0;
    const uintptr_t page = PageSize();
    for (const PageRange& range : SendPathPages()) {
      const size_t length = range.end - range.begin;
      sendPath.wanted += length;
      const size_t take = std::min(length, budget) & ~(page - 1);
      if (take < length) sendPath.refusal = ENOMEM;
      if (take == 0) continue;
      if (mlock(reinterpret_cast<void*>(range.begin), take) != 0) {
        sendPath.refusal = errno;
        continue;
      }
      sendPath.locked += take;
      if (budget != SIZE_MAX) budget -= take;
    }
  });
  return sendPath.wanted > 0 && sendPath.locked == sendPath.wanted;
}

SendPathMemory SendPathMemoryLocked() {
  LockSendPathCode();
  return sendPath;
}

RealtimeSupport ProbeRealtimeSupport() {
  RealtimeSupport support;
  const SendPathMemory code = SendPathMemoryLocked();
  support.rtprioLimit = LimitOrUnlimited(RLIMIT_RTPRIO);
  support.memlockLimit = LimitOrUnlimited(RLIMIT_MEMLOCK);
  sched_param current{};
  int policy = 0;
  pthread_getschedparam(pthread_self(), &policy, &current);
  const RealtimeStretch probe;  // asks for every right a frame asks for
  support.priority = policy == SCHED_FIFO || policy == SCHED_RR || probe.RaisedPriority();
  support.priorityRefusal = support.priority ? 0 : std::max(fifoAnswer.load(), 0);
  support.fairSlice = probe.ShortenedSlice();
  support.memoryWanted = code.wanted + StackWindowLockBytes();
  support.memoryLocked = code.locked + (probe.LockedStack() ? StackWindowLockBytes() : 0);
  support.memoryRefusal = code.refusal != 0 ? code.refusal : (probe.LockedStack() ? 0 : ENOMEM);
  const int wakeLatency = wakeLatencyAnswer.load();
  support.wakeRequest = wakeLatency == 0;
  support.wakeRefusal = std::max(wakeLatency, 0);
  return support;
}

std::string DescribeRealtimeSupport(const RealtimeSupport& support) {
  std::string text;
  if (support.priority) {
    text = "CM17A frames at real-time priority";
  } else {
    text = "CM17A frames at normal priority (real-time refused: ";
    text += support.priorityRefusal > 0 ? std::strerror(support.priorityRefusal) : "not tried";
    text += ", RLIMIT_RTPRIO ";
    text += support.rtprioLimit < 0 ? "unlimited" : std::to_string(support.rtprioLimit);
    text += support.fairSlice ? "; shortest fair slice instead)" : ")";
  }
  if (support.MemoryComplete()) {
    text += ", send path locked in memory (" + Kibibytes(support.memoryWanted) + ")";
  } else {
    text += support.memoryLocked > 0 ? ", send path partly locked in memory ("
                                     : ", send path not locked in memory (";
    text += Kibibytes(support.memoryLocked) + " of " + Kibibytes(support.memoryWanted) +
            ", RLIMIT_MEMLOCK " +
            (support.memlockLimit < 0 ? std::string("unlimited")
                                      : Kibibytes(static_cast<size_t>(support.memlockLimit)));
    if (support.memoryRefusal > 0) text += std::string(": ") + std::strerror(support.memoryRefusal);
    text += ')';
  }
  if (support.wakeRequest) {
    text += ", CPUs kept from sleeping during frames";
  } else {
    text += ", CPUs may sleep during frames (";
    text += kWakeLatencyDevice;
    text += ": ";
    text += support.wakeRefusal > 0 ? std::strerror(support.wakeRefusal) : "not tried";
    text += ')';
  }
  return text;
}

std::string DescribeRealtimeSupport() {
  return DescribeRealtimeSupport(ProbeRealtimeSupport());
}

std::string RealtimeGrantAdvice(const RealtimeSupport& support, const std::string& programPath) {
  std::string advice;
  const bool memory = !support.MemoryComplete();
  if (!support.priority || memory) {
    std::string capabilities;
    std::string limits;
    if (!support.priority) {
      capabilities = "cap_sys_nice";
      limits = "rtprio " + std::to_string(kStretchFifoPriority);
    }
    if (memory) {
      capabilities += capabilities.empty() ? "cap_ipc_lock" : ",cap_ipc_lock";
      // Room beside the send path for what the process locks otherwise.
      limits += limits.empty() ? "memlock " : " and memlock ";
      limits += std::to_string((support.memoryWanted + 1023) / 1024 + 64);
    }
    advice = "sudo setcap " + capabilities + "+ep " + programPath + ", or " + limits +
             " for the user in /etc/security/limits.conf (then log in again)";
  }
  if (!support.wakeRequest) {
    if (!advice.empty()) advice += "; ";
    advice += std::string("write access to ") + kWakeLatencyDevice +
              " for a group of the user (a udev rule: KERNEL==\"cpu_dma_latency\", "
              "GROUP=\"<group>\", MODE=\"0660\")";
  }
  return advice.empty() ? advice : "to grant: " + advice;
}

std::string RealtimeStatusWord(const RealtimeSupport& support) {
  if (support.Complete()) return "real-time";
  return support.priority ? "real-time, partly" : "no real-time";
}

void KeepRealtimeSupport(const RealtimeSupport& support) {
  const std::lock_guard lock(keptMutex);
  kept = support;
}

std::optional<RealtimeSupport> KeptRealtimeSupport() {
  const std::lock_guard lock(keptMutex);
  return kept;
}

}  // namespace vantrel
