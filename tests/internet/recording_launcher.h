// A process launcher for the reset protocol's tests.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "internet/process_launcher.h"
#include "support/clock.h"

namespace vantrel {

// A launcher that starts nothing: it records each request and, with the virtual clock,
// the time of each keystroke written to the "terminal".
class RecordingLauncher final : public ProcessLauncher {
 public:
  struct Write {
    int64_t milliseconds;  // since the launch
    std::string bytes;
  };

  explicit RecordingLauncher(Clock& clock) : clock_(clock) {}

  std::unique_ptr<LaunchedProcess> Launch(const LaunchRequest& request,
                                          std::string& error) override {
    requests.push_back(request);
    if (!launchError.empty()) {
      error = launchError;
      return nullptr;
    }
    launchedAt = clock_.NowMicroseconds();
    return std::make_unique<Process>(*this);
  }
  void EndPrograms() override { endedBeforeLaunch.push_back(requests.size()); }

  std::string Typed() const {
    std::string typed;
    for (const Write& write : writes)
      typed += write.bytes;
    return typed;
  }

  std::vector<LaunchRequest> requests;
  // For each EndPrograms call, how many launches had been asked for before it.
  std::vector<size_t> endedBeforeLaunch;
  std::vector<Write> writes;
  std::string launchError;
  bool terminalUsable = true;
  bool released = false;
  int64_t launchedAt = 0;

 private:
  class Process final : public LaunchedProcess {
   public:
    explicit Process(RecordingLauncher& launcher) : launcher_(launcher) {}
    ~Process() override { launcher_.released = true; }
    int32_t ProcessId() const override { return 4242; }
    bool TerminalUsable() override { return launcher_.terminalUsable; }
    bool WriteTerminal(std::string_view bytes) override {
      launcher_.writes.push_back(
          {(launcher_.clock_.NowMicroseconds() - launcher_.launchedAt) / 1000, std::string(bytes)});
      return true;
    }

   private:
    RecordingLauncher& launcher_;
  };
  Clock& clock_;
};

}  // namespace vantrel
