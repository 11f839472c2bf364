/*
 * Keeps the [TIMERS] section as a list of TimersLine values in file order. ReadLine sorts each
 * line from the settings file into a kind, the command methods add, delete or replace lines, and
 * WriteSection writes them back. A line read from the file keeps its raw text and is written back
 * exactly as read. A line the program makes has no raw text and is written from its Timer or
 * Location. Timer numbers (TMD=n, and the T<n> of the missing-place message) count only
 * Kind::Timer lines in list order, and the last LOC= line is the place CurrentLocation returns.
 */
#include "timers/timers_section.h"

#include <ostream>

#include "support/text.h"

namespace vantrel {
namespace {

constexpr const char* kNoLocationError =
    "Sun Timers need the place: add LOC=latitude, longitude to [TIMERS]: ";

// keyword := name [white space] '='  (any case); the position after the '='.
bool ReadAssignment(std::string_view line, size_t position, std::string_view name,
                    size_t& valuePosition) {
  // White space may come between the name and the '='. For "TMD=3" the name TM fails here, because
  // the character after "TM" is 'D', not '='.
  if (!StartsWithKeyword(line, position, name)) return false;
  position = SkipSpace(line, position + name.size());
  if (position >= line.size() || line[position] != '=') return false;
  valuePosition = position + 1;
  return true;
}

}  // namespace

// command := LOC=value | TMD=value | TM=value | TML
TimersCommand ParseTimersCommand(std::string_view line) {
  TimersCommand command;
  const size_t position = SkipSpace(line, 0);
  size_t value = 0;
  if (ReadAssignment(line, position, "LOC", value)) {
    command.kind = TimersCommand::Kind::Location;
  } else if (ReadAssignment(line, position, "TMD", value)) {
    command.kind = TimersCommand::Kind::Delete;
  } else if (ReadAssignment(line, position, "TM", value)) {
    command.kind = TimersCommand::Kind::Timer;
  } else if (EqualsIgnoringCase(Trim(line.substr(position)), "TML")) {
    command.kind = TimersCommand::Kind::List;
    return command;
  } else {
    return command;
  }
  command.value = line.substr(value);
  return command;
}

std::string TimersSection::ReadLine(std::string_view line) {
  const std::string_view trimmed = Trim(line);
  // Blank lines are dropped, not kept, so they are not written back.
  if (trimmed.empty()) return "";
  TimersLine kept;
  kept.raw = std::string(line);
  std::string error;
  const TimersCommand command = ParseTimersCommand(line);
  // The comment test comes before the command's kind, so "; TM=..." stays a comment.
  if (trimmed[0] == ';' || trimmed.substr(0, 2) == "//") {
    kept.kind = TimersLine::Kind::Comment;
  } else if (command.kind == TimersCommand::Kind::Location) {
    // On a failed parse the kind stays Unreadable, the default. The raw line is still kept, so it
    // is written back unchanged, and its error is returned only now.
    if (ParseLocation(command.value, kept.location, error)) kept.kind = TimersLine::Kind::Location;
  } else if (command.kind == TimersCommand::Kind::Timer) {
    if (ParseTimer(command.value, kept.timer, error)) kept.kind = TimersLine::Kind::Timer;
  } else {
    // TMD= and TML land here too when they are found in the file.
    error = "Unreadable [TIMERS] Line (LOC= or TM= expected): " + std::string(trimmed);
  }
  lines_.push_back(std::move(kept));
  return error;
}

bool TimersSection::AddTimer(std::string_view value, std::string& error) {
  Timer timer;
  if (!ParseTimer(value, timer, error)) return false;
  // text holds the value as typed, so FormatTimer writes it back in that form and not in the
  // normal form.
  timer.text = std::string(Trim(value));
  return AddTimer(timer, error);
}

bool TimersSection::AddTimer(const Timer& timer, std::string& error) {
  // A sun timer cannot be added until the section has a LOC= line.
  if (timer.SunTimer() && !CurrentLocation()) {
    error = kNoLocationError + FormatTimer(timer);
    return false;
  }
  // raw stays empty, so WriteSection writes this line as "TM=" followed by FormatTimer.
  TimersLine line;
  line.kind = TimersLine::Kind::Timer;
  line.timer = timer;
  lines_.push_back(std::move(line));
  return true;
}

bool TimersSection::DeleteTimer(std::string_view value, std::string& error) {
  size_t position = 0;
  int32_t number = 0;
  const std::vector<Timer> timers = Timers();
  // The whole value must be one integer with only white space after it: "2 " passes, "2x" fails.
  const bool read = ReadInteger(value, position, number) && Trim(value.substr(position)).empty();
  // With no timers the message reads "[1 to 0]" and every number is refused.
  if (!read || number < 1 || static_cast<size_t>(number) > timers.size()) {
    error = "Invalid Timer Number [1 to " + std::to_string(timers.size()) +
            "]: " + std::string(Trim(value));
    return false;
  }
  // Counts Timer lines only, in the order Timers() returns them. With lines LOC, comment, TM a, TM
  // b, the command TMD=2 erases TM b.
  int32_t seen = 0;
  for (auto line = lines_.begin(); line != lines_.end(); ++line) {
    if (line->kind == TimersLine::Kind::Timer && ++seen == number) {
      lines_.erase(line);
      break;
    }
  }
  return true;
}

bool TimersSection::SetLocation(std::string_view value, std::string& error) {
  Location location;
  if (!ParseLocation(value, location, error)) return false;
  TimersLine replacement;
  replacement.kind = TimersLine::Kind::Location;
  replacement.location = location;
  replacement.raw = "LOC=" + location.text;
  bool placed = false;
  // The first LOC= line is overwritten in place and keeps its position; every later LOC= line is
  // erased, so the new place is the only one. erase returns the next iterator, so that branch does
  // not advance.
  for (auto line = lines_.begin(); line != lines_.end();) {
    if (line->kind != TimersLine::Kind::Location) {
      ++line;
    } else if (!placed) {
      *line++ = replacement;
      placed = true;
    } else {
      line = lines_.erase(line);
    }
  }
  // When there is no LOC= line yet, the new one goes first, before every timer.
  if (!placed) lines_.insert(lines_.begin(), std::move(replacement));
  return true;
}

std::string TimersSection::MissingPlaceMessage() const {
  if (CurrentLocation()) return "";
  std::string names;
  size_t number = 0;
  for (const TimersLine& line : lines_) {
    if (line.kind != TimersLine::Kind::Timer) continue;
    // number counts clock timers too, so T<n> matches the numbering of TML and TMD=.
    ++number;
    if (!line.timer.SunTimer()) continue;
    if (!names.empty()) names += ", ";
    names += "T" + std::to_string(number);
  }
  return names.empty() ? "" : kNoLocationError + names;
}

std::vector<Timer> TimersSection::Timers() const {
  std::vector<Timer> timers;
  for (const TimersLine& line : lines_) {
    if (line.kind == TimersLine::Kind::Timer) timers.push_back(line.timer);
  }
  return timers;
}

std::optional<Location> TimersSection::CurrentLocation() const {
  std::optional<Location> location;
  for (const TimersLine& line : lines_) {
    // Each LOC= line overwrites the one before it, so the last one in the section wins.
    if (line.kind == TimersLine::Kind::Location) location = line.location;
  }
  return location;
}

void TimersSection::WriteSection(std::ostream& out) const {
  // An empty section writes nothing, not even its header.
  if (lines_.empty()) return;
  out << kTimersSectionHeader << '\n';
  for (const TimersLine& line : lines_) {
    // Raw text wins, so read lines (comments and unreadable ones included) come back exactly as
    // read. Only lines the program made are formatted.
    if (!line.raw.empty()) {
      out << line.raw << '\n';
    } else if (line.kind == TimersLine::Kind::Timer) {
      out << "TM=" << FormatTimer(line.timer) << '\n';
    } else if (line.kind == TimersLine::Kind::Location) {
      out << "LOC=" << FormatLocation(line.location) << '\n';
    }
  }
}

}  // namespace vantrel
