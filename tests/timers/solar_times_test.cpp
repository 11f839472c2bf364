#include "timers/solar_times.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <string>

namespace vantrel {
namespace {

// Rise and set times, local clock time, as published in almanac tables: timeanddate.com's
// sunrise and sunset tables for each city and the US Naval Observatory's "Complete Sun and
// Moon Data for One Day" (which agree to the minute for these). The tables round to the
// minute; the method is held to 2 minutes. -1 marks "none": the sun stays up (midnight sun)
// or down (polar night) all day.
struct AlmanacCase {
  const char* place;
  double latitude;
  double longitude;
  CivilDate date;
  int32_t utcOffsetHours;
  int32_t sunrise;  // minutes after local midnight, or -1
  int32_t sunset;   // may pass 1440 (after midnight)
};

constexpr int32_t At(int32_t hour, int32_t minute) {
  return hour * 60 + minute;
}
constexpr int32_t kNone = -1;

const AlmanacCase kAlmanac[] = {
    {"London", 51.5072, -0.1276, {2026, 6, 21}, 1, At(4, 43), At(21, 21)},
    {"London", 51.5072, -0.1276, {2026, 12, 21}, 0, At(8, 4), At(15, 53)},
    {"New York", 40.7128, -74.0060, {2026, 6, 21}, -4, At(5, 25), At(20, 31)},
    {"New York", 40.7128, -74.0060, {2026, 12, 21}, -5, At(7, 17), At(16, 32)},
    {"Amsterdam", 52.37, 4.90, {2026, 6, 21}, 2, At(5, 18), At(22, 6)},
    {"Amsterdam", 52.37, 4.90, {2026, 12, 21}, 1, At(8, 48), At(16, 29)},
    {"Sydney", -33.8688, 151.2093, {2026, 12, 21}, 11, At(5, 41), At(20, 5)},
    {"Sydney", -33.8688, 151.2093, {2026, 6, 21}, 10, At(7, 0), At(16, 54)},
    {"Cape Town", -33.9249, 18.4241, {2026, 6, 21}, 2, At(7, 51), At(17, 44)},
    {"Cape Town", -33.9249, 18.4241, {2026, 12, 21}, 2, At(5, 32), At(19, 57)},
    // Reykjavik at midsummer: the sun sets three minutes after midnight.
    {"Reykjavik", 64.1466, -21.9426, {2026, 6, 21}, 0, At(2, 55), At(24, 3)},
    {"Reykjavik", 64.1466, -21.9426, {2026, 12, 21}, 0, At(11, 22), At(15, 29)},
    // Tromsø, 69.65 N: polar night (about 27 November to 15 January) and midnight sun
    // (about 20 May to 22 July).
    {"Tromso", 69.6492, 18.9553, {2026, 12, 21}, 1, kNone, kNone},
    {"Tromso", 69.6492, 18.9553, {2026, 6, 21}, 2, kNone, kNone},
};

std::string Describe(const AlmanacCase& c) {
  return std::string(c.place) + " " + std::to_string(c.date.year) + "-" +
         std::to_string(c.date.month) + "-" + std::to_string(c.date.day);
}

TEST(SolarTimesTest, AgreesWithThePublishedTablesWithinTwoMinutes) {
  for (const AlmanacCase& c : kAlmanac) {
    SCOPED_TRACE(Describe(c));
    const SolarDay day = SolarTimes(c.date, c.latitude, c.longitude, c.utcOffsetHours * 3600);
    if (c.sunrise == kNone) {
      EXPECT_FALSE(day.sunrise.Happens());
      EXPECT_FALSE(day.sunset.Happens());
      continue;
    }
    ASSERT_TRUE(day.sunrise.Happens());
    ASSERT_TRUE(day.sunset.Happens());
    EXPECT_NEAR(day.sunrise.minutes, c.sunrise, 2.0);
    EXPECT_NEAR(day.sunset.minutes, c.sunset, 2.0);
  }
}

TEST(SolarTimesTest, TellsMidnightSunFromPolarNight) {
  const SolarDay midsummer = SolarTimes({2026, 6, 21}, 69.6492, 18.9553, 7200);
  EXPECT_EQ(midsummer.sunset.kind, SunTime::Kind::StaysAbove);
  EXPECT_EQ(midsummer.sunrise.kind, SunTime::Kind::StaysAbove);
  EXPECT_EQ(midsummer.dusk.kind, SunTime::Kind::StaysAbove);

  // At midwinter the sun stays below the horizon, but climbs above -6 degrees around noon:
  // no sunrise, yet a civil dawn and dusk.
  const SolarDay midwinter = SolarTimes({2026, 12, 21}, 69.6492, 18.9553, 3600);
  EXPECT_EQ(midwinter.sunrise.kind, SunTime::Kind::StaysBelow);
  EXPECT_EQ(midwinter.sunset.kind, SunTime::Kind::StaysBelow);
  ASSERT_TRUE(midwinter.dawn.Happens());
  ASSERT_TRUE(midwinter.dusk.Happens());
  EXPECT_LT(midwinter.dawn.minutes, At(12, 0));
  EXPECT_GT(midwinter.dusk.minutes, At(12, 0));

  // Near the South Pole the seasons are the other way round.
  EXPECT_EQ(SolarTimes({2026, 6, 21}, -77.85, 166.67, 12 * 3600).sunrise.kind,
            SunTime::Kind::StaysBelow);
  EXPECT_EQ(SolarTimes({2026, 12, 21}, -77.85, 166.67, 13 * 3600).sunset.kind,
            SunTime::Kind::StaysAbove);
}

TEST(SolarTimesTest, TheOffsetOnlyMovesTheClockTimes) {
  const SolarDay utc = SolarTimes({2026, 3, 29}, 52.37, 4.90, 0);
  const SolarDay summer = SolarTimes({2026, 3, 29}, 52.37, 4.90, 7200);
  EXPECT_DOUBLE_EQ(summer.sunrise.minutes - utc.sunrise.minutes, 120.0);
  EXPECT_DOUBLE_EQ(summer.dusk.minutes - utc.dusk.minutes, 120.0);
}

// An independent check: the sunrise algorithm of the Nautical Almanac Office's "Almanac for
// Computers" (1990), which works from the day of the year with its own rounded constants
// instead of Julian centuries and the equation of time. It is good to a minute or two away
// from the poles, and gives UTC hours modulo 24.
std::optional<double> AlmanacForComputersUtcMinutes(const CivilDate& date, double latitude,
                                                    double longitude, double zenith, bool rising) {
  constexpr double kDegree = std::numbers::pi / 180.0;
  const int32_t daysBefore[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  const bool leap = (date.year % 4 == 0 && date.year % 100 != 0) || date.year % 400 == 0;
  const int32_t dayOfYear = daysBefore[date.month - 1] + date.day + (leap && date.month > 2);
  const double longitudeHours = longitude / 15.0;
  const double t = dayOfYear + ((rising ? 6.0 : 18.0) - longitudeHours) / 24.0;
  const double meanAnomaly = 0.9856 * t - 3.289;
  double trueLongitude = meanAnomaly + 1.916 * std::sin(meanAnomaly * kDegree) +
                         0.020 * std::sin(2 * meanAnomaly * kDegree) + 282.634;
  trueLongitude = std::fmod(trueLongitude + 720.0, 360.0);
  double rightAscension = std::atan(0.91764 * std::tan(trueLongitude * kDegree)) / kDegree;
  rightAscension = std::fmod(rightAscension + 360.0, 360.0);
  rightAscension +=
      std::floor(trueLongitude / 90.0) * 90.0 - std::floor(rightAscension / 90.0) * 90.0;
  rightAscension /= 15.0;
  const double sinDeclination = 0.39782 * std::sin(trueLongitude * kDegree);
  const double cosDeclination = std::cos(std::asin(sinDeclination));
  const double cosHourAngle =
      (std::cos(zenith * kDegree) - sinDeclination * std::sin(latitude * kDegree)) /
      (cosDeclination * std::cos(latitude * kDegree));
  if (cosHourAngle > 1.0 || cosHourAngle < -1.0) return std::nullopt;
  double hourAngle = std::acos(cosHourAngle) / kDegree;
  if (rising) hourAngle = 360.0 - hourAngle;
  const double localMeanTime = hourAngle / 15.0 + rightAscension - 0.06571 * t - 6.622;
  return std::fmod(localMeanTime - longitudeHours + 48.0, 24.0) * 60.0;
}

// Minutes between two clock times, across midnight either way.
double ClockDistance(double a, double b) {
  const double difference = std::fmod(std::fabs(a - b), 1440.0);
  return std::min(difference, 1440.0 - difference);
}

TEST(SolarTimesTest, AgreesWithAnIndependentAlgorithmAcrossPlacesAndTheYear) {
  struct Event {
    SunEvent event;
    double zenith;
    bool rising;
  };
  const Event events[] = {{SunEvent::Sunrise, 90.8333, true},
                          {SunEvent::Sunset, 90.8333, false},
                          {SunEvent::Dawn, 96.0, true},
                          {SunEvent::Dusk, 96.0, false}};
  double worst = 0;
  int compared = 0;
  for (double latitude = -60; latitude <= 60; latitude += 15) {
    for (double longitude : {-122.4, -3.7, 0.0, 18.9, 151.2}) {
      for (int64_t day = DaysFromCivil({2026, 1, 3}); day < DaysFromCivil({2027, 1, 1}); day += 9) {
        const CivilDate date = CivilFromDays(day);
        for (const Event& e : events) {
          const SunTime ours = SunEventTime(e.event, date, latitude, longitude, 0);
          const std::optional<double> theirs =
              AlmanacForComputersUtcMinutes(date, latitude, longitude, e.zenith, e.rising);
          ASSERT_EQ(ours.Happens(), theirs.has_value())
              << latitude << " " << longitude << " " << FormatCivilDate(date);
          if (!theirs) continue;
          const double distance = ClockDistance(ours.minutes, *theirs);
          EXPECT_LT(distance, 3.0) << latitude << " " << longitude << " " << FormatCivilDate(date)
                                   << " event " << static_cast<int>(e.event);
          worst = std::max(worst, distance);
          ++compared;
        }
      }
    }
  }
  RecordProperty("worst_minutes", std::to_string(worst));
  EXPECT_GT(compared, 0);
}

// Tromsø on days the sun does rise, and civil twilight at the table's places, where the
// check comes from the independent algorithm rather than a table.
TEST(SolarTimesTest, AgreesWithTheIndependentAlgorithmBeyondTheArcticCircle) {
  const CivilDate dates[] = {
      {2026, 1, 26}, {2026, 2, 15}, {2026, 3, 20}, {2026, 9, 23}, {2026, 11, 10}};
  for (const CivilDate& date : dates) {
    SCOPED_TRACE(FormatCivilDate(date));
    const SunTime rise = SunEventTime(SunEvent::Sunrise, date, 69.6492, 18.9553, 0);
    const SunTime set = SunEventTime(SunEvent::Sunset, date, 69.6492, 18.9553, 0);
    ASSERT_TRUE(rise.Happens());
    ASSERT_TRUE(set.Happens());
    const auto theirRise = AlmanacForComputersUtcMinutes(date, 69.6492, 18.9553, 90.8333, true);
    const auto theirSet = AlmanacForComputersUtcMinutes(date, 69.6492, 18.9553, 90.8333, false);
    ASSERT_TRUE(theirRise && theirSet);
    // Where the sun only grazes the horizon a small difference in its place moves the
    // crossing by minutes (a week earlier, on 20 January, the two differ by 4.2): allow 4.
    EXPECT_LT(ClockDistance(rise.minutes, *theirRise), 4.0);
    EXPECT_LT(ClockDistance(set.minutes, *theirSet), 4.0);
  }
}

}  // namespace
}  // namespace vantrel
