// The probe's notifications arrive on other threads while the tick and the commands change
// the monitor: every update must stay whole.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

#include "internet/internet_monitor.h"
#include "monitor_fakes.h"

namespace vantrel {
namespace {

class InternetMonitorThreadTest : public ::testing::Test {
 protected:
  InternetMonitorThreadTest() { monitor.SetInternetDefaults(); }

  VirtualClock clock;
  FakeNetworkStatus network;
  FakeConnectionCheck check;
  FakeHttpProbe probe;
  InternetMonitor monitor{clock, network, check, probe};
};

// Each URL gets its own thread. The 100 repeated connect and response events per URL must count
// once, and each completion once, so all five show Up and nothing stays pending.
TEST_F(InternetMonitorThreadTest, NotificationsFromManyThreadsAreAllCounted) {
  monitor.StartInternetTest();
  std::vector<std::thread> threads;
  for (int32_t i = 0; i < kTestUrlCount; ++i) {
    threads.emplace_back([this, i] {
      probe.Emit(i, ProbeEvent::kHandleCreated);
      for (int repeat = 0; repeat < 100; ++repeat) {
        probe.Emit(i, ProbeEvent::kConnectedToServer);
        probe.Emit(i, ProbeEvent::kResponseReceived);
      }
      probe.Emit(i, ProbeEvent::kRequestComplete);
    });
  }
  for (std::thread& thread : threads)
    thread.join();
  EXPECT_EQ(monitor.InternetStateText(), "Up (5)");
  EXPECT_EQ(monitor.PendingRequests(), 0);
}

TEST_F(InternetMonitorThreadTest, TestsStartAndCloseWhileNotificationsArrive) {
  // These are the states the tick may read while switches and tests change under it. Any other
  // state, or a count outside 0 to 5, counts as an oddity.
  const std::set<uint32_t> states = {0x00, 0x10, 0x11, 0x09, 0x01, 0x05};
  std::atomic<bool> stop{false};
  std::atomic<int> oddities{0};

  std::vector<std::thread> threads;
  for (int32_t i = 0; i < kTestUrlCount; ++i) {
    threads.emplace_back([&, i] {
      while (!stop.load()) {
        // Emit reads the latest probe start, so each worker waits until some test has started the
        // probe.
        if (probe.StartCount() == 0) continue;
        probe.Emit(i, ProbeEvent::kHandleCreated);
        probe.Emit(i, i % 2 == 0 ? ProbeEvent::kResponseReceived : ProbeEvent::kRequestComplete);
        probe.Emit(i, ProbeEvent::kRequestComplete);
      }
    });
  }
  // The command worker: switches and texts.
  threads.emplace_back([&] {
    // Changes URLs, switches, defaults and keys while tests run, and stops early if the tick loop
    // finishes first.
    for (int round = 0; round < 300 && !stop.load(); ++round) {
      monitor.SetUrl(round % kTestUrlCount, round % 3 == 0 ? "" : "http://127.0.0.1:1/");
      if (round % 7 == 0) monitor.TurnTestOff();
      if (round % 7 == 3) monitor.TurnTestOn();
      if (round % 11 == 0) monitor.SetInternetDefaults();
      monitor.SetResetKeys("k" + std::to_string(round));
    }
  });
  // The tick: tests, supervision and what the status bar reads.
  for (int round = 0; round < 2000; ++round) {
    // Starts and closes are interleaved with supervision and reads; a start also closes the test
    // before it.
    if (round % 3 == 0) monitor.StartInternetTest();
    if (round % 5 == 0) monitor.CloseInternetTest();
    monitor.SuperviseDownTime();
    const uint32_t state = monitor.ConnectionState();
    const int32_t pending = monitor.PendingRequests();
    const int32_t responding = monitor.RespondingCount();
    if (states.count(state) == 0 || pending < 0 || pending > 5 || responding < 0 ||
        responding > 5) {
      ++oddities;
    }
    monitor.InternetStateText();
  }
  // The workers check stop on each round, so setting it lets the joins below return.
  stop = true;
  for (std::thread& thread : threads)
    thread.join();
  EXPECT_EQ(oddities.load(), 0);
  // With the workers stopped, closing the last test must leave no request pending, whatever events
  // arrived late.
  monitor.CloseInternetTest();
  EXPECT_EQ(monitor.PendingRequests(), 0);
}

}  // namespace
}  // namespace vantrel
