#include "app/dialog_jobs.h"

#include <algorithm>
#include <functional>

#include "app/program_core.h"
#include "app/program_core_parts.h"
#include "support/error_record.h"

namespace vantrel {
namespace {

// The settings file follows every change of the groups; only the first copy writes it, as
// at close.
int32_t WriteSettings(ProgramCore& core) {
  if (PartsOf(core).Controller().instanceNumber != 1) return 0;
  return PartsOf(core).Settings().WriteControlFile() == 1 ? 0 : -2;
}

// Removes the first group whose definition is `text`; false when there is none.
bool RemoveGroupText(GroupStore& groups, const std::string& text) {
  const std::vector<std::string> texts = groups.Groups();
  for (size_t index = 0; index < texts.size(); ++index) {
    if (texts[index] != text) continue;
    groups.RemoveGroup(static_cast<int32_t>(index));
    return true;
  }
  return false;
}

// The list numbers (1-based) the timers have now, each timer matched once (a timer listed
// twice is found twice), from the highest down; a timer that is gone is left out.
std::vector<size_t> TimerNumbersHighestFirst(const std::vector<Timer>& current,
                                             const std::vector<Timer>& wanted) {
  std::vector<bool> taken(current.size(), false);
  std::vector<size_t> numbers;
  for (const Timer& timer : wanted) {
    for (size_t index = 0; index < current.size(); ++index) {
      if (taken[index] || !SameTimer(current[index], timer)) continue;
      taken[index] = true;
      numbers.push_back(index + 1);
      break;
    }
  }
  std::sort(numbers.begin(), numbers.end(), std::greater<>());
  return numbers;
}

// Deletes each of `timers` once with TMD=, from the highest list number down; how many
// went, or -1 when a TMD= failed.
int32_t DeleteTimersNow(ProgramCore& core, const std::vector<Timer>& timers) {
  const ProgramCoreParts parts = PartsOf(core);
  const std::vector<size_t> numbers = TimerNumbersHighestFirst(parts.Timers().Timers(), timers);
  for (size_t number : numbers) {
    if (parts.Interpreter().RunCommandText("TMD=" + std::to_string(number)) < 0) return -1;
  }
  return static_cast<int32_t>(numbers.size());
}

}  // namespace

CommandWorker::Job TakeDialogSnapshot(ProgramCore& core, std::shared_ptr<DialogSnapshot> snapshot) {
  return [&core, snapshot = std::move(snapshot)]() -> int32_t {
    const ProgramCoreParts parts = PartsOf(core);
    snapshot->groups = parts.Groups().Groups();
    snapshot->defaultHouseCode = parts.Controller().defaultHouseCode;
    snapshot->dimBright = parts.Controller().dimBrightDefault;
    snapshot->internet = parts.Monitor().Settings();
    snapshot->timers = parts.Timers().Timers();
    snapshot->timerListing = parts.Timers().ListingLines();
    snapshot->timerLocation = parts.Timers().CurrentLocation().has_value();
    return 0;
  };
}

CommandWorker::Job SaveGroupJob(ProgramCore& core, std::string definition,
                                std::string replacedGroup) {
  return [&core, definition = std::move(definition),
          replacedGroup = std::move(replacedGroup)]() -> int32_t {
    X10CommandLanguage& language = PartsOf(core).Language();
    X10CommandRecord& record = language.Record();
    size_t end = 0;
    if (language.ParseGroupDefinition(true, record, definition, end) != 0) return -2;
    if (!record.hasName) return 0;
    if (!replacedGroup.empty()) RemoveGroupText(PartsOf(core).Groups(), replacedGroup);
    if (PartsOf(core).Groups().AddGroup(record.text) == 0) {
      ReportMessage("Failed to Save Group Data");
      return -2;
    }
    return WriteSettings(core);
  };
}

CommandWorker::Job DeleteGroupsJob(ProgramCore& core, std::vector<std::string> groups) {
  return [&core, groups = std::move(groups)]() -> int32_t {
    bool deleted = false;
    for (const std::string& text : groups)
      deleted = RemoveGroupText(PartsOf(core).Groups(), text) || deleted;
    return deleted ? WriteSettings(core) : 0;
  };
}

CommandWorker::Job SaveTimerJob(ProgramCore& core, std::string timerValue,
                                std::optional<Timer> replaced) {
  return [&core, timerValue = std::move(timerValue), replaced = std::move(replaced)]() -> int32_t {
    if (PartsOf(core).Interpreter().RunCommandText("TM=" + timerValue) < 0) return -2;
    // The new timer is the last one: the first match is the one replaced.
    if (replaced && DeleteTimersNow(core, {*replaced}) < 0) return -2;
    return WriteSettings(core);
  };
}

CommandWorker::Job DeleteTimersJob(ProgramCore& core, std::vector<Timer> timers) {
  return [&core, timers = std::move(timers)]() -> int32_t {
    const int32_t deleted = DeleteTimersNow(core, timers);
    if (deleted < 0) return -2;
    return deleted == 0 ? 0 : WriteSettings(core);
  };
}

CommandWorker::Job ImmediateCommandJob(ProgramCore& core, std::string text) {
  return [&core, text = std::move(text)]() -> int32_t {
    X10CommandLanguage& language = PartsOf(core).Language();
    size_t end = 0;
    return language.ParseGroupDefinition(true, language.Record(), text, end) == 0 ? 0 : -2;
  };
}

CommandWorker::Job ControllerValuesJob(ProgramCore& core, std::optional<uint8_t> defaultHouseCode,
                                       std::optional<uint8_t> dimBright) {
  return [&core, defaultHouseCode, dimBright]() -> int32_t {
    if (defaultHouseCode) PartsOf(core).Controller().defaultHouseCode = *defaultHouseCode;
    if (dimBright) PartsOf(core).Controller().dimBrightDefault = *dimBright;
    return 0;
  };
}

}  // namespace vantrel
