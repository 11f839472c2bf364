#include "program/single_instance.h"

#include <cstdio>

#include "app/command_worker.h"
#include "app/program_options.h"

namespace vantrel {
namespace {

// A later copy keeps trying this long: the first copy may hold its lock and not listen
// yet, and a copy in simple mode waits this long for its text to have run.
constexpr int kConnectMs = 5'000;
constexpr int kAnswerMs = 5'000;
constexpr int kSimpleAnswerMs = 60'000;

}  // namespace

std::optional<SingleInstance> SingleInstance::Start(const std::string& programDirectory,
                                                    const std::string& baseName,
                                                    std::string& error) {
  const std::optional<std::string> runtime = PrivateRuntimeDirectory(error);
  if (!runtime) return std::nullopt;
  const std::string name = InstanceName(baseName, programDirectory);
  SingleInstance instance;
  instance.lock_ = InstanceLock::Acquire(*runtime, name);
  instance.socketPath_ = QString::fromStdString(*runtime + "/" + name + ".socket");
  if (instance.lock_.InstanceNumber() == 1) {
    instance.server_ = std::make_unique<HandoverServer>();
    QString listenError;
    if (!instance.server_->Listen(instance.socketPath_, listenError)) {
      std::fprintf(stderr, "vantrel: later copies cannot reach this one: %s\n",
                   listenError.toLocal8Bit().constData());
    }
  }
  return instance;
}

bool SingleInstance::HandOver(const std::string& commandLine, int& status) {
  status = 0;
  if (commandLine.empty()) return true;  // nothing to hand over: leave at once
  if (commandLine.size() > CommandWorker::kMaxTextBytes) {
    // No copy could take it: say so here rather than hand it over.
    std::fprintf(stderr, "vantrel: %s\n",
                 CommandWorker::TooLongMessage(commandLine.size()).c_str());
    status = 1;
    return true;
  }
  const bool simple = IsSimpleMode(commandLine);
  HandoverAnswer answer;
  const HandoverTimes times{kConnectMs, simple ? kSimpleAnswerMs : kAnswerMs};
  switch (SendHandover(socketPath_, commandLine, times, answer)) {
    case HandoverResult::NoRunningCopy:
      return false;
    case HandoverResult::NoAnswer:
      // The text may have run there: running it again here could switch a unit twice.
      std::fprintf(stderr, "vantrel: the running copy did not say whether it ran: %s\n",
                   commandLine.c_str());
      status = 1;
      return true;
    case HandoverResult::Answered:
      break;
  }
  if (!answer.message.empty()) std::fprintf(stderr, "vantrel: %s\n", answer.message.c_str());
  if (answer.taken) {
    status = answer.failed ? 1 : 0;
    return true;
  }
  if (answer.failed) {  // refused for a reason that holds here too
    status = 1;
    return true;
  }
  return false;  // refused (the first copy is closing): run it here
}

}  // namespace vantrel
