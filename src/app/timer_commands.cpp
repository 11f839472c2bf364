/*
 * Connects the timer section to two paths: command lines, through ParseTimerCommand and
 * RunCommand, and the [TIMERS] section of the settings file, through ReadTimersSection during a
 * read, SettingsRead after it and WriteTimersSection when writing. The section is guarded by
 * mutex_, which is held only while the section is read or changed; reports, the listing output and
 * the changed callback run after it is released. Both paths follow the CommandHandler form: a
 * result code, and newPosition moved past the text taken. The listing copies the timers and
 * location into a TimerSchedule, then computes outside the lock.
 */
#include "app/timer_commands.h"

#include <algorithm>

#include "support/command_handler.h"
#include "support/error_record.h"
#include "support/text.h"
#include "timers/timer_schedule.h"

namespace vantrel {
namespace {

// A message that names a long or broken value is cut to what the error record holds, at a
// character's end, so that it is kept instead of dropped.
void ReportTimerMessage(const std::string& message) {
  const std::string_view kept = Utf8Prefix(message, kErrorTextSize - 2);
  // "%.*s" prints exactly the kept bytes, so a '%' inside the message is never read as a format.
  ReportMessage("%.*s", static_cast<int>(kept.size()), kept.data());
}

// The value of LOC= or TMD=: up to a ';', a "//" comment or the end of the line.
std::string ValueToSeparator(std::string_view rest) {
  size_t end = rest.find(';');
  const size_t comment = rest.find("//");
  // A "//" before the first ';' ends the value there: "home // x; y" gives "home". A missing ';'
  // or "//" is npos, so the end of rest is used.
  if (comment < end) end = comment;
  return std::string(Trim(rest.substr(0, std::min(end, rest.size()))));
}

bool WordEndsAt(std::string_view line, size_t at) {
  // "TML;" and "TML//x" end the word after TML, while "TMLX" does not.
  return at >= line.size() || line[at] == ';' || IsSpace(line[at]) || line.substr(at, 2) == "//";
}

}  // namespace

TimerCommands::TimerCommands(Clock& clock, const LocalTimeZone& zone, std::ostream& listing,
                             uint64_t seed)
    : clock_(clock), zone_(zone), listing_(listing), seed_(seed) {}

int32_t TimerCommands::ParseTimerCommand(const std::string& line, size_t position,
                                         size_t& newPosition) {
  newPosition = position;
  const size_t at = SkipSpace(line, position);
  if (at >= line.size()) return kHandlerNotMine;
  const std::string_view rest = std::string_view(line).substr(at);
  const TimersCommand command = ParseTimersCommand(rest);
  switch (command.kind) {
    case TimersCommand::Kind::None:
      // The parser saw more than TML on the line: only the TML word is taken, so in "TML; A1 ON"
      // the rest stays for the next handler.
      if (StartsWithKeyword(line, at, "TML") && WordEndsAt(line, at + 3)) {
        newPosition = at + 3;
        return RunCommand({TimersCommand::Kind::List, {}}, "");
      }
      return kHandlerNotMine;
    case TimersCommand::Kind::List:  // "TML" and nothing else on the line
      newPosition = line.size();
      return RunCommand(command, "");
    case TimersCommand::Kind::Timer:
      newPosition = line.size();
      return RunCommand(command, std::string(command.value));
    case TimersCommand::Kind::Location:
    case TimersCommand::Kind::Delete: {
      const std::string value = ValueToSeparator(command.value);
      // The value's start in line is found by counting its length back from the line's end.
      const size_t valueStart = line.size() - command.value.size();
      const size_t semicolon = line.find(';', valueStart);
      const size_t comment = line.find("//", valueStart);
      // Parsing stops at the first ';' or "//" after the value, so later commands on the line
      // remain for other handlers.
      newPosition = std::min({semicolon, comment, line.size()});
      return RunCommand(command, value);
    }
  }
  return kHandlerNotMine;
}

int32_t TimerCommands::RunCommand(const TimersCommand& command, const std::string& value) {
  if (command.kind == TimersCommand::Kind::List) {
    const std::vector<std::string> lines = ListingLines();
    // With no timers, kNoTimersText is printed on a line of its own; the whole text goes out in
    // one write and is flushed.
    std::string text = lines.empty() ? std::string(kNoTimersText) + '\n' : "";
    for (const std::string& listed : lines)
      text += listed + '\n';
    listing_ << text << std::flush;
    return kHandlerTaken;
  }
  std::string error;
  bool done = false;
  {
    std::lock_guard lock(mutex_);
    if (command.kind == TimersCommand::Kind::Timer) done = section_.AddTimer(value, error);
    if (command.kind == TimersCommand::Kind::Delete) done = section_.DeleteTimer(value, error);
    if (command.kind == TimersCommand::Kind::Location) done = section_.SetLocation(value, error);
  }
  if (!done) {
    ReportTimerMessage(error);
    return kHandlerFailed;
  }
  // Listeners hear only of successful changes; a failure returns kHandlerFailed after its report.
  Changed();
  return kHandlerTaken;
}

int32_t TimerCommands::ReadTimersSection(const std::string& line, size_t position,
                                         size_t& newPosition) {
  newPosition = position;
  const size_t start = SkipSpace(line, position);
  if (start < line.size() && line[start] == '[') {
    // Only "[]" with nothing after it clears the timers, which marks the start of a settings read.
    if (line.compare(start, std::string::npos, "[]") == 0) {
      // A read of the settings begins: what it holds replaces the timers.
      std::lock_guard lock(mutex_);
      section_.Clear();
    }
    sectionActive_ = StartsWithKeyword(line, start, kTimersSectionHeader);
    // Moving past the [TIMERS] header is what makes the settings reader treat the section as
    // known, although the result stays kHandlerNotMine.
    if (sectionActive_) newPosition = SkipSpace(line, start + kTimersSectionHeader.size());
    return kHandlerNotMine;
  }
  if (!sectionActive_ || start >= line.size()) return kHandlerNotMine;
  std::string error;
  {
    std::lock_guard lock(mutex_);
    // The line is passed from `position`, not `start`, so it stays as written and can be written
    // back unchanged.
    error = section_.ReadLine(std::string_view(line).substr(position));
  }
  // The whole line is taken even when it was bad, so the settings reader does not report it again;
  // this reader reports it only when readReports_ is set.
  newPosition = line.size();
  if (!error.empty() && readReports_) ReportTimerMessage(error);
  return kHandlerNotMine;
}

void TimerCommands::SettingsRead() {
  // Lines after the read are no longer taken as timer lines until another [TIMERS] header turns
  // the section on.
  sectionActive_ = false;
  std::string message;
  {
    std::lock_guard lock(mutex_);
    message = section_.MissingPlaceMessage();
  }
  if (!message.empty() && readReports_) ReportTimerMessage(message);
  Changed();
}

void TimerCommands::WriteTimersSection(std::ostream& out) const {
  std::lock_guard lock(mutex_);
  // With no timer lines nothing is written, not even the header.
  if (section_.Lines().empty()) return;
  section_.WriteSection(out);
  out << '\n';
}

std::vector<Timer> TimerCommands::Timers() const {
  std::lock_guard lock(mutex_);
  return section_.Timers();
}

std::optional<Location> TimerCommands::CurrentLocation() const {
  std::lock_guard lock(mutex_);
  return section_.CurrentLocation();
}

std::vector<std::string> TimerCommands::ListingLines() const {
  TimerSchedule schedule(zone_, seed_);
  {
    std::lock_guard lock(mutex_);
    schedule.SetTimers(section_.Timers());
    schedule.SetLocation(section_.CurrentLocation());
  }
  if (schedule.Timers().empty()) return {};
  // The schedule's timers and location are copies made under the lock, and the clock's
  // microseconds are cut to whole seconds.
  return TimerListing(schedule, clock_.UtcMicroseconds() / 1'000'000);
}

void TimerCommands::Changed() {
  if (changed) changed();
}

}  // namespace vantrel
