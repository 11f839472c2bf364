/*
 * Tests the runner that carries out one reset protocol at a time off the caller's thread, and
 * hands this program's own command text to a worker. GateClock wraps the virtual clock so a test
 * can hold the protocol at its first millisecond sleep, count those sleeps, and then let it go.
 * The fixture's hook queues each handed-over text with its completion callback under a mutex, and
 * RunOwnTextOnWorker later calls the oldest callback on a fresh thread, acting as the worker.
 * RecordingLauncher records launch requests and keystrokes and starts nothing.
 */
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
  // Only millisecond sleeps are counted, not DelayMicroseconds. Each one counts itself and wakes
  // AwaitFirstWait before it may block. The virtual sleep runs after the lock is released, so Open
  // and Waits are never blocked behind it.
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

  // The predicate also covers a sleep that began before this call, so an earlier notification is
  // not lost.
  void AwaitFirstWait() {
    std::unique_lock lock(mutex);
    entered.wait(lock, [this] { return waits > 0; });
  }
  // Clearing held under the lock and notifying all waiters releases the blocked sleep; later
  // sleeps see held false and do not block.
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
  // Tests set this directly before Start, while no sleep can be running yet.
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
    // The protocol reports "File Not Found" for a missing program, so an executable file must
    // exist. RecordingLauncher never runs it.
    std::ofstream(program) << "#!/bin/sh\n";
    chmod(program.c_str(), 0755);
  }
  ~ResetProtocolRunnerThreadTest() override {
    std::filesystem::remove(program);
    ClearError();
  }

  // The command worker: a text handed over waits until the test runs it.
  ResetProtocolHooks::TextDone TakeOwnText() {
    // The queue is first in, first out, and this returns nullptr when it is empty. The "dropped
    // unrun" case discards the result, which destroys the callback without calling it; that must
    // yield outcome 0.
    std::lock_guard lock(mutex);
    if (ownDone.empty()) return nullptr;
    ResetProtocolHooks::TextDone done = std::move(ownDone.front());
    ownDone.erase(ownDone.begin());
    return done;
  }
  // Runs the oldest text handed over on a thread of its own, as the worker would, ending
  // with `result`; the id of that thread.
  std::thread::id RunOwnTextOnWorker(int32_t result) {
    ResetProtocolHooks::TextDone done = TakeOwnText();
    EXPECT_TRUE(done);
    std::thread::id id;
    // done and id are captured by reference; join comes before the return, so both outlive the
    // thread. Resetting done on that thread means the callback is also destroyed there.
    std::thread worker([&] {
      id = std::this_thread::get_id();
      if (done) done(result);
      done = nullptr;  // the worker lets go of it, as after any text
    });
    worker.join();
    return id;
  }
  std::vector<std::string> OwnTexts() {
    std::lock_guard lock(mutex);
    return ownTexts;
  }

  std::filesystem::path program;
  GateClock clock;
  RecordingLauncher launcher{clock};
  std::mutex mutex;  // ownTexts, ownDone
  std::vector<std::string> ownTexts;
  std::vector<ResetProtocolHooks::TextDone> ownDone;
  ResetProtocol protocol{
      clock, launcher, "/opt/vantrel/vantrel",
      ResetProtocolHooks{[this](const std::string& text, ResetProtocolHooks::TextDone done) {
                           std::lock_guard lock(mutex);
                           ownTexts.push_back(text);
                           ownDone.push_back(std::move(done));
                           return true;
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

TEST_F(ResetProtocolRunnerThreadTest, TheOwnCommandGoesToTheWorkerAndStartReturnsAtOnce) {
  std::atomic<int32_t> result{-1};
  std::thread::id doneThread;
  ASSERT_TRUE(runner.Start({"/usr/bin/vantrel", "B1 Off Delay 3000 B1 On", "keys"}, [&](int32_t r) {
    doneThread = std::this_thread::get_id();
    result = r;
  }));
  EXPECT_EQ(OwnTexts(), std::vector<std::string>{"B1 Off Delay 3000 B1 On"});
  EXPECT_EQ(result.load(), -1);  // not run yet
  EXPECT_TRUE(runner.Running());
  // While a text waits with the worker, the runner counts as running, so Start refuses and never
  // calls the new callback.
  EXPECT_FALSE(runner.Start({"vantrel", "A1 ON", ""}, [](int32_t) {}));

  // A worker result of 0 becomes protocol result 1, and the runner's callback runs on the worker's
  // thread, not the test's.
  const std::thread::id worker = RunOwnTextOnWorker(0);
  EXPECT_EQ(result.load(), 1);
  EXPECT_EQ(doneThread, worker);
  EXPECT_FALSE(runner.Running());
  EXPECT_TRUE(launcher.requests.empty());
  EXPECT_EQ(OwnTexts().size(), 1u);
}

TEST_F(ResetProtocolRunnerThreadTest, TheWorkersResultDecidesTheOutcome) {
  struct Case {
    const char* what;
    std::function<void()> runText;  // what the worker does with the text
    int32_t outcome;
  };
  // Worker results 0 and 1 both give outcome 1 and -2 gives 0. Destroying the callback unrun also
  // gives 0.
  const Case cases[] = {
      {"ran", [this] { RunOwnTextOnWorker(0); }, 1},
      {"EXIT met", [this] { RunOwnTextOnWorker(1); }, 1},
      {"failed", [this] { RunOwnTextOnWorker(-2); }, 0},
      {"dropped unrun", [this] { TakeOwnText(); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::atomic<int32_t> result{-1};
    ASSERT_TRUE(runner.Start({"vantrel", "A1 OFF", ""}, [&](int32_t r) { result = r; }));
    c.runText();
    EXPECT_EQ(result.load(), c.outcome);
    // Each case must leave the runner free, or the next case's Start would return false.
    EXPECT_FALSE(runner.Running());  // free for the next reset
  }
}

TEST_F(ResetProtocolRunnerThreadTest, OneProtocolAtATime) {
  // Holding the first sleep keeps the first run in progress while the second Start calls are
  // tried.
  clock.held = true;
  std::atomic<int32_t> first{-1};
  ASSERT_TRUE(runner.Start({program.string(), "", "x"}, [&](int32_t r) { first = r; }));
  clock.AwaitFirstWait();
  EXPECT_TRUE(runner.Running());
  bool secondCalled = false;
  // Neither refused start launches anything or hands over a text; the request count of 1 and the
  // empty OwnTexts check this.
  EXPECT_FALSE(runner.Start({program.string(), "", ""}, [&](int32_t) { secondCalled = true; }));
  EXPECT_FALSE(runner.Start({"vantrel", "A1 OFF", ""}, [&](int32_t) { secondCalled = true; }));
  clock.Open();
  runner.Wait();
  EXPECT_EQ(first.load(), 1);
  EXPECT_FALSE(secondCalled);
  EXPECT_TRUE(OwnTexts().empty());
  EXPECT_EQ(launcher.requests.size(), 1u);
}

TEST_F(ResetProtocolRunnerThreadTest, AStopRequestEndsTheProtocolAtItsNextPause) {
  clock.held = true;
  std::atomic<int32_t> result{-1};
  ASSERT_TRUE(runner.Start({program.string(), "", "secret"}, [&](int32_t r) { result = r; }));
  clock.AwaitFirstWait();
  // The stop arrives while the protocol sits in its first pause. After Open it ends with 0 at
  // once: one sleep, and none of "secret" written.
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
  // The runner thread may finish before this tick returns, so the test counts one success across
  // three ticks rather than fixing its position.
  outcomes.push_back(monitor.SuperviseDownTime());  // starts it; may already have finished
  runner.Wait();
  outcomes.push_back(monitor.SuperviseDownTime());
  outcomes.push_back(monitor.SuperviseDownTime());
  EXPECT_EQ(std::count(outcomes.begin(), outcomes.end(), DownTimeOutcome::kResetSucceeded), 1);
  EXPECT_EQ(outcomes.back(), DownTimeOutcome::kNone);
  EXPECT_EQ(launcher.requests.size(), 1u);

  // This program's own command: the tick only hands it to the worker; a later tick
  // reports how it ended.
  monitor.SetResetProgram("vantrel");
  monitor.SetResetCommand("B1 Off Delay 3000 B1 On");
  monitor.RequestReset();
  // Both ticks give kNone because the text sits queued and unrun.
  EXPECT_EQ(monitor.SuperviseDownTime(), DownTimeOutcome::kNone);
  EXPECT_EQ(monitor.SuperviseDownTime(), DownTimeOutcome::kNone);
  // The failing worker result shows up as kResetFailed at the next tick, and only once.
  RunOwnTextOnWorker(-2);
  EXPECT_EQ(monitor.SuperviseDownTime(), DownTimeOutcome::kResetFailed);
  EXPECT_EQ(monitor.SuperviseDownTime(), DownTimeOutcome::kNone);
  EXPECT_EQ(OwnTexts(), std::vector<std::string>{"B1 Off Delay 3000 B1 On"});
}

}  // namespace
}  // namespace vantrel
