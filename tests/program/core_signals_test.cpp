#include "program/core_signals.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "app/isolated_program_core.h"
#include "app/program_core_parts.h"
#include "support/error_record.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;

// The core's events reach the window on the event loop's thread, and only when the loop
// runs: never inside the worker's call.
class CoreSignalsThreadTest : public ::testing::Test {
 protected:
  CoreSignalsThreadTest() {
    directory = fs::temp_directory_path() / ("vantrel-core-signals-" + std::to_string(getpid()));
    fs::remove_all(directory);
    fs::create_directories(directory);
    ClearError();
    core = MakeIsolatedProgramCore(directory.string(), clock, frames, refusing);
    core->SetEventSinks(coreSignals.Sinks());
    PartsOf(*core).Port().SelectPort(kSimulatedPortNumber);
  }
  ~CoreSignalsThreadTest() override {
    core.reset();
    QCoreApplication::processEvents();
    ClearError();
    fs::remove_all(directory);
  }

  // What arrived, in order, and whether every one arrived on this thread.
  std::vector<std::string> events;
  bool allOnLoopThread = true;
  void Note(const std::string& event) {
    events.push_back(event);
    if (QThread::currentThread() != QCoreApplication::instance()->thread()) allOnLoopThread = false;
  }
  void Connect() {
    QObject::connect(&coreSignals, &CoreSignals::displayChanged, [this] { Note("display"); });
    QObject::connect(&coreSignals, &CoreSignals::statusBarShown,
                     [this](bool shown) { Note(shown ? "status bar on" : "status bar off"); });
    QObject::connect(&coreSignals, &CoreSignals::busyChanged,
                     [this](bool busy) { Note(busy ? "busy" : "idle"); });
    QObject::connect(&coreSignals, &CoreSignals::statusLineChanged,
                     [this](const QString& text) { Note("line: " + text.toStdString()); });
    QObject::connect(
        &coreSignals, &CoreSignals::historyChanged,
        [this](const QStringList& entries, bool, const QString& edit) {
          Note("history: " + entries.join('|').toStdString() + " / " + edit.toStdString());
        });
    QObject::connect(&coreSignals, &CoreSignals::workerFinished,
                     [this](int status) { Note("finished " + std::to_string(status)); });
  }
  // Runs the loop until the worker's end was told (a liveness bound guards a hang).
  void AwaitFinished() {
    QElapsedTimer waited;
    waited.start();
    while (events.empty() || events.back().rfind("finished", 0) != 0) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      ASSERT_LT(waited.elapsed(), 30'000) << "the worker's end never arrived";
    }
  }

  VirtualClock clock;
  std::ostringstream frames;
  RefusingDeviceOpener refusing;
  fs::path directory;
  CoreSignals coreSignals;
  std::unique_ptr<ProgramCore> core;
};

TEST_F(CoreSignalsThreadTest, EventsArriveQueuedOnTheLoopThreadInOrder) {
  Connect();
  core->QueueCommandText("A1 ON; SDO; UMW; SD; CMD A7 OFF");
  PartsOf(*core).Worker().WaitForWorker({});
  // The worker has ended, yet nothing was delivered: the loop has not run.
  EXPECT_TRUE(events.empty());
  AwaitFinished();
  EXPECT_TRUE(allOnLoopThread);
  // Each message shows its line at its start, with the times of the one before.
  const std::vector<std::string> expected = {
      "busy",
      "line: CM17A Command: Address: A1: 0ms, Elapsed Times: Write: 0ms Read: 0ms",
      "idle",
      "busy",
      "line: CM17A Command: Function: ON: 0ms, Elapsed Times: Write: 0ms Read: 0ms",
      "idle",
      "status bar off",
      "display",
      "status bar on",
      "history: A7 OFF / ",
      "finished 0",
  };
  EXPECT_EQ(events, expected);
}

TEST_F(CoreSignalsThreadTest, TheWorkersEndCarriesItsStatus) {
  Connect();
  core->QueueCommandText("A17 ON");
  AwaitFinished();
  EXPECT_EQ(events.back(), "finished -2");
  ClearError();
  events.clear();
  core->QueueCommandText("EXIT");
  AwaitFinished();
  EXPECT_EQ(events.back(), "finished 1");
}

}  // namespace
}  // namespace vantrel
