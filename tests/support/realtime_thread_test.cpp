// The stretch changes the calling thread only while it is held, whatever the system allows
// (these tests run both as root and unprivileged), and the real clock keeps its deadlines
// inside one.
#include "support/realtime_thread.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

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
        const std::string text = DescribeRealtimeSupport();
        failures +=
            check(text.find("at normal priority (real-time refused: ") != std::string::npos &&
                      text.find("RLIMIT_RTPRIO 0)") != std::string::npos &&
                      text.find("CPUs may sleep during frames (/dev/cpu_dma_latency: ") !=
                          std::string::npos,
                  text.c_str());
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

}  // namespace
}  // namespace vantrel
