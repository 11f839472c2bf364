// Sunrise, sunset and civil twilight for a place and a local calendar date, by the NOAA
// solar position method (the one of NOAA's solar calculator, after Meeus): good to about a
// minute between the polar circles, a little less close to them.
#pragma once

#include <cstdint>

#include "support/civil_date.h"

namespace vantrel {

enum class SunEvent { Sunrise, Sunset, Dawn, Dusk };

// The sun's altitude, in degrees, at each event: apparent sunrise and sunset (the sun's
// upper edge on the horizon, with the usual refraction), and civil twilight.
inline constexpr double kSunriseAltitude = -0.833;
inline constexpr double kCivilTwilightAltitude = -6.0;

struct SunTime {
  enum class Kind {
    At,          // the event happens, at `minutes`
    StaysAbove,  // the sun stays above the event's altitude all day (midnight sun)
    StaysBelow,  // the sun stays below it all day (polar night)
  };
  Kind kind = Kind::At;
  // Minutes after local midnight of the date, at the given UTC offset. May fall outside
  // 0-1440 where the time zone is far from the place's own solar time (a sunset at 00:03
  // of the next day is 1443).
  double minutes = 0;

  bool Happens() const { return kind == Kind::At; }
};

struct SolarDay {
  SunTime sunrise;
  SunTime sunset;
  SunTime dawn;  // civil, the sun 6 degrees below the horizon, rising
  SunTime dusk;  // civil, setting
};

// `latitude` in degrees north (south negative), `longitude` in degrees east (west
// negative), `utcOffsetSeconds` the local time's offset from UTC on that date (3600 for
// CET). The events are those around the place's solar noon of that date.
SunTime SunEventTime(SunEvent event, const CivilDate& date, double latitude, double longitude,
                     int32_t utcOffsetSeconds);
SolarDay SolarTimes(const CivilDate& date, double latitude, double longitude,
                    int32_t utcOffsetSeconds);

}  // namespace vantrel
