// The program's timers: the [TIMERS] section of the settings file and the commands LOC=,
// TM=, TMD= and TML. The commands run on the command worker; the resident program's timer
// service and the window read the timers on the event loop's thread, so the section is
// guarded.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "support/clock.h"
#include "timers/local_time_zone.h"
#include "timers/timers_section.h"

namespace vantrel {

// What TML prints when there are no timers.
inline constexpr std::string_view kNoTimersText = "No Timers";

class TimerCommands {
 public:
  // `listing` is where TML prints; `seed` makes the random spread (~n) of each day, the same
  // for the listing and for the program's schedule.
  TimerCommands(Clock& clock, const LocalTimeZone& zone, std::ostream& listing, uint64_t seed);

  // Handler (command_handler.h): 3 when a command ran, -2 when one was refused (reported;
  // nothing changed), 0 when the text is not a timer command.
  //   { "LOC" "=" latitude "," longitude | "TM" "=" rest of the line | "TMD" "=" n | "TML" }
  // LOC= and TMD= end at a ';' or a "//" comment; TM= takes the rest of the line, so the
  // timer's command text may hold several commands.
  int32_t ParseTimerCommand(const std::string& line, size_t position, size_t& newPosition);

  // The settings file's reader for [TIMERS]: every line of the section is kept as read. A
  // line that cannot be read is kept too, and reported once, without failing the read.
  int32_t ReadTimersSection(const std::string& line, size_t position, size_t& newPosition);
  // After the settings file was read: sun timers without LOC= are reported in one message.
  void SettingsRead();
  // A simple run never runs the timers: what is wrong in [TIMERS] is left for the resident
  // copy to report, and the run's outcome does not depend on it.
  void SetReadReports(bool on) { readReports_ = on; }
  // "[TIMERS]", its lines and an empty line; nothing without timers or LOC=.
  void WriteTimersSection(std::ostream& out) const;

  std::vector<Timer> Timers() const;
  std::optional<Location> CurrentLocation() const;
  uint64_t Seed() const { return seed_; }
  const LocalTimeZone& Zone() const { return zone_; }
  // A line per timer with its next run from the clock's present moment (TML prints them, or
  // kNoTimersText when there are none; the main display shows them).
  std::vector<std::string> ListingLines() const;

  // Called after the timers or LOC= changed (by a command, or the settings were read), on
  // the thread that changed them.
  std::function<void()> changed;

 private:
  int32_t RunCommand(const TimersCommand& command, const std::string& value);
  void Changed();

  Clock& clock_;
  const LocalTimeZone& zone_;
  std::ostream& listing_;
  const uint64_t seed_;
  mutable std::mutex mutex_;
  TimersSection section_;
  bool sectionActive_ = false;
  std::atomic<bool> readReports_{true};
};

}  // namespace vantrel
