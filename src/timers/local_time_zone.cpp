#include "timers/local_time_zone.h"

#include <time.h>

#include <algorithm>

namespace vantrel {

int32_t PosixLocalTimeZone::UtcOffsetAt(int64_t utcSeconds) const {
  const time_t moment = static_cast<time_t>(utcSeconds);
  struct tm local {};
  if (localtime_r(&moment, &local) == nullptr) return 0;
  return static_cast<int32_t>(local.tm_gmtoff);
}

LocalDateTime ToLocal(const LocalTimeZone& zone, int64_t utcSeconds) {
  const int64_t local = utcSeconds + zone.UtcOffsetAt(utcSeconds);
  LocalDateTime result;
  result.day = FloorDiv(local, kSecondsPerDay);
  result.secondOfDay = static_cast<int32_t>(local - result.day * kSecondsPerDay);
  return result;
}

int64_t LocalToUtc(const LocalTimeZone& zone, int64_t day, int32_t secondOfDay) {
  const int64_t local = day * kSecondsPerDay + secondOfDay;
  // The offsets in effect a day either side: no zone changes its clocks twice in two days.
  const int32_t before = zone.UtcOffsetAt(local - kSecondsPerDay);
  const int32_t after = zone.UtcOffsetAt(local + kSecondsPerDay);
  int64_t found = 0;
  bool any = false;
  for (int32_t offset : {before, after}) {
    const int64_t candidate = local - offset;
    if (zone.UtcOffsetAt(candidate) == offset && (!any || candidate < found)) {
      found = candidate;
      any = true;
    }
  }
  if (any) return found;
  // Skipped: the clocks changed between local - after and local - before (the larger offset
  // comes after the change). Find the change to the second.
  int64_t low = local - std::max(before, after);   // still the old offset
  int64_t high = local - std::min(before, after);  // already the new one
  const int32_t oldOffset = zone.UtcOffsetAt(low);
  while (high - low > 1) {
    const int64_t middle = low + (high - low) / 2;
    if (zone.UtcOffsetAt(middle) == oldOffset) {
      low = middle;
    } else {
      high = middle;
    }
  }
  return high;
}

}  // namespace vantrel
