// The program core's parts, for the core's own code that works on them beside ProgramCore
// (the dialogs' jobs, dialog_jobs.cpp) and for tests. The window and the shell's services
// never include this: they see the core's faces (core_interfaces.h).
#pragma once

#include "app/program_core.h"

namespace vantrel {

class ProgramCoreParts {
 public:
  explicit ProgramCoreParts(ProgramCore& core) : core_(core) {}

  Clock& GetClock() const { return core_.clock_; }
  const ProgramFiles& Files() const { return core_.files_; }
  SerialPort& Port() const { return core_.port_; }
  Cm17aController& Controller() const { return core_.controller_; }
  GroupStore& Groups() const { return core_.groups_; }
  X10CommandLanguage& Language() const { return core_.language_; }
  CommandInterpreter& Interpreter() const { return core_.interpreter_; }
  CommandWorker& Worker() const { return core_.worker_; }
  CommandHistory& History() const { return core_.history_; }
  OptionsCommands& Options() const { return core_.options_; }
  DateTimeText& DateTime() const { return core_.dateTime_; }
  ErrorLog& Log() const { return core_.log_; }
  InternetMonitor& Monitor() const { return core_.monitor_; }
  ResetProtocolRunner& ResetRunner() const { return core_.resetRunner_; }
  SettingsFile& Settings() const { return core_.settings_; }
  WindowPositions& Positions() const { return core_.positions_; }
  MqttSettings& Mqtt() const { return core_.mqtt_; }
  HelpSearchHistory& HelpHistory() const { return core_.helpHistory_; }
  TimerCommands& Timers() const { return core_.timers_; }
  SimulatedCm17a* Simulated() const { return core_.simulated_.get(); }

 private:
  ProgramCore& core_;
};

inline ProgramCoreParts PartsOf(ProgramCore& core) {
  return ProgramCoreParts(core);
}

}  // namespace vantrel
