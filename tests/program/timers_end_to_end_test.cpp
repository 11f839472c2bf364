// The timers in the real program: `vantrel --headless --simulate=fast` in Amsterdam runs a
// simulated week of the [TIMERS] section in seconds, and says when each timer ran.
#include <signal.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "program_process.h"

namespace {

namespace fs = std::filesystem;
using vantrel::testing::ReadFile;

// Wednesday 16 December 2026, 13:00 in Amsterdam.
constexpr const char* kWeekStart = "VANTREL_SIMULATED_START=2026-12-16T12:00:00Z";

const std::string kTimersSection =
    "[TIMERS]\n"
    "LOC=52.37, 4.90\n"
    "TM=SUNSET+15 Mo-Su Front Porch ON\n"
    "TM=23:30 Mo-Fr Front Porch OFF\n"
    "TM=07:00~10 Sa,Su A1 ON; A2 DIM 40\n";

struct TimerRun {
  std::string timer;  // "T1"
  std::string day;    // "We 2026-12-16"
  int minuteOfDay = 0;
  std::vector<std::string> frames;  // the commands the simulated CM17A decoded
};

int Minutes(int hour, int minute) {
  return hour * 60 + minute;
}

// "Timer T1 ran We 2026-12-16 16:43: TM=..." and the frames that follow it.
std::vector<TimerRun> ParseRuns(const std::string& out) {
  static const std::regex ran(R"(Timer (T\d+) ran (\w\w \d{4}-\d\d-\d\d) (\d\d):(\d\d): TM=.*)");
  static const std::regex frame(R"(CM17A RF frame: (?:[0-9A-F]{2} ){4}[0-9A-F]{2}  (.*))");
  std::vector<TimerRun> runs;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    std::smatch match;
    if (std::regex_match(line, match, ran)) {
      runs.push_back({match[1], match[2], Minutes(std::stoi(match[3]), std::stoi(match[4])), {}});
    } else if (std::regex_match(line, match, frame) && !runs.empty()) {
      runs.back().frames.push_back(match[1]);
    } else {
      ADD_FAILURE() << "unexpected line: " << line;
    }
  }
  return runs;
}

class TimersEndToEndTest : public vantrel::testing::ProgramProcessTest {
 protected:
  void SetUp() override {
    ProgramProcessTest::SetUp();
    moreEnvironment = {"TZ=Europe/Amsterdam", kWeekStart};
  }
};

TEST_F(TimersEndToEndTest, HeadlessSimulatedWeekRunsEachTimerAtItsLocalTime) {
  std::ofstream(Home() / "Vantrel.ini")
      << "[INTERNET]\nITO\n\n[GROUPS]\n   1. Front Porch: A9\n\n" + kTimersSection;
  const fs::path out = root / "week.out";
  const fs::path err = root / "week.err";
  const pid_t program = Start({"--headless", "--simulate=fast"}, out, err);
  background.push_back(program);
  // The first run after the week: the simulated clock went on past its end.
  ASSERT_TRUE(WaitForText(out, "Timer T1 ran We 2026-12-23")) << ReadFile(out) << ReadFile(err);
  kill(program, SIGTERM);
  const Exit exit = WaitForExit(program);
  background.clear();
  EXPECT_EQ(exit.code, 0);

  std::vector<TimerRun> runs = ParseRuns(ReadFile(out));
  std::erase_if(runs, [](const TimerRun& run) { return run.day.substr(3) >= "2026-12-23"; });

  // Sunset in Amsterdam from the program's own sun (NOAA): the runs are 15 minutes later.
  const std::vector<std::string> porchOn = {"A9 ON"};
  const std::vector<std::string> porchOff = {"A9 OFF"};
  // A2 ON selects its dimmer; DIM 40 is 9 steps of a 22nd of the range.
  std::vector<std::string> morning = {"A1 ON", "A2 ON"};
  morning.insert(morning.end(), 9, "A DIM");
  const std::vector<TimerRun> expected = {
      {"T1", "We 2026-12-16", Minutes(16, 42), porchOn},
      {"T2", "We 2026-12-16", Minutes(23, 30), porchOff},
      {"T1", "Th 2026-12-17", Minutes(16, 42), porchOn},
      {"T2", "Th 2026-12-17", Minutes(23, 30), porchOff},
      {"T1", "Fr 2026-12-18", Minutes(16, 42), porchOn},
      {"T2", "Fr 2026-12-18", Minutes(23, 30), porchOff},
      {"T3", "Sa 2026-12-19", Minutes(7, 0), morning},  // within ~10 minutes
      {"T1", "Sa 2026-12-19", Minutes(16, 42), porchOn},
      {"T3", "Su 2026-12-20", Minutes(7, 0), morning},
      {"T1", "Su 2026-12-20", Minutes(16, 43), porchOn},
      {"T1", "Mo 2026-12-21", Minutes(16, 43), porchOn},
      {"T2", "Mo 2026-12-21", Minutes(23, 30), porchOff},
      {"T1", "Tu 2026-12-22", Minutes(16, 44), porchOn},
      {"T2", "Tu 2026-12-22", Minutes(23, 30), porchOff},
  };
  ASSERT_EQ(runs.size(), expected.size()) << ReadFile(out);
  for (size_t i = 0; i < expected.size(); ++i) {
    const std::string which =
        "run " + std::to_string(i + 1) + ": " + expected[i].timer + " " + expected[i].day;
    EXPECT_EQ(runs[i].timer, expected[i].timer) << which;
    EXPECT_EQ(runs[i].day, expected[i].day) << which;
    if (runs[i].timer == "T3") {
      EXPECT_LE(std::abs(runs[i].minuteOfDay - expected[i].minuteOfDay), 10) << which;
    } else {
      EXPECT_EQ(runs[i].minuteOfDay, expected[i].minuteOfDay) << which;
    }
    EXPECT_EQ(runs[i].frames, expected[i].frames) << which;
  }

  // Published sunsets for Amsterdam: 16:28 on 16 December and 16:29 on 21 December (local
  // newspapers' almanac figures; timeanddate.com gives 16:29 for 21 December 2026). The
  // porch goes on 15 minutes later, give or take the almanacs' rounding.
  struct Almanac {
    std::string day;
    int sunset;
  };
  for (const Almanac& almanac :
       {Almanac{"We 2026-12-16", Minutes(16, 28)}, Almanac{"Mo 2026-12-21", Minutes(16, 29)}}) {
    const auto run = std::find_if(runs.begin(), runs.end(), [&](const TimerRun& each) {
      return each.timer == "T1" && each.day == almanac.day;
    });
    ASSERT_NE(run, runs.end()) << almanac.day;
    EXPECT_LE(std::abs(run->minuteOfDay - (almanac.sunset + 15)), 2) << almanac.day;
  }

  // Nothing was missed or failed, and the section is written back as it was.
  EXPECT_EQ(ReadFile(err), "");
  const std::string settings = ReadFile(Home() / "Vantrel.ini");
  EXPECT_NE(settings.find(kTimersSection), std::string::npos) << settings;
}

TEST_F(TimersEndToEndTest, TimerHandedOverFromALaterCopyIsScheduledAtOnce) {
  std::ofstream(Home() / "Vantrel.ini") << "[INTERNET]\nITO\n";
  const fs::path out = root / "added.out";
  const fs::path err = root / "added.err";
  const pid_t program = Start({"--headless", "--simulate=fast"}, out, err);
  background.push_back(program);
  ASSERT_TRUE(WaitForSocket()) << ReadFile(err);
  // Without a timer the clock stands still; the new ones run tonight, in simulated time. A
  // timer's command that fails is reported like a typed one, with the timer's line. Both
  // come in one text: once a timer is known, the clock runs on.
  std::ofstream(root / "timers.txt") << "TM=22:10 Mo-Su B17 ON\nTM=22:15 Mo-Su B3 ON\n";
  const Run added = RunToEnd({"<" + (root / "timers.txt").string()});
  EXPECT_EQ(added.status, 0) << added.err;
  ASSERT_TRUE(WaitForText(out,
                          "Timer T2 ran We 2026-12-16 22:15: TM=22:15 Mo-Su B3 ON\n"
                          "CM17A RF frame: D5 AA"))
      << ReadFile(out) << ReadFile(err);
  EXPECT_TRUE(WaitForText(err,
                          "vantrel: Invalid Device Code [1-16]: 17: \"B17 ON\" - Timer T1: "
                          "TM=22:10 Mo-Su B17 ON\n"))
      << ReadFile(err);
  kill(program, SIGTERM);
  EXPECT_EQ(WaitForExit(program).code, 0);
  background.clear();
  const std::vector<TimerRun> runs = ParseRuns(ReadFile(out));
  ASSERT_GE(runs.size(), 2u);
  EXPECT_EQ(runs[0].timer, "T1");
  EXPECT_EQ(runs[0].frames, (std::vector<std::string>{}));
  EXPECT_EQ(runs[1].frames, (std::vector<std::string>{"B3 ON"}));
  EXPECT_NE(ReadFile(Home() / "Vantrel.ini")
                .find("[TIMERS]\nTM=22:10 Mo-Su B17 ON\nTM=22:15 Mo-Su B3 ON\n"),
            std::string::npos);
}

// Svalbard in December: the sun does not rise, so a sunset timer is skipped each day, and
// each skipped day is told on standard error and in the error log.
TEST_F(TimersEndToEndTest, SkippedDaysAreNotedOnStandardErrorAndInTheLog) {
  moreEnvironment = {"TZ=Arctic/Longyearbyen", kWeekStart};
  std::ofstream(Home() / "Vantrel.ini")
      << "[INTERNET]\nITO\n\n[LOG_ERRORS]\nEL\n\n[TIMERS]\nLOC=78.22, 15.65\n"
         "TM=SUNSET A1 ON\n";
  const fs::path out = root / "polar.out";
  const fs::path err = root / "polar.err";
  const pid_t program = Start({"--headless", "--simulate=fast"}, out, err);
  background.push_back(program);
  const std::string note = "T1 skipped: the sun does not rise at 78.22, 15.65 on 2026-12-18";
  ASSERT_TRUE(WaitForText(err,
                          "vantrel: T1 skipped: the sun does not rise at 78.22, 15.65 on "
                          "2026-12-17\nvantrel: " +
                              note + "\n"))
      << ReadFile(err);
  kill(program, SIGTERM);
  EXPECT_EQ(WaitForExit(program).code, 0);
  background.clear();
  EXPECT_EQ(ReadFile(out), "");  // never run
  EXPECT_NE(ReadFile(Home() / "vantrel_log.csv").find(",Timer,,,,,,\"" + note + "\"\n"),
            std::string::npos)
      << ReadFile(Home() / "vantrel_log.csv");
}

}  // namespace
