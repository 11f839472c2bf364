#include "internet/reset_protocol_runner.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <thread>

#include "monitor_fakes.h"
#include "recording_launcher.h"
#include "support/error_record.h"

namespace vantrel {
namespace {

// The virtual clock, whose first wait holds until the test lets it go.
class GateClock final : public Clock {
 public:
  int64_t NowMicroseconds() const override { return clock.NowMicroseconds(); }
  void DelayMicroseconds(int64_t microseconds) override { clock.DelayMicroseconds(microseconds); }
  void SleepMilliseconds(int32_t milliseconds) override {
    {
      std::unique_lock lock(mutex);
      ++waits;
      entered.notify_all();
      if (held) opened.wait(lock, [this] { return !held; });
    }
    clock.SleepMilliseconds(milliseconds);
  }
  WallTime LocalTime() const override { return clock.LocalTime(); }

  void AwaitFirstWait() {
    std::unique_lock lock(mutex);
    entered.wait(lock, [this] { return waits > 0; });
  }
  void Open() {
    std::lock_guard lock(mutex);
    held = false;
    opened.notify_all();
  }
  int Waits() {
    std::lock_guard lock(mutex);
    return waits;
  }

  VirtualClock clock;
  std::mutex mutex;
  std::condition_variable entered;
  std::condition_variable opened;
  bool held = false;
  int waits = 0;
};

class ResetProtocolRunnerThreadTest : public ::testing::Test {
 protected:
  ResetProtocolRunnerThreadTest() {
    ClearError();
    program = std::filesystem::temp_directory_path() /
              ("vantrel-runner-" + std::to_string(getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::ofstream(program) << "#!/bin/sh\n";
    chmod(program.c_str(), 0755);
  }
  ~ResetProtocolRunnerThreadTest() override {
    std::filesystem::remove(program);
    ClearError();
  }

  std::filesystem::path program;
  GateClock clock;
  RecordingLauncher launcher{clock};
  std::mutex mutex;  // ownThreads
  std::vector<std::thread::id> ownThreads;
  ResetProtocol protocol{clock, launcher, "/opt/vantrel/vantrel",
                         ResetProtocolHooks{[this](const std::string&) {
                                              std::lock_guard lock(mutex);
                                              ownThreads.push_back(std::this_thread::get_id());
                                              return 1;
                                            },
                                            {}}};
  ResetProtocolRunner runner{protocol};
};

TEST_F(ResetProtocolRunnerThreadTest, TheProtocolRunsOnItsOwnThreadAndReportsItsResult) {
  std::atomic<int32_t> result{-1};
  std::thread::id doneThread;
  ASSERT_TRUE(runner.Start({program.string(), "", "ab"}, [&](int32_t r) {
    doneThread = std::this_thread::get_id();
    result = r;
  }));
  runner.Wait();
  EXPECT_FALSE(runner.Running());
  EXPECT_EQ(result.load(), 1);
  EXPECT_NE(doneThread, std::this_thread::get_id());
  EXPECT_EQ(launcher.Typed(), "ab\r");
  EXPECT_EQ(clock.Waits(), 3 + 3 + 1);  // the fixed pauses, one per key, the last one

  // A failure is a result too; the runner can be used again.
  ASSERT_TRUE(runner.Start({"no-such-reset-program-here", "", ""}, [&](int32_t r) { result = r; }));
  runner.Wait();
  EXPECT_EQ(result.load(), 0);
  EXPECT_EQ(PendingError().text, "File Not Found: \"no-such-reset-program-here\"");
}

TEST_F(ResetProtocolRunnerThreadTest, TheOwnCommandRunsOnTheCallersThreadBeforeStartReturns) {
  int32_t result = -1;
  ASSERT_TRUE(runner.Start({"/usr/bin/vantrel", "A1 OFF", "keys"}, [&](int32_t r) { result = r; }));
  EXPECT_EQ(result, 1);
  ASSERT_EQ(ownThreads.size(), 1u);
  EXPECT_EQ(ownThreads[0], std::this_thread::get_id());
  EXPECT_TRUE(launcher.requests.empty());
  EXPECT_FALSE(runner.Running());
}

TEST_F(ResetProtocolRunnerThreadTest, OneProtocolAtATime) {
  clock.held = true;
  std::atomic<int32_t> first{-1};
  ASSERT_TRUE(runner.Start({program.string(), "", "x"}, [&](int32_t r) { first = r; }));
  clock.AwaitFirstWait();
  EXPECT_TRUE(runner.Running());
  bool secondCalled = false;
  EXPECT_FALSE(runner.Start({program.string(), "", ""}, [&](int32_t) { secondCalled = true; }));
  EXPECT_FALSE(runner.Start({"vantrel", "A1 OFF", ""}, [&](int32_t) { secondCalled = true; }));
  clock.Open();
  runner.Wait();
  EXPECT_EQ(first.load(), 1);
  EXPECT_FALSE(secondCalled);
  EXPECT_TRUE(ownThreads.empty());
  EXPECT_EQ(launcher.requests.size(), 1u);
}

TEST_F(ResetProtocolRunnerThreadTest, AStopRequestEndsTheProtocolAtItsNextPause) {
  clock.held = true;
  std::atomic<int32_t> result{-1};
  ASSERT_TRUE(runner.Start({program.string(), "", "secret"}, [&](int32_t r) { result = r; }));
  clock.AwaitFirstWait();
  runner.RequestStop();
  clock.Open();
  runner.Wait();
  EXPECT_EQ(result.load(), 0);
  EXPECT_EQ(clock.Waits(), 1);
  EXPECT_TRUE(launcher.writes.empty());
}

TEST_F(ResetProtocolRunnerThreadTest, TheMonitorHearsTheOutcomeAtALaterTick) {
  FakeNetworkStatus network;
  FakeConnectionCheck check;
  FakeHttpProbe probe;
  InternetMonitor monitor(clock, network, check, probe);
  monitor.SetInternetDefaults();
  monitor.SetResetHook(runner.MonitorResetHook(monitor));

  monitor.SetResetProgram(program.string());
  monitor.RequestReset();
  std::vector<DownTimeOutcome> outcomes;
  outcomes.push_back(monitor.SuperviseDownTime());  // starts it; may already have finished
  runner.Wait();
  outcomes.push_back(monitor.SuperviseDownTime());
  outcomes.push_back(monitor.SuperviseDownTime());
  EXPECT_EQ(std::count(outcomes.begin(), outcomes.end(), DownTimeOutcome::kResetSucceeded), 1);
  EXPECT_EQ(outcomes.back(), DownTimeOutcome::kNone);
  EXPECT_EQ(launcher.requests.size(), 1u);

  // This program's own command finishes within the tick.
  monitor.SetResetProgram("vantrel");
  monitor.RequestReset();
  EXPECT_EQ(monitor.SuperviseDownTime(), DownTimeOutcome::kResetSucceeded);
  EXPECT_EQ(ownThreads.size(), 1u);
}

}  // namespace
}  // namespace vantrel
