// The reset protocol: when the Internet has been down long enough (or on request), run the
// program the user named with its command line and type the keystrokes into its terminal,
// with the pauses a person at the keyboard would leave; or, when the program is this one,
// have the command worker run the command text. Every pause goes through the Clock, so the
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
  // How a command text handed to this program's command worker ended: 0 ran, 1 EXIT or
  // QUIT, negative failed (reported).
  using TextDone = std::function<void(int32_t result)>;

  // Queues `commandText` for this program's command worker and returns without waiting;
  // `done` is called on the worker's thread once the text has run. False when the text was
  // not taken.
  std::function<bool(const std::string& commandText, TextDone done)> queueOwnCommand;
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
  // The protocol's result: 1 success, 0 failure.
  using Done = std::function<void(int32_t result)>;

  // `executablePath` is the running program's full path: its base name tells the own
  // executable apart, its directory is where a program is looked for first.
  ResetProtocol(Clock& clock, ProcessLauncher& launcher, std::string executablePath,
                ResetProtocolHooks hooks);

  // Runs the protocol and calls `done` once with its result (failures are reported, except
  // for an empty program). A program is started and typed into on the calling thread, and
  // `done` is called before this returns; `stop`, when given and set, ends it at its next
  // pause (0). This program's own command text is handed to the command worker instead:
  // this returns at once and `done` is called on the worker's thread once the text ran.
  void RunResetProtocol(const ResetSettings& settings, Done done,
                        const std::atomic<bool>* stop = nullptr);
  // Starts the program (not this one) and types the keystrokes: 1 or 0.
  int32_t RunResetProgram(const ResetSettings& settings, const std::string& ownDirectory,
                          const std::atomic<bool>* stop = nullptr);

  // True when the program's base name is this executable's (letter case ignored).
  bool IsOwnExecutable(const std::string& program) const;
  // The own-executable case: refused (0 at once) while a CM17A send is busy; otherwise the
  // text is queued for the worker and `done` gets 1 when it ran without failing, else 0.
  // A text the worker drops without running it counts as failed.
  void StartOwnCommand(const ResetSettings& settings, Done done);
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
