#include "timers/timer_schedule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "pinned_time_zone.h"

namespace vantrel {
namespace {

std::vector<Timer> ReadTimers(std::initializer_list<const char*> values) {
  std::vector<Timer> timers;
  for (const char* value : values) {
    Timer timer;
    std::string error;
    EXPECT_TRUE(ParseTimer(value, timer, error)) << value << ": " << error;
    timers.push_back(timer);
  }
  return timers;
}

Location Place(const char* text) {
  Location location;
  std::string error;
  EXPECT_TRUE(ParseLocation(text, location, error)) << error;
  return location;
}

// Runs the program's loop on a virtual clock: wait for the next deadline, take what is due
// there, until `until`.
std::vector<TimerEvent> RunUntil(TimerSchedule& schedule, int64_t until) {
  std::vector<TimerEvent> events;
  for (int guard = 0; guard < 10'000; ++guard) {
    const std::optional<int64_t> deadline = schedule.NextDeadline();
    if (!deadline || *deadline > until) return events;
    EXPECT_GT(*deadline, schedule.HandledThrough());
    const std::vector<TimerEvent> due = schedule.TakeDue(*deadline);
    EXPECT_FALSE(due.empty()) << "a deadline with nothing due";
    events.insert(events.end(), due.begin(), due.end());
  }
  ADD_FAILURE() << "the deadlines never reached " << until;
  return events;
}

struct ExpectedRun {
  size_t index;
  int32_t hour;
  int32_t minute;
  int32_t toleranceMinutes;  // 0 for clock times, 2 for the sun (almanac values)
};

struct ZoneDayCase {
  const char* zone;
  const char* place;
  CivilDate date;  // a Monday
  int32_t offsetHours;
  std::vector<ExpectedRun> runs;
};

// The same six timers on a Monday in three zones. Sun times from the almanac tables of
// solar_times_test.cpp: Amsterdam 22 June rises 05:18, sets 22:06 (CEST); New York 21
// December 07:17 and 16:32 (EST); Sydney 21 December 05:41 and 20:05 (AEDT).
const char* const kDayTimers[] = {"07:00 Mo-Fr A1 ON", "07:30 Sa,Su A2 ON",
                                  "SUNRISE-30 A3 ON",  "SUNSET+15 Front Porch ON",
                                  "23:30 A5 OFF",      "12:00~10 Tu A6 ON"};

class ZoneDayTest : public ::testing::TestWithParam<ZoneDayCase> {};

TEST_P(ZoneDayTest, RunsEachTimerOnceAtItsLocalTime) {
  const ZoneDayCase& c = GetParam();
  PinnedTimeZone pinned(c.zone);
  TimerSchedule schedule(pinned.Zone(), 7);
  std::vector<Timer> timers;
  for (const char* value : kDayTimers)
    timers.push_back(ReadTimers({value})[0]);
  schedule.SetTimers(timers);
  schedule.SetLocation(Place(c.place));
  const int64_t midnight = UtcOf(c.date.year, c.date.month, c.date.day, 0, 0, c.offsetHours);
  schedule.Start(midnight);

  const std::vector<TimerEvent> events = RunUntil(schedule, midnight + kSecondsPerDay);
  ASSERT_EQ(events.size(), c.runs.size());
  for (size_t i = 0; i < events.size(); ++i) {
    const ExpectedRun& expected = c.runs[i];
    SCOPED_TRACE("T" + std::to_string(expected.index + 1));
    EXPECT_EQ(events[i].kind, TimerEvent::Kind::Run);
    EXPECT_EQ(events[i].index, expected.index);
    EXPECT_EQ(events[i].lateSeconds, 0);
    EXPECT_EQ(events[i].day, DaysFromCivil(c.date));
    const int64_t at =
        UtcOf(c.date.year, c.date.month, c.date.day, expected.hour, expected.minute, c.offsetHours);
    EXPECT_NEAR(static_cast<double>(events[i].moment), static_cast<double>(at),
                expected.toleranceMinutes * 60.0 + (expected.toleranceMinutes ? 59 : 0));
  }
}

INSTANTIATE_TEST_SUITE_P(
    ThreeZones, ZoneDayTest,
    ::testing::Values(ZoneDayCase{"Europe/Amsterdam",
                                  "52.37, 4.90",
                                  {2026, 6, 22},
                                  2,
                                  {{2, 4, 48, 2}, {0, 7, 0, 0}, {3, 22, 21, 2}, {4, 23, 30, 0}}},
                      ZoneDayCase{"America/New_York",
                                  "40.7128, -74.0060",
                                  {2026, 12, 21},
                                  -5,
                                  {{2, 6, 47, 2}, {0, 7, 0, 0}, {3, 16, 47, 2}, {4, 23, 30, 0}}},
                      ZoneDayCase{"Australia/Sydney",
                                  "-33.8688, 151.2093",
                                  {2026, 12, 21},
                                  11,
                                  {{2, 5, 11, 2}, {0, 7, 0, 0}, {3, 20, 20, 2}, {4, 23, 30, 0}}}));

struct ConversionCase {
  const char* zone;
  CivilDate date;
  int32_t hour;
  int32_t minute;
  int64_t utc;  // worked out by hand from the zone's rules
};

// Clocks go forward: the skipped time runs at the change. Clocks go back: the repeated
// time is its first passing (still on summer time).
const ConversionCase kConversions[] = {
    // Amsterdam: 29 March 2026 02:00 CET -> 03:00 CEST; 25 October 03:00 CEST -> 02:00 CET.
    {"Europe/Amsterdam", {2026, 3, 29}, 2, 30, UtcOf(2026, 3, 29, 1, 0, 0)},
    {"Europe/Amsterdam", {2026, 3, 29}, 2, 0, UtcOf(2026, 3, 29, 1, 0, 0)},
    {"Europe/Amsterdam", {2026, 3, 29}, 1, 59, UtcOf(2026, 3, 29, 1, 59, 1)},
    {"Europe/Amsterdam", {2026, 3, 29}, 3, 0, UtcOf(2026, 3, 29, 3, 0, 2)},
    {"Europe/Amsterdam", {2026, 10, 25}, 2, 30, UtcOf(2026, 10, 25, 2, 30, 2)},
    {"Europe/Amsterdam", {2026, 10, 25}, 3, 0, UtcOf(2026, 10, 25, 3, 0, 1)},
    // New York: 8 March 02:00 EST -> 03:00 EDT; 1 November 02:00 EDT -> 01:00 EST.
    {"America/New_York", {2026, 3, 8}, 2, 30, UtcOf(2026, 3, 8, 3, 0, -4)},
    {"America/New_York", {2026, 11, 1}, 1, 30, UtcOf(2026, 11, 1, 1, 30, -4)},
    // Sydney: 5 April 03:00 AEDT -> 02:00 AEST; 4 October 02:00 AEST -> 03:00 AEDT.
    {"Australia/Sydney", {2026, 4, 5}, 2, 30, UtcOf(2026, 4, 5, 2, 30, 11)},
    {"Australia/Sydney", {2026, 10, 4}, 2, 30, UtcOf(2026, 10, 4, 3, 0, 11)},
    {"Australia/Sydney", {2026, 10, 4}, 1, 59, UtcOf(2026, 10, 4, 1, 59, 10)},
};

TEST(LocalTimeZoneTest, ResolvesSkippedAndRepeatedTimes) {
  for (const ConversionCase& c : kConversions) {
    SCOPED_TRACE(std::string(c.zone) + " " + FormatCivilDate(c.date) + " " +
                 std::to_string(c.hour) + ":" + std::to_string(c.minute));
    PinnedTimeZone pinned(c.zone);
    EXPECT_EQ(LocalToUtc(pinned.Zone(), DaysFromCivil(c.date), (c.hour * 60 + c.minute) * 60),
              c.utc);
  }
}

std::vector<std::pair<size_t, int64_t>> Runs(const std::vector<TimerEvent>& events) {
  std::vector<std::pair<size_t, int64_t>> runs;
  for (const TimerEvent& event : events) {
    EXPECT_EQ(event.kind, TimerEvent::Kind::Run);
    runs.emplace_back(event.index, event.moment);
  }
  return runs;
}

TEST(DaylightSavingTest, ATimerInTheSkippedHourRunsOnceAtThreeOClock) {
  PinnedTimeZone pinned("Europe/Amsterdam");
  TimerSchedule schedule(pinned.Zone());
  schedule.SetTimers(ReadTimers({"02:30 A1 ON", "02:00 A2 ON", "03:00 A3 ON", "01:59 A4 ON"}));
  schedule.Start(UtcOf(2026, 3, 28, 12, 0, 1));
  const std::vector<std::pair<size_t, int64_t>> expected = {
      {3, UtcOf(2026, 3, 29, 1, 59, 1)},  // Sunday, still CET
      {0, UtcOf(2026, 3, 29, 3, 0, 2)},   // 02:30 does not exist: at 03:00 CEST
      {1, UtcOf(2026, 3, 29, 3, 0, 2)},   // nor 02:00
      {2, UtcOf(2026, 3, 29, 3, 0, 2)},   //
      {3, UtcOf(2026, 3, 30, 1, 59, 2)},  // Monday, CEST
      {1, UtcOf(2026, 3, 30, 2, 0, 2)},   //
      {0, UtcOf(2026, 3, 30, 2, 30, 2)},  //
      {2, UtcOf(2026, 3, 30, 3, 0, 2)},
  };
  EXPECT_EQ(Runs(RunUntil(schedule, UtcOf(2026, 3, 30, 12, 0, 2))), expected);
}

TEST(DaylightSavingTest, ATimerInTheRepeatedHourRunsOnce) {
  PinnedTimeZone pinned("Europe/Amsterdam");
  TimerSchedule schedule(pinned.Zone());
  schedule.SetTimers(ReadTimers({"02:30 A1 ON", "02:00 A2 ON", "03:00 A3 ON"}));
  schedule.Start(UtcOf(2026, 10, 24, 12, 0, 2));
  const std::vector<std::pair<size_t, int64_t>> expected = {
      {1, UtcOf(2026, 10, 25, 2, 0, 2)},   // the first 02:00, CEST
      {0, UtcOf(2026, 10, 25, 2, 30, 2)},  // the first 02:30; not again an hour later
      {2, UtcOf(2026, 10, 25, 3, 0, 1)},   // CET
      {1, UtcOf(2026, 10, 26, 2, 0, 1)},   //
      {0, UtcOf(2026, 10, 26, 2, 30, 1)},  //
      {2, UtcOf(2026, 10, 26, 3, 0, 1)},
  };
  EXPECT_EQ(Runs(RunUntil(schedule, UtcOf(2026, 10, 26, 12, 0, 1))), expected);
}

TEST(RandomSpreadTest, DrawsAFreshMomentEachDayWithinTheSpread) {
  PinnedTimeZone pinned("Europe/Amsterdam");
  const auto run30Days = [&](uint64_t seed) {
    TimerSchedule schedule(pinned.Zone(), seed);
    schedule.SetTimers(ReadTimers({"07:00~10 A1 ON"}));
    schedule.Start(UtcOf(2026, 3, 15, 0, 0, 1));
    // 30 days from 15 March, across the change to summer time on the 29th.
    return RunUntil(schedule, UtcOf(2026, 4, 14, 0, 0, 2));
  };
  const std::vector<TimerEvent> events = run30Days(42);
  ASSERT_EQ(events.size(), 30u);
  std::set<int64_t> offsets;
  int64_t earliest = 0;
  int64_t latest = 0;
  for (size_t i = 0; i < events.size(); ++i) {
    const CivilDate date = CivilFromDays(DaysFromCivil({2026, 3, 15}) + static_cast<int64_t>(i));
    SCOPED_TRACE(FormatCivilDate(date));
    ASSERT_EQ(events[i].day, DaysFromCivil(date));
    const int32_t offsetHours = DaysFromCivil(date) < DaysFromCivil({2026, 3, 29}) ? 1 : 2;
    const int64_t offset =
        events[i].moment - UtcOf(date.year, date.month, date.day, 7, 0, offsetHours);
    EXPECT_LE(offset, 600);
    EXPECT_GE(offset, -600);
    offsets.insert(offset);
    earliest = std::min(earliest, offset);
    latest = std::max(latest, offset);
  }
  // Fresh each day (1201 possible seconds), and spread over both sides.
  EXPECT_GE(offsets.size(), 28u);
  EXPECT_LT(earliest, -300);
  EXPECT_GT(latest, 300);

  // The same seed gives the same moments; another gives others.
  const std::vector<TimerEvent> again = run30Days(42);
  const std::vector<TimerEvent> other = run30Days(43);
  ASSERT_EQ(again.size(), 30u);
  ASSERT_EQ(other.size(), 30u);
  int32_t differing = 0;
  for (size_t i = 0; i < events.size(); ++i) {
    EXPECT_EQ(again[i].moment, events[i].moment);
    differing += other[i].moment != events[i].moment;
  }
  EXPECT_GE(differing, 25);
}

struct ClockStepCase {
  const char* name;
  int64_t before;  // the last moment handled
  int64_t after;   // where the clock is now
  TimerEvent::Kind kind;
  int64_t lateSeconds;
};

// A timer at 23:30 on Friday 4 December 2026 (CET), the clock stepping over it.
const int64_t kAt2330 = UtcOf(2026, 12, 4, 23, 30, 1);
const ClockStepCase kClockSteps[] = {
    {"on time", kAt2330 - 60, kAt2330, TimerEvent::Kind::Run, 0},
    {"3 minutes forward", kAt2330 - 300, kAt2330 + 180, TimerEvent::Kind::Run, 180},
    {"just inside 5 minutes", kAt2330 - 300, kAt2330 + 299, TimerEvent::Kind::Run, 299},
    {"5 minutes", kAt2330 - 300, kAt2330 + 300, TimerEvent::Kind::Missed, 300},
    {"2 hours forward", kAt2330 - 1800, kAt2330 + 7200, TimerEvent::Kind::Missed, 7200},
};

TEST(ClockStepTest, RunsLateWithinFiveMinutesAndReportsOlderAsMissed) {
  PinnedTimeZone pinned("Europe/Amsterdam");
  for (const ClockStepCase& c : kClockSteps) {
    SCOPED_TRACE(c.name);
    TimerSchedule schedule(pinned.Zone());
    schedule.SetTimers(ReadTimers({"23:30 Front Porch OFF"}));
    schedule.Start(c.before);
    ASSERT_EQ(schedule.NextDeadline(), kAt2330);
    const std::vector<TimerEvent> due = schedule.TakeDue(c.after);
    ASSERT_EQ(due.size(), 1u);
    EXPECT_EQ(due[0].kind, c.kind);
    EXPECT_EQ(due[0].moment, kAt2330);
    EXPECT_EQ(due[0].lateSeconds, c.lateSeconds);
    if (c.kind == TimerEvent::Kind::Missed) {
      EXPECT_EQ(due[0].note, "T1 missed: due Fr 2026-12-04 23:30, " +
                                 std::to_string(c.lateSeconds / 60) + " minutes ago");
    }
    // Handled once: nothing more now, and the next deadline is tomorrow's.
    EXPECT_TRUE(schedule.TakeDue(c.after + 1).empty());
    EXPECT_EQ(schedule.NextDeadline(), kAt2330 + kSecondsPerDay);
  }
}

TEST(ClockStepTest, AClockSetBackDoesNotRunATimerAgain) {
  PinnedTimeZone pinned("Europe/Amsterdam");
  TimerSchedule schedule(pinned.Zone());
  schedule.SetTimers(ReadTimers({"23:30 Front Porch OFF"}));
  schedule.Start(kAt2330 - 300);
  ASSERT_EQ(schedule.TakeDue(kAt2330 + 180).size(), 1u);
  EXPECT_TRUE(schedule.TakeDue(kAt2330 - 600).empty());
  EXPECT_TRUE(schedule.TakeDue(kAt2330 + 240).empty());
  EXPECT_EQ(schedule.NextDeadline(), kAt2330 + kSecondsPerDay);
}

TEST(ClockStepTest, AfterALongGapEachMissedDayIsReportedUpToAMonthBack) {
  PinnedTimeZone pinned("Europe/Amsterdam");
  TimerSchedule schedule(pinned.Zone());
  schedule.SetTimers(ReadTimers({"07:00 A1 ON"}));
  // Asleep from Monday 7 December 2026 12:00 to Thursday 10:00: three mornings missed.
  schedule.Start(UtcOf(2026, 12, 7, 12, 0, 1));
  const std::vector<TimerEvent> days = schedule.TakeDue(UtcOf(2026, 12, 10, 10, 0, 1));
  ASSERT_EQ(days.size(), 3u);
  for (size_t i = 0; i < days.size(); ++i) {
    EXPECT_EQ(days[i].kind, TimerEvent::Kind::Missed);
    EXPECT_EQ(days[i].moment, UtcOf(2026, 12, 8 + static_cast<int32_t>(i), 7, 0, 1));
  }
  // Forty days later only the last 31 mornings are looked at.
  const std::vector<TimerEvent> month = schedule.TakeDue(UtcOf(2027, 1, 19, 10, 0, 1));
  ASSERT_EQ(month.size(), 31u);
  EXPECT_EQ(month.front().moment, UtcOf(2026, 12, 20, 7, 0, 1));
  EXPECT_EQ(month.back().moment, UtcOf(2027, 1, 19, 7, 0, 1));
}

TEST(PolarTest, NotesTheDaysWithoutTheSunsEventAndRunsAgainWhenItReturns) {
  PinnedTimeZone pinned("Europe/Oslo");
  TimerSchedule schedule(pinned.Zone());
  schedule.SetTimers(ReadTimers({"SUNSET A1 OFF", "SUNRISE A1 ON", "DAWN A2 ON"}));
  schedule.SetLocation(Place("69.65, 18.96"));

  const int64_t midsummer = UtcOf(2026, 6, 21, 0, 0, 2);
  const std::vector<TimerEvent> summer = schedule.DueBetween(midsummer - 1, midsummer + 3600);
  ASSERT_EQ(summer.size(), 3u);
  const char* const summerNotes[] = {
      "T1 skipped: the sun does not set at 69.65, 18.96 on 2026-06-21",
      "T2 skipped: the sun does not set at 69.65, 18.96 on 2026-06-21",
      "T3 skipped: the sun does not go 6 degrees below the horizon at 69.65, 18.96 on "
      "2026-06-21"};
  for (size_t i = 0; i < summer.size(); ++i) {
    EXPECT_EQ(summer[i].kind, TimerEvent::Kind::Skipped);
    EXPECT_EQ(summer[i].index, i);
    EXPECT_EQ(summer[i].moment, midsummer);
    EXPECT_EQ(summer[i].note, summerNotes[i]);
  }
  // The sun sets again at the end of July: the whole disc stays up until about 22 July,
  // and its upper edge, lifted by refraction, until about 26 July.
  const std::optional<int64_t> nextSunset = schedule.NextRun(0, midsummer);
  ASSERT_TRUE(nextSunset);
  EXPECT_GE(*nextSunset, UtcOf(2026, 7, 24, 0, 0, 2));
  EXPECT_LE(*nextSunset, UtcOf(2026, 7, 29, 0, 0, 2));
  // Meanwhile the deadlines are each day's note, not a busy loop.
  schedule.Start(midsummer);
  const std::optional<TimerEvent> next = schedule.NextEvent(0, midsummer);
  ASSERT_TRUE(next);
  EXPECT_EQ(next->kind, TimerEvent::Kind::Skipped);
  EXPECT_EQ(next->moment, midsummer + kSecondsPerDay);

  // Midwinter: no sunrise or sunset, but the civil dawn comes in the morning.
  const int64_t midwinter = UtcOf(2026, 12, 21, 0, 0, 1);
  const std::vector<TimerEvent> winter =
      schedule.DueBetween(midwinter - 1, midwinter + kSecondsPerDay - 1);
  ASSERT_EQ(winter.size(), 3u);
  EXPECT_EQ(winter[0].note, "T1 skipped: the sun does not rise at 69.65, 18.96 on 2026-12-21");
  EXPECT_EQ(winter[1].note, "T2 skipped: the sun does not rise at 69.65, 18.96 on 2026-12-21");
  // Judged at the day's end, the dawn is long past; taken as it comes, it runs.
  EXPECT_EQ(winter[2].kind, TimerEvent::Kind::Missed);
  const std::optional<TimerEvent> dawn = schedule.NextEvent(2, midwinter);
  ASSERT_TRUE(dawn);
  EXPECT_EQ(dawn->kind, TimerEvent::Kind::Run);
  EXPECT_GT(dawn->moment, UtcOf(2026, 12, 21, 9, 0, 1));
  EXPECT_LT(dawn->moment, UtcOf(2026, 12, 21, 10, 0, 1));
}

TEST(SunAfterMidnightTest, ASunsetPastMidnightBelongsToTheDayBefore) {
  // Reykjavik on Monday 22 June: the sun sets a few minutes after midnight, on Tuesday.
  PinnedTimeZone pinned("Atlantic/Reykjavik");
  TimerSchedule schedule(pinned.Zone());
  schedule.SetTimers(ReadTimers({"SUNSET Mo A1 OFF"}));
  schedule.SetLocation(Place("64.1466, -21.9426"));
  const std::optional<int64_t> next = schedule.NextRun(0, UtcOf(2026, 6, 22, 12, 0, 0));
  ASSERT_TRUE(next);
  EXPECT_GE(*next, UtcOf(2026, 6, 23, 0, 0, 0));
  EXPECT_LE(*next, UtcOf(2026, 6, 23, 0, 8, 0));
  // Asked just after midnight, Monday's sunset is still to come.
  const std::optional<TimerEvent> soon = schedule.NextEvent(0, UtcOf(2026, 6, 23, 0, 0, 0) + 30);
  ASSERT_TRUE(soon);
  EXPECT_EQ(soon->day, DaysFromCivil({2026, 6, 22}));
  EXPECT_EQ(soon->moment, *next);
  // From Tuesday 00:30 on, the next is the sunset of the Monday after, about midnight.
  const std::optional<TimerEvent> after = schedule.NextEvent(0, UtcOf(2026, 6, 23, 0, 30, 0));
  ASSERT_TRUE(after);
  EXPECT_EQ(after->day, DaysFromCivil({2026, 6, 29}));
  EXPECT_GT(after->moment, UtcOf(2026, 6, 29, 23, 50, 0));
  EXPECT_LT(after->moment, UtcOf(2026, 6, 30, 0, 10, 0));
}

TEST(TimerListingTest, ListsEachTimerWithItsNextRun) {
  PinnedTimeZone pinned("Europe/Amsterdam");
  TimerSchedule schedule(pinned.Zone());
  std::vector<Timer> timers =
      ReadTimers({"07:00 Mo-Fr A1 ON", " 7:30  sa,su A2 ON  ", "SUNSET A3"});
  schedule.SetTimers(timers);
  const int64_t now = UtcOf(2026, 12, 4, 7, 0, 1);  // Friday 07:00: that run is handled
  const std::vector<std::string> lines = TimerListing(schedule, now);
  const std::vector<std::string> expected = {
      "T1. TM=07:00 Mo-Fr A1 ON  // next: Mo 2026-12-07 07:00",
      "T2. TM=7:30  sa,su A2 ON  // next: Sa 2026-12-05 07:30",
      "T3. TM=SUNSET A3  // not run: needs LOC=latitude, longitude",
  };
  EXPECT_EQ(lines, expected);
  EXPECT_EQ(schedule.SunTimersWithoutLocation(), std::vector<size_t>{3});
  schedule.Start(now);
  EXPECT_EQ(schedule.NextDeadline(), UtcOf(2026, 12, 5, 7, 30, 1));

  schedule.SetLocation(Place("52.37, 4.90"));
  EXPECT_TRUE(schedule.SunTimersWithoutLocation().empty());
  // Amsterdam's sun sets at 16:28 in early December.
  EXPECT_EQ(TimerListing(schedule, now)[2].substr(0, 38), "T3. TM=SUNSET A3  // next: Fr 2026-12-");
  EXPECT_EQ(schedule.NextDeadline().has_value(), true);
  EXPECT_LT(*schedule.NextDeadline(), UtcOf(2026, 12, 4, 16, 35, 1));
  EXPECT_GT(*schedule.NextDeadline(), UtcOf(2026, 12, 4, 16, 20, 1));
}

}  // namespace
}  // namespace vantrel
