// Runs the reset protocol off the caller's thread, so the window keeps working during its
// 10 to 30 seconds of pauses. One protocol at a time; its order and pauses are those of
// ResetProtocol. The own-executable case is not moved: its command text runs on the
// caller's thread, where the program's commands belong.
#pragma once

#include <atomic>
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
  // pause, 2.5 s).
  ~ResetProtocolRunner();
  ResetProtocolRunner(const ResetProtocolRunner&) = delete;
  ResetProtocolRunner& operator=(const ResetProtocolRunner&) = delete;

  // Runs the protocol for `settings`. For this program's own executable the command text
  // runs here, on the calling thread, and `done` is called before Start returns; otherwise
  // the protocol runs on a thread of its own and `done` is called on that thread at its
  // end. False, and `done` never called, while another protocol is still running.
  bool Start(ResetSettings settings, Done done);
  bool Running() const { return running_.load(); }
  // Asks a running protocol to end at its next pause (its result is then 0). For the
  // program's shutdown; a later Start runs normally again.
  void RequestStop() { stop_ = true; }
  // Waits until no protocol is running.
  void Wait();

  // The monitor's reset hook: starts the protocol here and hands the result back through
  // InternetMonitor::ResetFinished, which SuperviseDownTime reports at the next tick.
  InternetMonitor::ResetHook MonitorResetHook(InternetMonitor& monitor);

 private:
  ResetProtocol& protocol_;
  std::mutex mutex_;  // thread_ and the start decision
  std::thread thread_;
  std::atomic<bool> running_{false};
  std::atomic<bool> stop_{false};
};

}  // namespace vantrel
