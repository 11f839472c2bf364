// What the dialogs change in the core, each as a job for the command worker: the worker
// runs it between texts, so nothing the window does meets a running command. The dialogs
// read a snapshot the worker takes (TakeDialogSnapshot) and hand changes back through
// these; they never touch the controller, the group list or the settings themselves.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/command_worker.h"
#include "internet/internet_monitor.h"
#include "timers/timer_text.h"

namespace vantrel {

class ProgramCore;

// The core as a dialog starts from it.
struct DialogSnapshot {
  std::vector<std::string> groups;  // definitions in list order
  uint8_t defaultHouseCode = 0x60;
  uint8_t dimBright = 50;
  InternetSettings internet;
  std::vector<Timer> timers;              // in list order (T1 first)
  std::vector<std::string> timerListing;  // TML's line of each timer, with its next run
  bool timerLocation = false;             // LOC= is set: sun timers can run
};

// Fills `snapshot` on the worker.
CommandWorker::Job TakeDialogSnapshot(ProgramCore& core, std::shared_ptr<DialogSnapshot> snapshot);

// Group Setup's Save: `definition` ("Front: A9-10 ") is parsed as a group definition
// (replacing the group of the same name) and stored, then the settings file is written. With
// `replacedGroup` (Replace), that group's text is removed too, but only once the new
// definition has parsed: a refused text leaves the old group in place.
CommandWorker::Job SaveGroupJob(ProgramCore& core, std::string definition,
                                std::string replacedGroup = {});

// Delete Groups: removes each of these definition texts once (in the order given: the
// dialog goes from the bottom of its list up), then writes the settings file when one went.
CommandWorker::Job DeleteGroupsJob(ProgramCore& core, std::vector<std::string> groups);

// Timer Setup's Add and Replace: runs "TM=<timerValue>" as a typed command; with `replaced`
// (Replace), then deletes that timer with TMD= at the list number it has now, but only once
// the new timer was taken: a refused text leaves the old timer in place. The settings file
// is written after a change.
CommandWorker::Job SaveTimerJob(ProgramCore& core, std::string timerValue,
                                std::optional<Timer> replaced = std::nullopt);

// Timer Setup's Delete and the Delete dialog: deletes each of these timers once, found by
// what it is (not by the list number the dialog saw), with TMD= from the highest list number
// down so that no deletion moves a number still to come; then writes the settings file when
// one went.
CommandWorker::Job DeleteTimersJob(ProgramCore& core, std::vector<Timer> timers);

// Immediate Commands: `text` ("A1-3 DIM 40") runs as a definition text that carries a
// function, so its house code rule is the one of group definitions.
CommandWorker::Job ImmediateCommandJob(ProgramCore& core, std::string text);

// The controls' changes to the controller's own values (the default house code, the
// dim/bright percent); an empty value stays as it is.
CommandWorker::Job ControllerValuesJob(ProgramCore& core, std::optional<uint8_t> defaultHouseCode,
                                       std::optional<uint8_t> dimBright);

}  // namespace vantrel
