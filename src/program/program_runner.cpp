#include "program/program_runner.h"

#include <QCoreApplication>
#include <QTimer>
#include <cstdio>
#include <iostream>
#include <memory>

#include "app/instance_lock.h"
#include "app/program_core.h"
#include "program/handover_channel.h"
#include "program/qt_http_probe.h"
#include "program/termination_signals.h"
#include "support/error_record.h"
#include "support/secret_text.h"

namespace vantrel {
namespace {

constexpr int kHeartbeatMs = 20'000;
constexpr int kErrorCheckMs = 1'000;
constexpr int kCloseRetryMs = 100;
constexpr int kHandoverTimeoutMs = 5'000;

void ProcessEvents() {
  QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Without a window nobody else shows a pending error: log it and print it.
void ReportPendingError(ProgramCore& core) {
  if (!PendingError().Pending()) return;
  core.Log().LogEvent(kLogError);
  const ErrorSnapshot error = TakePendingError();
  std::fprintf(stderr, "vantrel: %s\n", HideSecrets(error.text).c_str());
}

class Program {
 public:
  Program(const ProgramOptions& options, ProgramFiles files, int32_t instanceNumber)
      : options_(options) {
    if (options.simulation == ProgramOptions::Simulation::Fast) {
      clock_ = std::make_unique<VirtualClock>();
    } else {
      clock_ = std::make_unique<RealClock>();
    }
    ProgramCoreOptions coreOptions;
    coreOptions.files = std::move(files);
    coreOptions.clock = clock_.get();
    coreOptions.simulate = options.simulation != ProgramOptions::Simulation::Off;
    coreOptions.simulatedOutput = &std::cout;
    coreOptions.instanceNumber = instanceNumber;
    coreOptions.httpProbe = &httpProbe_;
    core_ = std::make_unique<ProgramCore>(std::move(coreOptions));
    core_->closeRequested = [this] {
      QMetaObject::invokeMethod(
          QCoreApplication::instance(), [this] { RequestClose(); }, Qt::QueuedConnection);
    };
  }

  ProgramCore& Core() { return *core_; }

  int Run() {
    // Signals and close requests that arrive during the start-up are kept for its end:
    // the start-up waits for the worker, and closing inside that wait would close twice.
    TerminationSignals terminationSignals([this] { RequestClose(); });
    startingUp_ = true;
    const StartUpOutcome outcome = core_->RunStartUp(options_.commandLine, ProcessEvents);
    startingUp_ = false;
    if (closeRequestedDuringStartUp_ && !outcome.failed) {
      CloseNow();
      return 0;
    }
    if (outcome.closeAfterStartUp || outcome.failed) {
      // Simple mode, EXIT, or a failure that nobody could see without a window.
      CloseNow();
      return outcome.failed ? 1 : 0;
    }
    if (!options_.headless) {
      std::fputs("vantrel: this build has no window yet; running without one, as --headless\n",
                 stderr);
    }
    core_->StartResident();
    QTimer heartbeat;
    QObject::connect(&heartbeat, &QTimer::timeout, [this] { core_->Tick(); });
    heartbeat.start(kHeartbeatMs);
    QTimer errors;
    QObject::connect(&errors, &QTimer::timeout, [this] { ReportPendingError(*core_); });
    errors.start(kErrorCheckMs);
    QCoreApplication::exec();
    return exitStatus_;
  }

 private:
  // Refused while a CM17A send is in progress: asked again until it succeeds.
  void RequestClose() {
    if (startingUp_) {
      closeRequestedDuringStartUp_ = true;
      return;
    }
    if (closing_) return;
    if (!core_->Close(ProcessEvents)) {
      QTimer::singleShot(kCloseRetryMs, [this] { RequestClose(); });
      return;
    }
    closing_ = true;
    ReportPendingError(*core_);
    QCoreApplication::quit();
  }

  void CloseNow() {
    while (!core_->Close(ProcessEvents))
      clock_->SleepMilliseconds(kCloseRetryMs);
    ReportPendingError(*core_);
  }

  const ProgramOptions& options_;
  QtHttpProbe httpProbe_;  // outlives the core's Internet monitor
  std::unique_ptr<Clock> clock_;
  std::unique_ptr<ProgramCore> core_;
  bool startingUp_ = false;
  bool closeRequestedDuringStartUp_ = false;
  bool closing_ = false;
  int exitStatus_ = 0;
};

}  // namespace

int RunProgram(const ProgramOptions& options) {
  ProgramFiles files = ProgramFiles::ForThisProcess();
  if (!files.DirectoryReady()) {
    std::fprintf(stderr, "vantrel: cannot use the program directory %s\n",
                 files.Directory().c_str());
  }
  std::string error;
  const std::optional<std::string> runtime = PrivateRuntimeDirectory(error);
  if (!runtime) {
    std::fprintf(stderr, "vantrel: %s\n", error.c_str());
    return 1;
  }
  InstanceLock instance = InstanceLock::Acquire(*runtime, files.BaseName());
  const QString socketPath = QString::fromStdString(*runtime + "/" + files.BaseName() + ".socket");

  if (instance.InstanceNumber() > 1) {
    // A later copy hands its command line to the running one and leaves; with nothing to
    // hand over it leaves at once. When no copy takes the text, this copy runs it itself.
    if (options.commandLine.empty()) return 0;
    if (SendHandover(socketPath, options.commandLine, kHandoverTimeoutMs) ==
        HandoverResult::Taken) {
      return 0;
    }
  }

  Program program(options, std::move(files), instance.InstanceNumber());
  std::unique_ptr<HandoverServer> handover;
  if (instance.InstanceNumber() == 1) {
    handover = std::make_unique<HandoverServer>([&program](const std::string& text) {
      if (!text.empty()) program.Core().QueueCommandText(text);
      return true;
    });
    QString listenError;
    if (!handover->Listen(socketPath, listenError)) {
      std::fprintf(stderr, "vantrel: later copies cannot reach this one: %s\n",
                   listenError.toLocal8Bit().constData());
    }
  }
  return program.Run();
}

}  // namespace vantrel
