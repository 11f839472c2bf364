// Starts reset programs on Linux: fork and exec without a shell, in the requested working
// directory, each in a process group of its own. With a terminal the program runs on a
// pseudo-terminal (forkpty) whose master side we hold: keystrokes are written there, and a
// watching thread per program drains its output so it never blocks and reaps it when it
// ends. Without a terminal its input is /dev/null and the thread only reaps it. A program
// keeps running after its handle is released, but only until the next one is started or
// the launcher goes: a reset program that never ends would otherwise keep its terminal
// and its thread for good, one more with every reset.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "internet/process_launcher.h"

namespace vantrel {

struct ChildWatch;

class PosixProcessLauncher final : public ProcessLauncher {
 public:
  // How long a program may take to end on SIGTERM before it is killed.
  static constexpr int32_t kDefaultGraceMs = 2000;

  explicit PosixProcessLauncher(int32_t graceMs = kDefaultGraceMs);
  // Ends every program still running (EndPrograms).
  ~PosixProcessLauncher() override;
  PosixProcessLauncher(const PosixProcessLauncher&) = delete;
  PosixProcessLauncher& operator=(const PosixProcessLauncher&) = delete;

  std::unique_ptr<LaunchedProcess> Launch(const LaunchRequest& request,
                                          std::string& error) override;
  // Sends SIGTERM to the process group of every program started here that still runs,
  // SIGKILL to those still there after the grace period; returns once each is reaped, its
  // thread has ended and its terminal is closed (a handle still held closes it on release).
  void EndPrograms() override;

  // Waits at most `timeoutMs` until the program started with `processId` has ended and
  // was reaped; true when it has.
  bool WaitForExit(int32_t processId, int32_t timeoutMs);
  // Programs whose watching thread has not been joined yet (for the tests).
  size_t WatchedPrograms();

 private:
  // Joins the threads of programs that ended by themselves and forgets them; mutex_ held.
  void ForgetEndedLocked();

  const int32_t graceMs_;
  std::mutex mutex_;  // watches_ and each watch's thread
  std::vector<std::shared_ptr<ChildWatch>> watches_;
};

}  // namespace vantrel
