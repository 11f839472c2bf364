// The timers in the core: the [TIMERS] section read from the settings file and written back,
// and the LOC=, TM=, TMD= and TML commands, on an isolated core whose virtual clock stands at
// Friday 4 December 2026, 15:04:05 UTC (16:04 in Amsterdam).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "app/isolated_core_test.h"
#include "app/program_core_parts.h"
#include "cm17a/main_display.h"
#include "timers/pinned_time_zone.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;

class TimerCommandsTest : public IsolatedCoreTest {
 protected:
  ProgramCore& Core() {
    if (!core)
      core = MakeIsolatedProgramCore(directory.string(), clock, frames, refusing, &listing);
    return *core;
  }
  int32_t Run(const std::string& text) {
    return PartsOf(Core()).Interpreter().RunCommandText(text);
  }
  void WriteSettings(const std::string& text) {
    std::ofstream(directory / "Vantrel.ini", std::ios::binary) << text;
  }
  std::string WrittenSettings() {
    std::ifstream in(directory / "Vantrel.ini", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // The [TIMERS] section of a settings text: from its header to the next section.
  static std::string TimersSectionOf(const std::string& settings) {
    const size_t start = settings.find("[TIMERS]");
    if (start == std::string::npos) return "";
    const size_t end = settings.find("\n[", start);
    return settings.substr(start, end == std::string::npos ? std::string::npos : end + 1 - start);
  }
  std::vector<std::string> TimerTexts() {
    std::vector<std::string> texts;
    for (const Timer& timer : PartsOf(Core()).Timers().Timers())
      texts.push_back(FormatTimer(timer));
    return texts;
  }
  std::string TakeListing() {
    std::string text = listing.str();
    listing.str("");
    return text;
  }

  PinnedTimeZone amsterdam{"Europe/Amsterdam"};
  std::ostringstream listing;
};

TEST_F(TimerCommandsTest, SectionIsReadAndWrittenBackAsItStandsWithUnreadableLinesKept) {
  // Lines as a person writes them: any case, spaces around '=', a comment, a timer whose
  // text holds ';', a clock time out of range and a line that is no timer at all, followed
  // by a section of a later version.
  const std::string section =
      "[TIMERS]\n"
      "loc = 52.37,   4.90\n"
      "; the porch follows the sun\n"
      "TM=SUNSET+15 Mo-Su Front Porch ON\n"
      "tm=23:30 mo-fr Front Porch OFF\n"
      "TM=25:00 Mo A1 ON\n"
      "TM=07:00~10 Sa,Su A1 ON; A2 DIM 40\n"
      "LAMP=A1\n"
      "\n";
  WriteSettings("[GROUPS]\n   1. Front Porch: A9\n\n" + section + "[LATER]\nX=1\n\n");
  const uint64_t reportsBefore = ReportCount();
  const StartUpOutcome outcome = Core().RunStartUp("", [] {});

  // The two unreadable lines are reported, one report each, and the start goes on.
  EXPECT_FALSE(outcome.failed);
  EXPECT_EQ(ReportCount() - reportsBefore, 2u);
  EXPECT_EQ(TimerTexts(), (std::vector<std::string>{"SUNSET+15 Mo-Su Front Porch ON",
                                                    "23:30 mo-fr Front Porch OFF",
                                                    "07:00~10 Sa,Su A1 ON; A2 DIM 40"}));
  ASSERT_TRUE(PartsOf(Core()).Timers().CurrentLocation());
  EXPECT_DOUBLE_EQ(PartsOf(Core()).Timers().CurrentLocation()->latitude, 52.37);

  ASSERT_TRUE(Core().Close([] {}));
  const std::string written = WrittenSettings();
  EXPECT_EQ(TimersSectionOf(written), section) << written;
  EXPECT_NE(written.find("[LATER]\nX=1\n"), std::string::npos) << written;
}

// A simple run never runs the timers: a mistake in them does not make it fail.
TEST_F(TimerCommandsTest, SimpleRunLeavesTheTimersProblemsToTheResidentCopy) {
  WriteSettings("[TIMERS]\nTM=25:00 Mo A1 ON\nTM=SUNSET A2 ON\nTM=08:00 A3 ON\n");
  const uint64_t reportsBefore = ReportCount();
  const StartUpOutcome outcome = Core().RunStartUp("simple A1 ON", [] {});
  EXPECT_FALSE(outcome.failed);
  EXPECT_EQ(ReportCount(), reportsBefore) << PendingError().text;
  EXPECT_EQ(Frames(), (std::vector<std::string>{"A1 ON"}));
  EXPECT_EQ(TimerTexts(), (std::vector<std::string>{"SUNSET A2 ON", "08:00 A3 ON"}));
}

TEST_F(TimerCommandsTest, ReadingTheSettingsAgainReplacesTheTimersAndNamesSunTimersWithoutPlace) {
  WriteSettings("[TIMERS]\nTM=08:00 A1 ON\nTM=DUSK A2 ON\nTM=SUNRISE-5 Sa A3 OFF\n");
  Core().RunStartUp("", [] {});
  EXPECT_EQ(PendingError().text,
            "Sun Timers need the place: add LOC=latitude, longitude to [TIMERS]: T2, T3");
  ClearError();
  // The file read twice holds its timers once.
  ASSERT_EQ(PartsOf(Core()).Worker().QueueCommandText("<" + PartsOf(Core()).Settings().Path()),
            true);
  PartsOf(Core()).Worker().WaitForWorker([] {});
  EXPECT_EQ(TimerTexts().size(), 3u);
}

TEST_F(TimerCommandsTest, CommandsChangeTheListAndAreWrittenAtClose) {
  struct Step {
    std::string command;
    int32_t result;
    std::string error;  // the pending error after it, "" for none
    std::vector<std::string> timers;
  };
  const std::vector<Step> steps = {
      {"TM=23:30 Mo-Fr Front Porch OFF", 0, "", {"23:30 Mo-Fr Front Porch OFF"}},
      // A sun timer needs the place first; nothing is added.
      {"TM=SUNSET+15 Mo-Su Front Porch ON",
       -2,
       "Sun Timers need the place: add LOC=latitude, longitude to [TIMERS]: SUNSET+15 Mo-Su "
       "Front Porch ON",
       {"23:30 Mo-Fr Front Porch OFF"}},
      {"LOC=52.37, 4.90", 0, "", {"23:30 Mo-Fr Front Porch OFF"}},
      {"tm = SUNSET+15 Mo-Su Front Porch ON",
       0,
       "",
       {"23:30 Mo-Fr Front Porch OFF", "SUNSET+15 Mo-Su Front Porch ON"}},
      // The rest of the line is the timer's text, ';' and all.
      {"TM=07:00~10 Sa,Su A1 ON; A2 DIM 40",
       0,
       "",
       {"23:30 Mo-Fr Front Porch OFF", "SUNSET+15 Mo-Su Front Porch ON",
        "07:00~10 Sa,Su A1 ON; A2 DIM 40"}},
      {"TMD=1; A1 ON",
       0,
       "",
       {"SUNSET+15 Mo-Su Front Porch ON", "07:00~10 Sa,Su A1 ON; A2 DIM 40"}},
      {"TMD=3",
       -2,
       "Invalid Timer Number [1 to 2]: 3",
       {"SUNSET+15 Mo-Su Front Porch ON", "07:00~10 Sa,Su A1 ON; A2 DIM 40"}},
      {"TM=25:00 Mo A1 ON",
       -2,
       "",
       {"SUNSET+15 Mo-Su Front Porch ON", "07:00~10 Sa,Su A1 ON; A2 DIM 40"}},
      {"LOC=95, 4.90",
       -2,
       "",
       {"SUNSET+15 Mo-Su Front Porch ON", "07:00~10 Sa,Su A1 ON; A2 DIM 40"}},
  };
  Core().RunStartUp("", [] {});  // the simulated CM17A
  for (const Step& step : steps) {
    ClearError();
    EXPECT_EQ(Run(step.command), step.result) << step.command;
    if (!step.error.empty() || step.result == 0)
      EXPECT_EQ(PendingError().text, step.error) << step.command;
    else
      EXPECT_TRUE(PendingError().Pending()) << step.command;
    EXPECT_EQ(TimerTexts(), step.timers) << step.command;
  }
  EXPECT_EQ(Frames(), (std::vector<std::string>{"A1 ON"}));  // after TMD=1's ';'
  EXPECT_DOUBLE_EQ(PartsOf(Core()).Timers().CurrentLocation()->latitude, 52.37);

  ClearError();
  ASSERT_TRUE(Core().Close([] {}));
  EXPECT_EQ(TimersSectionOf(WrittenSettings()),
            "[TIMERS]\nLOC=52.37, 4.90\nTM=SUNSET+15 Mo-Su Front Porch ON\n"
            "TM=07:00~10 Sa,Su A1 ON; A2 DIM 40\n\n");
}

TEST_F(TimerCommandsTest, LocReplacesThePlaceAndIsNotTakenForHouseL) {
  Core().RunStartUp("", [] {});
  ASSERT_EQ(Run("LOC=52.37, 4.90"), 0);
  ASSERT_EQ(Run("loc=-33.87, 151.21 // Sydney"), 0);
  EXPECT_DOUBLE_EQ(PartsOf(Core()).Timers().CurrentLocation()->latitude, -33.87);
  EXPECT_DOUBLE_EQ(PartsOf(Core()).Timers().CurrentLocation()->longitude, 151.21);
  EXPECT_TRUE(Frames().empty());
  ASSERT_TRUE(Core().Close([] {}));
  EXPECT_EQ(TimersSectionOf(WrittenSettings()), "[TIMERS]\nLOC=-33.87, 151.21\n\n");
}

TEST_F(TimerCommandsTest, TmlListsEachTimerWithItsNextRun) {
  Core().RunStartUp("", [] {});
  ASSERT_EQ(Run("TML"), 0);
  EXPECT_EQ(TakeListing(), "No Timers\n");

  ASSERT_EQ(Run("LOC=52.37, 4.90; TM=SUNSET+15 Mo-Su Front Porch ON"), 0);
  ASSERT_EQ(Run("TM=23:30 Mo-Fr Front Porch OFF"), 0);
  ASSERT_EQ(Run("TM=07:00 Sa,Su A1 ON; A2 DIM 40"), 0);
  ASSERT_EQ(Run("TML; A1 ON"), 0);
  const std::string listed = TakeListing();
  // Friday 16:04 in Amsterdam: the sunset timer still runs today (the almanac's sunset is
  // about 16:29), the evening one tonight, the weekend one tomorrow.
  const std::regex expected(
      "T1\\. TM=SUNSET\\+15 Mo-Su Front Porch ON  // next: Fr 2026-12-04 16:4[2-7]\n"
      "T2\\. TM=23:30 Mo-Fr Front Porch OFF  // next: Fr 2026-12-04 23:30\n"
      "T3\\. TM=07:00 Sa,Su A1 ON; A2 DIM 40  // next: Sa 2026-12-05 07:00\n");
  EXPECT_TRUE(std::regex_match(listed, expected)) << listed;
  EXPECT_EQ(Frames(), (std::vector<std::string>{"A1 ON"}));

  // The main display shows the same lines after the groups.
  ASSERT_EQ(Run("Front Porch: A9"), 0);
  const std::string display = FormatDisplayText("About", PartsOf(Core()).Groups().Groups(),
                                                PartsOf(Core()).Timers().ListingLines());
  EXPECT_EQ(display, "About\n\n[Groups]\n  1. Front Porch: A9\n\n[Timers]\n" +
                         listed.substr(0, listed.size() - 1));
}

TEST_F(TimerCommandsTest, MqttMayNotChangeTheTimers) {
  Core().RunStartUp("", [] {});
  ASSERT_EQ(Run("TM=23:30 Mo-Fr A1 OFF"), 0);
  for (const std::string text : {"TM=07:00 Mo-Su A1 ON", "A1 ON; TMD=1", "LOC=1, 2", "TML"}) {
    CommandWorker::TextOutcome told;
    ASSERT_TRUE(Core().QueueMqttText(
        text, [&](const CommandWorker::TextOutcome& outcome) { told = outcome; }));
    PartsOf(Core()).Worker().WaitForWorker([] {});
    EXPECT_LT(told.result, 0) << text;
    EXPECT_EQ(told.message.rfind(kNotAllowedFromMqtt, 0), 0u) << told.message;
  }
  EXPECT_EQ(TimerTexts(), (std::vector<std::string>{"23:30 Mo-Fr A1 OFF"}));
  EXPECT_TRUE(Frames().empty());
  EXPECT_EQ(TakeListing(), "");
}

}  // namespace
}  // namespace vantrel
