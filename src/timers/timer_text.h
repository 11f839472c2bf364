// One timer of the [TIMERS] section, `TM=<when> [<days>] <command text>`, and the place of
// the sun timers, `LOC=latitude, longitude`: reading them, with a message naming what is
// wrong, and writing them back.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vantrel {

enum class TimerWhen { Clock, Sunrise, Sunset, Dawn, Dusk };

// Days as bits: bit 0 Monday ... bit 6 Sunday.
inline constexpr uint8_t kEveryDay = 0x7f;
// The largest sun offset and random spread a timer may have, in minutes.
inline constexpr int32_t kMaxTimerOffsetMinutes = 720;
inline constexpr int32_t kMaxTimerSpreadMinutes = 180;

struct Timer {
  TimerWhen when = TimerWhen::Clock;
  int32_t minuteOfDay = 0;    // Clock: hour * 60 + minute, local time
  int32_t offsetMinutes = 0;  // sun events: minutes after (negative: before) the event
  int32_t spreadMinutes = 0;  // ~n: a moment drawn each day within n minutes either side
  uint8_t days = kEveryDay;
  std::string command;  // the rest of the line, as written (trailing white space removed)
  // The TM= value exactly as it was read, written back unchanged; empty for a timer made by the
  // program, which is written in its normal form.
  std::string text;

  bool SunTimer() const { return when != TimerWhen::Clock; }
  bool RunsOn(int32_t weekday) const { return (days >> weekday) & 1; }  // 0 = Monday
};

// Everything of a timer but its written text.
bool SameTimer(const Timer& a, const Timer& b);

// Reads the value of `TM=` (what follows the '='). On failure returns false with `error`
// set to one message such as "Invalid Timer Days [Mo Tu We Th Fr Sa Su]: Mo-Xx".
bool ParseTimer(std::string_view value, Timer& timer, std::string& error);
// The value to write after `TM=`: the text as read, or the normal form.
std::string FormatTimer(const Timer& timer);
// "SUNSET+15~5 Mo-Fr Front Porch ON": upper-case keywords, two-digit times, the days
// always written (Mo-Su for every day) so that a command that starts like a day name is
// never taken for the days.
std::string NormalTimerText(const Timer& timer);
// "HH:MM", "SUNSET+15", "DAWN-10~5": the when part of the normal form.
std::string FormatTimerWhen(const Timer& timer);
// "Mo-Fr", "Sa,Su", "Fr-Mo", "Mo,We,Fr".
std::string FormatTimerDays(uint8_t days);
const char* SunEventName(TimerWhen when);

struct Location {
  double latitude = 0;   // degrees north, south negative
  double longitude = 0;  // degrees east, west negative
  std::string text;      // as read ("52.37, 4.90"); empty: written in normal form
};

// Reads the value of `LOC=`: "lat, lon" in decimal degrees (a '.' for the decimal point
// whatever the locale), latitude -90 to 90, longitude -180 to 180.
bool ParseLocation(std::string_view value, Location& location, std::string& error);
std::string FormatLocation(const Location& location);

}  // namespace vantrel
