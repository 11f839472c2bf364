#include "app/error_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <optional>

#include "support/command_loop.h"
#include "support/errno_text.h"
#include "support/error_record.h"
#include "support/file_system.h"
#include "support/secret_text.h"
#include "support/text.h"

namespace vantrel {
namespace {

constexpr const char* kHeaderBody = "Type,Port,CM17A Header,CM17A Function,LAN,Internet,Error\n";
constexpr uint32_t kDefaultConnectionState = kConnectionNotTested;  // LAN down, not tested
// LAN, Internet and "not tested": the parts of the state a change of which is recorded.
constexpr uint32_t kLoggedStateBits =
    kConnectionLanUp | kConnectionInternetUp | kConnectionNotTested;

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

std::string DefaultInternetText(uint32_t state) {
  if ((state & kConnectionNotTested) != 0) return "?";
  if ((state & kConnectionTestRunning) != 0) return "Test";
  if ((state & kConnectionInternetUp) != 0) return "Up";
  return "Down";
}

}  // namespace

ErrorLog::ErrorLog(std::string logPath, Clock& clock, DateTimeText& dateTime,
                   ErrorLogSources sources)
    : logPath_(std::move(logPath)),
      clock_(clock),
      dateTime_(dateTime),
      sources_(std::move(sources)) {}

std::string ErrorLog::CsvField(std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"') quoted.push_back('"');
    quoted.push_back(c);
  }
  quoted.push_back('"');
  return quoted;
}

std::string ErrorLog::Cm17aHeaderText(int32_t type) {
  if (type == 4) return "STANDARD_ADDRESS";
  if (type == 6) return "STANDARD_FUNCTION";
  return {};
}

std::string ErrorLog::Cm17aFunctionText(int32_t function, int32_t dimBrightDefault) {
  switch (function) {
    case 0:
      return "ALL_MODULES_OFF";
    case 1:
      return "ALL_LIGHTS_ON";
    case 2:
      return "ON";
    case 3:
      return "OFF";
    case 4:
      return "DIM " + std::to_string(dimBrightDefault);
    case 5:
      return "BRIGHT " + std::to_string(dimBrightDefault);
    case 6:
      return "ALL_LIGHTS_OFF";
    default:
      return "UNKNOWN";
  }
}

uint32_t ErrorLog::CurrentConnectionState() const {
  return sources_.connectionState ? sources_.connectionState() : kDefaultConnectionState;
}

bool ErrorLog::TestRunning() const {
  return sources_.internetTestRunning && sources_.internetTestRunning();
}

ErrorLog::Texts ErrorLog::CurrentTexts() const {
  Texts texts;
  texts.port = sources_.portStatusText ? sources_.portStatusText() : "Offline";
  const uint32_t state = CurrentConnectionState();
  if (sources_.lanText)
    texts.lan = sources_.lanText();
  else
    texts.lan = (state & kConnectionLanUp) != 0 ? "Up" : "Down";
  texts.internet = sources_.internetText ? sources_.internetText() : DefaultInternetText(state);
  return texts;
}

std::string ErrorLog::StateBody(const char* name, const Texts& texts) {
  return std::string(name) + "," + CsvField(texts.port) + ",,," + CsvField(texts.lan) + "," +
         CsvField(texts.internet) + "\n";
}

std::string ErrorLog::TimePrefix() {
  dateTime_.ReadClock(clock_);
  const DateTimeSnapshot snapshot = dateTime_.Snapshot();
  const uint32_t flags = dateTime_.Flags();
  return DateTimeText::Format(snapshot, flags & 0x30) + "," +
         DateTimeText::Format(snapshot, flags & 0x1E) + "," +
         DateTimeText::Format(snapshot, flags & 0x50);
}

int32_t ErrorLog::LogWrite(std::string_view body) {
  // A log just switched on gets its header and Start record before anything else, and one
  // just switched off its Stop record and nothing after it. Their texts are read without
  // the lock (the sources may call back into the program).
  std::optional<Texts> texts;
  uint32_t stateBefore = 0;
  bool runningBefore = false;
  for (;;) {
    std::unique_lock lock(mutex_);
    if (logMode_ == logState_) return LogWriteLocked(body);
    if (texts) {
      // As LogEvent does: the state the Start record shows is the one logged last.
      const bool switchingOn = logMode_ > logState_;
      if (WriteSwitchLocked(*texts) == 0) return 0;
      if (switchingOn && !runningBefore) lastLoggedState_ = stateBefore;
      return LogWriteLocked(body);
    }
    lock.unlock();
    texts = CurrentTexts();
    runningBefore = TestRunning();
    stateBefore = CurrentConnectionState();
  }
}

int32_t ErrorLog::WriteSwitchLocked(const Texts& texts) {
  if (logMode_ > logState_) {
    if ((logMode_ == 2 || !PathExists(logPath_)) && LogWriteLocked(kHeaderBody) == 0) return 0;
    return LogWriteLocked(StateBody("Start", texts));
  }
  if (logMode_ < logState_) return LogWriteLocked(StateBody("Stop", texts));
  return 1;
}

int32_t ErrorLog::LogWriteLocked(std::string_view body) {
  if (body.empty()) return 1;
  if (logMode_ == 0 && logState_ == 0) return 1;
  if (body == lastRecord_) return 1;
  // Never through a link: a link put in the log's place would have the log written (or,
  // with ELR, emptied) wherever it points.
  const int flags =
      O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | (logMode_ == 2 ? O_TRUNC : O_APPEND);
  const int descriptor = ::open(logPath_.c_str(), flags, 0666);
  std::unique_ptr<std::FILE, FileCloser> file(descriptor < 0 ? nullptr : ::fdopen(descriptor, "w"));
  if (!file) {
    if (descriptor >= 0) ::close(descriptor);
    ContinueNextReport();
    ReportMessage(" Failed Error Log File Open: %s", logPath_.c_str());
    return 0;
  }
  std::string line;
  int32_t mode = 1;
  if (body == kHeaderBody) {
    line = "Date,Time,Day," + std::string(body);
  } else {
    line = TimePrefix() + "," + std::string(body);
    if (logMode_ < logState_) mode = 0;
  }
  const bool written = std::fputs(line.c_str(), file.get()) >= 0 && std::fflush(file.get()) == 0;
  const int writeError = errno;
  const bool closed = std::fclose(file.release()) == 0;
  if (!written || !closed) {
    // Once, not at every record of a full disk; the record is tried again at the next write.
    if (!writeFailureReported_) {
      writeFailureReported_ = true;
      ContinueNextReport();
      ReportMessage(" Failed Error Log File Write: %s: %s", logPath_.c_str(),
                    ErrnoText(written ? errno : writeError).c_str());
    }
    return 0;
  }
  writeFailureReported_ = false;
  logMode_ = logState_ = mode;
  // Remembered only once written: a body whose write failed is tried again, not skipped
  // as a repeat.
  lastRecord_ = std::string(body);
  return 1;
}

int32_t ErrorLog::WriteCm17aRecord() {
  const ErrorSnapshot error = PendingError();
  const Texts texts = CurrentTexts();
  std::string header;
  std::string function;
  if (sources_.portSelected && sources_.portSelected()) {
    const LastCm17aMessage message =
        sources_.lastMessage ? sources_.lastMessage() : LastCm17aMessage{};
    header = Cm17aHeaderText(message.type);
    function = Cm17aFunctionText(message.function, message.dimBrightDefault);
  }
  return LogWrite(CsvField(error.title) + "," + CsvField(texts.port) + "," + CsvField(header) +
                  "," + CsvField(function) + "," + CsvField(texts.lan) + "," +
                  CsvField(texts.internet) + "," + CsvField(HideSecrets(error.text)) + "\n");
}

int32_t ErrorLog::LogNote(std::string_view note) {
  const Texts texts = CurrentTexts();
  return LogWrite("Info," + CsvField(texts.port) + ",,," + CsvField(texts.lan) + "," +
                  CsvField(texts.internet) + "," + CsvField(note) + "\n");
}

int32_t ErrorLog::WriteErrorRecord() {
  const ErrorSnapshot error = PendingError();
  if (error.category == 0) return 1;
  if (error.category == 2) return WriteCm17aRecord();
  const Texts texts = CurrentTexts();
  return LogWrite(CsvField(error.title) + "," + CsvField(texts.port) + ",,," + CsvField(texts.lan) +
                  "," + CsvField(texts.internet) + "," + CsvField(HideSecrets(error.text)) + "\n");
}

int32_t ErrorLog::WriteKindRecord(int32_t kind) {
  switch (kind) {
    case kLogDeviceRecord:
      return WriteCm17aRecord();
    case kLogInfo:
      return LogWrite(StateBody("Info", CurrentTexts()));
    case kLogInternetReset:
      return LogWrite(StateBody("Internet Reset", CurrentTexts()));
    case kLogInternetResetFailed:
      return LogWrite(StateBody("Internet Reset Failed", CurrentTexts()));
    case kLogError:
      return WriteErrorRecord();
    default:
      return 1;
  }
}

int32_t ErrorLog::LogEvent(int32_t kind) {
  // What the start and stop records say is read before taking the lock: the sources may
  // call back into the program, which may run EL commands.
  const Texts texts = CurrentTexts();
  const bool runningBefore = TestRunning();
  const uint32_t stateBefore = CurrentConnectionState();
  int32_t result = 1;
  bool switchFailed = false;
  {
    // The switch on or off is one step for an EL command on the worker thread: it comes
    // before the whole switch or after it.
    std::lock_guard lock(mutex_);
    if (kind == kLogOn) logMode_ = 1;
    if (kind == kLogOnReset) logMode_ = 2;
    if (kind == kLogOff) logMode_ = 0;
    const bool switchingOn = logMode_ > logState_;
    switchFailed = WriteSwitchLocked(texts) == 0;
    if (switchingOn && !switchFailed && !runningBefore) lastLoggedState_ = stateBefore;
  }

  // The Internet monitor's heartbeat runs even when the log cannot be written: a log file
  // that cannot be opened must not stop the tests and the resets.
  if (sources_.scheduleInternetTest) sources_.scheduleInternetTest();
  const ResetOutcome outcome =
      sources_.superviseDownTime ? sources_.superviseDownTime() : ResetOutcome::kNone;
  if (outcome == ResetOutcome::kSucceeded) {
    result &= WriteKindRecord(kLogInternetReset);
  } else if (outcome == ResetOutcome::kFailed) {
    result = 0;
    WriteKindRecord(kLogInternetResetFailed);
  }
  // The state change and the records wait for a file that can be written: they are
  // recorded at the next event that switches the log successfully.
  if (switchFailed) return 0;

  if (outcome == ResetOutcome::kNone && !TestRunning()) {
    const uint32_t current = CurrentConnectionState();
    const Texts infoTexts = CurrentTexts();
    // Compared and written in one step: an EL or ELO from the worker since this event's
    // own switch is left to the next event, whose Start or Stop record shows the state (a
    // Start right before an Info record that says the same would only repeat it).
    std::lock_guard lock(mutex_);
    if (logMode_ == logState_ &&
        (current & kLoggedStateBits) != (lastLoggedState_ & kLoggedStateBits)) {
      lastLoggedState_ = current;
      result &= LogWriteLocked(StateBody("Info", infoTexts));
    }
  }

  if (sources_.takeErrorFlag && sources_.takeErrorFlag())
    result &= WriteKindRecord(kLogDeviceRecord);

  result &= WriteKindRecord(kind);
  return result;
}

// { "//" comment | ";" | ELR | ELO | EL }, each keyword followed by the end, ";" or white
// space; a keyword followed by anything else is passed over without effect.
int32_t ErrorLog::ParseLogCommand(const std::string& line, size_t position, size_t& newPosition) {
  const int32_t result = RunCommandLoop(line, position, newPosition, [&](size_t& at) -> int32_t {
    struct Entry {
      std::string_view word;
      int32_t mode;
    };
    static constexpr Entry kKeywords[] = {{"ELR", 2}, {"ELO", 0}, {"EL", 1}};
    for (const Entry& entry : kKeywords) {
      if (!StartsWithKeyword(line, at, entry.word)) continue;
      at += entry.word.size();
      if (at < line.size() && line[at] != ';' && !IsSpace(line[at])) return kHandlerNotMine;
      std::lock_guard lock(mutex_);
      logMode_ = entry.mode;
      return kHandlerTaken;
    }
    return kHandlerNotMine;
  });
  // Text that is not the log's own is left where it was offered.
  if (result == kHandlerNotMine) newPosition = position;
  return result;
}

void ErrorLog::WriteLogSection(std::ostream& out) const {
  out << "[LOG_ERRORS]\n" << (LogMode() != 0 ? "EL" : "ELO") << "\n\n";
}

int32_t ErrorLog::ViewErrorLog() {
  if (!PathExists(logPath_)) {
    ReportMessage("File Not Found: \"%s\"", logPath_.c_str());
    return 0;
  }
  if (!openInDesktop || !openInDesktop(logPath_)) {
    ReportMessage("Execute %s Failed: \"%s\"", "Error Log", logPath_.c_str());
    return 0;
  }
  return 1;
}

int32_t ErrorLog::LogMode() const {
  std::lock_guard lock(mutex_);
  return logMode_;
}

int32_t ErrorLog::LogState() const {
  std::lock_guard lock(mutex_);
  return logState_;
}

uint32_t ErrorLog::LastLoggedState() const {
  std::lock_guard lock(mutex_);
  return lastLoggedState_;
}

void ErrorLog::SetLastLoggedState(uint32_t state) {
  std::lock_guard lock(mutex_);
  lastLoggedState_ = state;
}

}  // namespace vantrel
