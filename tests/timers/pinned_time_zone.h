// The one place the timer tests change the process's time zone: TZ is set and tzset() run
// for the fixture's life, and put back as it was afterwards.
#pragma once

#include <stdlib.h>
#include <time.h>

#include <optional>
#include <string>

#include "timers/local_time_zone.h"

namespace vantrel {

class PinnedTimeZone {
 public:
  explicit PinnedTimeZone(const char* name) {
    if (const char* old = getenv("TZ")) saved_ = old;
    setenv("TZ", name, 1);
    tzset();
  }
  ~PinnedTimeZone() {
    if (saved_) {
      setenv("TZ", saved_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  PinnedTimeZone(const PinnedTimeZone&) = delete;
  PinnedTimeZone& operator=(const PinnedTimeZone&) = delete;

  const LocalTimeZone& Zone() const { return zone_; }

 private:
  std::optional<std::string> saved_;
  PosixLocalTimeZone zone_;
};

// UTC seconds of a local time given with the offset the test knows is in effect then, worked
// out without the code under test's conversions.
inline int64_t UtcOf(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                     int32_t offsetHours) {
  return DaysFromCivil({year, month, day}) * 86'400 + hour * 3600 + minute * 60 -
         offsetHours * 3600;
}

}  // namespace vantrel
