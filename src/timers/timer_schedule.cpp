/*
 * Decides when each timer runs and what has fallen due by a given moment. EventOnDay is the core:
 * for one timer and one local day it gives a clock timer's UTC moment through the zone, or a sun
 * timer's moment from the cached sun times plus its offset, or a Skipped note when the sun event
 * does not happen, and it adds a spread derived from the seed, the timer's text and the day.
 * NextEvent and NextRun scan days forward from a moment. DueBetween scans a window and turns runs
 * that are too late into Missed events. TakeDue advances `handled_`, which NextDeadline also
 * reads.
 */
#include "timers/timer_schedule.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "support/text.h"

namespace vantrel {
namespace {

// Indexed by the value WeekdayOfDay returns.
constexpr std::string_view kWeekdayNames[7] = {"Mo", "Tu", "We", "Th", "Fr", "Sa", "Su"};
// How far back TakeDue looks after a long gap, and how many days the sun cache keeps.
constexpr int64_t kLongestGapDays = 31;
// When the cache reaches this size it is emptied whole rather than trimmed.
constexpr size_t kSolarCacheDays = 1000;

// Mixes bits so that nearby inputs, such as consecutive day numbers, give unrelated draws.
uint64_t SplitMix64(uint64_t value) {
  value += 0x9E3779B97F4A7C15ull;
  value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9ull;
  value = (value ^ (value >> 27)) * 0x94D049BB133111EBull;
  return value ^ (value >> 31);
}

// Keyed on the normalized text, so a timer's spread does not depend on its place in the list or on
// how its days were spelled.
uint64_t TextKey(const std::string& text) {
  uint64_t hash = 0xcbf29ce484222325ull;  // FNV-1a
  for (unsigned char c : text) {
    hash = (hash ^ c) * 0x100000001b3ull;
  }
  return hash;
}

// Clock reaches the dusk return only so that every path returns a value. EventOnDay calls this
// only for sun timers.
const SunTime& EventOf(const SolarDay& solar, TimerWhen when) {
  switch (when) {
    case TimerWhen::Sunrise:
      return solar.sunrise;
    case TimerWhen::Sunset:
      return solar.sunset;
    case TimerWhen::Dawn:
      return solar.dawn;
    case TimerWhen::Dusk:
    case TimerWhen::Clock:
      break;
  }
  return solar.dusk;
}

// Why a sun event does not happen on a day, in words.
const char* AbsenceReason(TimerWhen when, SunTime::Kind kind) {
  // Any kind other than StaysAbove is worded as staying below.
  const bool above = kind == SunTime::Kind::StaysAbove;
  if (when == TimerWhen::Sunrise || when == TimerWhen::Sunset)
    return above ? "the sun does not set" : "the sun does not rise";
  return above ? "the sun does not go 6 degrees below the horizon"
               : "the sun does not come within 6 degrees of the horizon";
}

std::string ListName(size_t index) {
  // 1-based: index 0 gives "T1".
  return "T" + std::to_string(index + 1);
}

}  // namespace

// The zone is held by reference and must outlive the schedule.
TimerSchedule::TimerSchedule(const LocalTimeZone& zone, uint64_t seed) : zone_(zone), seed_(seed) {}

void TimerSchedule::SetTimers(std::vector<Timer> timers) {
  // timerKeys_ is kept parallel to timers_: entry i is the key of timer i.
  timers_ = std::move(timers);
  timerKeys_.clear();
  for (const Timer& timer : timers_) {
    timerKeys_.push_back(TextKey(NormalTimerText(timer)));
  }
}

void TimerSchedule::SetLocation(std::optional<Location> location) {
  location_ = std::move(location);
  // Cached sun times depend on the latitude and longitude, so a new place invalidates them all.
  solarCache_.clear();
}

// Requires `location_` to be set. An offset of 0 gives minutes after 0h UTC of the day number. The
// returned reference stays valid until a later call empties the cache.
const SolarDay& TimerSchedule::SolarOn(int64_t day) const {
  auto found = solarCache_.find(day);
  if (found != solarCache_.end()) return found->second;
  if (solarCache_.size() >= kSolarCacheDays) solarCache_.clear();
  return solarCache_
      .emplace(day, SolarTimes(CivilFromDays(day), location_->latitude, location_->longitude, 0))
      .first->second;
}

int64_t TimerSchedule::SpreadSeconds(size_t index, int64_t day) const {
  // spreadMinutes becomes seconds. A spread of 0 (or below) means no shift.
  const int64_t spread = timers_[index].spreadMinutes * int64_t{60};
  if (spread <= 0) return 0;
  const uint64_t draw =
      SplitMix64(seed_ ^ SplitMix64(timerKeys_[index] ^ SplitMix64(static_cast<uint64_t>(day))));
  // A draw modulo 2s+1, minus s, falls in [-s, s]. For spreadMinutes 2: s = 120, modulo 241, a
  // shift from -120 to +120 seconds.
  return static_cast<int64_t>(draw % static_cast<uint64_t>(2 * spread + 1)) - spread;
}

std::optional<TimerEvent> TimerSchedule::EventOnDay(size_t index, int64_t day) const {
  const Timer& timer = timers_[index];
  // The days filter comes first, so a day the timer does not run gives nothing even without a
  // location.
  if (!timer.RunsOn(WeekdayOfDay(day))) return std::nullopt;
  TimerEvent event;
  event.index = index;
  event.day = day;
  int64_t moment = 0;
  if (!timer.SunTimer()) {
    moment = LocalToUtc(zone_, day, timer.minuteOfDay * 60);
  } else {
    // A sun timer without a location has no events at all. NextRun then finds none, and
    // TimerListing shows the missing LOC= instead.
    if (!location_) return std::nullopt;
    const SunTime& sun = EventOf(SolarOn(day), timer.when);
    if (!sun.Happens()) {
      event.kind = TimerEvent::Kind::Skipped;
      // A skipped day's note is due at that local day's midnight.
      event.moment = LocalToUtc(zone_, day, 0);
      event.note = ListName(index) + " skipped: " + AbsenceReason(timer.when, sun.kind) + " at " +
                   FormatLocation(*location_) + " on " + FormatCivilDate(CivilFromDays(day));
      return event;
    }
    // sun.minutes counts from 0h UTC of the day number, so day * kSecondsPerDay is that UTC
    // midnight. For 1000.4 minutes and an offset of +15: 60024 + 900 seconds after it.
    moment =
        day * kSecondsPerDay + std::llround(sun.minutes * 60.0) + timer.offsetMinutes * int64_t{60};
  }
  // Only runs get the spread. Skipped notes returned earlier keep midnight.
  event.moment = moment + SpreadSeconds(index, day);
  return event;
}

std::optional<TimerEvent> TimerSchedule::NextEvent(size_t index, int64_t after) const {
  // Starting two local days back catches earlier days whose moment is pushed past `after` by an
  // offset of up to 720 minutes, by the spread, or by the zone's distance from solar time.
  const int64_t firstDay = ToLocal(zone_, after).day - 2;
  std::optional<TimerEvent> best;
  // The full window only applies until a first event is found. It reaches past the longest stretch
  // without a sun event.
  int64_t lastDay = firstDay + kSearchDays;
  for (int64_t day = firstDay; day <= lastDay; ++day) {
    std::optional<TimerEvent> event = EventOnDay(index, day);
    if (!event || event->moment <= after) continue;
    if (!best) {
      // A skipped day's note (at its midnight) may come before the run of the day before,
      // when that runs after midnight: look two days further.
      lastDay = std::min(lastDay, day + 2);
    }
    // Moments of consecutive days need not increase (offsets, spread, sun times), so the earliest
    // one of the scanned days is kept.
    if (!best || event->moment < best->moment) best = std::move(event);
  }
  return best;
}

std::optional<int64_t> TimerSchedule::NextRun(size_t index, int64_t after) const {
  const int64_t firstDay = ToLocal(zone_, after).day - 2;
  std::optional<int64_t> best;
  int64_t lastDay = firstDay + kSearchDays;
  for (int64_t day = firstDay; day <= lastDay; ++day) {
    std::optional<TimerEvent> event = EventOnDay(index, day);
    // Skipped and Missed events are passed over. Only a Run counts here.
    if (!event || event->kind != TimerEvent::Kind::Run || event->moment <= after) continue;
    // After the first run found, two more days are enough to catch an earlier one from a later
    // day.
    if (!best) lastDay = std::min(lastDay, day + 2);
    if (!best || event->moment < *best) best = event->moment;
  }
  return best;
}

std::optional<int64_t> TimerSchedule::NextDeadline() const {
  std::optional<int64_t> earliest;
  for (size_t index = 0; index < timers_.size(); ++index) {
    // This uses NextEvent, not NextRun, so the program also wakes for skipped days' notes.
    const std::optional<TimerEvent> event = NextEvent(index, handled_);
    if (event && (!earliest || event->moment < *earliest)) earliest = event->moment;
  }
  return earliest;
}

std::vector<TimerEvent> TimerSchedule::DueBetween(int64_t after, int64_t upTo) const {
  std::vector<TimerEvent> due;
  if (upTo <= after) return due;
  // Of a gap longer than 31 days, only the last 31 days are examined. Events before `from` are
  // neither run nor reported as missed.
  const int64_t from = std::max(after, upTo - kLongestGapDays * kSecondsPerDay);
  const int64_t firstDay = ToLocal(zone_, from).day - 2;
  const int64_t lastDay = ToLocal(zone_, upTo).day + 2;
  for (size_t index = 0; index < timers_.size(); ++index) {
    for (int64_t day = firstDay; day <= lastDay; ++day) {
      std::optional<TimerEvent> event = EventOnDay(index, day);
      // Keeps only (from, upTo]. A moment equal to the last handled one was already taken.
      if (!event || event->moment <= from || event->moment > upTo) continue;
      // Lateness is measured at `upTo`, the moment the program learns of the event.
      event->lateSeconds = upTo - event->moment;
      // Only runs become Missed. For a moment at 10:00 and upTo at 10:05, the lateness is 300
      // seconds, which is at the limit, so the run is missed. At 10:04:59 it still runs.
      if (event->kind == TimerEvent::Kind::Run && event->lateSeconds >= kLateRunLimitSeconds) {
        event->kind = TimerEvent::Kind::Missed;
        // Whole minutes, rounded down.
        event->note = ListName(index) + " missed: due " + FormatLocalMoment(zone_, event->moment) +
                      ", " + std::to_string(event->lateSeconds / 60) + " minutes ago";
      }
      due.push_back(std::move(*event));
    }
  }
  // Events come out in moment order, and events at the same moment in list order.
  std::stable_sort(due.begin(), due.end(), [](const TimerEvent& a, const TimerEvent& b) {
    return a.moment != b.moment ? a.moment < b.moment : a.index < b.index;
  });
  return due;
}

std::vector<TimerEvent> TimerSchedule::TakeDue(int64_t now) {
  // A clock that stayed put or went back gets nothing and leaves `handled_` alone. Moments already
  // taken are not handed out again once it moves forward.
  if (now <= handled_) return {};
  std::vector<TimerEvent> due = DueBetween(handled_, now);
  handled_ = now;
  return due;
}

std::vector<size_t> TimerSchedule::SunTimersWithoutLocation() const {
  std::vector<size_t> numbers;
  if (location_) return numbers;
  for (size_t index = 0; index < timers_.size(); ++index) {
    // 1-based list numbers, as used in the listing.
    if (timers_[index].SunTimer()) numbers.push_back(index + 1);
  }
  return numbers;
}

std::string FormatLocalMoment(const LocalTimeZone& zone, int64_t utcSeconds) {
  const LocalDateTime local = ToLocal(zone, utcSeconds);
  char text[48];
  // Hours and minutes are taken from the local second of the day. Seconds are dropped.
  std::snprintf(text, sizeof text, "%s %s %02d:%02d",
                std::string(kWeekdayNames[WeekdayOfDay(local.day)]).c_str(),
                FormatCivilDate(local.Date()).c_str(), static_cast<int>(local.secondOfDay / 3600),
                static_cast<int>(local.secondOfDay / 60 % 60));
  return text;
}

std::vector<std::string> TimerListing(const TimerSchedule& schedule, int64_t now) {
  std::vector<std::string> lines;
  const std::vector<Timer>& timers = schedule.Timers();
  for (size_t index = 0; index < timers.size(); ++index) {
    std::string line =
        ListName(index) + ". TM=" + std::string(Trim(FormatTimer(timers[index]))) + "  // ";
    // Skipped days are passed over. The line shows the next actual run.
    const std::optional<int64_t> next = schedule.NextRun(index, now);
    if (next) {
      line += "next: " + FormatLocalMoment(schedule.Zone(), *next);
    } else if (timers[index].SunTimer() && !schedule.CurrentLocation()) {
      line += "not run: needs LOC=latitude, longitude";
    } else {
      line += "next: none within " + std::to_string(kSearchDays) + " days";
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace vantrel
