/*
 * Runs the reset protocol in one of two ways: it hands the command text to this program itself
 * through a queue hook, or it finds an outside program, starts it through the ProcessLauncher and
 * types keystrokes into its terminal with pauses between keys. RunResetProtocol picks the way, and
 * RunResetProgram locates the file, ends the previous program, launches, waits and calls TypeKeys.
 * Results are 1 for success and 0 otherwise.
 */
#include "internet/reset_protocol.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <memory>

#include "support/error_record.h"
#include "support/quoted_text.h"
#include "support/text.h"

namespace vantrel {
namespace {

// Characters that end an unquoted keystroke item.
constexpr std::string_view kKeyDelimiters = " \";,\t\n\v\f\r";
constexpr size_t kKeyItemLimit = 8196;

// Removes one pair of enclosing quotes only when both ends are quotes, so a lone quote character
// stays as it is.
std::string StripQuotes(const std::string& text) {
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
    return text.substr(1, text.size() - 2);
  }
  return text;
}

std::string BaseName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string JoinPath(const std::string& directory, const std::string& name) {
  if (directory.empty()) return name;
  return directory.back() == '/' ? directory + name : directory + '/' + name;
}

bool IsRegularFile(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

bool Exists(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0;
}

std::string CurrentDirectory() {
  char buffer[PATH_MAX];
  return getcwd(buffer, sizeof buffer) != nullptr ? std::string(buffer) : std::string();
}

// The message of a keystroke item that cannot be read would quote the keystrokes, which
// may hold a password: it is replaced by one that names the setting instead.
void HideKeystrokesInMessage(const std::string& messageBefore) {
  if (!messageBefore.empty()) return;  // ours was not taken; the earlier message stays
  const std::string message = PendingError().text;
  if (message.rfind("Missing Ending \"", 0) != 0) return;
  ClearError();
  ReportMessage("Missing Ending \" for: IDK (keystrokes not shown)");
}

}  // namespace

// Spaces split arguments only outside quotes. Each quote toggles quoting and is dropped but still
// marks an argument, so -telnet "a b" "" gives -telnet, a b and an empty argument, and a"b c"
// gives ab c.
std::vector<std::string> SplitCommandLine(std::string_view commandLine) {
  std::vector<std::string> arguments;
  std::string current;
  bool inQuotes = false;
  bool haveArgument = false;
  for (char c : commandLine) {
    if (c == '"') {
      inQuotes = !inQuotes;
      haveArgument = true;
    } else if (IsSpace(c) && !inQuotes) {
      if (haveArgument) arguments.push_back(current);
      current.clear();
      haveArgument = false;
    } else {
      current.push_back(c);
      haveArgument = true;
    }
  }
  if (haveArgument) arguments.push_back(current);
  return arguments;
}

std::string ResolveKeyEscapes(std::string_view item) {
  std::string keys;
  for (size_t i = 0; i < item.size(); ++i) {
    if (item[i] == '\\' && i + 1 < item.size()) {
      char resolved = '\0';
      switch (item[i + 1]) {
        case '"':
        case '%':
        case '\\':
          resolved = item[i + 1];
          break;
        case 'n':
          resolved = '\n';
          break;
        case 'r':
          resolved = '\r';
          break;
        case 't':
          resolved = '\t';
          break;
        default:
          break;
      }
      if (resolved != '\0') {
        keys.push_back(resolved);
        ++i;
        continue;
      }
    }
    keys.push_back(item[i]);
  }
  return keys;
}

// Tries the name as given under this program's directory, then under the current directory, and
// only after that its base name in each search-path entry. Empty or relative entries are taken
// relative to the current directory, so an empty `searchPath` still tries the current directory
// once.
std::optional<std::string> FindProgramFile(const std::string& name, const std::string& ownDirectory,
                                           const std::string& currentDirectory,
                                           const std::string& searchPath) {
  if (name.empty()) return std::nullopt;
  for (const std::string& candidate :
       {JoinPath(ownDirectory, name), JoinPath(currentDirectory, name)}) {
    if (IsRegularFile(candidate)) return candidate;
  }
  const std::string fileName = BaseName(name);
  if (fileName.empty()) return std::nullopt;
  size_t start = 0;
  while (start <= searchPath.size()) {
    size_t end = searchPath.find(':', start);
    if (end == std::string::npos) end = searchPath.size();
    std::string directory = searchPath.substr(start, end - start);
    if (directory.empty() || directory.front() != '/') {
      directory = JoinPath(currentDirectory, directory);
    }
    const std::string candidate = JoinPath(directory, fileName);
    if (IsRegularFile(candidate)) return candidate;
    start = end + 1;
  }
  return std::nullopt;
}

ResetProtocol::ResetProtocol(Clock& clock, ProcessLauncher& launcher, std::string executablePath,
                             ResetProtocolHooks hooks)
    : clock_(clock),
      launcher_(launcher),
      executablePath_(std::move(executablePath)),
      hooks_(std::move(hooks)) {}

// Compares base names ignoring case, after stripping one pair of quotes from `program`. An empty
// executable path matches nothing.
bool ResetProtocol::IsOwnExecutable(const std::string& program) const {
  const std::string own = BaseName(executablePath_);
  return !own.empty() && EqualsIgnoringCase(BaseName(StripQuotes(program)), own);
}

// Keeps the trailing slash, so "/opt/tool/prog" gives "/opt/tool/". A path without a slash gives
// an empty directory.
std::string ResetProtocol::OwnDirectory() const {
  const size_t slash = executablePath_.rfind('/');
  return slash == std::string::npos ? std::string() : executablePath_.substr(0, slash + 1);
}

namespace {

// Hands the own command's result on exactly once: when the worker reports it, or as a
// failure when the text goes without having run (its queue was cleared), so that a reset
// always ends.
class OwnCommandResult {
 public:
  explicit OwnCommandResult(ResetProtocol::Done done) : done_(std::move(done)) {}
  // Reports 0 if nothing was reported earlier. The atomic flag lets only the first Report reach
  // `done`, whichever thread calls it.
  ~OwnCommandResult() { Report(0); }
  OwnCommandResult(const OwnCommandResult&) = delete;
  OwnCommandResult& operator=(const OwnCommandResult&) = delete;

  void Report(int32_t result) {
    if (!reported_.exchange(true) && done_) done_(result);
  }

 private:
  ResetProtocol::Done done_;
  std::atomic<bool> reported_{false};
};

}  // namespace

void ResetProtocol::StartOwnCommand(const ResetSettings& settings, Done done) {
  // A busy module, or no queue hook, ends the reset at once with 0 on the calling thread.
  if ((hooks_.cm17aBusy && hooks_.cm17aBusy()) || !hooks_.queueOwnCommand) {
    if (done) done(0);
    return;
  }
  // The result object is shared with the queued callback. If the queue drops that callback without
  // calling it, the last reference goes and the destructor reports the failure.
  auto result = std::make_shared<OwnCommandResult>(std::move(done));
  const bool queued = hooks_.queueOwnCommand(
      settings.command, [result](int32_t textResult) { result->Report(textResult >= 0 ? 1 : 0); });
  if (!queued) result->Report(0);
}

void ResetProtocol::RunResetProtocol(const ResetSettings& settings, Done done,
                                     const std::atomic<bool>* stop) {
  if (settings.program.empty()) {
    if (done) done(0);
  } else if (IsOwnExecutable(settings.program)) {
    StartOwnCommand(settings, std::move(done));
  } else {
    const int32_t result = RunResetProgram(settings, OwnDirectory(), stop);
    if (done) done(result);
  }
}

// The sleep itself is not cut short. A stop set during it is seen only when the sleep ends, and
// the pause then returns false.
bool ResetProtocol::Pause(int32_t milliseconds, const std::atomic<bool>* stop) {
  if (stop != nullptr && stop->load()) return false;
  clock_.SleepMilliseconds(milliseconds);
  return stop == nullptr || !stop->load();
}

int32_t ResetProtocol::RunResetProgram(const ResetSettings& settings,
                                       const std::string& ownDirectory,
                                       const std::atomic<bool>* stop) {
  const std::string name = StripQuotes(settings.program);
  std::optional<std::string> located;
  // An absolute name is only checked for existence. Any other name is searched for along PATH,
  // which is taken as empty when unset.
  if (!name.empty() && name.front() == '/') {
    if (Exists(name)) located = name;
  } else {
    const char* path = std::getenv("PATH");
    located = FindProgramFile(name, ownDirectory, CurrentDirectory(), path != nullptr ? path : "");
  }
  if (!located) {
    ReportMessage("File Not Found: \"%s\"", settings.program.c_str());
    return 0;
  }

  LaunchRequest request;
  request.program = *located;
  request.arguments = SplitCommandLine(settings.command);
  const size_t slash = located->rfind('/');
  // The program's own directory becomes its working directory: /usr/bin/telnet runs in /usr/bin,
  // and /telnet runs in /.
  request.workingDirectory = slash == 0 ? "/" : located->substr(0, slash);
  request.terminal = !settings.keys.empty();
  // One reset program at a time: the previous reset's program, if it is still there, goes
  // first, so one that never ends does not pile up with every reset.
  launcher_.EndPrograms();
  std::string reason;
  std::unique_ptr<LaunchedProcess> process = launcher_.Launch(request, reason);
  if (!process) {
    ReportMessage("Execute Shell %s Failed: \"%s\"", "Internet Down Program",
                  settings.program.c_str());
    if (!reason.empty()) {
      ContinueNextReport();
      ReportMessage(": %s", reason.c_str());
    }
    return 0;
  }
  if (settings.keys.empty()) return 1;  // left running; nothing to type

  // The program needs time to start and show its prompt before anything is typed.
  if (!Pause(kResetStepPauseMs, stop) || !Pause(kResetStepPauseMs, stop)) return 0;
  if (!process->TerminalUsable()) {
    ReportMessage("Failed to Attach to Process: Check LAN/Commands: \"%s\"",
                  settings.command.c_str());
    return 0;
  }
  if (!Pause(kResetStepPauseMs, stop)) return 0;
  if (!TypeKeys(*process, settings.keys, stop)) return 0;
  if (!Pause(kResetStepPauseMs, stop)) return 0;
  return 1;
}

// Reads items one at a time, separated by blanks, quotes, ';' or ','. Each item is sent with its
// escapes resolved and a carriage return appended.
bool ResetProtocol::TypeKeys(LaunchedProcess& process, const std::string& keys,
                             const std::atomic<bool>* stop) {
  size_t at = 0;
  for (;;) {
    at = SkipSpace(keys, at);
    if (at >= keys.size()) return true;
    const std::string messageBefore = PendingError().text;
    size_t end = 0;
    std::string item;
    const int32_t read = ParseQuotedText(std::string_view(keys).substr(at), end, item,
                                         kKeyDelimiters, kKeyItemLimit, kQuoteBackslashEscape);
    if (read < 0) {
      HideKeystrokesInMessage(messageBefore);
      return true;  // the items before it were sent
    }
    // A positive result from ParseQuotedText also ends the typing, which counts as done.
    if (read > 0) return true;
    at += end;

    const std::string typed = ResolveKeyEscapes(item) + '\r';
    for (size_t i = 0; i < typed.size(); ++i) {
      process.WriteTerminal(std::string_view(typed).substr(i, 1));  // a lost key is not fatal
      // For the item ab, the typed text is a, b, CR. The a gets the key pause, b gets the
      // before-return pause because a CR follows it, and the CR gets the key pause again.
      const bool returnNext = i + 1 < typed.size() && typed[i + 1] == '\r';
      if (!Pause(returnNext ? kResetBeforeReturnPauseMs : kResetKeyPauseMs, stop)) return false;
    }
  }
}

}  // namespace vantrel
