// Everything the program is, without its window or event loop: the controller and its
// port, the command language and its handlers in their fixed order, the settings file
// with its sections, the command worker, the error log; and the start-up and close
// sequences that the event loop (headless or windowed) drives.
#pragma once

#include <atomic>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>

#include "app/command_history.h"
#include "app/command_interpreter.h"
#include "app/command_worker.h"
#include "app/core_interfaces.h"
#include "app/error_log.h"
#include "app/help_search.h"
#include "app/inert_adapters.h"
#include "app/mqtt_settings.h"
#include "app/options_commands.h"
#include "app/program_files.h"
#include "app/settings_file.h"
#include "app/timer_commands.h"
#include "app/window_positions.h"
#include "cm17a/cm17a_controller.h"
#include "cm17a/group_store.h"
#include "cm17a/simulated_cm17a.h"
#include "cm17a/x10_command_language.h"
#include "cm17a/x10_command_sections.h"
#include "internet/connection_check.h"
#include "internet/http_probe.h"
#include "internet/internet_commands.h"
#include "internet/internet_monitor.h"
#include "internet/network_status.h"
#include "internet/process_launcher.h"
#include "internet/reset_protocol.h"
#include "internet/reset_protocol_runner.h"
#include "script/tagged_file_context.h"
#include "serial/com_port_commands.h"
#include "serial/com_port_list.h"
#include "serial/routing_device_opener.h"
#include "serial/serial_port.h"
#include "support/clock.h"
#include "support/date_time.h"
#include "timers/local_time_zone.h"

namespace vantrel {

struct ProgramCoreOptions {
  ProgramFiles files;
  Clock* clock = nullptr;  // the program's clock: real, or virtual for --simulate=fast
  bool simulate = false;   // add COM99, the simulated CM17A
  std::ostream* simulatedOutput = nullptr;  // where it prints its frames (standard output)
  std::ostream* listingOutput = nullptr;    // where TML prints (standard output)
  int32_t instanceNumber = 1;
  // The machine, as the program's composition root gives it; what is left empty reaches
  // nothing (inert_adapters.h): no ports are found or opened, the network is down, no
  // program starts.
  ComPortList::Sources portSources;
  // Opens every device that is not the simulated CM17A.
  DeviceOpener* deviceOpener = nullptr;
  // The Internet monitor's view of the world and the reset program's launcher.
  NetworkStatus* network = nullptr;
  ConnectionCheck* connectionCheck = nullptr;
  HttpProbe* httpProbe = nullptr;
  ProcessLauncher* launcher = nullptr;
};

// What the core tells the window, on whichever thread made the change (mostly the command
// worker's). The program turns each into a queued signal; headless they stay empty.
struct CoreEventSinks {
  std::function<void()> repaintDisplay;                   // UMW, and the lists changed
  std::function<void(bool shown)> statusBarShown;         // SD, SDO
  std::function<void(bool busy)> busyChanged;             // a CM17A send began or ended
  std::function<void(const std::string&)> statusLine;     // the CM17A status line
  std::function<void(const std::string&)> operationText;  // "Waiting for Com", ...
  std::function<void(const CommandHistory::View&)> historyChanged;
  // The worker ran everything queued, with its status (1 EXIT or QUIT, negative failed).
  std::function<void(int32_t status)> workerFinished;
  // A CM17A frame went out: house letter, unit (0 for none) and X10 function.
  std::function<void(char house, int unit, uint8_t function)> frameSent;
  // A command changed the MQTT settings; the new ones.
  std::function<void(const MqttConfig& config)> mqttChanged;
  // A command or a read of the settings changed the timers or their place.
  std::function<void()> timersChanged;
};

// How the start-up ended, for the event loop.
struct StartUpOutcome {
  bool closeAfterStartUp = false;  // simple mode, or EXIT or QUIT was met
  bool failed = false;             // a start-up command failed (the error is pending)
  bool showWindow = true;          // false in simple mode unless something failed
};

class ProgramCore final : public CommandQueue,
                          public DialogJobs,
                          public CoreReadings,
                          public WindowMemory,
                          public ErrorLogWriter,
                          public ServiceQueue,
                          public ServiceReadings {
 public:
  explicit ProgramCore(ProgramCoreOptions options);
  ~ProgramCore() override;
  ProgramCore(const ProgramCore&) = delete;
  ProgramCore& operator=(const ProgramCore&) = delete;

  // The start-up: queues the settings file (when something is at its path), then the
  // command line, each taken when the previous one ran. `done` hears the outcome once, on
  // the worker's thread (or, when a close request dropped a step, on the requester's).
  using StartUpDone = std::function<void(const StartUpOutcome& outcome)>;
  void BeginStartUp(const std::string& commandLine, StartUpDone done);
  // The same, waiting for its end and calling `processEvents` meanwhile (for tests).
  StartUpOutcome RunStartUp(const std::string& commandLine,
                            const std::function<void()>& processEvents);
  // Queues a text from the command box, a file or a later copy of the program; `done`
  // hears how it ended (on the worker's thread).
  bool QueueCommandText(const std::string& text, CommandWorker::TextDone done = nullptr) override {
    return worker_.QueueCommandText(text, std::move(done));
  }
  bool QueueJob(CommandWorker::Job job, CommandWorker::TextDone done = nullptr) override {
    return worker_.QueueJob(std::move(job), std::move(done));
  }
  // Queues a text that came by MQTT. Unless MQA=1 allows the whole language, it may only
  // switch (x10_control_subset.h): a text with any other command is refused whole, before
  // anything of it runs, with "Not allowed from MQTT: <word>"; an allowed one runs through
  // the command language's switching handler alone. `done` hears how it ended.
  bool QueueMqttText(const std::string& text, CommandWorker::TextDone done) override;
  // Queues a timer's command text: the local user wrote it, so it may use the whole
  // language. `starting` is called on the worker right before the text runs.
  bool QueueTimerText(const std::string& text, std::function<void()> starting,
                      CommandWorker::TextDone done) override;
  // A close request, or EXIT or QUIT from a later copy: the running text stops at its next
  // line (a DELAY or WAIT in progress ends early) and the texts queued so far are dropped.
  // During the start-up it also skips the start-up's texts not queued yet.
  void StopTexts() {
    startUpStopped_ = true;
    worker_.StopTexts();
  }
  // The close sequence begins: no Internet test or reset starts any more, and a reset in
  // progress is asked to end at its next pause.
  void BeginClose() {
    closing_ = true;
    resetRunner_.RequestStop();
  }
  // True while Close() would have to wait: the worker runs, a CM17A send or a reset is in
  // progress. The event loop comes back instead of waiting.
  bool CloseMustWait() const {
    return worker_.IsRunning() || controller_.BusyCount() > 0 || resetRunner_.Running();
  }
  // The close sequence: waits for the worker; refuses (false) while a CM17A send is in
  // progress; then, in the first copy only, writes the settings file, and writes the
  // log's stop record. Runs once: later calls return true and do nothing.
  bool Close(const std::function<void()>& processEvents);
  // The resident program begins: the log's first event when logging is on, then the first
  // Internet test when one is due.
  void StartResident();
  // The 20-second heartbeat: the error log's periodic event (and the Internet monitor's).
  void Tick() { log_.LogEvent(kLogTick); }

  // The window's changes to the core, each a job on the worker (never beside a running
  // text); `done` hears the result there. The COM Ports menu's commands: 9000 Offline,
  // 9001-9026 a listed port, 9031 Close, 9032 Open.
  bool QueueComMenuCommand(int32_t commandId, CommandWorker::TextDone done = nullptr) override;
  // Save Settings Now (the first copy only, as at close).
  bool QueueSaveSettings(CommandWorker::TextDone done = nullptr) override;
  // Rebuilds the port list and returns the COM Ports menu (from the window's thread: the
  // list and the port's state are safe to read there).
  std::vector<ComPortMenuEntry> BuildComPortMenu() override { return comPorts_.BuildComPortMenu(); }

  // Installs the window's sinks; before the start-up, while no worker runs.
  void SetEventSinks(CoreEventSinks sinks);
  // True while the worker runs a text or a CM17A send is in progress: the window's
  // commands that change the core wait (the busy count alone reads 0 between the messages
  // of a script).
  bool Busy() const override { return worker_.IsRunning() || controller_.BusyCount() > 0; }
  bool Sending() const override { return controller_.BusyCount() > 0; }

  // DialogJobs (dialog_jobs.h's jobs on this core).
  CommandWorker::Job TakeSnapshotJob(std::shared_ptr<DialogSnapshot> snapshot) override;
  CommandWorker::Job SaveGroupJob(std::string definition, std::string replacedGroup) override;
  CommandWorker::Job DeleteGroupsJob(std::vector<std::string> groups) override;
  CommandWorker::Job SaveTimerJob(std::string timerValue,
                                  std::optional<Timer> replaced = std::nullopt) override;
  CommandWorker::Job DeleteTimersJob(std::vector<Timer> timers) override;
  CommandWorker::Job ImmediateCommandJob(std::string text) override;
  CommandWorker::Job ControllerValuesJob(std::optional<uint8_t> defaultHouseCode,
                                         std::optional<uint8_t> dimBright) override;
  CommandWorker::Job InternetSettingsJob(std::function<void(InternetMonitor&)> change) override;
  CommandWorker::Job TestResetJob(ResetSettings reset,
                                  std::function<void(int32_t result)> ended) override;

  // CoreReadings.
  DisplaySnapshot Display() const override;
  InternetReading Internet() const override;
  ViewSwitches Switches() const override;
  std::string PortStatusText() const override;
  const Clock& ProgramClock() const override { return clock_; }
  std::string DateTimeNow() override { return dateTime_.Now(clock_); }

  // WindowMemory.
  void RecordEnteredCommand(const std::string& text) override;
  void RemoveCommandHistoryEntry(const std::string& text) override;
  std::optional<std::string> StepCommandHistory(bool older, bool fieldEmpty) override;
  HistorySnapshot CommandHistorySnapshot() const override;

  // ErrorLogWriter.
  void LogErrorEvent() override;
  void LogLine(const std::string& body) override;
  void LogNote(const std::string& note) override;

  // ServiceQueue's rest.
  bool Idle() const override {
    return !worker_.IsRunning() && !worker_.QueueNonEmpty() && controller_.BusyCount() == 0;
  }
  // ServiceReadings (Internet() is CoreReadings').
  std::vector<std::string> GroupDefinitions() const override { return groups_.Groups(); }
  MqttConfig MqttConfiguration() const override { return mqtt_.Config(); }
  TimerSettings TimerSetup() const override {
    return {timers_.Timers(), timers_.CurrentLocation()};
  }
  const LocalTimeZone& TimerZone() const override { return timers_.Zone(); }
  uint64_t TimerSeed() const override { return timers_.Seed(); }
  std::vector<ComPort> FoundPorts() const override { return ports_.Ports(); }
  // True while a text or a reset runs: what either reports may still be continued, so a
  // pending error is left for later.
  bool TextOrResetRunning() const { return worker_.IsRunning() || resetRunner_.Running(); }

  // Called on the worker thread when EXIT or QUIT ended a run that had no failure; the
  // event loop posts its close request from here.
  std::function<void()> closeRequested;

  const ProgramFiles& Files() const override { return files_; }
  WindowPositions& Positions() override { return positions_; }
  HelpSearchHistory& HelpHistory() override { return helpHistory_; }

 private:
  // The core's own code that works on its parts (the dialogs' jobs) and the tests reach them
  // through ProgramCoreParts (program_core_parts.h); the window and the shell never do.
  friend class ProgramCoreParts;

  void WireHandlers();
  // On the worker: what QueueMqttText's texts go through before anything of them runs.
  std::optional<int32_t> GateMqttText(const std::string& text);
  void WireSettingsFile();
  void WireLog();
  void WireInternet();
  // Built before the worker exists; the hooks only reach members when they run.
  CommandWorkerHooks WorkerHooks();
  ResetProtocolHooks ResetHooks();
  // With --simulate and no port chosen by the settings, the simulated CM17A is used; it is
  // not written to the settings file as the user's choice.
  void SelectSimulatedPortIfNone();
  struct StartUpRun;
  void RunStartUpCommandLine(const std::shared_ptr<StartUpRun>& run);
  void MarkStartUpFailure(StartUpRun& run, const char* label);
  void FinishStartUp(const std::shared_ptr<StartUpRun>& run);

  ProgramFiles files_;
  Clock& clock_;
  std::unique_ptr<SimulatedCm17a> simulated_;
  std::unique_ptr<SimulatedCm17aOpener> simulatedOpener_;
  RefusingDeviceOpener refusingOpener_;
  RoutingDeviceOpener opener_;
  ComPortList ports_;
  SerialPort port_{ports_, opener_};
  ComPortCommands comPorts_{port_, clock_};
  Cm17aController controller_{port_, clock_};
  GroupStore groups_;
  X10CommandLanguage language_{controller_, groups_};
  X10CommandSections sections_{language_};
  CommandHistory history_;
  OptionsCommands options_{history_};
  DateTimeText dateTime_;
  // The tracking file of the F_FILE lines, in the program directory.
  TrackingFile tracking_{files_.TrackingPath()};
  TaggedFileContext taggedFiles_{clock_, dateTime_, tracking_};
  CommandInterpreter interpreter_{taggedFiles_};
  // The switching part of the language alone, line by line: no file references, labels or
  // jumps, no settings.
  CommandInterpreter controlInterpreter_{taggedFiles_};
  NoNetwork noNetwork_;
  NoHttpProbe noHttpProbe_;
  RefusingLauncher refusingLauncher_;
  InternetMonitor monitor_;
  InternetCommands internetCommands_{monitor_};
  ResetProtocol resetProtocol_;
  ResetProtocolRunner resetRunner_{resetProtocol_};
  WindowPositions positions_;
  MqttSettings mqtt_;
  HelpSearchHistory helpHistory_;
  PosixLocalTimeZone timeZone_;
  TimerCommands timers_;
  SettingsFile settings_;
  ErrorLog log_;
  // The user interface polls the worker in real time, also when the device runs on a
  // virtual clock: its pauses must not move the device's time.
  RealClock pollClock_;
  CommandWorker worker_;

  std::atomic<int32_t> simpleFlags_{0};  // bit 1 is cleared by the worker on a failure
  std::atomic<bool> closeRequestSeen_{false};
  // Set when the program closes: no new Internet test or reset starts then.
  std::atomic<bool> closing_{false};
  bool closed_ = false;  // the close sequence has run
  std::atomic<bool> startUpStopped_{false};
  CoreEventSinks events_;
};

}  // namespace vantrel
