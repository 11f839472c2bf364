// Local time for the timers: the offset from UTC at any moment, from the system's time zone
// database. Everything else (local dates, a local time of day on a date, the days clocks
// change) is worked out from that one question, the same way for every implementation.
#pragma once

#include <cstdint>

#include "support/civil_date.h"

namespace vantrel {

class LocalTimeZone {
 public:
  virtual ~LocalTimeZone() = default;
  // Seconds east of UTC in effect at `utcSeconds` (seconds since 1970 UTC): 3600 in CET,
  // 7200 in CEST, -18000 in EST.
  virtual int32_t UtcOffsetAt(int64_t utcSeconds) const = 0;
};

// The process's local time zone (TZ, else /etc/localtime) through localtime_r. A change of
// TZ takes effect after tzset().
class PosixLocalTimeZone final : public LocalTimeZone {
 public:
  int32_t UtcOffsetAt(int64_t utcSeconds) const override;
};

// A fixed offset, for places and tests without daylight saving time.
class FixedLocalTimeZone final : public LocalTimeZone {
 public:
  explicit FixedLocalTimeZone(int32_t offsetSeconds) : offset_(offsetSeconds) {}
  int32_t UtcOffsetAt(int64_t) const override { return offset_; }

 private:
  int32_t offset_;
};

struct LocalDateTime {
  int64_t day = 0;  // days since 1970-01-01, local
  int32_t secondOfDay = 0;
  CivilDate Date() const { return CivilFromDays(day); }
};

LocalDateTime ToLocal(const LocalTimeZone& zone, int64_t utcSeconds);

// The moment `secondOfDay` after local midnight of `day` happens. A time the clocks skip
// (the hour lost when they go forward) runs at the first moment that exists after it, the
// change itself; a time the clocks pass twice (the hour they go back) is its first passing.
// `secondOfDay` may go past 86400 or below 0 to reach a neighbouring day.
int64_t LocalToUtc(const LocalTimeZone& zone, int64_t day, int32_t secondOfDay);

}  // namespace vantrel
