// When each timer runs next, and what is due when the program's clock reaches a moment. The
// schedule never polls: the program asks for the next deadline, sets one timer on its clock
// for it, and when that fires (or its clock jumps) asks what is due. Moments are UTC seconds
// since 1970 on the program's clock; local dates and times come from a LocalTimeZone.
//
// Not thread-safe: one thread owns it (it caches the sun's times per day).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "timers/local_time_zone.h"
#include "timers/solar_times.h"
#include "timers/timer_text.h"

namespace vantrel {

// A timer whose moment passed less than this long ago still runs, late, when the program
// learns of it (its clock stepped forward, it was busy); one further back is missed.
inline constexpr int64_t kLateRunLimitSeconds = 5 * 60;
// How far ahead a next run is looked for: past the longest polar night and midnight sun.
inline constexpr int64_t kSearchDays = 400;

struct TimerEvent {
  enum class Kind {
    Run,      // run the timer's command now (`lateSeconds` after its moment)
    Missed,   // its moment passed kLateRunLimitSeconds or more ago: not run
    Skipped,  // a sun timer on a day without its event (polar day or night): not run
  };
  Kind kind = Kind::Run;
  size_t index = 0;    // the timer's place in the list, 0-based (list number index + 1)
  int64_t moment = 0;  // when it was due (Skipped: the start of the local day)
  int64_t day = 0;     // the local date the run belongs to, as a day number
  int64_t lateSeconds = 0;
  std::string note;  // for the log: "T2 skipped: the sun does not set at ... on ..."
};

class TimerSchedule {
 public:
  // `seed` makes the random spread (~n) of each day; the same seed gives the same moments.
  explicit TimerSchedule(const LocalTimeZone& zone, uint64_t seed = 0);

  void SetTimers(std::vector<Timer> timers);
  // Without a place the sun timers never run (SunTimersWithoutLocation says which).
  void SetLocation(std::optional<Location> location);
  const std::vector<Timer>& Timers() const { return timers_; }
  const std::optional<Location>& CurrentLocation() const { return location_; }
  const LocalTimeZone& Zone() const { return zone_; }

  // The moment the program last handled: nothing at or before it runs again. Call it with
  // the program's "now" before the first NextDeadline (until then it is 1970, and no
  // timer's next run is within reach).
  void Start(int64_t now) { handled_ = now; }
  int64_t HandledThrough() const { return handled_; }

  // The earliest moment after the last handled one at which something is due (a run or a
  // skipped day's note); none when no timer can run.
  std::optional<int64_t> NextDeadline() const;
  // Everything due after the last handled moment up to `now`, in order of moment, and
  // marks it handled. A `now` that is not later (the clock went back) gives nothing, and
  // what already ran does not run again. Of a long gap only the last 31 days are looked at.
  std::vector<TimerEvent> TakeDue(int64_t now);

  // The same without state: what falls in (after, upTo], judged at `upTo`.
  std::vector<TimerEvent> DueBetween(int64_t after, int64_t upTo) const;
  // The first event of one timer after `after` (a run or a skipped day).
  std::optional<TimerEvent> NextEvent(size_t index, int64_t after) const;
  // The moment one timer runs next after `after`, skipped days passed over.
  std::optional<int64_t> NextRun(size_t index, int64_t after) const;
  // The event of one timer on one local day: none when it does not run that day.
  std::optional<TimerEvent> EventOnDay(size_t index, int64_t day) const;

  // List numbers (1-based) of sun timers that cannot run for want of LOC=.
  std::vector<size_t> SunTimersWithoutLocation() const;

 private:
  // The sun's times of a date in minutes after 0h UTC: the moments they give do not depend
  // on the zone, so a change of zone leaves the cache right.
  const SolarDay& SolarOn(int64_t day) const;
  int64_t SpreadSeconds(size_t index, int64_t day) const;

  const LocalTimeZone& zone_;
  uint64_t seed_;
  std::vector<Timer> timers_;
  std::vector<uint64_t> timerKeys_;
  std::optional<Location> location_;
  int64_t handled_ = 0;
  mutable std::map<int64_t, SolarDay> solarCache_;
};

// "Sa 2026-12-05 16:47" in the zone's local time.
std::string FormatLocalMoment(const LocalTimeZone& zone, int64_t utcSeconds);

// TML: one line per timer, "T1. TM=SUNSET+15 Mo-Su Front Porch ON  // next: Sa 2026-12-05
// 16:47" (the list number, the line as written, its next run after `now`).
std::vector<std::string> TimerListing(const TimerSchedule& schedule, int64_t now);

}  // namespace vantrel
