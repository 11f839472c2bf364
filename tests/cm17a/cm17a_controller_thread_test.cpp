// The user interface reads the busy count while the worker sends.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "simulated_cm17a_fixture.h"

namespace vantrel {
namespace {

using Cm17aControllerThreadTest = SimulatedCm17aFixture;

TEST_F(Cm17aControllerThreadTest, BusyCountIsSeenFromAnotherThreadWhileSending) {
  std::mutex mutex;
  std::condition_variable seen;
  bool sawBusy = false;
  std::atomic<bool> stop{false};
  std::atomic<int32_t> oddCount{0};

  // The first message waits in its status line until the reader has seen it busy.
  bool first = true;
  controller.Hooks().statusLine = [&](const std::string&) {
    if (!first) return;
    first = false;
    std::unique_lock lock(mutex);
    EXPECT_TRUE(seen.wait_for(lock, std::chrono::seconds(20), [&] { return sawBusy; }));
  };

  std::thread reader([&] {
    while (!stop.load()) {
      const int32_t count = controller.BusyCount();
      if (count != 0 && count != 1) oddCount = count;
      if (count == 1) {
        std::lock_guard lock(mutex);
        if (!sawBusy) {
          sawBusy = true;
          seen.notify_all();
        }
      }
      device.Frames();  // the device's records are read while it decodes
    }
  });

  ASSERT_EQ(controller.WaitForComPort(0), 1);
  for (int unit = 1; unit <= 8; ++unit) {
    EXPECT_EQ(SendAddress('D', unit), 0);
    EXPECT_EQ(SendFunction(unit % 2 == 0 ? kOff : kOn), 0);
  }
  stop = true;
  reader.join();

  EXPECT_TRUE(sawBusy);
  EXPECT_EQ(oddCount.load(), 0);
  EXPECT_EQ(controller.BusyCount(), 0);
  EXPECT_EQ(device.Frames().size(), 8u);
}

}  // namespace
}  // namespace vantrel
