/*
 * Tests the date-and-time text: a DateTimeText reads a snapshot from a clock, then formats it
 * under flag bits, with two preset flag sets for the 12- and 24-hour clock. FormatDateTime works
 * only from the last snapshot, while Now reads the clock first and then formats.
 * ParseDateTimeCommand takes the DT12 and DT24 keywords through the shared command loop and stores
 * the matching flags. The tests also cover writing the settings section, the 12/24 toggle, and
 * whether formatted text stays whole while other threads change the flags and snapshot.
 */
#include "support/date_time.h"

#include <gtest/gtest.h>

#include <atomic>
#include <sstream>
#include <string>
#include <thread>

#include "support/command_handler.h"

namespace vantrel {
namespace {

// Builds a wall time from its fields, leaving the weekday as the type's default.
WallTime At(int year, int month, int day, int hour, int minute, int second, int millisecond = 0) {
  WallTime wall;
  wall.year = year;
  wall.month = month;
  wall.day = day;
  wall.hour = hour;
  wall.minute = minute;
  wall.second = second;
  wall.millisecond = millisecond;
  return wall;  // the virtual clock works out the weekday
}

struct FormatCase {
  WallTime time;
  uint32_t flags;
  std::string text;
};

// Each parameter pairs a local time with a flag set and the exact text it must give.
class FormatDateTimeTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatDateTimeTest, FormatsTheSnapshot) {
  VirtualClock clock;
  WallTime whole = GetParam().time;
  whole.millisecond = 0;
  clock.SetLocalTime(whole);  // whole seconds; the milliseconds pass on the clock
  // For example, 650 milliseconds becomes an advance of 650'000 microseconds, so the snapshot is
  // taken part way into the second.
  clock.Advance(GetParam().time.millisecond * 1000);
  DateTimeText dateTime;
  dateTime.ReadClock(clock);
  EXPECT_EQ(dateTime.FormatDateTime(GetParam().flags), GetParam().text);
}

// Used as the base of most cases: 4 December 2026 is a Friday, so the text starts with "Fr".
const WallTime kFridayAfternoon = At(2026, 12, 4, 15, 4, 5);

// The 12-hour cases show midnight as 12 AM and noon as 12 PM. Hours carry no leading zero under
// either clock, while minutes and seconds always take two digits.
INSTANTIATE_TEST_SUITE_P(
    Flags, FormatDateTimeTest,
    ::testing::Values(
        FormatCase{kFridayAfternoon, kDateTimeFlagsDT12, "Fr 12/4/26 3:04:05 PM"},
        FormatCase{kFridayAfternoon, kDateTimeFlagsDT24, "Fr 12/4/26 15:04:05"},
        FormatCase{kFridayAfternoon, 0, "Fr 12/4/26 3:04:05 PM"},  // the default flags
        FormatCase{At(2026, 12, 4, 0, 30, 0), kDateTimeFlagsDT12, "Fr 12/4/26 12:30:00 AM"},
        FormatCase{At(2026, 12, 4, 0, 0, 0), kDateTimeFlagsDT12, "Fr 12/4/26 12:00:00 AM"},
        FormatCase{At(2026, 12, 4, 12, 0, 0), kDateTimeFlagsDT12, "Fr 12/4/26 12:00:00 PM"},
        FormatCase{At(2026, 12, 4, 23, 59, 59), kDateTimeFlagsDT12, "Fr 12/4/26 11:59:59 PM"},
        FormatCase{At(2026, 12, 4, 11, 59, 59), kDateTimeFlagsDT12, "Fr 12/4/26 11:59:59 AM"},
        FormatCase{At(2026, 12, 4, 9, 5, 7), kDateTimeFlagsDT24, "Fr 12/4/26 9:05:07"},
        FormatCase{At(2026, 12, 4, 0, 0, 0), kDateTimeFlagsDT24, "Fr 12/4/26 0:00:00"},
        // The error log's three columns.
        FormatCase{kFridayAfternoon, kDateTimeFlagsDT12 & 0x30, "12/4/26"},
        FormatCase{kFridayAfternoon, kDateTimeFlagsDT12 & 0x1E, "3:04:05 PM"},
        FormatCase{kFridayAfternoon, kDateTimeFlagsDT24 & 0x1E, "15:04:05"},
        FormatCase{kFridayAfternoon, kDateTimeFlagsDT12 & 0x50, "Fr"},
        // Flags no setting produces.
        FormatCase{kFridayAfternoon, 0x80 | 0x20, "Friday 12/4/26"},
        FormatCase{kFridayAfternoon, 0xC0, "Friday"},
        FormatCase{At(2026, 12, 4, 15, 4, 5, 650), 0x03, "05.6"},
        FormatCase{At(2026, 12, 4, 15, 4, 5, 199), 0x03, "05.0"},
        FormatCase{At(2026, 12, 4, 15, 4, 5, 999), 0x03, "05.8"},
        FormatCase{kFridayAfternoon, 0x01, ""}, FormatCase{kFridayAfternoon, 0x10, ""},
        FormatCase{kFridayAfternoon, 0x14, "04"},  // no hour, so no AM/PM either
        FormatCase{kFridayAfternoon, 0x0C, "15:04"}, FormatCase{kFridayAfternoon, 0x0A, "1505"},
        FormatCase{kFridayAfternoon, 0x18, "3 PM"}, FormatCase{kFridayAfternoon, 0x42, "Fr 05"},
        FormatCase{At(2000, 1, 2, 8, 0, 0), 0x60, "Su 1/2/00"},
        FormatCase{At(2024, 1, 1, 8, 0, 0), 0x40, "Mo"},
        FormatCase{At(2021, 9, 29, 23, 59, 59, 800), 0xFF, "Wednesday 9/29/21 11:59:59.8 PM"},
        // 32 characters with the terminator: the 32nd is cut.
        FormatCase{At(2021, 12, 29, 23, 59, 59, 800), 0xFF, "Wednesday 12/29/21 11:59:59.8 P"}));

TEST(DateTimeTextTest, UnknownWeekdayReadsAsQuestionMark) {
  DateTimeSnapshot snapshot;
  snapshot.weekday = 0;
  snapshot.month = 1;
  snapshot.day = 2;
  // With a weekday of 0 and the year left at 0, the date part reads "1/2/00" behind the question
  // mark.
  EXPECT_EQ(DateTimeText::Format(snapshot, 0x60), "? 1/2/00");
  snapshot.weekday = 8;
  EXPECT_EQ(DateTimeText::Format(snapshot, 0x80), "?");
}

// The default virtual clock reads Friday 15:04:05. After advancing 61 s, FormatDateTime still
// shows the old snapshot, but Now takes a new one that reads 15:05:06. Later calls without a clock
// use that new snapshot.
TEST(DateTimeTextTest, FormatUsesTheLastSnapshot) {
  VirtualClock clock;
  DateTimeText dateTime;
  dateTime.ReadClock(clock);
  clock.Advance(61'000'000);
  EXPECT_EQ(dateTime.FormatDateTime(), "Fr 12/4/26 3:04:05 PM");
  EXPECT_EQ(dateTime.Now(clock), "Fr 12/4/26 3:05:06 PM");
  EXPECT_EQ(dateTime.FormatDateTime(kDateTimeFlagsDT24), "Fr 12/4/26 15:05:06");
  const DateTimeSnapshot snapshot = dateTime.Snapshot();
  EXPECT_EQ(snapshot.weekday, 5);
  EXPECT_EQ(snapshot.year2, 26);
  EXPECT_EQ(snapshot.minute, 5);
}

struct CommandCase {
  std::string line;
  size_t position;
  int32_t result;
  size_t newPosition;
  uint32_t flags;  // starting from DT12
};

class DateTimeCommandTest : public ::testing::TestWithParam<CommandCase> {};

TEST_P(DateTimeCommandTest, TakesItsKeywords) {
  DateTimeText dateTime;
  // Seeded with a value no case expects, so each case shows that the parse writes the end position
  // even when the text is not its own.
  size_t newPosition = 12345;
  EXPECT_EQ(dateTime.ParseDateTimeCommand(GetParam().line, GetParam().position, newPosition),
            GetParam().result);
  EXPECT_EQ(newPosition, GetParam().newPosition);
  EXPECT_EQ(dateTime.Flags(), GetParam().flags);
}

// A keyword is taken case-insensitively and needs no separator after it, as "dt24X" shows. Text in
// front that is not a keyword stops the loop at its start. Only separators and comments still move
// the position, which is 13 for " ; // comment".
INSTANTIATE_TEST_SUITE_P(
    Commands, DateTimeCommandTest,
    ::testing::Values(CommandCase{"DT24", 0, kHandlerTaken, 4, kDateTimeFlagsDT24},
                      CommandCase{"dt24X", 0, kHandlerTaken, 4, kDateTimeFlagsDT24},
                      CommandCase{"  Dt24  ", 0, kHandlerTaken, 8, kDateTimeFlagsDT24},
                      CommandCase{"DT12 // 12-hour clock", 0, kHandlerTaken, 21,
                                  kDateTimeFlagsDT12},
                      CommandCase{"DT24 ; DT12", 0, kHandlerTaken, 11, kDateTimeFlagsDT12},
                      CommandCase{"DT24;A1 ON", 0, kHandlerTaken, 5, kDateTimeFlagsDT24},
                      CommandCase{"A1 ON DT24", 0, kHandlerNotMine, 0, kDateTimeFlagsDT12},
                      CommandCase{"A1 ON DT24", 6, kHandlerTaken, 10, kDateTimeFlagsDT24},
                      CommandCase{" ; // comment", 0, kHandlerNotMine, 13, kDateTimeFlagsDT12},
                      CommandCase{"DT2", 0, kHandlerNotMine, 0, kDateTimeFlagsDT12},
                      CommandCase{"", 0, kHandlerNotMine, 0, kDateTimeFlagsDT12}));

// A new DateTimeText starts at DT12, and each toggle returns the flags it leaves set.
TEST(DateTimeTextTest, SectionWriterAndToggle) {
  DateTimeText dateTime;
  std::ostringstream twelve;
  dateTime.WriteDateTimeSection(twelve);
  EXPECT_EQ(twelve.str(), "[DATETIME]\nDT12\n\n");
  EXPECT_TRUE(dateTime.TwelveHour());

  EXPECT_EQ(dateTime.ToggleTwelveHour(), kDateTimeFlagsDT24);
  std::ostringstream twentyFour;
  dateTime.WriteDateTimeSection(twentyFour);
  EXPECT_EQ(twentyFour.str(), "[DATETIME]\nDT24\n\n");
  EXPECT_EQ(dateTime.ToggleTwelveHour(), kDateTimeFlagsDT12);

  dateTime.SetFlags(0xFE);
  dateTime.ToggleTwelveHour();
  EXPECT_EQ(dateTime.ToggleTwelveHour(), 0x7Eu);  // twice: back, less bit 0x80
}

TEST(DateTimeThreadTest, NowIsWholeUnderConcurrentUse) {
  VirtualClock clock;
  DateTimeText dateTime;
  std::atomic<bool> stop{false};
  // Keeps flipping the 12/24 choice and setting it back through the command parser, while the
  // other thread re-reads the unmoving clock.
  std::thread toggler([&] {
    while (!stop) {
      dateTime.ToggleTwelveHour();
      size_t end = 0;
      dateTime.ParseDateTimeCommand("DT12", 0, end);
    }
  });
  std::thread reader([&] {
    for (int i = 0; i < 2000; ++i)
      dateTime.ReadClock(clock);
  });
  for (int i = 0; i < 2000; ++i) {
    // The snapshot is Friday 15:04:05 whichever thread took it; only the 12/24 choice may
    // change between calls.
    const std::string text = dateTime.Now(clock, (i % 2) ? kDateTimeFlagsDT12 : kDateTimeFlagsDT24);
    ASSERT_EQ(text, (i % 2) ? "Fr 12/4/26 3:04:05 PM" : "Fr 12/4/26 15:04:05");
    const std::string byDefault = dateTime.Now(clock);
    ASSERT_TRUE(byDefault == "Fr 12/4/26 3:04:05 PM" || byDefault == "Fr 12/4/26 15:04:05")
        << byDefault;
  }
  stop = true;
  toggler.join();
  reader.join();
}

}  // namespace
}  // namespace vantrel
