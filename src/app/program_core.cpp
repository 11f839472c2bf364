/*
 * Owns the program's parts and wires them together. The constructor builds the device, network
 * monitor, reset protocol, timers, settings file, log and command worker, then joins them with
 * callbacks: command handlers, settings section readers and writers, and log sources. Menu
 * actions, saves, dialog jobs, MQTT texts and timer texts all go through the worker's queue, so
 * they run one at a time. Start-up is a chain of queued texts that ends in a StartUpOutcome. Close
 * waits for the worker, stops resets and writes the settings once.
 */
#include "app/program_core.h"

#include <sys/stat.h>

#include <functional>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>

#include "app/program_options.h"
#include "app/status_bar_text.h"
#include "cm17a/x10_control_subset.h"
#include "support/error_record.h"
#include "support/realtime_thread.h"

namespace vantrel {
namespace {

// Anything at the path, readable or not: a settings file that is there but cannot be read
// is reported (and then kept from being written over), not taken for a first start.
bool SomethingAt(const std::string& path) {
  // lstat looks at the link itself, so even a dangling symbolic link counts as something at the
  // path.
  struct stat status {};
  return lstat(path.c_str(), &status) == 0;
}

}  // namespace

// Each dependency left out of the options falls back to a member that refuses or reports no
// network, so the parts never hold a null reference. The timers get the hash of the settings path
// as one of their values.
ProgramCore::ProgramCore(ProgramCoreOptions options)
    : files_(std::move(options.files)),
      clock_(*options.clock),
      simulated_(options.simulate
                     ? std::make_unique<SimulatedCm17a>(
                           clock_, options.simulatedOutput ? *options.simulatedOutput : std::cout)
                     : nullptr),
      simulatedOpener_(simulated_ ? std::make_unique<SimulatedCm17aOpener>(*simulated_) : nullptr),
      opener_(options.deviceOpener ? *options.deviceOpener : refusingOpener_),
      ports_(std::move(options.portSources)),
      monitor_(clock_, options.network ? *options.network : noNetwork_,
               options.connectionCheck ? *options.connectionCheck : noNetwork_,
               options.httpProbe ? *options.httpProbe : noHttpProbe_),
      resetProtocol_(clock_, options.launcher ? *options.launcher : refusingLauncher_,
                     files_.ExecutablePath(), ResetHooks()),
      timers_(clock_, timeZone_, options.listingOutput ? *options.listingOutput : std::cout,
              std::hash<std::string>{}(files_.SettingsPath())),
      settings_(files_.SettingsPath()),
      log_(files_.LogPath(), clock_, dateTime_),
      worker_(WorkerHooks(), pollClock_) {
  SetDeviceName("CM17A");
  controller_.instanceNumber = options.instanceNumber;
  // With simulation on, the simulated port path is routed to the simulated opener and the port
  // list is marked simulated before the ports are listed.
  if (simulated_) {
    opener_.Route(kSimulatedPortPath, *simulatedOpener_);
    ports_.SetSimulated(true);
  }
  ports_.ListComPorts();
  // The tagged files and the language both ask the worker whether the text now running was
  // stopped.
  taggedFiles_.stopRequested = [this] { return worker_.CurrentTextStopped(); };
  language_.SetStopQuery(taggedFiles_.stopRequested);
  WireInternet();
  WireHandlers();
  WireSettingsFile();
  WireLog();
}

ProgramCore::~ProgramCore() = default;

void ProgramCore::WireHandlers() {
  // Each position of a line is offered in this order; the first handler that takes it
  // ends the offering.
  interpreter_.AddHandler("options", [this](const std::string& line, size_t at, size_t& next) {
    return options_.ParseOptionsCommand(line, at, next);
  });
  interpreter_.AddHandler("COM ports", [this](const std::string& line, size_t at, size_t& next) {
    return comPorts_.ParseComPortCommand(line, at, next);
  });
  // The X10 language handler is also the only handler of controlInterpreter_, the interpreter
  // GateMqttText runs control-subset texts through.
  interpreter_.AddHandler("X10", language_.Handler());
  controlInterpreter_.AddHandler("X10", language_.Handler());
  interpreter_.AddHandler("Internet", [this](const std::string& line, size_t at, size_t& next) {
    return internetCommands_.ParseInternetCommand(line, at, next);
  });
  interpreter_.AddHandler("error log", [this](const std::string& line, size_t at, size_t& next) {
    return log_.ParseLogCommand(line, at, next);
  });
  interpreter_.AddHandler("date and time",
                          [this](const std::string& line, size_t at, size_t& next) {
                            return dateTime_.ParseDateTimeCommand(line, at, next);
                          });
  interpreter_.AddHandler("window positions",
                          [this](const std::string& line, size_t at, size_t& next) {
                            return positions_.ParsePositionCommand(line, at, next);
                          });
  interpreter_.AddHandler("MQTT", [this](const std::string& line, size_t at, size_t& next) {
    return mqtt_.ParseMqttCommand(line, at, next);
  });
  interpreter_.AddHandler("timers", [this](const std::string& line, size_t at, size_t& next) {
    return timers_.ParseTimerCommand(line, at, next);
  });
  // Any change to the timers tells the event sinks and repaints the display; either sink may be
  // empty.
  timers_.changed = [this] {
    if (events_.timersChanged) events_.timersChanged();
    if (events_.repaintDisplay) events_.repaintDisplay();
  };
}

void ProgramCore::WireSettingsFile() {
  // [OPTIONS] has its own reader, which tracks for itself whether its section is open. The other
  // readers are tied to their headers.
  settings_.SetOptionsSection(
      [this](const std::string& line, size_t at, size_t& next) {
        return options_.ParseOptionsSection(line, at, next);
      },
      [this](std::ostream& out) { options_.WriteOptionsSection(out); });
  settings_.AddSectionReader(SectionReader(
      {"[DISPLAY_POSITIONS]"}, [this](const std::string& line, size_t at, size_t& next) {
        return positions_.ParsePositionCommand(line, at, next);
      }));
  settings_.AddSectionReader(
      SectionReader({"[DATETIME]"}, [this](const std::string& line, size_t at, size_t& next) {
        return dateTime_.ParseDateTimeCommand(line, at, next);
      }));
  settings_.AddSectionReader(
      SectionReader({"[COMPORTS]"}, [this](const std::string& line, size_t at, size_t& next) {
        return comPorts_.ParseComPortCommand(line, at, next);
      }));
  settings_.AddGroupsReader(sections_.GroupsSectionReader());
  // Before the [CM17A] reader, which steps over the lines of [TIMERS] without reading them.
  settings_.AddSectionReader([this](const std::string& line, size_t at, size_t& next) {
    return timers_.ReadTimersSection(line, at, next);
  });
  settings_.AddSectionReader(sections_.Cm17aSectionReader());
  settings_.AddSectionReader(
      SectionReader({"[INTERNET]"}, [this](const std::string& line, size_t at, size_t& next) {
        return internetCommands_.ParseInternetCommand(line, at, next);
      }));
  settings_.AddSectionReader(
      SectionReader({"[LOG_ERRORS]"}, [this](const std::string& line, size_t at, size_t& next) {
        return log_.ParseLogCommand(line, at, next);
      }));
  settings_.AddSectionReader(
      SectionReader({"[HELP]"}, [this](const std::string& line, size_t at, size_t& next) {
        return helpHistory_.ReadHelpCommand(line, at, next);
      }));
  settings_.AddSectionReader(
      SectionReader({"[MQTT]"}, [this](const std::string& line, size_t at, size_t& next) {
        return mqtt_.ParseMqttCommand(line, at, next);
      }));
  // The groups are cleared and checked through these hooks; the check refuses groups that span
  // more than two houses.
  settings_.SetClearGroups([this] { groups_.ClearGroups(); });
  settings_.SetCheckGroups([this] { return sections_.RefuseGroupsOverTwoHouses(); });

  settings_.AddSectionWriter({"[DISPLAY_POSITIONS]"}, [this](std::ostream& out) {
    positions_.WriteDisplayPositionsSection(out);
  });
  settings_.AddSectionWriter({"[DATETIME]"},
                             [this](std::ostream& out) { dateTime_.WriteDateTimeSection(out); });
  settings_.AddSectionWriter({"[COMPORTS]"},
                             [this](std::ostream& out) { comPorts_.WriteComPortsSection(out); });
  // One writer writes both the [CM17A] and the [GROUPS] sections.
  settings_.AddSectionWriter({"[CM17A]", "[GROUPS]"},
                             [this](std::ostream& out) { sections_.WriteCM17ASections(out); });
  settings_.AddSectionWriter(
      {"[INTERNET]"}, [this](std::ostream& out) { internetCommands_.WriteInternetSection(out); });
  settings_.AddSectionWriter({"[LOG_ERRORS]"},
                             [this](std::ostream& out) { log_.WriteLogSection(out); });
  settings_.AddSectionWriter({"[MQTT]"},
                             [this](std::ostream& out) { mqtt_.WriteMqttSection(out); });
  settings_.AddSectionWriter({"[HELP]"},
                             [this](std::ostream& out) { helpHistory_.WriteHelpSection(out); });
  settings_.AddSectionWriter({std::string(kTimersSectionHeader)},
                             [this](std::ostream& out) { timers_.WriteTimersSection(out); });
}

// The worker calls these hooks. A settings read tells the timers SettingsRead unless it returned
// -2.
CommandWorkerHooks ProgramCore::WorkerHooks() {
  CommandWorkerHooks hooks;
  hooks.runCommandText = [this](const std::string& text) {
    return interpreter_.RunCommandText(text);
  };
  hooks.readSettingsFile = [this](const std::string& path) {
    const int32_t result = settings_.ReadControlFile(path);
    if (result != -2) timers_.SettingsRead();
    return result;
  };
  hooks.clearGroups = [this] { groups_.ClearGroups(); };
  hooks.workerStarting = [this] { controller_.errorFlag = false; };
  hooks.textFailed = [this] {
    // Clearing bit 2 of simpleFlags_ makes FinishStartUp show the window, so a failed text is
    // never left hidden.
    simpleFlags_ &= ~2;
    controller_.errorFlag = true;
  };
  hooks.postCloseRequest = [this] {
    // The request is remembered, so a start-up still running closes the program when it finishes.
    closeRequestSeen_ = true;
    if (closeRequested) closeRequested();
  };
  hooks.workerFinished = [this](int32_t status) {
    if (events_.workerFinished) events_.workerFinished(status);
  };
  return hooks;
}

void ProgramCore::WireLog() {
  ErrorLogSources& sources = log_.Sources();
  sources.portStatusText = [this] { return port_.StatusText(); };
  sources.portSelected = [this] { return port_.PortNumber() > 0; };
  sources.lastMessage = [this] {
    const SentMessage sent = controller_.LastSentMessage();
    return LastCm17aMessage{sent.message.type, sent.message.function, sent.dimBrightDefault};
  };
  // exchange(false) reads and clears the flag in one step, so each error is handed to the log
  // once.
  sources.takeErrorFlag = [this] { return controller_.errorFlag.exchange(false); };
  sources.connectionState = [this] { return monitor_.ConnectionState(); };
  sources.lanText = [this] { return monitor_.LanText(); };
  sources.internetText = [this] { return monitor_.InternetStateText(); };
  sources.internetTestRunning = [this] { return monitor_.InternetTestRunning(); };
  // A closing program starts no test and no reset: its last event only writes the stop.
  sources.scheduleInternetTest = [this] {
    if (!closing_) monitor_.ScheduleInternetTest();
  };
  sources.superviseDownTime = [this] {
    if (closing_) return ResetOutcome::kNone;
    // Translates the monitor's down-time outcome into the log's ResetOutcome. kNone covers both a
    // closing program and no reset.
    switch (monitor_.SuperviseDownTime()) {
      case DownTimeOutcome::kResetSucceeded:
        return ResetOutcome::kSucceeded;
      case DownTimeOutcome::kResetFailed:
        return ResetOutcome::kFailed;
      case DownTimeOutcome::kNone:
        break;
    }
    return ResetOutcome::kNone;
  };
}

ResetProtocolHooks ProgramCore::ResetHooks() {
  ResetProtocolHooks hooks;
  // The own command joins the worker's queue like any other text: it never runs beside
  // another one, and the tick that started it does not wait for it.
  hooks.queueOwnCommand = [this](const std::string& commandText,
                                 ResetProtocolHooks::TextDone done) {
    return worker_.QueueCommandText(
        commandText, [done = std::move(done)](const CommandWorker::TextOutcome& outcome) {
          done(outcome.ran ? outcome.result : -1);  // dropped unrun: the reset failed
        });
  };
  // The reset protocol treats the CM17A as busy while its busy count is above 0.
  hooks.cm17aBusy = [this] { return controller_.BusyCount() > 0; };
  return hooks;
}

// The job returns 0 on success and -2 on failure, and an id it does not know counts as success.
// Open with no port selected (PortNumber 0) does nothing and returns 0. A successful open
// (WaitForComPort(0) == 1) also clears the controller's error flag.
bool ProgramCore::QueueComMenuCommand(int32_t commandId, CommandWorker::TextDone done) {
  return worker_.QueueJob(
      [this, commandId]() -> int32_t {
        bool ok = true;
        if (commandId == kComMenuOffline) {
          ok = comPorts_.SelectOffline();
        } else if (commandId >= kComMenuFirstPort && commandId <= kComMenuLastPort) {
          ok = comPorts_.SelectListedPort(commandId);
        } else if (commandId == kComMenuClose) {
          ok = comPorts_.CloseComPort();
        } else if (commandId == kComMenuOpen) {
          if (port_.PortNumber() == 0) return 0;
          ok = controller_.WaitForComPort(0) == 1;
          if (ok) controller_.errorFlag = false;
        }
        return ok ? 0 : -2;
      },
      std::move(done));
}

bool ProgramCore::QueueSaveSettings(CommandWorker::TextDone done) {
  return worker_.QueueJob(
      [this]() -> int32_t {
        // Only instance 1 writes the settings file; every other instance reports success without
        // writing. A write succeeds when WriteControlFile returns 1.
        if (controller_.instanceNumber != 1) return 0;
        return settings_.WriteControlFile() == 1 ? 0 : -2;
      },
      std::move(done));
}

// GateMqttText runs in the worker before the text and can refuse it or run it itself.
bool ProgramCore::QueueMqttText(const std::string& text, CommandWorker::TextDone done) {
  return worker_.QueueCommandText(
      text, std::move(done), [this](const std::string& queued) { return GateMqttText(queued); });
}

bool ProgramCore::QueueTimerText(const std::string& text, std::function<void()> starting,
                                 CommandWorker::TextDone done) {
  // The gate only calls `starting` just before the text runs. Returning nullopt lets the worker
  // run the text as usual.
  return worker_.QueueCommandText(
      text, std::move(done),
      [starting = std::move(starting)](const std::string&) -> std::optional<int32_t> {
        if (starting) starting();
        return std::nullopt;  // runs as any other text
      });
}

// With MQA=1 only an MQA command is refused; otherwise anything outside the X10 control subset,
// judged against the known groups, is refused. A refused text returns kHandlerFailed with "Not
// allowed from MQTT: " and the word. An accepted subset text is run here by controlInterpreter_
// and its result becomes the outcome. Nullopt, used for whole-language texts, lets the worker run
// the text in the main interpreter.
std::optional<int32_t> ProgramCore::GateMqttText(const std::string& text) {
  const bool wholeLanguage = mqtt_.Config().wholeLanguage;
  const std::optional<std::string> refused =
      wholeLanguage ? FindMqttAccessCommand(text) : FindOutsideControlSubset(text, groups_);
  if (refused) {
    // The sender hears it as the text's outcome, and the MQTT service logs it; it is not
    // left pending as the local user's error.
    const std::string message = std::string(kNotAllowedFromMqtt) + *refused;
    ReportMessage("%s", message.c_str());
    // The pending error is cleared only when it is this message, so an earlier error of the local
    // user stays pending.
    if (PendingError().text == message) ClearError();
    return kHandlerFailed;
  }
  if (wholeLanguage) return std::nullopt;
  return controlInterpreter_.DispatchLine(text, 0, text);
}

// The header asks for mqtt_.changed before any command runs, so sinks go in before commands are
// queued. Sinks left empty leave the matching hooks empty.
void ProgramCore::SetEventSinks(CoreEventSinks sinks) {
  events_ = std::move(sinks);
  options_.repaintDisplay = events_.repaintDisplay;
  options_.statusBarChanged = events_.statusBarShown;
  ControllerHooks& controller = controller_.Hooks();
  controller.busyChanged = events_.busyChanged;
  controller.statusLine = events_.statusLine;
  controller.statusText = events_.operationText;
  controller.frameSent = events_.frameSent;
  mqtt_.changed = events_.mqttChanged;
  history_.SetRefreshHook(events_.historyChanged);
}

void ProgramCore::WireInternet() {
  // The log learns each state the monitor logged, and the reset runner supplies the monitor's
  // reset hook before the defaults are set.
  monitor_.SetLastLoggedStateListener([this](uint32_t state) { log_.SetLastLoggedState(state); });
  monitor_.SetResetHook(resetRunner_.MonitorResetHook(monitor_));
  monitor_.SetInternetDefaults();
}

void ProgramCore::StartResident() {
  // A Tick runs first only when the log mode is not 0. The Internet test is scheduled either way.
  if (log_.LogMode() != 0) Tick();
  monitor_.ScheduleInternetTest();
}

void ProgramCore::SelectSimulatedPortIfNone() {
  // Only with simulation on and no port selected. The simulated port becomes this run's port only.
  if (simulated_ && port_.PortNumber() == 0) {
    port_.SelectPort(kSimulatedPortNumber);
    comPorts_.SetPortOfThisRunOnly(kSimulatedPortNumber);
  }
}

// The start-up as a chain of queued texts, each step taken when the previous one is told
// done (on the worker's thread, or on the thread that stopped the texts).
struct ProgramCore::StartUpRun {
  std::string commandLine;
  StartUpDone done;
  StartUpOutcome outcome;
  bool exitMet = false;  // EXIT or QUIT ended a step
};

// Simple mode sets both bits of simpleFlags_: bit 1 goes to the controller, and bit 2 hides the
// window unless a failure clears it. Simple mode also turns the timers' read reports off. Without
// a settings file the command line runs at once. Otherwise the chain is "<path", then UMW, then
// the command line. At each step a negative result marks a failure, and 1 means EXIT or QUIT ended
// it.
void ProgramCore::BeginStartUp(const std::string& commandLine, StartUpDone done) {
  auto run = std::make_shared<StartUpRun>();
  run->commandLine = commandLine;
  run->done = std::move(done);
  if (IsSimpleMode(commandLine)) {
    simpleFlags_ = 3;
    run->outcome.closeAfterStartUp = true;
  }
  controller_.simpleFlags = simpleFlags_ & 1;
  timers_.SetReadReports(!IsSimpleMode(commandLine));

  // The simulated CM17A stands in from the start (a later copy may hand a text over while
  // the settings are read); a port the settings select replaces it.
  SelectSimulatedPortIfNone();
  // Clearing the queue and the worker status first keeps leftover texts from running ahead of the
  // start-up chain.
  worker_.ClearQueue();
  worker_.SetWorkerStatus(0);
  if (!SomethingAt(settings_.Path())) {
    RunStartUpCommandLine(run);
    return;
  }
  // The settings file first, on its own, so that its failure is told apart from a failure
  // of the command line.
  const bool queued = worker_.QueueCommandText(
      "<" + settings_.Path(), [this, run](const CommandWorker::TextOutcome& read) {
        if (read.ran && read.result < 0) MarkStartUpFailure(*run, " - INI File Parameter");
        if (read.ran && read.result == 1) run->exitMet = true;
        // A read that was dropped unrun, or a stopped start-up, finishes without the repaint or
        // the command line.
        if (!read.ran || startUpStopped_) {
          FinishStartUp(run);
          return;
        }
        const bool repaint = worker_.QueueCommandText(
            "UMW", [this, run](const CommandWorker::TextOutcome&) { RunStartUpCommandLine(run); });
        if (!repaint) FinishStartUp(run);
      });
  if (!queued) FinishStartUp(run);
}

void ProgramCore::RunStartUpCommandLine(const std::shared_ptr<StartUpRun>& run) {
  SelectSimulatedPortIfNone();
  // An empty command line or a stopped start-up finishes with the outcome gathered so far.
  if (run->commandLine.empty() || startUpStopped_) {
    FinishStartUp(run);
    return;
  }
  const bool queued = worker_.QueueCommandText(
      run->commandLine, [this, run](const CommandWorker::TextOutcome& line) {
        if (line.ran && line.result < 0) MarkStartUpFailure(*run, " - Command Line Parameter");
        if (line.ran && line.result == 1) run->exitMet = true;
        FinishStartUp(run);
      });
  // A command line the worker would not queue counts as a command-line failure.
  if (!queued) {
    MarkStartUpFailure(*run, " - Command Line Parameter");
    FinishStartUp(run);
  }
}

void ProgramCore::MarkStartUpFailure(StartUpRun& run, const char* label) {
  // Bit 2 is cleared so the window is shown, and the label is reported after ContinueNextReport.
  simpleFlags_ &= ~2;
  run.outcome.failed = true;
  ContinueNextReport();
  ReportMessage("%s", label);
}

// EXIT, QUIT or a close request asks for closing, and a failure overrides that. For example,
// settings that end in EXIT (result 1) with a failing command line leave the program open, with
// its window shown.
void ProgramCore::FinishStartUp(const std::shared_ptr<StartUpRun>& run) {
  StartUpOutcome& outcome = run->outcome;
  if (run->exitMet || closeRequestSeen_) outcome.closeAfterStartUp = true;
  // A failure keeps the program open (and its window shown), so the user sees it.
  if (outcome.failed) outcome.closeAfterStartUp = false;
  outcome.showWindow = (simpleFlags_ & 2) == 0;
  if (run->done) run->done(outcome);
}

// Blocking form of BeginStartUp. The done callback may run on the worker's thread, so the result
// sits behind a mutex. The loop polls every 5 ms and keeps processing events meanwhile. After the
// outcome arrives it still waits for the worker to finish.
StartUpOutcome ProgramCore::RunStartUp(const std::string& commandLine,
                                       const std::function<void()>& processEvents) {
  std::mutex mutex;
  std::optional<StartUpOutcome> result;
  BeginStartUp(commandLine, [&](const StartUpOutcome& outcome) {
    std::lock_guard lock(mutex);
    result = outcome;
  });
  for (;;) {
    {
      std::lock_guard lock(mutex);
      if (result) break;
    }
    if (processEvents) processEvents();
    pollClock_.SleepMilliseconds(5);
  }
  worker_.WaitForWorker(processEvents);
  return *result;
}

bool ProgramCore::Close(const std::function<void()>& processEvents) {
  // A second Close after a finished one returns true at once.
  if (closed_) return true;
  worker_.WaitForWorker(processEvents);
  // While the CM17A is busy nothing is closed and false is returned, so the caller can try again
  // later.
  if (controller_.BusyCount() > 0) return false;
  // closing_ is set before the reset runner stops, so the log sources start no new test and no
  // reset from now on.
  closing_ = true;
  resetRunner_.RequestStop();
  resetRunner_.Wait();
  // As with QueueSaveSettings, only instance 1 writes the settings file.
  if (controller_.instanceNumber == 1) settings_.WriteControlFile();
  log_.LogEvent(kLogOff);
  // The lists stay as they are: a later write (a second close request, a window that is
  // still painting) must find the settings whole.
  monitor_.CloseInternetTest();
  closed_ = true;
  return true;
}

// This and the job builders below pass this core to the free functions of the same names, which
// build the job.
CommandWorker::Job ProgramCore::TakeSnapshotJob(std::shared_ptr<DialogSnapshot> snapshot) {
  return TakeDialogSnapshot(*this, std::move(snapshot));
}

CommandWorker::Job ProgramCore::SaveGroupJob(std::string definition, std::string replacedGroup) {
  return vantrel::SaveGroupJob(*this, std::move(definition), std::move(replacedGroup));
}

CommandWorker::Job ProgramCore::DeleteGroupsJob(std::vector<std::string> groups) {
  return vantrel::DeleteGroupsJob(*this, std::move(groups));
}

std::string ProgramCore::PortStatusText() const {
  return PortIdleText(port_.StatusText(), KeptRealtimeSupport());
}

CommandWorker::Job ProgramCore::SaveTimerJob(std::string timerValue,
                                             std::optional<Timer> replaced) {
  return vantrel::SaveTimerJob(*this, std::move(timerValue), std::move(replaced));
}

CommandWorker::Job ProgramCore::DeleteTimersJob(std::vector<Timer> timers) {
  return vantrel::DeleteTimersJob(*this, std::move(timers));
}

CommandWorker::Job ProgramCore::ImmediateCommandJob(std::string text) {
  return vantrel::ImmediateCommandJob(*this, std::move(text));
}

CommandWorker::Job ProgramCore::ControllerValuesJob(std::optional<uint8_t> defaultHouseCode,
                                                    std::optional<uint8_t> dimBright) {
  return vantrel::ControllerValuesJob(*this, defaultHouseCode, dimBright);
}

CommandWorker::Job ProgramCore::InternetSettingsJob(std::function<void(InternetMonitor&)> change) {
  // The change is applied to the monitor on whichever thread runs the job, and the job always
  // returns 0.
  return [this, change = std::move(change)]() -> int32_t {
    change(monitor_);
    return 0;
  };
}

// The job returns 0 as soon as the reset starts. Its own result reaches `ended` later through
// `finished`, which first clears the monitor's reset request. If the runner refuses to start,
// `finished` gets -1 at once.
CommandWorker::Job ProgramCore::TestResetJob(ResetSettings reset,
                                             std::function<void(int32_t result)> ended) {
  auto finished = [this, ended = std::move(ended)](int32_t result) {
    monitor_.ClearResetRequest();
    if (ended) ended(result);
  };
  return [this, reset = std::move(reset), finished = std::move(finished)]() -> int32_t {
    if (!resetRunner_.Start(reset, finished)) finished(-1);
    return 0;
  };
}

DisplaySnapshot ProgramCore::Display() const {
  return {groups_.Groups(), timers_.ListingLines()};
}

InternetReading ProgramCore::Internet() const {
  return {monitor_.ConnectionState(), monitor_.RespondingCount()};
}

// The flags are, in order, the status bar, logging on (log mode not 0) and the twelve-hour clock.
ViewSwitches ProgramCore::Switches() const {
  return {options_.StatusBarShown(), log_.LogMode() != 0, dateTime_.TwelveHour()};
}

// Entering and removing both go through AddToCommandHistory, told apart by the kind passed.
void ProgramCore::RecordEnteredCommand(const std::string& text) {
  history_.AddToCommandHistory(text, CommandHistory::kEntered);
}

void ProgramCore::RemoveCommandHistoryEntry(const std::string& text) {
  history_.AddToCommandHistory(text, CommandHistory::kRemove);
}

// Stepping older passes whether the input field is empty; stepping newer does not.
std::optional<std::string> ProgramCore::StepCommandHistory(bool older, bool fieldEmpty) {
  return older ? history_.StepOlder(fieldEmpty) : history_.StepNewer();
}

WindowMemory::HistorySnapshot ProgramCore::CommandHistorySnapshot() const {
  return {history_.Entries(), history_.CurrentEntry()};
}

void ProgramCore::LogErrorEvent() {
  log_.LogEvent(kLogError);
}

void ProgramCore::LogLine(const std::string& body) {
  log_.LogWrite(body);
}

void ProgramCore::LogNote(const std::string& note) {
  log_.LogNote(note);
}

}  // namespace vantrel
