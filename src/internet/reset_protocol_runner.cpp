#include "internet/reset_protocol_runner.h"

#include <system_error>
#include <utility>

namespace vantrel {

ResetProtocolRunner::ResetProtocolRunner(ResetProtocol& protocol) : protocol_(protocol) {}

ResetProtocolRunner::~ResetProtocolRunner() {
  RequestStop();
  Wait();
}

bool ResetProtocolRunner::Start(ResetSettings settings, Done done) {
  const bool own = !settings.program.empty() && protocol_.IsOwnExecutable(settings.program);
  {
    std::lock_guard lock(mutex_);
    if (running_.load()) return false;
    if (thread_.joinable()) thread_.join();  // the previous one has ended
    running_ = true;
    stop_ = false;
    if (!own) {
      try {
        thread_ = std::thread([this, settings = std::move(settings), done = std::move(done)] {
          const int32_t result = protocol_.RunResetProtocol(settings, &stop_);
          if (done) done(result);
          running_ = false;
        });
      } catch (const std::system_error&) {
        running_ = false;
        return false;
      }
      return true;
    }
  }
  const int32_t result = protocol_.RunOwnCommand(settings);
  running_ = false;
  if (done) done(result);
  return true;
}

void ResetProtocolRunner::Wait() {
  std::lock_guard lock(mutex_);
  if (thread_.joinable()) thread_.join();
}

InternetMonitor::ResetHook ResetProtocolRunner::MonitorResetHook(InternetMonitor& monitor) {
  return [this, &monitor](const ResetSettings& settings) {
    const bool started =
        Start(settings, [&monitor](int32_t result) { monitor.ResetFinished(result); });
    return started ? ResetRun::kStarted : ResetRun::kBusy;
  };
}

}  // namespace vantrel
