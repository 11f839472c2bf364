/*
 * Tests the text form of timers and places. ParseTimer reads a time (a clock time or a sun event
 * with an offset), an optional spread, optional days and a command into a Timer. NormalTimerText,
 * FormatTimer and FormatTimerDays write it back out. ParseLocation and FormatLocation do the same
 * for a latitude and longitude. Each good case is read, written, and read again. Each bad case
 * must give one message naming the failing part and must leave the target unchanged.
 */
#include "timers/timer_text.h"

#include <gtest/gtest.h>

#include <string>

namespace vantrel {
namespace {

// Day bits run from bit 0 for Monday to bit 6 for Sunday, so Monday to Friday is the low five
// bits; 0x04 is We and 0x0a is Tu,Th.
constexpr uint8_t kMonToFri = 0x1f;
// Saturday is bit 5 (0x20) and Sunday bit 6 (0x40), which together give 0x60.
constexpr uint8_t kWeekend = 0x60;

struct ReadCase {
  const char* value;
  TimerWhen when;
  // Only clock times set minuteOfDay; sun cases keep it 0 and carry their shift in offset.
  int32_t minuteOfDay;
  int32_t offset;
  int32_t spread;
  uint8_t days;
  const char* command;
  const char* normal;  // NormalTimerText of the result
};

// The normal form upper-cases the time word, drops a zero offset (DUSK+0~5 becomes DUSK~5), pads
// the hour to two digits, and writes Mo-Su when no days were given.
const ReadCase kReadCases[] = {
    {"SUNSET+15 Mo-Su Front Porch ON", TimerWhen::Sunset, 0, 15, 0, kEveryDay, "Front Porch ON",
     "SUNSET+15 Mo-Su Front Porch ON"},
    {"23:30 Mo-Fr Front Porch OFF", TimerWhen::Clock, 23 * 60 + 30, 0, 0, kMonToFri,
     "Front Porch OFF", "23:30 Mo-Fr Front Porch OFF"},
    {"07:00~10 Sa,Su A1 ON; A2 DIM 40", TimerWhen::Clock, 420, 0, 10, kWeekend, "A1 ON; A2 DIM 40",
     "07:00~10 Sa,Su A1 ON; A2 DIM 40"},
    {"sunrise-30 A3 ON", TimerWhen::Sunrise, 0, -30, 0, kEveryDay, "A3 ON",
     "SUNRISE-30 Mo-Su A3 ON"},
    {"Dawn fr-mo A1 ON", TimerWhen::Dawn, 0, 0, 0, 0x71, "A1 ON", "DAWN Fr-Mo A1 ON"},
    {"DUSK+0~5 Tu,Th A1 OFF", TimerWhen::Dusk, 0, 0, 5, 0x0a, "A1 OFF", "DUSK~5 Tu,Th A1 OFF"},
    {"  7:05   We   A1 ON  ", TimerWhen::Clock, 425, 0, 0, 0x04, "A1 ON", "07:05 We A1 ON"},
    {"00:00 Su-Mo A1 ON", TimerWhen::Clock, 0, 0, 0, 0x41, "A1 ON", "00:00 Mo,Su A1 ON"},
    {"SUNSET-720~180 Mo,We,Fr,Su A1 ON", TimerWhen::Sunset, 0, -720, 180, 0x55, "A1 ON",
     "SUNSET-720~180 Mo,We,Fr,Su A1 ON"},
    // A word that only starts like a day is the command's.
    {"23:59 Sunroom ON", TimerWhen::Clock, 23 * 60 + 59, 0, 0, kEveryDay, "Sunroom ON",
     "23:59 Mo-Su Sunroom ON"},
    {"12:00 Mo Mo-Fr", TimerWhen::Clock, 720, 0, 0, 0x01, "Mo-Fr", "12:00 Mo Mo-Fr"},
};

TEST(TimerSpecTest, ReadsEachPartAndWritesTheNormalForm) {
  for (const ReadCase& c : kReadCases) {
    SCOPED_TRACE(c.value);
    Timer timer;
    std::string error;
    ASSERT_TRUE(ParseTimer(c.value, timer, error)) << error;
    EXPECT_EQ(timer.when, c.when);
    EXPECT_EQ(timer.minuteOfDay, c.minuteOfDay);
    EXPECT_EQ(timer.offsetMinutes, c.offset);
    EXPECT_EQ(timer.spreadMinutes, c.spread);
    EXPECT_EQ(timer.days, c.days);
    EXPECT_EQ(timer.command, c.command);
    EXPECT_EQ(NormalTimerText(timer), c.normal);

    // The text is written back exactly as it was read ...
    EXPECT_EQ(FormatTimer(timer), c.value);
    // ... and the normal form reads back as the same timer.
    Timer again;
    // Reading the normal form back must yield a timer that SameTimer treats as equal, so
    // normalising never changes what a timer does.
    ASSERT_TRUE(ParseTimer(NormalTimerText(timer), again, error)) << error;
    EXPECT_TRUE(SameTimer(timer, again));
    // With its text cleared, FormatTimer falls back to the normal form, so the stored text is what
    // keeps the user's own spelling and spacing.
    timer.text.clear();
    EXPECT_EQ(FormatTimer(timer), c.normal);
  }
}

struct RefusalCase {
  const char* value;
  const char* message;
};

// Offset and spread errors echo the whole time token, such as SUNSET+721, while day errors echo
// only the day token. A missing command echoes the input with its spaces trimmed.
const RefusalCase kRefusals[] = {
    {"", "Invalid Timer Time [HH:MM, SUNRISE, SUNSET, DAWN or DUSK]: "},
    {"24:00 A1 ON", "Invalid Timer Time [HH:MM, SUNRISE, SUNSET, DAWN or DUSK]: 24:00"},
    {"12:60 A1 ON", "Invalid Timer Time [HH:MM, SUNRISE, SUNSET, DAWN or DUSK]: 12:60"},
    {"7:5 A1 ON", "Invalid Timer Time [HH:MM, SUNRISE, SUNSET, DAWN or DUSK]: 7:5"},
    {"123:00 A1 ON", "Invalid Timer Time [HH:MM, SUNRISE, SUNSET, DAWN or DUSK]: 123:00"},
    {"07:00+5 A1 ON", "Invalid Timer Time [HH:MM, SUNRISE, SUNSET, DAWN or DUSK]: 07:00+5"},
    {"NOON A1 ON", "Invalid Timer Time [HH:MM, SUNRISE, SUNSET, DAWN or DUSK]: NOON"},
    {"SUNSETS A1 ON", "Invalid Timer Time [HH:MM, SUNRISE, SUNSET, DAWN or DUSK]: SUNSETS"},
    {"A1 ON", "Invalid Timer Time [HH:MM, SUNRISE, SUNSET, DAWN or DUSK]: A1"},
    {"SUNSET+ A1 ON", "Invalid Timer Offset [+n or -n minutes, at most 720]: SUNSET+"},
    {"SUNSET+721 A1 ON", "Invalid Timer Offset [+n or -n minutes, at most 720]: SUNSET+721"},
    {"DAWN-1h A1 ON", "Invalid Timer Offset [+n or -n minutes, at most 720]: DAWN-1h"},
    {"07:00~0 A1 ON", "Invalid Timer Spread [~n minutes, 1 to 180]: 07:00~0"},
    {"07:00~181 A1 ON", "Invalid Timer Spread [~n minutes, 1 to 180]: 07:00~181"},
    {"07:00~ A1 ON", "Invalid Timer Spread [~n minutes, 1 to 180]: 07:00~"},
    {"SUNSET~5~5 A1 ON", "Invalid Timer Spread [~n minutes, 1 to 180]: SUNSET~5~5"},
    {"07:00 Mo-Xx A1 ON", "Invalid Timer Days [Mo Tu We Th Fr Sa Su]: Mo-Xx"},
    {"07:00 Mon-Fri A1 ON", "Invalid Timer Days [Mo Tu We Th Fr Sa Su]: Mon-Fri"},
    {"07:00 Mon A1 ON", "Invalid Timer Days [Mo Tu We Th Fr Sa Su]: Mon"},
    {"07:00 saturday A1 ON", "Invalid Timer Days [Mo Tu We Th Fr Sa Su]: saturday"},
    {"07:00 Sa,,Su A1 ON", "Invalid Timer Days [Mo Tu We Th Fr Sa Su]: Sa,,Su"},
    {"07:00 Mo, A1 ON", "Invalid Timer Days [Mo Tu We Th Fr Sa Su]: Mo,"},
    {"07:00 Mo-Tu-We A1 ON", "Invalid Timer Days [Mo Tu We Th Fr Sa Su]: Mo-Tu-We"},
    {"07:00 Mo-Fr", "Missing Timer Command: 07:00 Mo-Fr"},
    {"SUNSET   ", "Missing Timer Command: SUNSET"},
};

TEST(TimerSpecTest, RefusesBadTextWithOneMessageNamingThePart) {
  for (const RefusalCase& c : kRefusals) {
    SCOPED_TRACE(c.value);
    Timer timer;
    // The seeded command shows that a refused parse writes nothing into the timer.
    timer.command = "untouched";
    std::string error;
    EXPECT_FALSE(ParseTimer(c.value, timer, error));
    EXPECT_EQ(error, c.message);
    EXPECT_EQ(timer.command, "untouched");
  }
}

// Runs of three or more days take a dash, and shorter runs are listed with commas. A run may wrap
// from Su to Mo: 0x6d is Mo,We,Th,Sa,Su, which is written as the wrapping run Sa-Mo followed by
// We,Th.
TEST(TimerSpecTest, WritesDaysAsRunsThatMayCrossTheWeeksEnd) {
  const std::pair<uint8_t, const char*> cases[] = {
      {0x7f, "Mo-Su"},       {0x1f, "Mo-Fr"}, {0x60, "Sa,Su"}, {0x15, "Mo,We,Fr"},
      {0x71, "Fr-Mo"},       {0x41, "Mo,Su"}, {0x5f, "Su-Fr"}, {0x01, "Mo"},
      {0x6d, "Sa-Mo,We,Th"}, {0x40, "Su"},    {0x3e, "Tu-Sa"},
  };
  for (const auto& [days, text] : cases) {
    EXPECT_EQ(FormatTimerDays(days), text);
    Timer timer;
    std::string error;
    // Each written day text must parse back to the same bits.
    ASSERT_TRUE(ParseTimer(std::string("07:00 ") + text + " A1 ON", timer, error)) << error;
    EXPECT_EQ(timer.days, days) << text;
  }
}

TEST(TimerSpecTest, ReadsAndWritesThePlace) {
  // Spaces around the numbers and a leading plus sign are accepted.
  const std::tuple<const char*, double, double> good[] = {
      {"52.37, 4.90", 52.37, 4.90},
      {"-33.8688,151.2093", -33.8688, 151.2093},
      {" +69.65 , -18.96 ", 69.65, -18.96},
      {"90, -180", 90, -180},
      {"0,0", 0, 0},
  };
  for (const auto& [value, latitude, longitude] : good) {
    SCOPED_TRACE(value);
    Location location;
    std::string error;
    ASSERT_TRUE(ParseLocation(value, location, error)) << error;
    EXPECT_DOUBLE_EQ(location.latitude, latitude);
    EXPECT_DOUBLE_EQ(location.longitude, longitude);
    // FormatLocation must return the text that was read, with only its outer spaces trimmed: "
    // +69.65 , -18.96 " comes back as "+69.65 , -18.96".
    EXPECT_EQ(
        FormatLocation(location),
        std::string_view(value).substr(std::string_view(value).find_first_not_of(' '),
                                       std::string_view(value).find_last_not_of(' ') -
                                           std::string_view(value).find_first_not_of(' ') + 1));
  }
  // The refused inputs are a single number, out-of-range values, decimal commas, trailing letters,
  // exponent form and nan. Each error echoes the input untrimmed.
  for (const char* value : {"", "52.37", "91, 0", "0, 181", "52,37, 4,90", "north, east",
                            "52.37, 4.90x", "1e1, 5", "nan, 0"}) {
    SCOPED_TRACE(value);
    Location location;
    std::string error;
    EXPECT_FALSE(ParseLocation(value, location, error));
    EXPECT_EQ(error, std::string("Invalid Location [LOC=latitude, longitude in degrees, north "
                                 "and east positive]: ") +
                         std::string(value));
  }
  // Set from numbers alone, the place is written as latitude, comma, space, longitude, without
  // trailing zeros, so -4.9 prints as -4.9.
  Location made;
  made.latitude = 52.37;
  made.longitude = -4.9;
  EXPECT_EQ(FormatLocation(made), "52.37, -4.9");
}

}  // namespace
}  // namespace vantrel
