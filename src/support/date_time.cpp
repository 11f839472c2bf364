/*
 * Turns the local clock into a compact snapshot and formats it under bit flags into short date and
 * time texts. One DateTimeText holds the last snapshot and the default flags behind a single
 * mutex. Another thread's ReadClock can fall between a ReadClock and a FormatDateTime, while Now
 * reads and formats under one lock. The DT12/DT24 commands and the twelve-hour toggle change the
 * default flags, and the settings section writes back only the twelve-hour choice.
 */
#include "support/date_time.h"

#include <array>
#include <cstdio>
#include <ostream>

#include "support/command_loop.h"
#include "support/text.h"

namespace vantrel {
namespace {

// Any one of these bits means a time is printed, which decides whether a space follows the weekday
// and the date.
constexpr uint32_t kAnyTimePart = kHourPart | kMinutePart | kSecondPart;

DateTimeSnapshot SnapshotFrom(const WallTime& wall) {
  DateTimeSnapshot snapshot;
  // Milliseconds are kept in fifths of a second: 999 ms gives 4, printed later as ".8".
  snapshot.fifths = static_cast<uint8_t>(wall.millisecond / 200);
  snapshot.second = static_cast<uint8_t>(wall.second);
  snapshot.minute = static_cast<uint8_t>(wall.minute);
  snapshot.hour = static_cast<uint8_t>(wall.hour);
  // A weekday of 0 becomes 7, so the snapshot's weekday is never 0 for a clock reading.
  snapshot.weekday = static_cast<uint8_t>(wall.weekday == 0 ? 7 : wall.weekday);
  snapshot.month = static_cast<uint8_t>(wall.month);
  snapshot.day = static_cast<uint8_t>(wall.day);
  // The added 100 keeps a negative year within 0-99: -5 gives (-5 + 100) % 100 = 95, and 2024
  // gives 24.
  snapshot.year2 = static_cast<uint8_t>((wall.year % 100 + 100) % 100);
  return snapshot;
}

// Appends within the room of the fixed-size text.
class BoundedText {
 public:
  // Copies until the text holds kDateTimeTextSize - 1 (31) characters; the rest of the piece is
  // dropped.
  void Append(const char* piece) {
    for (; *piece != '\0' && text_.size() < kDateTimeTextSize - 1; ++piece)
      text_.push_back(*piece);
  }
  template <typename... Args>
  void AppendFormat(const char* format, Args... args) {
    // Each piece is cut by snprintf to 31 characters before Append cuts the whole text.
    char piece[kDateTimeTextSize];
    std::snprintf(piece, sizeof piece, format, args...);
    Append(piece);
  }
  std::string Take() { return std::move(text_); }

 private:
  std::string text_;
};

}  // namespace

std::string DateTimeText::Format(const DateTimeSnapshot& snapshot, uint32_t flags) {
  static constexpr std::array<const char*, 7> kFullNames = {
      "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
  static constexpr std::array<const char*, 7> kShortNames = {"Mo", "Tu", "We", "Th",
                                                             "Fr", "Sa", "Su"};
  BoundedText text;
  const char* suffix = "AM";
  if ((flags & (kWeekdayFullName | kWeekdayTwoLetters)) != 0) {
    const bool known = snapshot.weekday >= 1 && snapshot.weekday <= 7;
    const auto& names = (flags & kWeekdayFullName) != 0 ? kFullNames : kShortNames;
    // A weekday outside 1-7, such as that of a snapshot never read, prints "?" instead of indexing
    // past the table.
    text.Append(known ? names[snapshot.weekday - 1u] : "?");
    if ((flags & (kDatePart | kAnyTimePart)) != 0) text.Append(" ");
  }
  if ((flags & kDatePart) != 0) {
    text.AppendFormat("%d/%d/%02d", snapshot.month, snapshot.day, snapshot.year2);
    if ((flags & kAnyTimePart) != 0) text.Append(" ");
  }
  // With no hour, minute or second bit the text ends after the weekday and date, with no trailing
  // space.
  if ((flags & kAnyTimePart) == 0) return text.Take();

  int hour = snapshot.hour;
  // Hour 0 prints as 12 AM, 12 stays 12 PM, and 13-23 drop 12 and turn PM: 17:05 with the hour,
  // minute and twelve-hour bits prints "5:05 PM".
  if ((flags & kTwelveHour) != 0) {
    if (hour == 0) {
      hour = 12;
    } else if (hour == 12) {
      suffix = "PM";
    } else if (hour > 12) {
      hour -= 12;
      suffix = "PM";
    }
  }
  if ((flags & kHourPart) != 0) text.AppendFormat("%d", hour);
  if ((flags & kHourPart) != 0 && (flags & kMinutePart) != 0) text.Append(":");
  if ((flags & kMinutePart) != 0) text.AppendFormat("%02d", snapshot.minute);
  if ((flags & kMinutePart) != 0 && (flags & kSecondPart) != 0) text.Append(":");
  if ((flags & kSecondPart) != 0) text.AppendFormat("%02d", snapshot.second);
  // The fraction needs the seconds bit; kFractionPart alone prints nothing.
  if ((flags & kSecondPart) != 0 && (flags & kFractionPart) != 0)
    text.AppendFormat(".%d", snapshot.fifths * 2);
  // The AM/PM suffix follows only when the hour itself is shown.
  if ((flags & kTwelveHour) != 0 && (flags & kHourPart) != 0) text.AppendFormat(" %s", suffix);
  return text.Take();
}

void DateTimeText::ReadClock(const Clock& clock) {
  const DateTimeSnapshot snapshot = SnapshotFrom(clock.LocalTime());
  std::lock_guard lock(mutex_);
  snapshot_ = snapshot;
}

std::string DateTimeText::FormatDateTime(uint32_t flags) const {
  std::lock_guard lock(mutex_);
  // Flags 0 falls back to the default flags, so a caller cannot ask for an empty text.
  return Format(snapshot_, flags == 0 ? flags_ : flags);
}

std::string DateTimeText::Now(const Clock& clock, uint32_t flags) {
  // The clock is read before the lock is taken; only storing and formatting hold it.
  const WallTime wall = clock.LocalTime();
  std::lock_guard lock(mutex_);
  snapshot_ = SnapshotFrom(wall);
  return Format(snapshot_, flags == 0 ? flags_ : flags);
}

// { "//" comment | ";" | DT24 | DT12 }; the four letters alone decide.
int32_t DateTimeText::ParseDateTimeCommand(const std::string& line, size_t position,
                                           size_t& newPosition) {
  // A step that finds neither keyword returns kHandlerNotMine without moving, which ends the loop
  // at that position for another handler.
  return RunCommandLoop(line, position, newPosition, [&](size_t& at) -> int32_t {
    if (StartsWithKeyword(line, at, "DT24")) {
      SetFlags(kDateTimeFlagsDT24);
    } else if (StartsWithKeyword(line, at, "DT12")) {
      SetFlags(kDateTimeFlagsDT12);
    } else {
      return kHandlerNotMine;
    }
    at += 4;
    return kHandlerTaken;
  });
}

void DateTimeText::WriteDateTimeSection(std::ostream& out) const {
  // Only the twelve-hour bit is written, so other default flags set through SetFlags come back as
  // DT12's or DT24's on the next read.
  out << "[DATETIME]\n" << (TwelveHour() ? "DT12" : "DT24") << "\n\n";
}

uint32_t DateTimeText::ToggleTwelveHour() {
  std::lock_guard lock(mutex_);
  // The mask drops kWeekdayFullName: from DT12 (126) the toggle gives 110, which is DT24, and back
  // again.
  flags_ = (flags_ ^ kTwelveHour) & 0x7F;
  return flags_;
}

uint32_t DateTimeText::Flags() const {
  std::lock_guard lock(mutex_);
  return flags_;
}

void DateTimeText::SetFlags(uint32_t flags) {
  std::lock_guard lock(mutex_);
  flags_ = flags;
}

DateTimeSnapshot DateTimeText::Snapshot() const {
  std::lock_guard lock(mutex_);
  return snapshot_;
}

}  // namespace vantrel
