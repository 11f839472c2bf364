/*
 * Keeps at most one reset protocol in flight. Start claims running_ under the mutex, then runs
 * RunResetProtocol either on a new thread with stop_ as its stop flag, or, for this program's own
 * executable, directly so the command worker takes the text. Either path ends in Finish, which
 * frees the runner and wakes Wait.
 */
#include "internet/reset_protocol_runner.h"

#include <system_error>
#include <utility>

namespace vantrel {

ResetProtocolRunner::ResetProtocolRunner(ResetProtocol& protocol) : protocol_(protocol) {}

ResetProtocolRunner::~ResetProtocolRunner() {
  RequestStop();
  Wait();
}

// `done` runs while running_ is still true, so a Start made from inside `done` returns false, and
// Wait returns only after `done` has.
void ResetProtocolRunner::Finish(const Done& done, int32_t result) {
  if (done) done(result);
  std::lock_guard lock(mutex_);
  running_ = false;
  finished_.notify_all();
}

bool ResetProtocolRunner::Start(ResetSettings settings, Done done) {
  const bool own = !settings.program.empty() && protocol_.IsOwnExecutable(settings.program);
  {
    std::lock_guard lock(mutex_);
    if (running_.load()) return false;
    // Assigning to a still-joinable std::thread would terminate the program.
    if (thread_.joinable()) thread_.join();  // the previous one has ended
    running_ = true;
    stop_ = false;
    if (!own) {
      try {
        thread_ = std::thread([this, settings = std::move(settings), done = std::move(done)] {
          protocol_.RunResetProtocol(
              settings, [this, &done](int32_t result) { Finish(done, result); }, &stop_);
        });
      } catch (const std::system_error&) {
        // No thread could be created: the runner is free again and `done` is never called.
        running_ = false;
        return false;
      }
      return true;
    }
  }
  // Outside the lock: the worker may already be done with it before this returns.
  protocol_.RunResetProtocol(
      settings, [this, done = std::move(done)](int32_t result) { Finish(done, result); });
  return true;
}

void ResetProtocolRunner::Wait() {
  std::unique_lock lock(mutex_);
  finished_.wait(lock, [this] { return !running_.load(); });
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
