// Runs the reset protocol off the caller's thread, so the window keeps working during its
// 10 to 30 seconds of pauses. One protocol at a time; its order and pauses are those of
// ResetProtocol. A program is started and typed into on a thread of the runner's own; this
// program's own command text goes to the command worker, where the program's commands
// run. Either way Start returns at once and the result comes back later.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include "internet/internet_monitor.h"
#include "internet/reset_protocol.h"

namespace vantrel {

class ResetProtocolRunner {
 public:
  // The protocol's result, 1 success or 0 failure.
  using Done = std::function<void(int32_t result)>;

  explicit ResetProtocolRunner(ResetProtocol& protocol);
  // Asks a running protocol to stop at its next pause and waits for it (at most one
  // pause, 2.5 s, or the own command text still on the worker).
  ~ResetProtocolRunner();
  ResetProtocolRunner(const ResetProtocolRunner&) = delete;
  ResetProtocolRunner& operator=(const ResetProtocolRunner&) = delete;

  // Runs the protocol for `settings`; `done` is called with its result on the runner's
  // thread, or on the command worker's for this program's own command text (on the
  // calling thread, before Start returns, when the worker refuses it). False, and `done`
  // never called, while another protocol is still running.
  bool Start(ResetSettings settings, Done done);
  bool Running() const { return running_.load(); }
  // Asks a running protocol to end at its next pause (its result is then 0). For the
  // program's shutdown; a later Start runs normally again. An own command text that the
  // worker has taken is not stopped: it is one of the program's command texts.
  void RequestStop() { stop_ = true; }
  // Waits until no protocol is running.
  void Wait();

  // The monitor's reset hook: starts the protocol here and hands the result back through
  // InternetMonitor::ResetFinished, which SuperviseDownTime reports at the next tick.
  InternetMonitor::ResetHook MonitorResetHook(InternetMonitor& monitor);

 private:
  // The protocol's last act: `done`, then the runner is free again.
  void Finish(const Done& done, int32_t result);

  ResetProtocol& protocol_;
  std::mutex mutex_;  // thread_ and the start decision
  std::condition_variable finished_;
  std::thread thread_;
  std::atomic<bool> running_{false};
  std::atomic<bool> stop_{false};
};

}  // namespace vantrel
