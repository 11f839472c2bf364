#include "program/program_shell.h"

#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <iostream>

#include "program/queued_call.h"
#include "support/error_record.h"
#include "support/realtime_thread.h"
#include "support/secret_text.h"

namespace vantrel {
namespace {

constexpr int kHeartbeatMs = 20'000;
constexpr int kErrorCheckMs = 1'000;
constexpr int kIdlePollMs = 20;

// Where a --simulate=fast run's calendar starts: VANTREL_SIMULATED_START, a UTC moment
// "2026-12-16T12:00:00Z" (for demos and checks that must start on a known day), else the
// real date and time.
int64_t SimulatedStartUtcMicroseconds() {
  if (const char* start = std::getenv("VANTREL_SIMULATED_START")) {
    tm when{};
    char zulu = 0;
    if (std::sscanf(start, "%4d-%2d-%2dT%2d:%2d:%2d%c", &when.tm_year, &when.tm_mon, &when.tm_mday,
                    &when.tm_hour, &when.tm_min, &when.tm_sec, &zulu) == 7 &&
        zulu == 'Z') {
      when.tm_year -= 1900;
      when.tm_mon -= 1;
      return static_cast<int64_t>(timegm(&when)) * 1'000'000;
    }
    std::fprintf(
        stderr, "vantrel: VANTREL_SIMULATED_START ignored (not YYYY-MM-DDThh:mm:ssZ): %s\n", start);
  }
  return RealClock().UtcMicroseconds();
}

}  // namespace

ProgramShell::ProgramShell(const ProgramOptions& options, ProgramFiles files,
                           int32_t instanceNumber, const MachineLender& lendMachine)
    : options_(options), simple_(IsSimpleMode(options.commandLine)) {
  if (options.simulation == ProgramOptions::Simulation::Fast) {
    // The waits are virtual: the calendar starts at the real date and time, and the local
    // time follows the time zone from there.
    auto virtualClock = std::make_unique<VirtualClock>();
    virtualClock->StartAtUtc(SimulatedStartUtcMicroseconds());
    clock_ = std::move(virtualClock);
  } else {
    clock_ = std::make_unique<RealClock>();
  }
  ProgramCoreOptions coreOptions;
  coreOptions.files = std::move(files);
  coreOptions.clock = clock_.get();
  coreOptions.simulate = options.simulation != ProgramOptions::Simulation::Off;
  coreOptions.simulatedOutput = &std::cout;
  coreOptions.instanceNumber = instanceNumber;
  if (lendMachine) {
    lendMachine(coreOptions);
  } else {
    adapters_.Lend(coreOptions);
  }
  core_ = std::make_unique<ProgramCore>(std::move(coreOptions));
  core_->SetEventSinks(coreSignals_.Sinks());
  // From the worker's thread: EXIT or QUIT ended a run without a failure.
  core_->closeRequested = [this] { PostQueued(this, [this] { RequestClose(); }); };
  signals_ = std::make_unique<TerminationSignals>([this] { RequestClose(); });
  QObject::connect(&heartbeat_, &QTimer::timeout, this, [this] { core_->Tick(); });
  QObject::connect(&errorPrinter_, &QTimer::timeout, this, [this] { ReportPendingError(); });
  reportsAtStart_ = ReportCount();
}

ProgramShell::~ProgramShell() = default;

void ProgramShell::StartUp(std::function<void(const StartUpOutcome& outcome)> started) {
  startingUp_ = true;
  started_ = std::move(started);
  core_->BeginStartUp(options_.commandLine, [this](const StartUpOutcome& outcome) {
    PostQueued(this, [this, outcome] { StartUpEnded(outcome); });
  });
}

void ProgramShell::StartUpEnded(const StartUpOutcome& outcome) {
  const std::function<void(const StartUpOutcome&)> started = std::move(started_);
  startingUp_ = false;
  startUpFailed_ = outcome.failed;
  if (!closeRequested_) {
    for (HeldText& held : held_)
      Queue(held);
  } else {
    for (HeldText& held : held_)
      if (held.done) held.done(CommandWorker::TextOutcome{});
  }
  held_.clear();
  if (closeRequested_) {
    closeRequested_ = false;  // asked during the start-up: the sequence runs now
    RequestClose();
    return;
  }
  if (started) started(outcome);
}

void ProgramShell::StartResident() {
  core_->StartResident();
  // Frames go out on a line only without the simulation; a simple run's output is for scripts.
  if (!simple_ && options_.simulation == ProgramOptions::Simulation::Off) TellRealtimeSupport();
  heartbeat_.start(kHeartbeatMs);
  if (!windowShowsErrors_) errorPrinter_.start(kErrorCheckMs);
}

void ProgramShell::TellRealtimeSupport() {
  // The rights belong to the process: tried here, on this thread, the way a frame's stretch
  // tries them, they are what the sender thread gets, and known before the first frame of a
  // timer or a later copy. Here, after the start-up, the settings file has switched the log
  // on; frames the start-up's command line sent tried the same rights, whose refusals are
  // remembered, not asked for again.
  const RealtimeSupport support = ProbeRealtimeSupport();
  KeepRealtimeSupport(support);
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  const std::string description = DescribeRealtimeSupport(support);
  const std::string advice =
      RealtimeGrantAdvice(support, program.empty() ? std::string("vantrel") : program.string());
  std::fprintf(stderr, "vantrel: %s\n", description.c_str());
  if (!advice.empty()) std::fprintf(stderr, "vantrel: %s\n", advice.c_str());
  core_->LogNote(advice.empty() ? description : description + "; " + advice);
}

void ProgramShell::ReceiveHandover(const std::string& text, HandoverServer::Reply reply) {
  Receive(text, std::move(reply), TextSource::kLaterCopy);
}

void ProgramShell::ReceiveMqttText(const std::string& text, HandoverServer::Reply reply) {
  Receive(text, std::move(reply), TextSource::kMqtt);
}

void ProgramShell::Receive(const std::string& text, HandoverServer::Reply reply,
                           TextSource source) {
  if (text.size() > CommandWorker::kMaxTextBytes) {
    // Refused with the reason: the later copy prints it and fails.
    reply(HandoverAnswer{false, true, CommandWorker::TooLongMessage(text.size())});
    return;
  }
  if (closeRequested_) {
    reply(HandoverAnswer{});  // refused: the later copy runs the text itself
    return;
  }
  const bool mqtt = source == TextSource::kMqtt;
  const bool answerWhenRun = mqtt || IsSimpleMode(text);
  // What MQTT may run is decided on the worker, before anything of the text runs: an EXIT
  // in it stops nothing here.
  if (!mqtt && HoldsExitOrQuit(text)) core_->StopTexts();
  CommandWorker::TextDone done = [this, reply,
                                  answerWhenRun](const CommandWorker::TextOutcome& outcome) {
    if (answerWhenRun) {
      HandoverAnswer answer;
      answer.taken = outcome.ran;
      answer.failed = outcome.ran && (outcome.result < 0 || outcome.errorReported);
      if (answer.failed) answer.message = HideSecrets(outcome.message);
      reply(answer);
    }
    // A handed-over EXIT or QUIT ends this copy even after a script it stopped failed.
    if (outcome.ran && outcome.result == 1) {
      PostQueued(this, [this] { RequestClose(); });
    }
  };
  HeldText held{text, std::move(done), source};
  if (startingUp_) {
    held_.push_back(std::move(held));
  } else if (!Queue(held)) {
    reply(HandoverAnswer{false, true, HideSecrets(TakePendingError().text)});
    return;
  }
  if (!answerWhenRun) reply(HandoverAnswer{true, false, {}});
}

bool ProgramShell::Queue(HeldText& text) {
  if (text.source == TextSource::kMqtt)
    return core_->QueueMqttText(text.text, std::move(text.done));
  return core_->QueueCommandText(text.text, std::move(text.done));
}

void ProgramShell::RequestClose() {
  if (closeRequested_) return;
  closeRequested_ = true;
  core_->StopTexts();
  for (HeldText& held : held_)
    if (held.done) held.done(CommandWorker::TextOutcome{});
  held_.clear();
  if (startingUp_) return;  // the start-up ends at its next line, then closes
  heartbeat_.stop();
  QTimer::singleShot(0, this, [this] { FinishCloseWhenIdle(); });
}

void ProgramShell::CloseAfterStartUp() {
  if (closeRequested_) return;
  closeRequested_ = true;
  heartbeat_.stop();
  QTimer::singleShot(0, this, [this] { FinishCloseWhenIdle(); });
}

void ProgramShell::FinishCloseWhenIdle() {
  // No nested waiting: the event loop goes on (hand-overs are refused, signals ignored)
  // until the worker has ended and no send or reset is in progress.
  core_->BeginClose();
  if (core_->CloseMustWait()) {
    QTimer::singleShot(kIdlePollMs, this, [this] { FinishCloseWhenIdle(); });
    return;
  }
  errorPrinter_.stop();
  if (beforeSettingsWritten) beforeSettingsWritten();
  core_->Close(nullptr);
  ReportPendingError();
  if (closed) closed(ExitStatus());
}

int ProgramShell::ExitStatus() const {
  // Simple mode tells its caller whether anything went wrong, also where a command was
  // counted as done after its report.
  if (!simple_) return 0;
  return startUpFailed_ || ReportCount() != reportsAtStart_ ? 1 : 0;
}

void ProgramShell::ReportPendingError() {
  if (core_->TextOrResetRunning()) return;
  if (!PendingError().Pending()) return;
  core_->LogErrorEvent();
  const ErrorSnapshot error = TakePendingError();
  std::fprintf(stderr, "vantrel: %s\n", HideSecrets(error.text).c_str());
  if (error.text.starts_with(kOfflineCommandIgnored)) PrintPortHint();
}

void ProgramShell::PrintPortHint() {
  // What a newcomer can do about it: the ports this machine has, and how to try without.
  const std::vector<ComPort> ports = core_->FoundPorts();
  std::string found;
  for (const ComPort& port : ports) {
    found += (found.empty() ? "" : ", ") + std::string("COM") + std::to_string(port.number) + " (" +
             port.path + ")";
  }
  std::fprintf(stderr,
               "vantrel: No port is chosen. Ports found: %s. Choose the CM17A's with OC<n> "
               "(vantrel simple OC%d A1 ON), or try without a CM17A: vantrel --simulate simple "
               "A1 ON\n",
               found.empty() ? "none" : found.c_str(), ports.empty() ? 1 : ports.front().number);
}

}  // namespace vantrel
