#include "program/program_runner.h"

#include <QCoreApplication>
#include <cstdio>

#include "program/program_shell.h"
#include "program/single_instance.h"

namespace vantrel {

int RunProgram(const ProgramOptions& options) {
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

  shell.StartUp([&shell, &options](const StartUpOutcome& outcome) {
    if (outcome.failed && shell.SimpleMode()) {
      // Nobody would see the failure without a window: print it and fail.
      shell.CloseAfterStartUp();
    } else if (outcome.closeAfterStartUp) {
      shell.CloseAfterStartUp();
    } else {
      if (outcome.failed) shell.ReportPendingError();  // and stay, as the window would
      if (!options.headless) {
        std::fputs("vantrel: this build has no window yet; running without one, as --headless\n",
                   stderr);
      }
      shell.StartResident();
    }
  });
  QCoreApplication::exec();
  return exitStatus;
}

}  // namespace vantrel
