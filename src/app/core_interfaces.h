// The program core as its peers see it. The window (src/ui) and the shell's services
// (src/program) reach the core only through these, each named for what it does; ProgramCore
// implements them all and keeps its parts (controller, port, group list, monitor, log,
// worker, ...) to itself. What the core tells its peers goes the other way, through
// CoreEventSinks (program_core.h).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/command_history.h"
#include "app/command_worker.h"
#include "app/dialog_jobs.h"
#include "app/help_search.h"
#include "app/mqtt_settings.h"
#include "app/program_files.h"
#include "app/window_positions.h"
#include "internet/internet_monitor.h"
#include "serial/com_port_commands.h"
#include "serial/com_port_list.h"
#include "support/clock.h"
#include "timers/local_time_zone.h"
#include "timers/timer_text.h"

namespace vantrel {

// Hands texts and jobs to the command worker, which runs them one at a time in the order
// queued; `done` hears how each ended, on the worker's thread.
class CommandQueue {
 public:
  virtual ~CommandQueue() = default;
  // A text from the command box, a file or a later copy of the program.
  virtual bool QueueCommandText(const std::string& text,
                                CommandWorker::TextDone done = nullptr) = 0;
  // A change of the window's (dialog_jobs.h): runs between texts, never beside one.
  virtual bool QueueJob(CommandWorker::Job job, CommandWorker::TextDone done = nullptr) = 0;
  // The COM Ports menu's commands: 9000 Offline, 9001-9026 a listed port, 9031 Close, 9032
  // Open.
  virtual bool QueueComMenuCommand(int32_t commandId, CommandWorker::TextDone done = nullptr) = 0;
  // Save Settings Now (the first copy only, as at close).
  virtual bool QueueSaveSettings(CommandWorker::TextDone done = nullptr) = 0;
  // True while the worker runs a text or a CM17A send is in progress: the window's commands
  // that change the core wait.
  virtual bool Busy() const = 0;
  // True while a CM17A send is in progress.
  virtual bool Sending() const = 0;
};

// The jobs the dialogs queue (CommandQueue::QueueJob): each runs on the worker.
class DialogJobs {
 public:
  virtual ~DialogJobs() = default;
  virtual CommandWorker::Job TakeSnapshotJob(std::shared_ptr<DialogSnapshot> snapshot) = 0;
  virtual CommandWorker::Job SaveGroupJob(std::string definition, std::string replacedGroup) = 0;
  virtual CommandWorker::Job DeleteGroupsJob(std::vector<std::string> groups) = 0;
  virtual CommandWorker::Job SaveTimerJob(std::string timerValue,
                                          std::optional<Timer> replaced = std::nullopt) = 0;
  virtual CommandWorker::Job DeleteTimersJob(std::vector<Timer> timers) = 0;
  virtual CommandWorker::Job ImmediateCommandJob(std::string text) = 0;
  virtual CommandWorker::Job ControllerValuesJob(std::optional<uint8_t> defaultHouseCode,
                                                 std::optional<uint8_t> dimBright) = 0;
  // Internet Test Setup's changes to the monitor's settings.
  virtual CommandWorker::Job InternetSettingsJob(std::function<void(InternetMonitor&)> change) = 0;
  // Test Reset: starts the reset protocol with `reset`; `ended` hears its result (1 done,
  // 0 failed, -1 not started) on the thread that ran it, after the monitor's reset request
  // was cleared.
  virtual CommandWorker::Job TestResetJob(ResetSettings reset,
                                          std::function<void(int32_t result)> ended) = 0;
};

// What the main display shows besides the program information.
struct DisplaySnapshot {
  std::vector<std::string> groups;      // the room groups' definitions, in list order
  std::vector<std::string> timerLines;  // the timers with their next runs (as TML lists)
};

// The Internet state the status bar and the toolbar show.
struct InternetReading {
  uint32_t connectionState = 0;  // connection_state.h's bits
  int32_t respondingCount = 0;   // test URLs that answered in the last test
};

// The switches the View and Options menus show checked.
struct ViewSwitches {
  bool statusBarShown = false;  // SD / SDO
  bool errorLogging = false;    // EL / ELO
  bool twelveHour = false;      // DT12 / DT24
};

// Copies of the core's state, safe to take on the window's thread.
class CoreReadings {
 public:
  virtual ~CoreReadings() = default;
  virtual DisplaySnapshot Display() const = 0;
  virtual InternetReading Internet() const = 0;
  virtual ViewSwitches Switches() const = 0;
  // "COM3 Auto @4800" or "Offline", with what the frames get of real-time rights once the
  // resident program has found out ("COM3 Open @4800 (no real-time)").
  virtual std::string PortStatusText() const = 0;
  // Rebuilds the port list and returns the COM Ports menu.
  virtual std::vector<ComPortMenuEntry> BuildComPortMenu() = 0;
  virtual const ProgramFiles& Files() const = 0;
  // The program's clock (real, or virtual for --simulate=fast), to read.
  virtual const Clock& ProgramClock() const = 0;
  // The date and time as the program writes them (DT12 / DT24).
  virtual std::string DateTimeNow() = 0;
};

// What the core keeps for the window and writes to the settings file with the rest: the
// window places, the command box's history and the help window's searches. The window is
// their only user besides the settings file.
class WindowMemory {
 public:
  virtual ~WindowMemory() = default;
  virtual WindowPositions& Positions() = 0;
  virtual HelpSearchHistory& HelpHistory() = 0;
  // A text entered in the command box or a dialog, for Up and Down to recall.
  virtual void RecordEnteredCommand(const std::string& text) = 0;
  // Takes the entry of this text out of the history (Delete in the command box).
  virtual void RemoveCommandHistoryEntry(const std::string& text) = 0;
  // Up (`older`) or Down in the command box; the entry to show, if any
  // (CommandHistory::StepOlder, StepNewer).
  virtual std::optional<std::string> StepCommandHistory(bool older, bool fieldEmpty) = 0;
  // The entries, oldest first, and the current one's text.
  struct HistorySnapshot {
    std::vector<std::string> entries;
    std::string current;
  };
  virtual HistorySnapshot CommandHistorySnapshot() const = 0;
};

// The error log's records that come from outside the command worker.
class ErrorLogWriter {
 public:
  virtual ~ErrorLogWriter() = default;
  // The pending error was shown: its record, when logging is on.
  virtual void LogErrorEvent() = 0;
  // A record body of its own ("Timer,,,,,,text\n"), after the log's header where due.
  virtual void LogLine(const std::string& body) = 0;
  // An Info record whose Error column is `note`, while logging is on.
  virtual void LogNote(const std::string& note) = 0;
};

// What the shell's services (the timers, the MQTT bridge) hand the core.
class ServiceQueue {
 public:
  virtual ~ServiceQueue() = default;
  // A text that came by MQTT: unless MQA=1 allows the whole language it may only switch.
  virtual bool QueueMqttText(const std::string& text, CommandWorker::TextDone done) = 0;
  // A timer's command text; `starting` is called on the worker right before it runs.
  virtual bool QueueTimerText(const std::string& text, std::function<void()> starting,
                              CommandWorker::TextDone done) = 0;
  // Nothing runs, nothing waits in the queue and no CM17A send is in progress.
  virtual bool Idle() const = 0;
};

// Copies of what the shell and its services show or act on.
class ServiceReadings {
 public:
  virtual ~ServiceReadings() = default;
  // The room groups' definitions, in list order.
  virtual std::vector<std::string> GroupDefinitions() const = 0;
  virtual MqttConfig MqttConfiguration() const = 0;
  struct TimerSettings {
    std::vector<Timer> timers;
    std::optional<Location> location;  // LOC=
  };
  virtual TimerSettings TimerSetup() const = 0;
  // The time zone and the seed of the daily random spread the timers' listing uses.
  virtual const LocalTimeZone& TimerZone() const = 0;
  virtual uint64_t TimerSeed() const = 0;
  // The serial ports found when the list was last built.
  virtual std::vector<ComPort> FoundPorts() const = 0;
  virtual InternetReading Internet() const = 0;
};

// The core as the window is given it.
struct CoreFaces {
  CommandQueue& queue;
  DialogJobs& jobs;
  CoreReadings& readings;
  WindowMemory& memory;
  ErrorLogWriter& log;
};

// The core as the shell's services are given it.
struct ServiceFaces {
  ServiceQueue& queue;
  ServiceReadings& readings;
  ErrorLogWriter& log;
};

}  // namespace vantrel
