#include "program/program_runner.h"

#include <QCoreApplication>
#include <cstdio>

#include "program/mqtt_service.h"
#include "program/program_shell.h"
#include "program/single_instance.h"
#include "program/timer_service.h"

namespace vantrel {

int RunProgram(const ProgramOptions& options, const FaceFactory& makeWindow,
               std::string_view noWindowNote) {
  ProgramFiles files = ProgramFiles::ForThisProcess();
  if (!files.DirectoryReady()) {
    std::fprintf(stderr, "vantrel: cannot use the program directory %s\n",
                 files.Directory().c_str());
  }
  std::string error;
  std::optional<SingleInstance> instance =
      SingleInstance::Start(files.Directory(), files.BaseName(), error);
  if (!instance) {
    std::fprintf(stderr, "vantrel: %s\n", error.c_str());
    return 1;
  }
  if (instance->InstanceNumber() > 1) {
    int status = 0;
    if (instance->HandOver(options.commandLine, status)) return status;
  }

  ProgramShell shell(options, std::move(files), instance->InstanceNumber());
  if (!makeWindow && !noWindowNote.empty() && !shell.SimpleMode()) {
    std::fprintf(stderr, "vantrel: %.*s\n", static_cast<int>(noWindowNote.size()),
                 noWindowNote.data());
  }
  int exitStatus = 0;
  shell.closed = [&exitStatus](int status) {
    exitStatus = status;
    QCoreApplication::exit(status);
  };
  if (HandoverServer* server = instance->Server()) {
    server->SetReceiver([&shell](const std::string& text, HandoverServer::Reply reply) {
      shell.ReceiveHandover(text, std::move(reply));
    });
  }

  // Resident copies only: a simple run never connects to the MQTT broker.
  std::unique_ptr<MqttService> mqtt =
      shell.SimpleMode() ? nullptr : std::make_unique<MqttService>(shell);
  // The timers run in resident copies only, never in a simple run.
  std::unique_ptr<TimerService> timers =
      shell.SimpleMode() ? nullptr : std::make_unique<TimerService>(shell);
  std::unique_ptr<ProgramFace> window =
      makeWindow ? makeWindow(shell, instance->InstanceNumber()) : nullptr;
  if (window) window->StartingUp(shell.SimpleMode());
  shell.StartUp([&shell, &window, &mqtt, &timers](const StartUpOutcome& outcome) {
    if (outcome.failed && shell.SimpleMode() && !window) {
      // Nobody would see the failure without a window: print it and fail.
      shell.CloseAfterStartUp();
    } else if (outcome.closeAfterStartUp) {
      shell.CloseAfterStartUp();
    } else {
      // A failure keeps the program, which shows it: the window, or standard error.
      if (outcome.failed && !window) shell.ReportPendingError();
      shell.StartResident();
      if (mqtt) mqtt->Start();
      if (timers) timers->Start();
      if (window) window->StartUpEnded(outcome);
    }
  });
  QCoreApplication::exec();
  window.reset();
  timers.reset();
  mqtt.reset();
  // The event loop has ended: a stopped MQTT connection gets a moment to say goodbye (the
  // broker publishes "offline" either way); one stuck in a name lookup is left behind.
  MosquittoClient::WaitForStoppedConnections(std::chrono::seconds(3));
  return exitStatus;
}

}  // namespace vantrel
