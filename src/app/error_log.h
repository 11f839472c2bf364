// The optional CSV error log: when logging started and stopped, every change of the LAN
// and Internet state, Internet resets, categorised errors and failed X10 commands, each
// with date, time and weekday, so an unattended installation can be audited afterwards.
// Its periodic event is also the heartbeat of the Internet monitor, which runs whether or
// not logging is on.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <string_view>

#include "support/clock.h"
#include "support/date_time.h"

namespace vantrel {

// The record code handed to LogEvent.
enum LogEventKind : int32_t {
  kLogTick = 0,
  kLogOn = 1,
  kLogOnReset = 2,  // on, and start a new file
  kLogDeviceRecord = 3,
  kLogInfo = 4,
  kLogInternetReset = 5,
  kLogInternetResetFailed = 6,
  kLogError = 7,
  kLogOff = 8,
};

// Connection state bits of the Internet monitor.
enum ConnectionStateBit : uint32_t {
  kConnectionLanUp = 0x01,
  kConnectionInternetUp = 0x04,
  kConnectionTestRunning = 0x08,
  kConnectionNotTested = 0x10,
};

enum class ResetOutcome { kNone, kSucceeded, kFailed };

// The controller's last message, for the CM17A columns.
struct LastCm17aMessage {
  int32_t type = 0;      // 4 address, 6 function
  int32_t function = 0;  // X10 function code 0-6
  int32_t dimBrightDefault = 0;
};

// Everything the log reads from the rest of the program. An empty entry behaves as if
// there were no port, no controller and no Internet monitor: port "Offline", LAN "Down",
// Internet "?" (not tested), no test running, no scheduling, no reset.
struct ErrorLogSources {
  std::function<std::string()> portStatusText;  // "COM3 Auto @4800" or "Offline"
  std::function<bool()> portSelected;
  std::function<LastCm17aMessage()> lastMessage;
  std::function<bool()> takeErrorFlag;  // reads and clears the controller's errorFlag
  std::function<uint32_t()> connectionState;
  std::function<std::string()> lanText;       // "Up" or "Down"
  std::function<std::string()> internetText;  // "Up (3)", "Down", "Test" or "?"
  std::function<bool()> internetTestRunning;
  std::function<void()> scheduleInternetTest;  // if LanTestDue() then StartInternetTest()
  std::function<ResetOutcome()> superviseDownTime;
};

class ErrorLog {
 public:
  ErrorLog(std::string logPath, Clock& clock, DateTimeText& dateTime, ErrorLogSources sources = {});

  // Set while the program is being wired, before the first event.
  ErrorLogSources& Sources() { return sources_; }
  // Opens a file in the program the desktop associates with it; false when it could not.
  std::function<bool(const std::string& path)> openInDesktop;

  // The event operation (user interface thread): 1 when every write it tried succeeded or
  // was skipped and no reset failed, else 0.
  int32_t LogEvent(int32_t kind);
  // Appends one record body, after the header and Start record of a log just switched on
  // (nothing after the Stop record of one just switched off). 1 written or skipped, 0 when
  // the file cannot be opened or written (reported, a failing write once until one works;
  // the logging state is kept for a retry).
  int32_t LogWrite(std::string_view body);
  // An Info record with the port, LAN and Internet state and `note` in the Error column;
  // skipped (1) while logging is off. As LogWrite for the rest.
  int32_t LogNote(std::string_view note);

  // [LOG_ERRORS] commands EL, ELO, ELR (command handler convention); only sets the mode.
  int32_t ParseLogCommand(const std::string& line, size_t position, size_t& newPosition);
  void WriteLogSection(std::ostream& out) const;
  // Opens the log in the desktop's program for CSV files. 1 started, 0 failed (reported).
  int32_t ViewErrorLog();

  int32_t LogMode() const;
  int32_t LogState() const;
  const std::string& LogPath() const { return logPath_; }
  // The connection state the log last recorded (the Internet monitor's defaults set it).
  uint32_t LastLoggedState() const;
  void SetLastLoggedState(uint32_t state);

  // A field as CSV needs it: quoted (quotes doubled) when it holds a comma, a double quote
  // or a line break, otherwise unchanged.
  static std::string CsvField(std::string_view text);
  static std::string Cm17aHeaderText(int32_t type);
  static std::string Cm17aFunctionText(int32_t function, int32_t dimBrightDefault);

 private:
  struct Texts {
    std::string port;
    std::string lan;
    std::string internet;
  };
  Texts CurrentTexts() const;
  uint32_t CurrentConnectionState() const;
  bool TestRunning() const;
  // "Start,...", "Stop,...", "Info,...": a kind name with port, LAN and Internet.
  static std::string StateBody(const char* name, const Texts& texts);
  int32_t WriteCm17aRecord();
  int32_t WriteErrorRecord();
  // The record of a kind that LogEvent performs for itself (3 to 6).
  int32_t WriteKindRecord(int32_t kind);
  std::string TimePrefix();
  int32_t LogWriteLocked(std::string_view body);
  // The header (on a new file) and Start record of a log switched on, or the Stop record
  // of one switched off; 1 when written or nothing was due.
  int32_t WriteSwitchLocked(const Texts& texts);

  const std::string logPath_;
  Clock& clock_;
  DateTimeText& dateTime_;
  ErrorLogSources sources_;

  mutable std::mutex mutex_;  // all of the state below
  int32_t logMode_ = 0;
  int32_t logState_ = 0;
  std::string lastRecord_;
  uint32_t lastLoggedState_ = 0;
  bool writeFailureReported_ = false;  // until a write succeeds again
};

}  // namespace vantrel
