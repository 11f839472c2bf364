// The dialogs' changes as the command worker carries them out, on a core of its own: saving
// and replacing a group, deleting groups, sending an immediate command, the controller's
// values, and the snapshot a dialog opens with.
#include "app/dialog_jobs.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/isolated_program_core.h"
#include "app/program_core_parts.h"
#include "cm17a/x10_codes.h"
#include "support/error_record.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using Texts = std::vector<std::string>;

class DialogJobsTest : public ::testing::Test {
 protected:
  DialogJobsTest() {
    directory = fs::temp_directory_path() /
                ("vantrel-dialog-jobs-" + std::to_string(getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(directory);
    fs::create_directories(directory);
    core = MakeIsolatedProgramCore(directory.string(), clock, frames, refusing);
    // The start-up selects the simulated CM17A.
    EXPECT_FALSE(core->RunStartUp("", [] {}).failed) << PendingError().text;
    ClearError();
  }
  ~DialogJobsTest() override {
    core.reset();
    ClearError();
    std::error_code ignored;
    fs::permissions(SettingsPath(), fs::perms::owner_all, ignored);
    fs::remove_all(directory, ignored);
  }

  fs::path SettingsPath() const { return directory / "Vantrel.ini"; }
  std::string SettingsText() const {
    std::ifstream in(SettingsPath());
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  void Define(const Texts& groups) {
    for (const std::string& group : groups)
      ASSERT_EQ(PartsOf(*core).Interpreter().RunCommandText(group), 0) << PendingError().text;
  }
  Texts Frames() {
    Texts commands;
    for (const DecodedRfFrame& frame : PartsOf(*core).Simulated()->Frames())
      commands.push_back(frame.command);
    return commands;
  }

  VirtualClock clock;
  std::ostringstream frames;
  RefusingDeviceOpener refusing;
  fs::path directory;
  std::unique_ptr<ProgramCore> core;
};

TEST_F(DialogJobsTest, SaveStoresTheDefinitionAndWritesTheSettings) {
  EXPECT_EQ(SaveGroupJob(*core, "Front: A9-10 ")(), 0) << PendingError().text;
  EXPECT_EQ(PartsOf(*core).Groups().Groups(), Texts{"Front: A9-10"});
  EXPECT_NE(SettingsText().find("[GROUPS]\n   1. Front: A9-10\n"), std::string::npos)
      << SettingsText();

  // The same name again replaces it, whatever the letter case.
  EXPECT_EQ(SaveGroupJob(*core, "front: A9 A10 ")(), 0) << PendingError().text;
  EXPECT_EQ(PartsOf(*core).Groups().Groups(), Texts{"front: A9 A10"});
  EXPECT_NE(SettingsText().find("   1. front: A9 A10\n"), std::string::npos);
  EXPECT_EQ(SettingsText().find("A9-10"), std::string::npos);
  EXPECT_TRUE(Frames().empty());
}

TEST_F(DialogJobsTest, ReplaceKeepsTheOldGroupWhenTheNewTextIsRefused) {
  Define({"Porch: A1", "Yard: B5"});
  EXPECT_EQ(SaveGroupJob(*core, "Garden: A1,3-5 B2 ", "Porch: A1")(), -2);
  EXPECT_EQ(PendingError().text,
            "Group House Code Change Not Allowed: A->B: \"Garden: A1,3-5 B2 \"");
  EXPECT_EQ(PartsOf(*core).Groups().Groups(), (Texts{"Porch: A1", "Yard: B5"}));
  EXPECT_FALSE(fs::exists(SettingsPath()));
  ClearError();

  // Accepted: the old group goes, the new one comes under its own name.
  EXPECT_EQ(SaveGroupJob(*core, "Garden: A1,3-5 ", "Porch: A1")(), 0) << PendingError().text;
  EXPECT_EQ(PartsOf(*core).Groups().Groups(), (Texts{"Garden: A1,3-5", "Yard: B5"}));
  EXPECT_EQ(SettingsText().find("Porch"), std::string::npos);
}

TEST_F(DialogJobsTest, DeleteRemovesExactlyTheChosenGroups) {
  Define({"Alpha: A1", "Bravo: A2", "Charlie: A3", "Delta: A4", "Echo: A5", "Foxtrot: A6"});
  EXPECT_EQ(DeleteGroupsJob(*core, {"Echo: A5", "Bravo: A2"})(), 0) << PendingError().text;
  EXPECT_EQ(PartsOf(*core).Groups().Groups(),
            (Texts{"Alpha: A1", "Charlie: A3", "Delta: A4", "Foxtrot: A6"}));
  const std::string written = SettingsText();
  EXPECT_NE(
      written.find("   1. Alpha: A1\n   2. Charlie: A3\n   3. Delta: A4\n   4. Foxtrot: A6\n\n"),
      std::string::npos)
      << written;

  // Nothing to delete (gone already, or nothing chosen): nothing is written.
  fs::permissions(SettingsPath(), fs::perms::owner_all);
  fs::remove(SettingsPath());
  EXPECT_EQ(DeleteGroupsJob(*core, {"Bravo: A2"})(), 0);
  EXPECT_EQ(DeleteGroupsJob(*core, {})(), 0);
  EXPECT_FALSE(fs::exists(SettingsPath()));
  EXPECT_EQ(PartsOf(*core).Groups().Count(), 4);
}

TEST_F(DialogJobsTest, ImmediateCommandsSendOrAreRefusedAsDefinitions) {
  EXPECT_EQ(ImmediateCommandJob(*core, "A1-3 C5 DIM 40")(), -2);
  EXPECT_EQ(PendingError().text, "Group House Code Change Not Allowed: A->C: \"A1-3 C5 DIM 40\"");
  EXPECT_TRUE(Frames().empty());
  ClearError();

  EXPECT_EQ(ImmediateCommandJob(*core, "A1-3 DIM 40")(), 0) << PendingError().text;
  Texts sent = Frames();
  ASSERT_GE(sent.size(), 4u);
  // The three units are switched on (that selects their dimmers), then the DIM series.
  EXPECT_EQ(Texts(sent.begin(), sent.begin() + 3), (Texts{"A3 ON", "A1 ON", "A2 ON"}));
  EXPECT_EQ(static_cast<size_t>(std::count(sent.begin(), sent.end(), "A DIM")), sent.size() - 3);
  EXPECT_EQ(sent.size() - 3, DimStepsOfPercent(40));
  EXPECT_EQ(PartsOf(*core).Controller().dimBrightDefault, 40);
  EXPECT_TRUE(PartsOf(*core).Groups().Groups().empty());  // nothing is defined

  EXPECT_EQ(ImmediateCommandJob(*core, "B0 AL")(), 0) << PendingError().text;
  EXPECT_EQ(Frames().size(), sent.size() + 1);
  EXPECT_EQ(Frames().back(), "B AL");
}

TEST_F(DialogJobsTest, TheSnapshotHoldsWhatTheControlsChanged) {
  Define({"Den: A6"});
  EXPECT_EQ(ControllerValuesJob(*core, HouseCodeOfLetter('C'), std::nullopt)(), 0);
  EXPECT_EQ(ControllerValuesJob(*core, std::nullopt, 30)(), 0);
  auto snapshot = std::make_shared<DialogSnapshot>();
  EXPECT_EQ(TakeDialogSnapshot(*core, snapshot)(), 0);
  EXPECT_EQ(snapshot->groups, Texts{"Den: A6"});
  EXPECT_EQ(snapshot->defaultHouseCode, HouseCodeOfLetter('C'));
  EXPECT_EQ(snapshot->dimBright, 30);
  EXPECT_EQ(snapshot->internet.testIntervalMs, PartsOf(*core).Monitor().Settings().testIntervalMs);
}

// The timers as the dialog saw them; the core's timers may have changed since (a later
// copy's TMD=), so the jobs find each timer by what it is, not by its old number.
class TimerJobsTest : public DialogJobsTest {
 protected:
  TimerJobsTest() {
    for (const char* text : {"LOC=52.37, 4.90", "TM=07:00 Mo-Fr A1 ON", "TM=SUNSET+15 A2 ON",
                             "TM=23:30 Sa,Su A3 OFF", "TM=07:00 Mo-Fr A1 ON"})
      EXPECT_EQ(PartsOf(*core).Interpreter().RunCommandText(text), 0) << PendingError().text;
    auto snapshot = std::make_shared<DialogSnapshot>();
    EXPECT_EQ(TakeDialogSnapshot(*core, snapshot)(), 0);
    seen = snapshot->timers;
    EXPECT_EQ(snapshot->timerListing, PartsOf(*core).Timers().ListingLines());
    EXPECT_TRUE(snapshot->timerLocation);
  }
  Texts TimerTexts() const {
    Texts texts;
    for (const Timer& timer : PartsOf(*core).Timers().Timers())
      texts.push_back(FormatTimer(timer));
    return texts;
  }
  Timer Seen(size_t number) const { return seen.at(number - 1); }

  std::vector<Timer> seen;
};

TEST_F(TimerJobsTest, DeleteFindsTheTimersSeenWhereverTheyAreNow) {
  ASSERT_EQ(seen.size(), 4u);
  // T1 went meanwhile: the dialog's T2 and T3 are the core's T1 and T2 now; of the two
  // equal timers (T1 and T4 when seen) one is left.
  ASSERT_EQ(PartsOf(*core).Interpreter().RunCommandText("TMD=1"), 0);
  EXPECT_EQ(DeleteTimersJob(*core, {Seen(3), Seen(2), Seen(4)})(), 0) << PendingError().text;
  EXPECT_EQ(TimerTexts(), Texts{});
  EXPECT_NE(SettingsText().find("[TIMERS]\nLOC=52.37, 4.90\n\n"), std::string::npos)
      << SettingsText();

  // A timer that is gone deletes nothing, and the settings file stays as it was.
  fs::remove(SettingsPath());
  EXPECT_EQ(DeleteTimersJob(*core, {Seen(1)})(), 0);
  EXPECT_FALSE(fs::exists(SettingsPath()));
}

TEST_F(TimerJobsTest, ReplaceAddsTheNewTimerFirstAndKeepsTheOldOneWhenItIsRefused) {
  EXPECT_EQ(SaveTimerJob(*core, "SUNSET-10 Mo-Fr A2 ON", Seen(2))(), 0) << PendingError().text;
  EXPECT_EQ(TimerTexts(), (Texts{"07:00 Mo-Fr A1 ON", "23:30 Sa,Su A3 OFF", "07:00 Mo-Fr A1 ON",
                                 "SUNSET-10 Mo-Fr A2 ON"}));
  EXPECT_NE(SettingsText().find("TM=SUNSET-10 Mo-Fr A2 ON\n"), std::string::npos);
  // Unchanged, it takes the old one's place at the end of the list.
  EXPECT_EQ(SaveTimerJob(*core, "07:00 Mo-Fr A1 ON", Seen(1))(), 0) << PendingError().text;
  EXPECT_EQ(TimerTexts(), (Texts{"23:30 Sa,Su A3 OFF", "07:00 Mo-Fr A1 ON", "SUNSET-10 Mo-Fr A2 ON",
                                 "07:00 Mo-Fr A1 ON"}));

  ClearError();
  EXPECT_EQ(SaveTimerJob(*core, "25:00 Mo-Fr A1 ON", Seen(3))(), -2);
  EXPECT_TRUE(PendingError().Pending());
  EXPECT_EQ(TimerTexts().size(), 4u);
  EXPECT_EQ(TimerTexts().front(), "23:30 Sa,Su A3 OFF");
  ClearError();
}

}  // namespace
}  // namespace vantrel
