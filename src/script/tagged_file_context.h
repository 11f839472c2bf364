// What the tagged-file engine needs from the program: the clock for tracking times, the
// date-time text for tracking headers, the tracking file the F_FILE lines switch and the
// line index of script files. One per program
// (tests make their own); safe to share between threads.
#pragma once

#include <functional>

#include "script/line_index_cache.h"
#include "script/tracking_file.h"
#include "support/clock.h"
#include "support/date_time.h"

namespace vantrel {

struct TaggedFileContext {
  TaggedFileContext(const Clock& clockIn, DateTimeText& dateTimeIn, TrackingFile& trackingIn)
      : clock(clockIn), dateTime(dateTimeIn), tracking(trackingIn) {}

  const Clock& clock;
  DateTimeText& dateTime;
  TrackingFile& tracking;
  LineIndexCache lines;
  // Asked before every line step and flow command; true ends the run as FABORT does
  // (closing the program, or a harness that must not follow an endless script).
  std::function<bool()> stopRequested;
};

}  // namespace vantrel
