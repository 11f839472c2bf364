/*
 * Tests CommandWorker by giving it hooks that record each call into a mutex-guarded event list,
 * then queueing texts and waiting for the worker to end. The runner and settings reader answer
 * from the text alone, so each expected list follows from what was queued. Two promises let a test
 * freeze the first hook call: entered_ tells the test the worker has taken that text, and gate_
 * lets it go on. While the worker is held, a test can queue, clear or stop texts. It then checks
 * the order of events, the number of workers started, the status, close requests and per-text
 * outcomes.
 */
#include "app/command_worker.h"

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "support/error_record.h"

namespace vantrel {
namespace {

// Records what the worker hands to the program. The runner answers -2 for texts that
// contain FAIL and 1 for texts that end in EXIT; the first text can be held at a gate so
// that the test queues more while the worker is busy.
class CommandWorkerThreadTest : public ::testing::Test {
 protected:
  // PendingError and ClearError are free functions with no worker or fixture passed in, so the
  // record is cleared at both ends to keep one test's pending error out of the next.
  void SetUp() override { ClearError(); }
  void TearDown() override { ClearError(); }

  // Builds a fresh hook set bound to this fixture; tests that need other behaviour copy it and
  // wrap or replace single hooks.
  CommandWorkerHooks Hooks() {
    CommandWorkerHooks hooks;
    hooks.runCommandText = [this](const std::string& text) {
      HoldIfFirst();
      Record("run:" + text);
      if (text.find("FAIL") != std::string::npos) return -2;
      // The size check keeps substr in range; for "A2 ON EXIT" (10 bytes) substr(6) is "EXIT", so
      // the runner answers 1.
      if (text.size() >= 4 && text.substr(text.size() - 4) == "EXIT") return 1;
      return 0;
    };
    hooks.readSettingsFile = [this](const std::string& path) {
      HoldIfFirst();
      Record("ini:" + path);
      return path.find("missing") != std::string::npos ? -2 : 0;
    };
    hooks.clearGroups = [this] { Record("clear groups"); };
    hooks.workerStarting = [this] { Record("starting"); };
    hooks.textFailed = [this] { Record("failed"); };
    hooks.postCloseRequest = [this] {
      std::lock_guard lock(mutex_);
      ++closeRequests_;
      // testThread_ was captured when the fixture was built on the test thread, so a different id
      // here means the close request came from the worker's thread.
      closePostedFromWorker_ = std::this_thread::get_id() != testThread_;
    };
    return hooks;
  }

  // Blocks only the first hook call. The flag is cleared before entered_ is set, so later calls
  // pass straight through and each promise is set and read just once; a second set_value on a
  // std::promise would throw.
  void HoldIfFirst() {
    if (!holdFirst_) return;
    holdFirst_ = false;
    entered_.set_value();
    gate_.get_future().wait();
  }

  // Hooks run on the worker's thread while the test reads, so every access to events_ goes through
  // mutex_.
  void Record(const std::string& event) {
    std::lock_guard lock(mutex_);
    events_.push_back(event);
  }
  // Returns a copy taken under the lock so the comparison does not race with the worker.
  std::vector<std::string> Events() {
    std::lock_guard lock(mutex_);
    return events_;
  }
  int CloseRequests() {
    std::lock_guard lock(mutex_);
    return closeRequests_;
  }

  RealClock clock_;
  std::mutex mutex_;
  std::vector<std::string> events_;
  int closeRequests_ = 0;
  bool closePostedFromWorker_ = false;
  const std::thread::id testThread_ = std::this_thread::get_id();
  bool holdFirst_ = false;      // read and written by the worker only once started
  std::promise<void> entered_;  // the held text has been taken
  // The held hook waits on this future; the test's set_value releases it.
  std::promise<void> gate_;
};

using EventList = std::vector<std::string>;

TEST_F(CommandWorkerThreadTest, TextsQueuedQuicklyRunInOrderOnOneWorker) {
  // Holding A1 keeps the worker busy, so A2 and A3 must join its queue rather than start new
  // workers, which WorkersStarted() == 1 then shows.
  holdFirst_ = true;
  CommandWorker worker(Hooks(), clock_);
  EXPECT_TRUE(worker.QueueCommandText("A1 ON"));
  EXPECT_TRUE(worker.IsRunning());
  EXPECT_TRUE(worker.QueueCommandText("A2 OFF"));
  EXPECT_TRUE(worker.QueueCommandText("A3 DIM 50"));
  gate_.set_value();
  int eventsProcessed = 0;
  // The callback's count is not checked; the test only needs WaitForWorker to return after the
  // queue is empty.
  worker.WaitForWorker([&] { ++eventsProcessed; });
  EXPECT_FALSE(worker.IsRunning());
  EXPECT_EQ(worker.WorkersStarted(), 1);
  EXPECT_EQ(Events(), (EventList{"starting", "run:A1 ON", "run:A2 OFF", "run:A3 DIM 50"}));
  EXPECT_EQ(worker.WorkerStatus(), 0);
  EXPECT_EQ(CloseRequests(), 0);
  EXPECT_FALSE(worker.QueueNonEmpty());
}

TEST_F(CommandWorkerThreadTest, NextTextAfterTheWorkerEndedStartsANewWorker) {
  CommandWorker worker(Hooks(), clock_);
  // The -2 from FAIL makes the worker call textFailed, recorded as "failed" right after the run.
  worker.QueueCommandText("A1 FAIL");
  worker.WaitForWorker({});
  EXPECT_LT(worker.WorkerStatus(), 0);
  worker.QueueCommandText("A2 ON");
  worker.WaitForWorker({});
  EXPECT_EQ(worker.WorkersStarted(), 2);
  // The second worker starts over: its status comes only from A2's result of 0, not from the
  // earlier -2.
  EXPECT_EQ(worker.WorkerStatus(), 0);  // a new worker starts from 0
  EXPECT_EQ(Events(), (EventList{"starting", "run:A1 FAIL", "failed", "starting", "run:A2 ON"}));
}

TEST_F(CommandWorkerThreadTest, FailureBeforeExitKeepsTheProgramOpen) {
  // Both texts run on one worker: A1 answers -2 and A2 answers 1, yet the status stays negative
  // and no close request is posted.
  holdFirst_ = true;
  CommandWorker worker(Hooks(), clock_);
  worker.QueueCommandText("A1 FAIL");
  worker.QueueCommandText("A2 ON EXIT");
  gate_.set_value();
  worker.WaitForWorker({});
  EXPECT_EQ(Events(), (EventList{"starting", "run:A1 FAIL", "failed", "run:A2 ON EXIT"}));
  EXPECT_LT(worker.WorkerStatus(), 0);
  EXPECT_EQ(CloseRequests(), 0);
}

TEST_F(CommandWorkerThreadTest, ExitPostsOneCloseRequestFromTheWorker) {
  CommandWorker worker(Hooks(), clock_);
  worker.QueueCommandText("A1 ON EXIT");
  worker.WaitForWorker({});
  EXPECT_EQ(worker.WorkerStatus(), 1);
  EXPECT_EQ(CloseRequests(), 1);
  EXPECT_TRUE(closePostedFromWorker_);
  EXPECT_FALSE(worker.IsRunning());
}

// Only a text starting with '<' whose file name ends in .ini, in any letter case and with
// surrounding white space trimmed, clears the groups and goes to the settings reader. Everything
// else, including a '@' selection, is passed to the runner.
TEST_F(CommandWorkerThreadTest, SettingsFileReferencesGoToTheSettingsReader) {
  struct Case {
    const char* text;
    EventList events;
  } cases[] = {
      {"<Vantrel.ini", {"clear groups", "ini:Vantrel.ini"}},
      {"  <  /home/me/Lights.INI \t ", {"clear groups", "ini:/home/me/Lights.INI"}},
      {"<c:\\dir\\old.Ini", {"clear groups", "ini:c:\\dir\\old.Ini"}},
      {"<lamps.txt", {"run:<lamps.txt"}},
      {"<x.ini@2", {"run:<x.ini@2"}},                // a line selection: a tagged file
      {"<conf.ini/lamps", {"run:<conf.ini/lamps"}},  // the directory's name does not count
      {"<ini", {"run:<ini"}},
      {"A1 ON   ", {"run:A1 ON"}},  // trailing white space removed
  };
  // Each case gets a new worker and an emptied event list, so each expected list begins with its
  // own "starting".
  for (const Case& c : cases) {
    {
      std::lock_guard lock(mutex_);
      events_.clear();
    }
    CommandWorker worker(Hooks(), clock_);
    worker.QueueCommandText(c.text);
    worker.WaitForWorker({});
    EventList expected = {"starting"};
    expected.insert(expected.end(), c.events.begin(), c.events.end());
    EXPECT_EQ(Events(), expected) << c.text;
    EXPECT_EQ(worker.WorkerStatus(), 0) << c.text;
  }
}

TEST_F(CommandWorkerThreadTest, UnreadableSettingsFileIsReportedByTheWorkerToo) {
  // The settings reader answers -2 for a path containing "missing", so the status turns negative
  // and the EXIT queued after it posts no close request.
  holdFirst_ = true;
  CommandWorker worker(Hooks(), clock_);
  worker.QueueCommandText("<missing.ini");
  worker.QueueCommandText("A1 ON EXIT");
  gate_.set_value();
  worker.WaitForWorker({});
  EXPECT_LT(worker.WorkerStatus(), 0);
  EXPECT_EQ(PendingError().text, "Failed File Open: missing.ini");
  EXPECT_EQ(CloseRequests(), 0);
}

TEST_F(CommandWorkerThreadTest, OverlongTextIsRefusedNotCut) {
  CommandWorker worker(Hooks(), clock_);
  // A text of exactly kMaxTextBytes is accepted and run; one byte more is refused with an error
  // naming both lengths.
  const std::string longest(CommandWorker::kMaxTextBytes, 'x');
  EXPECT_TRUE(worker.QueueCommandText(longest));
  worker.WaitForWorker({});
  EXPECT_EQ(worker.WorkerStatus(), 0);
  EXPECT_FALSE(worker.QueueCommandText(longest + "y"));
  EXPECT_EQ(PendingError().text, "Command Text Too Long: 8196 Bytes, 8195 Max");
  EXPECT_LT(worker.WorkerStatus(), 0);
  // The refused text starts no second worker; only the status turns negative.
  EXPECT_EQ(worker.WorkersStarted(), 1);
  ASSERT_EQ(Events().size(), 2u);
  // The event is "run:" (4 bytes) plus the text, so this length shows the longest text reached the
  // runner uncut.
  EXPECT_EQ(Events()[1].size(), 4 + CommandWorker::kMaxTextBytes);
}

TEST_F(CommandWorkerThreadTest, ClearedQueueRunsNothingMore) {
  holdFirst_ = true;
  CommandWorker worker(Hooks(), clock_);
  worker.QueueCommandText("A1 ON");
  worker.QueueCommandText("A2 ON");
  // Waiting until A1 has been taken ensures ClearQueue removes only A2; without it the clear could
  // empty the queue before A1 ever ran.
  entered_.get_future().wait();
  worker.ClearQueue();
  EXPECT_FALSE(worker.QueueNonEmpty());
  gate_.set_value();
  worker.WaitForWorker({});
  EXPECT_EQ(Events(), (EventList{"starting", "run:A1 ON"}));
}

// A stop reaches only the text that was running and the texts queued before it: the
// running one sees CurrentTextStopped(), the queued ones are dropped and told so, and a
// text queued after the stop (a handed-over QUIT) runs with no stop in its way.
TEST_F(CommandWorkerThreadTest, StopTextsStopsTheRunningTextAndDropsTheQueuedOnes) {
  holdFirst_ = true;
  std::vector<std::string> outcomes;
  std::atomic<bool> stoppedSeenByFirst{false};
  // Starts true so the test fails if QUIT never runs and never overwrites it.
  std::atomic<bool> stoppedSeenByLast{true};
  // Held by pointer so the hook, built before the worker exists, can reach it through the
  // reference capture.
  std::unique_ptr<CommandWorker> worker;
  CommandWorkerHooks hooks = Hooks();
  auto run = hooks.runCommandText;
  // The fixture's runner is kept by value and called first, so events are still recorded; QUIT is
  // made to answer 1.
  hooks.runCommandText = [&, run](const std::string& text) {
    const int32_t result = run(text);
    if (text == "A1 ON") stoppedSeenByFirst = worker->CurrentTextStopped();
    if (text == "QUIT") stoppedSeenByLast = worker->CurrentTextStopped();
    return text == "QUIT" ? 1 : result;
  };
  worker = std::make_unique<CommandWorker>(hooks, clock_);
  // Makes one outcome callback per text; outcome.ran is false for a text dropped without running.
  auto record = [&](const std::string& name) {
    return [&, name](const CommandWorker::TextOutcome& outcome) {
      std::lock_guard lock(mutex_);
      outcomes.push_back(name +
                         (outcome.ran ? " ran " + std::to_string(outcome.result) : " dropped"));
    };
  };
  worker->QueueCommandText("A1 ON", record("first"));
  worker->QueueCommandText("A2 ON", record("second"));
  entered_.get_future().wait();
  EXPECT_FALSE(worker->CurrentTextStopped());
  worker->StopTexts();
  EXPECT_TRUE(worker->CurrentTextStopped());
  worker->QueueCommandText("QUIT", record("quit"));
  gate_.set_value();
  worker->WaitForWorker({});
  EXPECT_TRUE(stoppedSeenByFirst.load());
  EXPECT_FALSE(stoppedSeenByLast.load());
  EXPECT_FALSE(worker->CurrentTextStopped());
  EXPECT_EQ(Events(), (EventList{"starting", "run:A1 ON", "run:QUIT"}));
  // The queued A2 is reported dropped at the stop, before the held A1 finishes and reports its own
  // result.
  EXPECT_EQ(outcomes, (EventList{"second dropped", "first ran 0", "quit ran 1"}));
}

// A change from the user interface waits its turn behind the running text and runs on the
// worker's thread; the worker tells its end once, with the OR of texts and jobs.
TEST_F(CommandWorkerThreadTest, JobsRunInTurnOnTheWorkerAndTheEndIsToldOnce) {
  holdFirst_ = true;
  CommandWorkerHooks hooks = Hooks();
  std::vector<int32_t> finished;
  std::promise<void> ended;
  // Storing the status and setting ended inside the hook means a second call would throw on the
  // promise, so "told once" is enforced as well as checked.
  hooks.workerFinished = [&](int32_t status) {
    {
      std::lock_guard lock(mutex_);
      finished.push_back(status);
    }
    ended.set_value();
  };
  CommandWorker worker(hooks, clock_);
  std::thread::id jobThread;
  std::vector<std::string> outcomes;
  worker.QueueCommandText("A1 ON");
  entered_.get_future().wait();
  // Queued while A1 is held, the job runs after A1 and before A2 and returns -2; its outcome
  // callback receives that result.
  worker.QueueJob(
      [&] {
        jobThread = std::this_thread::get_id();
        Record("job: save");
        return -2;
      },
      [&](const CommandWorker::TextOutcome& outcome) {
        std::lock_guard lock(mutex_);
        outcomes.push_back("save " + std::to_string(outcome.result));
      });
  worker.QueueCommandText("A2 ON");
  // A1 is held before its Record call, so only "starting" can be present at this point.
  EXPECT_EQ(Events(), (EventList{"starting"}));  // nothing beside the held text
  gate_.set_value();
  ended.get_future().wait();
  // The end was already reported through ended; this call returns once the worker is done so the
  // remaining checks see a finished worker.
  worker.WaitForWorker({});
  EXPECT_EQ(Events(), (EventList{"starting", "run:A1 ON", "job: save", "run:A2 ON"}));
  EXPECT_NE(jobThread, testThread_);
  EXPECT_EQ(outcomes, (EventList{"save -2"}));
  // The OR of 0, -2 and 0 is -2, reported in a single call.
  EXPECT_EQ(finished, (std::vector<int32_t>{-2}));
  EXPECT_FALSE(worker.IsRunning());
}

TEST_F(CommandWorkerThreadTest, OutcomeTellsAReportedErrorEvenWhenTheTextWentOn) {
  CommandWorkerHooks hooks;
  hooks.runCommandText = [](const std::string& text) {
    // A message reported inside the runner while it still answers 0 is marked on this text's
    // outcome only; the following A2 reports false again.
    if (text == "WARN") ReportMessage("Group House Code Change Not Allowed");
    return 0;
  };
  CommandWorker worker(hooks, clock_);
  std::vector<bool> reported;
  std::mutex reportedMutex;
  for (const char* text : {"A1 ON", "WARN", "A2 ON"}) {
    worker.QueueCommandText(text, [&](const CommandWorker::TextOutcome& outcome) {
      std::lock_guard lock(reportedMutex);
      reported.push_back(outcome.errorReported);
    });
  }
  worker.WaitForWorker({});
  EXPECT_EQ(reported, (std::vector<bool>{false, true, false}));
}

// Texts queued one after another while workers come and go: none is left behind in the
// queue by a worker that was just finishing.
TEST_F(CommandWorkerThreadTest, NoTextIsLeftBehindWhileWorkersFinish) {
  std::atomic<int> runs{0};
  CommandWorkerHooks hooks;
  hooks.runCommandText = [&runs](const std::string&) {
    runs.fetch_add(1);
    return 0;
  };
  CommandWorker worker(hooks, clock_);
  // Many short texts with occasional yields give the worker repeated chances to finish while the
  // test is still queueing; every text must still run.
  constexpr int kTexts = 2000;
  for (int i = 0; i < kTexts; ++i) {
    worker.QueueCommandText("A" + std::to_string(i % 16 + 1) + " ON");
    if (i % 7 == 0) std::this_thread::yield();
  }
  worker.WaitForWorker({});
  EXPECT_EQ(runs.load(), kTexts);
  EXPECT_FALSE(worker.QueueNonEmpty());
  EXPECT_GE(worker.WorkersStarted(), 1);
}

TEST_F(CommandWorkerThreadTest, DestructorWaitsForTheQueueToBeDrained) {
  // Leaving the scope while A2 is still queued checks that destruction runs both texts before it
  // returns.
  holdFirst_ = true;
  {
    CommandWorker worker(Hooks(), clock_);
    worker.QueueCommandText("A1 ON");
    worker.QueueCommandText("A2 ON");
    gate_.set_value();
  }
  EXPECT_EQ(Events(), (EventList{"starting", "run:A1 ON", "run:A2 ON"}));
}

}  // namespace
}  // namespace vantrel
