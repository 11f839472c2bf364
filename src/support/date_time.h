// The short date and time texts of the status bar, the error log and the tracking file,
// and the DT12/DT24 choice between a 12-hour and a 24-hour clock.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <mutex>
#include <string>

#include "support/clock.h"

namespace vantrel {

// Pieces of a formatted date-time text; 0 means "the current default".
enum DateTimeFlag : uint32_t {
  kWeekdayFullName = 0x80,
  kWeekdayTwoLetters = 0x40,
  kDatePart = 0x20,
  kTwelveHour = 0x10,
  kHourPart = 0x08,
  kMinutePart = 0x04,
  kSecondPart = 0x02,
  kFractionPart = 0x01,  // only together with kSecondPart
};

inline constexpr uint32_t kDateTimeFlagsDT12 = 126;
inline constexpr uint32_t kDateTimeFlagsDT24 = 110;
// Room of a formatted text, terminator included: texts are cut at 31 bytes.
inline constexpr size_t kDateTimeTextSize = 32;

struct DateTimeSnapshot {
  uint8_t fifths = 0;  // milliseconds / 200
  uint8_t second = 0;
  uint8_t minute = 0;
  uint8_t hour = 0;
  uint8_t weekday = 0;  // 1 = Monday ... 7 = Sunday
  uint8_t month = 0;
  uint8_t day = 0;
  uint8_t year2 = 0;  // year modulo 100
};

// One per program. The status bar, the error log and the tracking file use it from
// different threads: Now() takes the snapshot and formats it under one lock.
class DateTimeText {
 public:
  // Takes a snapshot of the local time.
  void ReadClock(const Clock& clock);
  // Formats the last snapshot; flags 0 uses the default flags.
  std::string FormatDateTime(uint32_t flags = 0) const;
  // ReadClock and FormatDateTime in one step, with no other caller in between.
  std::string Now(const Clock& clock, uint32_t flags = 0);

  // [DATETIME] commands: DT12, DT24, ";" and "//" comments (command handler convention).
  int32_t ParseDateTimeCommand(const std::string& line, size_t position, size_t& newPosition);
  // Writes the [DATETIME] section of the settings file.
  void WriteDateTimeSection(std::ostream& out) const;
  // The Options menu's "Show Time with AM/PM"; returns the new flags.
  uint32_t ToggleTwelveHour();

  uint32_t Flags() const;
  void SetFlags(uint32_t flags);
  bool TwelveHour() const { return (Flags() & kTwelveHour) != 0; }
  DateTimeSnapshot Snapshot() const;

  static std::string Format(const DateTimeSnapshot& snapshot, uint32_t flags);

 private:
  mutable std::mutex mutex_;
  DateTimeSnapshot snapshot_;
  uint32_t flags_ = kDateTimeFlagsDT12;
};

}  // namespace vantrel
