// The whole core as the program wires it: every handler in its place, the settings file,
// the worker, on the simulated CM17A and a virtual clock, in a temporary program directory.
#include "app/program_core.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include "app/program_core_parts.h"
#include "isolated_core_test.h"
#include "support/error_record.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;

class ProgramCoreTest : public IsolatedCoreTest {
 protected:
  void WriteSettings(const std::string& text) { std::ofstream(directory / "Vantrel.ini") << text; }
};

TEST_F(ProgramCoreTest, HandlersTakeTheirCommandsInOrder) {
  PartsOf(Core()).Port().SelectPort(kSimulatedPortNumber);
  EXPECT_EQ(Run("A1 ON EXIT A2 ON"), 1);
  EXPECT_EQ(Frames(), std::vector<std::string>{"A1 ON"});

  EXPECT_EQ(Run("DT24; EL; SDO; A3 OFF // lamp"), 0) << PendingError().text;
  EXPECT_EQ(PartsOf(Core()).DateTime().Flags(), 110u);
  EXPECT_EQ(PartsOf(Core()).Log().LogMode(), 1);
  EXPECT_FALSE(PartsOf(Core()).Options().StatusBarShown());
  EXPECT_EQ(Frames().back(), "A3 OFF");

  EXPECT_EQ(Run("OL"), 0);
  EXPECT_EQ(Run("A1 ON"), -2);
  EXPECT_EQ(PendingError().text,
            "Offline: Command Ignored: Failed to Write CM17A Standard Address: A1");
}

// Pos is the last handler a position is offered to, and [DISPLAY_POSITIONS] is read and
// written right after [OPTIONS].
TEST_F(ProgramCoreTest, WindowPositionsComeLastInLinesAndSecondInTheSettingsFile) {
  PartsOf(Core()).Port().SelectPort(kSimulatedPortNumber);
  EXPECT_EQ(Run("A1 ON Pos0=10, 20, 710, 570 A2 OFF; pos 3"), 0) << PendingError().text;
  EXPECT_EQ(Frames(), (std::vector<std::string>{"A1 ON", "A2 OFF"}));
  EXPECT_EQ(Core().Positions().Slot(0), (WindowRect{10, 20, 710, 570}));
  EXPECT_EQ(Run("A3 ON Pos16=1, 2, 3, 4 A4 ON"), -2);
  EXPECT_EQ(PendingError().text, "Invalid Display Position Array # (0-15): 16");
  EXPECT_EQ(Frames().back(), "A3 ON");

  ClearError();
  WriteSettings(
      "[OPTIONS]\nSD\nETO\nRWO\n\n[DATETIME]\nDT24\n\n"
      "[DISPLAY_POSITIONS]\nPos15=775, 160, 1375, 625\nPos1=-5, 10, 300, 200\n");
  const std::string path = (directory / "Vantrel.ini").string();
  EXPECT_EQ(PartsOf(Core()).Settings().ReadControlFile(path), 0) << PendingError().text;
  EXPECT_EQ(Core().Positions().Slot(kSlotHelpWindow), (WindowRect{775, 160, 1375, 625}));
  const std::string written = PartsOf(Core()).Settings().ComposeControlFile();
  EXPECT_NE(written.find("[OPTIONS]\nSD\nETO\nRWO\n\n"
                         "[DISPLAY_POSITIONS]\n//Order is Left, Top, Right, Bottom\n"
                         "Pos0=10, 20, 710, 570\nPos1=0, 10, 300, 200\n"
                         "Pos15=775, 160, 1375, 625\n\n[DATETIME]\nDT24\n"),
            std::string::npos)
      << written;
}

TEST_F(ProgramCoreTest, ScriptFileDrivesTheDevice) {
  PartsOf(Core()).Port().SelectPort(kSimulatedPortNumber);
  const fs::path script = directory / "porch.txt";
  std::ofstream(script) << ":start\nC2 on delay 3000 c2 off\nfloop 0 2 start\nA1 ON\n";
  const int64_t before = clock.NowMicroseconds();
  EXPECT_EQ(Run("\"<" + script.string() + "\""), 0) << PendingError().text;
  EXPECT_EQ(Frames(), (std::vector<std::string>{"C2 ON", "C2 OFF", "C2 ON", "C2 OFF", "A1 ON"}));
  EXPECT_GE(clock.NowMicroseconds() - before, 2 * 3'000'000);
}

TEST_F(ProgramCoreTest, BadInputNeverCrashesAndAlwaysSaysWhy) {
  PartsOf(Core()).Port().SelectPort(kSimulatedPortNumber);
  const std::string nul("A1 \0N", 5);
  struct Case {
    std::string text;
    int32_t result;
  } cases[] = {
      {std::string(8195, 'A'), -2},
      {std::string(4000, ';') + std::string(4195, ' '), 0},
      {"\"A1 ON", 0},  // missing closing quote: reported, the part read still runs
      {"A99999999999999 ON", -2},
      {"DELAY 99999999999999999", 0},
      {"\xC3\xA9\xFF A1 ON", -2},
      {nul, -2},
      {"Kitchen: A1 B2", 0},  // reported; a bad definition does not fail the line
  };
  for (const Case& c : cases) {
    ClearError();
    EXPECT_EQ(Run(c.text), c.result) << c.text.substr(0, 40);
    if (c.result != 0) {
      EXPECT_TRUE(PendingError().Pending()) << c.text.substr(0, 40);
    }
  }
  EXPECT_EQ(PartsOf(Core()).Groups().Count(), 0);
}

TEST_F(ProgramCoreTest, StartUpReadsSettingsThenRunsTheCommandLine) {
  WriteSettings("[COMPORTS]\nOC99\nCC\n\n[GROUPS]\n 1. Lab: C2\n\n[OPTIONS]\nCMD=A1 ON\n");
  const StartUpOutcome outcome = Core().RunStartUp("simple Lab on", [] {});
  EXPECT_FALSE(outcome.failed) << PendingError().text;
  EXPECT_TRUE(outcome.closeAfterStartUp);
  EXPECT_FALSE(outcome.showWindow);
  EXPECT_EQ(Frames(), std::vector<std::string>{"C2 ON"});
  EXPECT_EQ(PartsOf(Core()).History().Entries(), std::vector<std::string>{"A1 ON"});
}

// A text that would do nothing says so; "simple" before a file reference still runs it.
TEST_F(ProgramCoreTest, FileReferencesRunAfterSimpleAndAreReportedElsewhere) {
  const std::string lamps = (directory / "lamps.txt").string();
  std::ofstream(lamps) << "A3 ON\nA4 OFF\n";
  struct Case {
    std::string commandLine;
    std::vector<std::string> frames;
    std::string error;  // empty: nothing failed
  };
  const std::vector<Case> cases = {
      {"simple <" + lamps, {"A3 ON", "A4 OFF"}, ""},
      {"SIMPLE   \"<" + lamps + "@2\"", {"A4 OFF"}, ""},
      {"\"<" + lamps + "\" simple", {"A3 ON", "A4 OFF"}, ""},
      {"simple A1 ON <",
       {"A1 ON"},
       "File Reference Must Be the Whole Command Text: \"<\" - Command Line Parameter"},
      {"simple A1 ON <" + lamps,
       {"A1 ON"},
       "File Reference Must Be the Whole Command Text: \"<" + lamps +
           "\" - Command Line Parameter"},
      {"simplex <" + lamps, {}, "Invalid command"},
  };
  for (const Case& each : cases) {
    core.reset();
    ClearError();
    const StartUpOutcome outcome = Core().RunStartUp(each.commandLine, [] {});
    EXPECT_EQ(Frames(), each.frames) << each.commandLine;
    EXPECT_EQ(outcome.failed, !each.error.empty()) << each.commandLine;
    EXPECT_NE(PendingError().text.find(each.error), std::string::npos)
        << each.commandLine << ": " << PendingError().text;
  }
}

TEST_F(ProgramCoreTest, StartUpFailuresAreLabelledWithTheirSource) {
  WriteSettings("[CM17A]\nHD Q\n");
  StartUpOutcome outcome = Core().RunStartUp("simple A1 ON", [] {});
  EXPECT_TRUE(outcome.failed);
  EXPECT_FALSE(outcome.closeAfterStartUp);
  EXPECT_TRUE(outcome.showWindow);
  EXPECT_EQ(PendingError().text, "Invalid House Code[A-P]: Q - INI File Parameter");
  EXPECT_EQ(Frames(), std::vector<std::string>{"A1 ON"});  // the command line still ran
}

TEST_F(ProgramCoreTest, MissingSettingsFileIsNoErrorAndExitInOptionsStopsReading) {
  StartUpOutcome outcome = Core().RunStartUp("", [] {});
  EXPECT_FALSE(outcome.failed);
  EXPECT_FALSE(PendingError().Pending());

  core.reset();
  WriteSettings("[OPTIONS]\nSDO\nEXIT\nSD\n[CM17A]\nHD=C\n");
  outcome = Core().RunStartUp("", [] {});
  EXPECT_TRUE(outcome.closeAfterStartUp);
  EXPECT_FALSE(PartsOf(Core()).Options().StatusBarShown());
  EXPECT_EQ(PartsOf(Core()).Controller().defaultHouseCode, HouseCodeOfLetter('A'));  // never read
}

TEST_F(ProgramCoreTest, WorkerThreadRunsQueuedTextsInOrderAndExitRequestsTheClose) {
  PartsOf(Core()).Port().SelectPort(kSimulatedPortNumber);
  int closeRequests = 0;
  Core().closeRequested = [&] { ++closeRequests; };
  Core().QueueCommandText("A1 ON");
  Core().QueueCommandText("A2 ON");
  Core().QueueCommandText("A3 ON");
  PartsOf(Core()).Worker().WaitForWorker([] {});
  EXPECT_EQ(Frames(), (std::vector<std::string>{"A1 ON", "A2 ON", "A3 ON"}));

  // A failure before EXIT in the same worker run is checked with a gate in the worker's own
  // tests; here the texts could land in two runs.
  Core().QueueCommandText("EXIT");
  PartsOf(Core()).Worker().WaitForWorker([] {});
  EXPECT_EQ(closeRequests, 1);
}

TEST_F(ProgramCoreTest, CloseWritesSettingsOnlyInTheFirstCopyAndNeverTheSimulatedPort) {
  Core().RunStartUp("Porch: A9", [] {});
  ASSERT_EQ(PartsOf(Core()).Port().PortNumber(), kSimulatedPortNumber);
  ASSERT_TRUE(Core().Close([] {}));
  std::ifstream in(directory / "Vantrel.ini");
  std::stringstream written;
  written << in.rdbuf();
  EXPECT_NE(written.str().find("[COMPORTS]\n\n"), std::string::npos) << written.str();
  EXPECT_NE(written.str().find("   1. Porch: A9\n"), std::string::npos) << written.str();

  // Chosen by the user, the simulated port is saved like any other.
  ASSERT_EQ(Run("OC99 CC"), 0);
  EXPECT_NE(PartsOf(Core()).Settings().ComposeControlFile().find("[COMPORTS]\nOC99\nCC\n"),
            std::string::npos);

  core.reset();
  fs::permissions(directory / "Vantrel.ini", fs::perms::owner_all);
  fs::remove(directory / "Vantrel.ini");
  PartsOf(Core()).Controller().instanceNumber = 2;
  ASSERT_TRUE(Core().Close([] {}));
  EXPECT_FALSE(fs::exists(directory / "Vantrel.ini"));
}

TEST_F(ProgramCoreTest, EverySectionItWritesReadsBackToTheSameFile) {
  ASSERT_EQ(Run("OC99 CC; Back: A11-12; HD=C; DB 30; DT24; EL; ITO; IDT=15; "
                "EU2=\"http://a b/\"; EU3=http://example.org/x; SDO; CMD A1 ON"),
            0)
      << PendingError().text;
  ASSERT_EQ(Run("Porch: A9"), 0);
  ASSERT_EQ(Run("IDK=user \"pass word\""), 0);
  EXPECT_EQ(PartsOf(Core()).Monitor().Settings().urls[1], "http://a b/");
  EXPECT_EQ(PartsOf(Core()).Monitor().Settings().urls[2], "http://example.org/x");
  const std::string first = PartsOf(Core()).Settings().ComposeControlFile();
  ASSERT_EQ(PartsOf(Core()).Settings().WriteControlFile(), 1);
  core.reset();
  const StartUpOutcome outcome = Core().RunStartUp("", [] {});
  EXPECT_FALSE(outcome.failed) << PendingError().text;
  EXPECT_EQ(PartsOf(Core()).Settings().ComposeControlFile(), first);
}

TEST_F(ProgramCoreTest, ResetKeystrokesNeverReachTheTrackingFile) {
  const fs::path script = directory / "reset.txt";
  std::ofstream(script) << "f_file=n\nIDK=admin s3cret reboot\nf_file=f\n";
  ASSERT_EQ(Run("<" + script.string()), 0) << PendingError().text;
  EXPECT_EQ(PartsOf(Core()).Monitor().ResetProgramSettings().keys, "admin s3cret reboot");
  std::ifstream in(Core().Files().TrackingPath());
  std::stringstream tracking;
  tracking << in.rdbuf();
  EXPECT_NE(tracking.str().find("FileText: IDK=(keystrokes not shown)"), std::string::npos)
      << tracking.str();
  EXPECT_EQ(tracking.str().find("s3cret"), std::string::npos);
}

// The window's COM Ports menu and Save Settings Now change the core on the worker, in turn
// with the texts; each job's outcome says whether it failed.
TEST_F(ProgramCoreTest, WindowChangesRunAsJobsOnTheWorker) {
  std::vector<ComPortMenuEntry> menu = Core().BuildComPortMenu();
  ASSERT_FALSE(menu.empty());
  EXPECT_EQ(menu.back().text, "COM99");
  const int32_t simulatedEntry = menu.back().commandId;

  std::mutex mutex;
  std::vector<std::string> outcomes;
  auto record = [&](const std::string& name) {
    return [&, name](const CommandWorker::TextOutcome& outcome) {
      std::lock_guard lock(mutex);
      outcomes.push_back(name + " " + std::to_string(outcome.result));
    };
  };
  Core().QueueComMenuCommand(simulatedEntry, record("select"));
  Core().QueueCommandText("A1 ON");
  PartsOf(Core()).Worker().WaitForWorker({});
  EXPECT_EQ(PartsOf(Core()).Port().PortNumber(), kSimulatedPortNumber);
  EXPECT_TRUE(PartsOf(Core()).Port().IsOpen());
  EXPECT_EQ(Frames(), std::vector<std::string>{"A1 ON"});

  Core().QueueComMenuCommand(kComMenuClose, record("close"));
  PartsOf(Core()).Worker().WaitForWorker({});
  EXPECT_FALSE(PartsOf(Core()).Port().IsOpen());
  EXPECT_EQ(PartsOf(Core()).Port().PortNumber(), kSimulatedPortNumber);
  Core().QueueComMenuCommand(kComMenuOpen, record("open"));
  PartsOf(Core()).Worker().WaitForWorker({});
  EXPECT_TRUE(PartsOf(Core()).Port().IsOpen());
  Core().QueueComMenuCommand(kComMenuOffline, record("offline"));
  Core().QueueSaveSettings(record("save"));
  PartsOf(Core()).Worker().WaitForWorker({});
  EXPECT_EQ(PartsOf(Core()).Port().PortNumber(), 0);
  EXPECT_EQ(outcomes,
            (std::vector<std::string>{"select 0", "close 0", "open 0", "offline 0", "save 0"}));
  std::ifstream saved(directory / "Vantrel.ini");
  std::stringstream text;
  text << saved.rdbuf();
  EXPECT_NE(text.str().find("[COMPORTS]\n\n"), std::string::npos) << text.str();
}

}  // namespace
}  // namespace vantrel
