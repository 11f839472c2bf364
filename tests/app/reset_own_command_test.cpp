// The reset protocol's own-command case as the program wires it: when the reset program is
// this program, its command text is run by the command worker like any other text, and the
// tick that started the reset only hears the outcome later.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "app/isolated_program_core.h"
#include "app/program_core_parts.h"
#include "support/error_record.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;

class ResetOwnCommandTest : public ::testing::Test {
 protected:
  ResetOwnCommandTest() {
    directory = fs::temp_directory_path() / ("vantrel-reset-own-" + std::to_string(getpid()));
    fs::remove_all(directory);
    fs::create_directories(directory);
    ClearError();
    core = MakeIsolatedProgramCore(directory.string(), clock, frames, refusing);
    PartsOf(*core).Port().SelectPort(kSimulatedPortNumber);
  }
  ~ResetOwnCommandTest() override {
    core.reset();
    ClearError();
    fs::remove_all(directory);
  }

  // The commands of the frames sent since the first `from`.
  std::vector<std::string> FramesFrom(size_t from) {
    std::vector<std::string> commands;
    const std::vector<DecodedRfFrame> sent = PartsOf(*core).Simulated()->Frames();
    for (size_t i = from; i < sent.size(); ++i)
      commands.push_back(sent[i].command);
    return commands;
  }

  VirtualClock clock;
  std::ostringstream frames;
  RefusingDeviceOpener refusing;
  fs::path directory;
  std::unique_ptr<ProgramCore> core;
};

TEST_F(ResetOwnCommandTest, TheCommandTextRunsOnTheWorkerAndALaterTickReportsIt) {
  struct Case {
    const char* command;
    DownTimeOutcome outcome;
    std::vector<std::string> frames;
  };
  const Case cases[] = {
      {"B1 Off Delay 3000 B1 On", DownTimeOutcome::kResetSucceeded, {"B1 OFF", "B1 ON"}},
      {"B1 Off; Q9 On", DownTimeOutcome::kResetFailed, {"B1 OFF"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    const size_t framesBefore = PartsOf(*core).Simulated()->Frames().size();
    ClearError();
    InternetMonitor& monitor = PartsOf(*core).Monitor();
    monitor.SetResetProgram(core->Files().ExecutablePath());
    monitor.SetResetCommand(c.command);
    monitor.RequestReset();
    const int32_t workersBefore = PartsOf(*core).Worker().WorkersStarted();

    std::vector<DownTimeOutcome> outcomes;
    outcomes.push_back(monitor.SuperviseDownTime());  // hands the text over
    PartsOf(*core).Worker().WaitForWorker([] {});
    outcomes.push_back(monitor.SuperviseDownTime());
    outcomes.push_back(monitor.SuperviseDownTime());
    EXPECT_EQ(std::count(outcomes.begin(), outcomes.end(), c.outcome), 1);
    EXPECT_EQ(outcomes.back(), DownTimeOutcome::kNone);
    EXPECT_EQ(PartsOf(*core).Worker().WorkersStarted(), workersBefore + 1);
    EXPECT_EQ(FramesFrom(framesBefore), c.frames);
    EXPECT_FALSE(PartsOf(*core).ResetRunner().Running());
  }
}

}  // namespace
}  // namespace vantrel
