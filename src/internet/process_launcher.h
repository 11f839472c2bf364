// Starting the reset program: the launcher starts it without a shell and hands back a
// handle through which keystrokes reach its terminal. Releasing the handle leaves the
// program running until the launcher ends it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

struct LaunchRequest {
  std::string program;                 // the path to execute
  std::vector<std::string> arguments;  // without the program itself
  std::string workingDirectory;
  bool terminal = false;  // run it on a terminal that we hold and can type into
};

class LaunchedProcess {
 public:
  // Releases the process: it keeps running and is never waited for by the caller.
  virtual ~LaunchedProcess() = default;
  virtual int32_t ProcessId() const = 0;
  // True while keystrokes can reach the program: it has a terminal and is still there.
  virtual bool TerminalUsable() = 0;
  // Types `bytes` into the program's terminal; false when they could not be written.
  virtual bool WriteTerminal(std::string_view bytes) = 0;
};

class ProcessLauncher {
 public:
  virtual ~ProcessLauncher() = default;
  // The started process, or none when it could not be started; `error` then holds the
  // system's reason.
  virtual std::unique_ptr<LaunchedProcess> Launch(const LaunchRequest& request,
                                                  std::string& error) = 0;
  // Ends every program started here that is still running, and waits until it is gone.
  virtual void EndPrograms() = 0;
};

}  // namespace vantrel
