/*
 * Checks TimersSection, which takes a [TIMERS] section one line at a time through ReadLine and
 * returns a message for each line, empty when the line reads. It keeps every line, comments and
 * unreadable ones included, and WriteSection writes them back under a heading. It also gives the
 * parsed timers and place, deletes timers by number, and adds typed or built timers. The fixture
 * reads kHandWritten in SetUp, so each TEST_F starts from those eight lines and their messages.
 */
#include "timers/timers_section.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace vantrel {
namespace {

// Gives the whole written text as one string, so a test can compare it or search it.
std::string Written(const TimersSection& section) {
  std::ostringstream out;
  section.WriteSection(out);
  return out.str();
}

// A hand-written section, odd spacing, lower case, a comment and two lines that cannot be
// read, exactly as a person might leave it.
const std::vector<std::string> kHandWritten = {
    "LOC=52.37, 4.90",
    "TM=SUNSET+15 Mo-Su Front Porch ON",
    "  tm = 23:30   mo-fr  Front Porch OFF   ",
    "; weekend mornings",
    "TM=07:00~10 Sa,Su A1 ON; A2 DIM 40",
    "TM=25:00 A1 ON",
    "WAKE=07:00",
    "TM=DUSK Fr-Mo Garden ON // the long weekend",
};

class TimersSectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // One message per line, in order, so messages_[i] belongs to kHandWritten[i].
    for (const std::string& line : kHandWritten)
      messages_.push_back(section_.ReadLine(line));
  }

  TimersSection section_;
  std::vector<std::string> messages_;
};

TEST_F(TimersSectionTest, WritesEveryLineBackAsItWasRead) {
  std::string expected = "[TIMERS]\n";
  for (const std::string& line : kHandWritten)
    expected += line + "\n";
  EXPECT_EQ(Written(section_), expected);

  // Read again (the next start), it is the same once more, with the same messages.
  TimersSection again;
  std::istringstream in(Written(section_));
  std::string line;
  // Drops the "[TIMERS]" heading that WriteSection adds, since ReadLine is given only the lines
  // below it.
  std::getline(in, line);
  std::vector<std::string> messages;
  while (std::getline(in, line))
    messages.push_back(again.ReadLine(line));
  // An unreadable line is kept as it was, so it is reported again, in the same words, each time
  // the text is read.
  EXPECT_EQ(messages, messages_);
  EXPECT_EQ(Written(again), expected);
}

TEST_F(TimersSectionTest, ReportsAnUnreadableLineOnceAndKeepsIt) {
  ASSERT_EQ(messages_.size(), kHandWritten.size());
  for (size_t i = 0; i < messages_.size(); ++i) {
    // Index 5 has hour 25, and index 6 begins with neither LOC= nor TM=. Every other line, the ';'
    // comment too, gives an empty message.
    if (i == 5) {
      EXPECT_EQ(messages_[i], "Invalid Timer Time [HH:MM, SUNRISE, SUNSET, DAWN or DUSK]: 25:00");
    } else if (i == 6) {
      EXPECT_EQ(messages_[i], "Unreadable [TIMERS] Line (LOC= or TM= expected): WAKE=07:00");
    } else {
      EXPECT_EQ(messages_[i], "") << kHandWritten[i];
    }
  }
  EXPECT_EQ(section_.Lines()[5].kind, TimersLine::Kind::Unreadable);
  EXPECT_EQ(section_.Lines()[3].kind, TimersLine::Kind::Comment);
}

TEST_F(TimersSectionTest, GivesTheTimersAndThePlace) {
  const std::vector<Timer> timers = section_.Timers();
  // Only the four readable TM= lines count: indexes 1, 2, 4 and 7.
  ASSERT_EQ(timers.size(), 4u);
  EXPECT_EQ(timers[0].command, "Front Porch ON");
  EXPECT_EQ(timers[1].minuteOfDay, 23 * 60 + 30);
  // "mo-fr" sets the five low day bits. The built timer below uses the same 0x1f and is written as
  // Mo-Fr.
  EXPECT_EQ(timers[1].days, 0x1f);
  EXPECT_EQ(timers[2].spreadMinutes, 10);
  // "//" is no comment mark in a TM= line; everything after the days is the command.
  EXPECT_EQ(timers[3].command, "Garden ON // the long weekend");
  ASSERT_TRUE(section_.CurrentLocation());
  EXPECT_DOUBLE_EQ(section_.CurrentLocation()->latitude, 52.37);
}

TEST_F(TimersSectionTest, DeletesByTheListNumberOfTimersOnly) {
  std::string error;
  // Timer 3 is the weekend one: the comment before it and the unreadable lines after it
  // are not counted and stay.
  ASSERT_TRUE(section_.DeleteTimer("3", error)) << error;
  const std::vector<Timer> timers = section_.Timers();
  ASSERT_EQ(timers.size(), 3u);
  EXPECT_EQ(timers[2].command, "Garden ON // the long weekend");
  // Only the timer's own line goes, so the comment and the two unreadable lines around it now
  // stand side by side.
  EXPECT_EQ(Written(section_).find("A1 ON; A2 DIM 40"), std::string::npos);
  EXPECT_NE(Written(section_).find("; weekend mornings\nTM=25:00 A1 ON\nWAKE=07:00\n"),
            std::string::npos);

  // Three timers are left, so "0" and "4" are out of range; "-1", "x", "" and "2 3" are no single
  // number. The message quotes the input unchanged.
  for (const char* bad : {"0", "4", "-1", "x", "", "2 3"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(section_.DeleteTimer(bad, error));
    EXPECT_EQ(error, std::string("Invalid Timer Number [1 to 3]: ") + bad);
  }
  EXPECT_EQ(section_.Timers().size(), 3u);
}

TEST_F(TimersSectionTest, ANewPlaceReplacesTheOldLine) {
  // A second LOC= line reads without a message, and its place replaces the first.
  ASSERT_TRUE(section_.ReadLine("LOC=1, 2").empty());  // a second LOC= line: the last counts
  EXPECT_DOUBLE_EQ(section_.CurrentLocation()->latitude, 1);
  std::string error;
  ASSERT_TRUE(section_.SetLocation(" 69.65, 18.96", error)) << error;
  const std::string written = Written(section_);
  // The first LOC= line is rewritten where it stood, with the leading space of " 69.65" gone. The
  // later LOC= line is removed.
  EXPECT_EQ(written.rfind("[TIMERS]\nLOC=69.65, 18.96\nTM=SUNSET+15", 0), 0u) << written;
  EXPECT_EQ(written.find("LOC=1, 2"), std::string::npos);
  // A latitude without a longitude is refused and leaves the place as it was.
  EXPECT_FALSE(section_.SetLocation("69.65", error));
  EXPECT_DOUBLE_EQ(section_.CurrentLocation()->latitude, 69.65);
}

TEST(TimersSectionAddTest, AddsTypedAndMadeTimers) {
  TimersSection section;
  std::string error;
  EXPECT_FALSE(section.AddTimer("SUNSET Mo-Fr A1 ON", error));
  EXPECT_EQ(error,
            "Sun Timers need the place: add LOC=latitude, longitude to [TIMERS]: SUNSET Mo-Fr "
            "A1 ON");
  EXPECT_TRUE(section.Timers().empty());
  EXPECT_FALSE(section.AddTimer("7:00 Mo-Xx A1 ON", error));
  EXPECT_EQ(error, "Invalid Timer Days [Mo Tu We Th Fr Sa Su]: Mo-Xx");

  // Outer spaces are trimmed, but the inner spacing and lower case are written back as typed.
  ASSERT_TRUE(section.AddTimer(" 7:00  sa,su A1 ON ", error)) << error;
  ASSERT_TRUE(section.SetLocation("52.37, 4.90", error)) << error;
  ASSERT_TRUE(section.AddTimer("SUNSET A1 OFF", error)) << error;
  Timer made;
  made.when = TimerWhen::Dusk;
  made.offsetMinutes = -5;
  made.days = 0x1f;
  made.command = "Front Porch ON";
  ASSERT_TRUE(section.AddTimer(made, error)) << error;
  // The LOC= line goes first, though it was set after the first timer was added.
  EXPECT_EQ(Written(section),
            "[TIMERS]\nLOC=52.37, 4.90\nTM=7:00  sa,su A1 ON\nTM=SUNSET A1 OFF\n"
            "TM=DUSK-5 Mo-Fr Front Porch ON\n");
  // A section with no lines writes nothing, not even its heading.
  EXPECT_EQ(Written(TimersSection()), "");
}

TEST(TimersSectionAddTest, NamesTheSunTimersReadWithoutAPlace) {
  TimersSection section;
  for (const char* line : {"TM=07:00 A1 ON", "TM=SUNSET A1 OFF", "TM=bad", "TM=DAWN~5 A2 ON"})
    section.ReadLine(line);
  // "TM=bad" is not numbered, so the DAWN timer is T3; only sun timers are named.
  EXPECT_EQ(section.MissingPlaceMessage(),
            "Sun Timers need the place: add LOC=latitude, longitude to [TIMERS]: T2, T3");
  // The place may come after the timers.
  section.ReadLine("LOC=52.37, 4.90");
  // The message is worked out when asked for, so a place read after the timers clears it.
  EXPECT_EQ(section.MissingPlaceMessage(), "");
}

TEST(TimersCommandTest, RecognisesTheFourCommands) {
  using Kind = TimersCommand::Kind;
  const std::tuple<const char*, Kind, const char*> cases[] = {
      {"LOC=52.37, 4.90", Kind::Location, "52.37, 4.90"},
      {"  loc = 1,2", Kind::Location, " 1,2"},
      {"TM=07:00 A1 ON", Kind::Timer, "07:00 A1 ON"},
      {"tm =SUNSET A1", Kind::Timer, "SUNSET A1"},
      {"TMD=3", Kind::Delete, "3"},
      {"TML", Kind::List, ""},
      {" tml  ", Kind::List, ""},
      {"TMLX", Kind::None, ""},
      {"TM 07:00 A1", Kind::None, ""},
      {"A1 ON", Kind::None, ""},
  };
  for (const auto& [line, kind, value] : cases) {
    SCOPED_TRACE(line);
    const TimersCommand command = ParseTimersCommand(line);
    EXPECT_EQ(command.kind, kind);
    EXPECT_EQ(command.value, value);
  }
}

}  // namespace
}  // namespace vantrel
