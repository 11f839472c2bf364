// Starts reset programs on Linux: fork and exec without a shell, in the requested working
// directory. With a terminal the program runs on a pseudo-terminal (forkpty) whose master
// side we hold: keystrokes are written there, and a small thread per program drains its
// output so it never blocks and reaps it when it ends. Without a terminal its input is
// /dev/null and the thread only reaps it. Either way no zombie is left behind, and the
// program keeps running after its handle is released.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "internet/process_launcher.h"

namespace vantrel {

struct ChildWatch;

class PosixProcessLauncher final : public ProcessLauncher {
 public:
  std::unique_ptr<LaunchedProcess> Launch(const LaunchRequest& request,
                                          std::string& error) override;

  // Waits at most `timeoutMs` until the program started with `processId` has ended and
  // was reaped; true when it has.
  bool WaitForExit(int32_t processId, int32_t timeoutMs);

 private:
  std::mutex mutex_;  // watches_
  std::vector<std::shared_ptr<ChildWatch>> watches_;
};

}  // namespace vantrel
