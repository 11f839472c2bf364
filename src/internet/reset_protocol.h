// The reset protocol: when the Internet has been down long enough (or on request), run the
// program the user named with its command line and type the keystrokes into its terminal,
// with the pauses a person at the keyboard would leave; or, when the program is this one,
// run the command text in our own interpreter. Every pause goes through the Clock, so the
// whole protocol (10 to 30 seconds) runs at once on a virtual clock.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internet/internet_monitor.h"
#include "internet/process_launcher.h"
#include "support/clock.h"

namespace vantrel {

// Pauses of the keystroke sequence, in milliseconds.
inline constexpr int32_t kResetStepPauseMs = 2500;
inline constexpr int32_t kResetKeyPauseMs = 750;
inline constexpr int32_t kResetBeforeReturnPauseMs = 2000;

struct ResetProtocolHooks {
  // Runs `commandText` in this program's interpreter: 1 when its result was 0 or more,
  // else 0. Called on the thread that runs the protocol's own-executable case.
  std::function<int32_t(const std::string& commandText)> runOwnCommand;
  // True while a CM17A transmission is in progress: the own command is then refused.
  std::function<bool()> cm17aBusy;
};

// A command line split as the started program would split it: spaces (and other white
// space) separate, double quotes group and are removed.
std::vector<std::string> SplitCommandLine(std::string_view commandLine);

// The backslash escapes of a keystroke item: \" \% \\ \n \r \t; a backslash before any
// other character stays.
std::string ResolveKeyEscapes(std::string_view item);

// Finds a program named without an absolute path: in `ownDirectory`, then relative to
// `currentDirectory`, then its file name in each directory of `searchPath` (":"-separated).
// The found path is absolute when the directories are.
std::optional<std::string> FindProgramFile(const std::string& name, const std::string& ownDirectory,
                                           const std::string& currentDirectory,
                                           const std::string& searchPath);

class ResetProtocol {
 public:
  // `executablePath` is the running program's full path: its base name tells the own
  // executable apart, its directory is where a program is looked for first.
  ResetProtocol(Clock& clock, ProcessLauncher& launcher, std::string executablePath,
                ResetProtocolHooks hooks);

  // 1 success, 0 failure (reported, except for an empty program). Runs to the end on the
  // calling thread. `stop`, when given and set, ends the protocol at its next pause (0).
  int32_t RunResetProtocol(const ResetSettings& settings, const std::atomic<bool>* stop = nullptr);
  // Starts the program (not this one) and types the keystrokes.
  int32_t RunResetProgram(const ResetSettings& settings, const std::string& ownDirectory,
                          const std::atomic<bool>* stop = nullptr);

  // True when the program's base name is this executable's (letter case ignored).
  bool IsOwnExecutable(const std::string& program) const;
  // The own-executable case: refused while a CM17A send is busy, else the hook's answer.
  int32_t RunOwnCommand(const ResetSettings& settings);
  // The running program's directory, ending in '/'.
  std::string OwnDirectory() const;

 private:
  // False when `stop` asked the protocol to end.
  bool Pause(int32_t milliseconds, const std::atomic<bool>* stop);
  // Types the items of `keys`, each followed by Return; false when stopped.
  bool TypeKeys(LaunchedProcess& process, const std::string& keys, const std::atomic<bool>* stop);

  Clock& clock_;
  ProcessLauncher& launcher_;
  std::string executablePath_;
  ResetProtocolHooks hooks_;
};

}  // namespace vantrel
