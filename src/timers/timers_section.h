// The [TIMERS] section of the settings file: LOC= and TM= lines, in the order they were
// read, each kept as written so that the file is written back as it was. A line that cannot
// be read is kept as it stands, and its message is given once, when it is read.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "timers/timer_text.h"

namespace vantrel {

inline constexpr std::string_view kTimersSectionHeader = "[TIMERS]";

struct TimersLine {
  enum class Kind {
    Location,    // LOC=
    Timer,       // TM=
    Comment,     // a line starting with ';' or "//"
    Unreadable,  // anything else, or a LOC=/TM= line with an error
  };
  Kind kind = Kind::Unreadable;
  std::string raw;    // the line as read; empty for a line the program made
  Timer timer;        // Kind::Timer
  Location location;  // Kind::Location
};

// What a [TIMERS] line or a timer command asks for. `value` is what follows the '=' for
// LOC=, TM= and TMD=.
struct TimersCommand {
  enum class Kind { None, Location, Timer, Delete, List };
  Kind kind = Kind::None;
  std::string_view value;
};
// Recognises LOC=, TM=, TMD= and TML (any case, white space before the '=' allowed) at the
// start of `line` after its white space; None for any other line.
TimersCommand ParseTimersCommand(std::string_view line);

class TimersSection {
 public:
  // One line of the section as read from the settings file (the header not included).
  // Blank lines are dropped; anything else is kept. Returns "" or the message for a line
  // that cannot be read.
  std::string ReadLine(std::string_view line);

  // TM= typed as a command: the timer is added as typed, or refused (nothing kept). A sun
  // timer is refused while the section has no LOC=.
  bool AddTimer(std::string_view value, std::string& error);
  // A timer made by the program (the window): written in its normal form.
  bool AddTimer(const Timer& timer, std::string& error);
  // TMD=n: removes timer n (1-based, counting timers only, as TML numbers them).
  bool DeleteTimer(std::string_view value, std::string& error);
  // LOC= typed as a command: replaces the section's LOC= line (or adds one first).
  bool SetLocation(std::string_view value, std::string& error);

  // After the section is read: "" when every sun timer has its place, else the message
  // that names them ("Sun Timers need the place: add LOC=latitude, longitude to [TIMERS]:
  // T2, T5"), to report once.
  std::string MissingPlaceMessage() const;

  std::vector<Timer> Timers() const;
  std::optional<Location> CurrentLocation() const;
  const std::vector<TimersLine>& Lines() const { return lines_; }
  void Clear() { lines_.clear(); }

  // "[TIMERS]" and every kept line; nothing when the section is empty.
  void WriteSection(std::ostream& out) const;

 private:
  std::vector<TimersLine> lines_;
};

}  // namespace vantrel
