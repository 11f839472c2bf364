// The stretch changes the calling thread only while it is held, whatever the system allows
// (these tests run both as root and unprivileged), and the real clock keeps its deadlines
// inside one.
#include "support/realtime_thread.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "support/clock.h"
#include "unprivileged_process.h"

namespace vantrel {
namespace {

struct ThreadState {
  int policy = -1;
  int priority = -1;
  int slack = -1;
  long long slice = -1;  // the fair scheduler's, nanoseconds; -1 where the kernel shows none
  int wakeRequests = 0;  // descriptors of this process open on /dev/cpu_dma_latency
};

int OpenWakeLatencyRequests() {
  int count = 0;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
    std::error_code unreadable;
    if (std::filesystem::read_symlink(entry.path(), unreadable) == "/dev/cpu_dma_latency") ++count;
  }
  return count;
}

long long FairSliceOfThisThread() {
  std::ifstream sched("/proc/thread-self/sched");
  for (std::string line; std::getline(sched, line);) {
    if (line.rfind("se.slice", 0) == 0) return std::atoll(line.substr(line.find(':') + 1).c_str());
  }
  return -1;
}

ThreadState StateOfThisThread() {
  ThreadState state;
  sched_param param{};
  pthread_getschedparam(pthread_self(), &state.policy, &param);
  state.priority = param.sched_priority;
  state.slack = prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0);
  state.slice = FairSliceOfThisThread();
  state.wakeRequests = OpenWakeLatencyRequests();
  return state;
}

TEST(RealtimeStretchTest, HoldsTheThreadOnlyWhileItLasts) {
  const ThreadState before = StateOfThisThread();
  ASSERT_EQ(before.policy, SCHED_OTHER);
  ASSERT_GT(before.slack, 1);
  EXPECT_FALSE(InRealtimeStretch());
  {
    RealtimeStretch stretch;
    EXPECT_TRUE(InRealtimeStretch());
    const ThreadState during = StateOfThisThread();
    EXPECT_LE(during.slack, 1);  // a real-time thread has none at all
    // Where the system lets this process ask, the CPUs are kept awake for the stretch.
    EXPECT_EQ(during.wakeRequests, access("/dev/cpu_dma_latency", W_OK) == 0 ? 1 : 0);
    if (stretch.RaisedPriority()) {
      EXPECT_EQ(during.policy, SCHED_FIFO);
      EXPECT_EQ(during.priority, kStretchFifoPriority);
    } else {
      EXPECT_EQ(during.policy, SCHED_OTHER);
    }
    {
      // A stretch inside another leaves the thread to the outer one.
      RealtimeStretch inner;
      EXPECT_FALSE(inner.RaisedPriority());
    }
    EXPECT_TRUE(InRealtimeStretch());
    const ThreadState afterInner = StateOfThisThread();
    EXPECT_EQ(afterInner.policy, during.policy);
    EXPECT_EQ(afterInner.slack, during.slack);
  }
  EXPECT_FALSE(InRealtimeStretch());
  const ThreadState after = StateOfThisThread();
  EXPECT_EQ(after.policy, before.policy);
  EXPECT_EQ(after.priority, before.priority);
  EXPECT_EQ(after.slack, before.slack);
  EXPECT_EQ(after.slice, before.slice);
  EXPECT_EQ(after.wakeRequests, 0);
}

// Where real-time priority is refused, every stretch still gets the least timer slack and the
// shortest fair slice (where the kernel keeps one per thread), leaves the thread at its normal
// priority, and puts both back; the refusal is told once, in the description.
TEST(RealtimeStretchDeathTest, RefusedPriorityLeavesTheThreadNormal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process: no answer remembered
  const auto check = [](bool ok, const char* what) {
    if (!ok) std::fprintf(stderr, "failed: %s\n", what);
    return ok ? 0 : 1;
  };
  EXPECT_EXIT(
      {
        if (!BecomeUnprivileged()) _exit(check(false, "dropping privileges"));
        const ThreadState before = StateOfThisThread();
        int failures = 0;
        for (int frame = 0; frame < 2; ++frame) {
          RealtimeStretch stretch;
          const ThreadState during = StateOfThisThread();
          failures += check(!stretch.RaisedPriority(), "priority raised");
          failures += check(during.policy == SCHED_OTHER, "policy changed");
          failures += check(during.slack == 1, "slack not at its least");
          failures += check(before.slice < 0 || during.slice == 100'000, "slice not at its least");
          failures += check(during.wakeRequests == 0, "wake-up request held without the right");
        }
        const ThreadState after = StateOfThisThread();
        failures += check(after.slack == before.slack, "slack not put back");
        failures += check(after.slice == before.slice, "slice not put back");
        const RealtimeSupport support = ProbeRealtimeSupport();
        const std::string text = DescribeRealtimeSupport(support);
        failures +=
            check(text.find("at normal priority (real-time refused: Operation not permitted, "
                            "RLIMIT_RTPRIO 0") != std::string::npos &&
                      text.find("CPUs may sleep during frames (/dev/cpu_dma_latency: ") !=
                          std::string::npos,
                  text.c_str());
        const std::string advice = RealtimeGrantAdvice(support, "/usr/bin/vantrel");
        failures += check(advice.find("setcap cap_sys_nice") != std::string::npos &&
                              advice.find("+ep /usr/bin/vantrel") != std::string::npos &&
                              advice.find("rtprio 1") != std::string::npos &&
                              advice.find("/dev/cpu_dma_latency") != std::string::npos,
                          advice.c_str());
        failures += check(RealtimeStatusWord(support) == "no real-time", "status word");
        std::fflush(stderr);
        _exit(failures);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(RealtimeStretchTest, DescribesWhatThisMachineAllows) {
  const std::string text = DescribeRealtimeSupport();
  EXPECT_EQ(text.rfind("CM17A frames at ", 0), 0u) << text;
  EXPECT_NE(text.find("memory"), std::string::npos) << text;
  EXPECT_EQ(StateOfThisThread().policy, SCHED_OTHER);  // the probe put the thread back
}

// Inside a stretch the real clock sleeps up to a short tail before each deadline; it must
// still never return before the deadline, whatever the tail.
TEST(RealtimeStretchTest, RealClockNeverWakesBeforeADeadline) {
  for (int64_t tail : {int64_t{0}, int64_t{150}, int64_t{2'000}}) {
    RealClock clock(tail);
    const std::unique_ptr<ClockStretch> stretch = clock.BeginPreciseStretch();
    ASSERT_NE(stretch, nullptr);
    EXPECT_TRUE(InRealtimeStretch());
    const int64_t start = clock.NowMicroseconds();
    for (int64_t offset : {-50, 0, 120, 500, 1'000, 4'000}) {
      const int64_t deadline = start + offset;
      clock.WaitUntilMicroseconds(deadline);
      EXPECT_GE(clock.NowMicroseconds(), deadline) << "tail " << tail << " offset " << offset;
    }
  }
  EXPECT_FALSE(InRealtimeStretch());
}

// The kernel's list of tasks (debugfs sched/debug), opened where it is mounted or, for root,
// from a debugfs mounted in a mount namespace of this process's own (seen by nobody else).
// Only there does a thread show whether its fair slice is its own or the default.
int OpenSchedulerDebug() {
  const int fd = open("/sys/kernel/debug/sched/debug", O_RDONLY | O_CLOEXEC);
  if (fd >= 0) return fd;
  if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    return -1;
  char directory[] = "/tmp/vantrel-debugfs-XXXXXX";
  if (mkdtemp(directory) == nullptr) return -1;
  int opened = -1;
  if (mount("debugfs", directory, "debugfs", 0, nullptr) == 0) {
    opened = open((std::string(directory) + "/sched/debug").c_str(), O_RDONLY | O_CLOEXEC);
    umount2(directory, MNT_DETACH);  // the open file keeps it
  }
  rmdir(directory);
  return opened;
}

// 1 when the thread named `name` with id `tid` has a fair slice of its own: the list marks it
// with an 'S' between its deadline and its slice (task, PID, vruntime, eligible, deadline).
// 0 when it has the default, -1 when the thread is not listed.
int HasOwnFairSlice(int schedulerDebug, const std::string& name, pid_t tid) {
  std::string text;
  char buffer[65536];
  lseek(schedulerDebug, 0, SEEK_SET);
  for (ssize_t got; (got = read(schedulerDebug, buffer, sizeof buffer)) > 0;)
    text.append(buffer, static_cast<size_t>(got));
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::vector<std::string> fields;
    for (std::string word; words >> word;)
      fields.push_back(word);
    for (size_t i = 0; i + 5 < fields.size(); ++i) {
      if (fields[i] == name && fields[i + 1] == std::to_string(tid)) return fields[i + 5] == "S";
    }
  }
  return -1;
}

bool CanReadOwnFairSlice() {
  const pid_t child = fork();
  if (child == 0) _exit(OpenSchedulerDebug() >= 0 ? 0 : 1);
  int status = 0;
  return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

// A stretch refused real-time priority gives the thread the fair scheduler's shortest slice
// and then gives it back as the kernel's default: the thread has no slice of its own
// afterwards, so it follows the system's setting again. Setting the value it had would show
// the same number but leave the slice the thread's own.
TEST(RealtimeStretchDeathTest, GivesTheFairSliceBackToTheKernel) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  if (ReportedFairSlice() == 0)
    GTEST_SKIP() << "this kernel keeps no fair-scheduler slice per thread (Linux 6.12 on)";
  if (!CanReadOwnFairSlice())
    GTEST_SKIP() << "whether a slice is a thread's own shows only in debugfs sched/debug, which "
                    "is not mounted and this process may not mount";
  const auto check = [](bool ok, const std::string& what) {
    if (!ok) std::fprintf(stderr, "failed: %s\n", what.c_str());
    return ok ? 0 : 1;
  };
  EXPECT_EXIT(
      {
        const int schedulerDebug = OpenSchedulerDebug();
        if (schedulerDebug < 0) _exit(check(false, "opening sched/debug"));
        if (!BecomeUnprivileged()) _exit(check(false, "dropping privileges"));
        const char* name = "vantrel-slice";
        prctl(PR_SET_NAME, name, 0, 0, 0);
        const pid_t tid = gettid();
        const uint64_t defaultSlice = ReportedFairSlice();
        int failures = check(HasOwnFairSlice(schedulerDebug, name, tid) == 0, "own slice before");
        for (int frame = 0; frame < 2; ++frame) {
          {
            RealtimeStretch stretch;
            failures += check(stretch.ShortenedSlice(), "slice not shortened");
            failures += check(ReportedFairSlice() == 100'000,
                              "slice " + std::to_string(ReportedFairSlice()) + " in a stretch");
            failures += check(HasOwnFairSlice(schedulerDebug, name, tid) == 1,
                              "the shortened slice not shown as the thread's own");
          }
          failures += check(ReportedFairSlice() == defaultSlice,
                            "slice " + std::to_string(ReportedFairSlice()) + " after, not " +
                                std::to_string(defaultSlice));
          failures += check(HasOwnFairSlice(schedulerDebug, name, tid) == 0,
                            "the slice given back is still the thread's own");
        }
        std::fflush(stderr);
        _exit(failures);
      },
      ::testing::ExitedWithCode(0), "");
}

// Locked memory (a VmLck line of /proc/self/status), bytes.
size_t LockedBytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmLck:", 0) == 0) return std::stoull(line.substr(6)) * 1024;
  }
  return 0;
}

// True where mlock answers success without locking anything: the sanitizers put a stand-in
// in its place, under which no limit can be seen.
bool MlockIsAStandIn() {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  std::unique_ptr<void, decltype(&std::free)> buffer(std::aligned_alloc(page, page), &std::free);
  std::memset(buffer.get(), 1, page);
  const size_t before = LockedBytes();
  if (mlock(buffer.get(), page) != 0) return false;
  const bool locked = LockedBytes() > before;
  munlock(buffer.get(), page);
  return !locked;
}

// In a child process: the probe and a stretch with RLIMIT_MEMLOCK at `limit` and no right to
// pass it; the number of checks that failed.
int LockWithin(size_t limit, const std::string& says, bool whole, size_t stackAndOnePage) {
  const auto check = [](bool ok, const std::string& what) {
    if (!ok) std::fprintf(stderr, "failed: %s\n", what.c_str());
    return ok ? 0 : 1;
  };
  // Unprivileged first: without CAP_IPC_LOCK the limit binds.
  if (!BecomeUnprivileged()) return check(false, "dropping privileges");
  const rlimit lowered{limit, limit};
  if (setrlimit(RLIMIT_MEMLOCK, &lowered) != 0) return check(false, "setrlimit");
  const RealtimeSupport support = ProbeRealtimeSupport();
  const std::string text = DescribeRealtimeSupport(support);
  int failures = check(LockedBytes() <= limit, "locked beyond the limit");
  failures += check(text.find(says) != std::string::npos, text);
  failures += check(support.MemoryComplete() == whole, "complete: " + text);
  failures += check(support.memoryLocked <= limit, "counted beyond the limit");
  failures += check(support.memoryWanted > stackAndOnePage, "send path of one page");
  {
    RealtimeStretch stretch;
    failures += check(LockedBytes() <= limit, "locked beyond the limit in a stretch");
    failures += check(stretch.LockedStack() == (limit > 0), "stack window");
  }
  const std::string advice = RealtimeGrantAdvice(support, "/usr/bin/vantrel");
  failures += check((advice.find("cap_ipc_lock") != std::string::npos) != whole, advice);
  std::fflush(stderr);
  return failures;
}

// With RLIMIT_MEMLOCK lowered and no right to pass it, the send path and the stack window are
// locked only as far as the limit goes, and the description says how far.
TEST(RealtimeStretchDeathTest, LocksOnlyWithinTheMemoryLimit) {
  if (MlockIsAStandIn()) GTEST_SKIP() << "mlock answers success here without locking (a sanitizer)";
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process: nothing locked yet
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  // The stack window with the pages at its ends, and one page of the send path's code.
  const size_t stackAndOnePage = kStretchStackWindowBytes + 3 * page;
  struct Case {
    const char* name;
    size_t limit;
    const char* says;
    bool whole;
  };
  for (const Case& c :
       {Case{"nothing", 0, ", send path not locked in memory (0 KiB of ", false},
        Case{"part", stackAndOnePage, ", send path partly locked in memory (", false},
        Case{"enough", 8u << 20, ", send path locked in memory (", true}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EXIT(_exit(LockWithin(c.limit, c.says, c.whole, stackAndOnePage)),
                ::testing::ExitedWithCode(0), "");
  }
}

}  // namespace
}  // namespace vantrel
