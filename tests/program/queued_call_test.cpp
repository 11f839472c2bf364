#include "program/queued_call.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace vantrel {
namespace {

// Calls posted from a worker carry values built on the worker: a long string and a function
// on the heap, as the command worker's replies do. Under ThreadSanitizer a value read by a
// call without a hand-over it can see fails the test. The only one it could see in Qt is
// the event loop reading its wake-up descriptor, which a busy loop may skip before it
// delivers a call posted just then: here the calls are delivered with no poll at all, after
// a relaxed flag, which hands over nothing.
TEST(QueuedCallTest, RunsEachCallOnceInOrderOnTheLoopsThreadWithWhatTheWorkerBuilt) {
  constexpr int kCalls = 200;
  QObject context;
  std::vector<std::string> seen;
  bool allOnLoopThread = true;
  std::atomic<bool> posted{false};
  std::thread worker([&] {
    for (int i = 0; i < kCalls; ++i) {
      std::string text = "a value longer than any short-string buffer, number " + std::to_string(i);
      std::function<std::string()> make = [text] { return text; };
      PostQueued(&context, [&, make] {
        seen.push_back(make());
        if (QThread::currentThread() != context.thread()) allOnLoopThread = false;
      });
    }
    posted.store(true, std::memory_order_relaxed);
  });
  while (!posted.load(std::memory_order_relaxed))
    std::this_thread::yield();
  QCoreApplication::sendPostedEvents(&context);
  worker.join();

  ASSERT_EQ(seen.size(), static_cast<size_t>(kCalls));
  for (int i = 0; i < kCalls; ++i)
    EXPECT_EQ(seen[static_cast<size_t>(i)],
              "a value longer than any short-string buffer, number " + std::to_string(i));
  EXPECT_TRUE(allOnLoopThread);
}

TEST(QueuedCallTest, CallForAContextGoneFirstNeverRuns) {
  bool ran = false;
  auto context = std::make_unique<QObject>();
  std::thread([&] { PostQueued(context.get(), [&] { ran = true; }); }).join();
  context.reset();
  QCoreApplication::processEvents();
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace vantrel
