/*
 * Tests ErrorLog, which keeps a CSV log file of Start and Stop records, Info records on connection
 * changes, error records, Internet resets and free-form lines. FakeProgram feeds the log through
 * ErrorLogSources lambdas over its own fields, so a test sets a field, calls LogEvent, LogNote or
 * LogWrite, and reads the whole file back. A VirtualClock is advanced by hand, so each expected
 * timestamp follows from the Advance calls made before it. The EL, ELR and ELO commands set the
 * log mode, and the next event or write brings the file into line with it. Other tests cover CSV
 * quoting, the CM17A column texts, the section writer, open and write failures reported through
 * the shared error record, and switching from a second thread.
 */
#include "app/error_log.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/command_handler.h"
#include "support/error_record.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;

// The column names; every file the log creates starts with this line, while an existing file only
// gets records appended.
constexpr const char* kHeaderLine =
    "Date,Time,Day,Type,Port,CM17A Header,CM17A Function,LAN,Internet,Error\n";
// Advance multiplies by this, so Advance(20 * 60) moves the record time from 3:04:05 PM to 3:24:05
// PM.
constexpr int64_t kSecond = 1'000'000;

// Read in binary so line endings are compared exactly as written.
std::string ReadWholeFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The program around the log: a port, the controller's last message and errorFlag, and an
// Internet monitor whose state the test sets.
struct FakeProgram {
  std::string port = "COM3 Auto @4800";
  bool portSelected = true;
  // Header code 6 is "STANDARD_FUNCTION" and function code 2 is "ON", which is what an X10 error
  // record shows in the CM17A columns.
  LastCm17aMessage message{6, 2, 50};
  bool errorFlag = false;
  // With both bits set, a Start record ends in "Up,Up (5)" using the default responding count.
  uint32_t state = kConnectionLanUp | kConnectionInternetUp;
  int responding = 5;
  int schedules = 0;
  int supervisions = 0;
  ResetOutcome nextOutcome = ResetOutcome::kNone;

  ErrorLogSources Sources() {
    ErrorLogSources sources;
    sources.portStatusText = [this] { return port; };
    sources.portSelected = [this] { return portSelected; };
    sources.lastMessage = [this] { return message; };
    // The flag is cleared as it is read, so a test can see whether the log consumed it.
    sources.takeErrorFlag = [this] { return std::exchange(errorFlag, false); };
    sources.connectionState = [this] { return state; };
    sources.lanText = [this] {
      return std::string((state & kConnectionLanUp) != 0 ? "Up" : "Down");
    };
    // The checks run in this order, so "not tested" and "test running" take precedence over the
    // Internet-up bit.
    sources.internetText = [this]() -> std::string {
      if ((state & kConnectionNotTested) != 0) return "?";
      if ((state & kConnectionTestRunning) != 0) return "Test";
      if ((state & kConnectionInternetUp) != 0) return "Up (" + std::to_string(responding) + ")";
      return "Down";
    };
    sources.internetTestRunning = [this] { return (state & kConnectionTestRunning) != 0; };
    sources.scheduleInternetTest = [this] { ++schedules; };
    // Counts the calls and hands out nextOutcome once, after which it reverts to kNone.
    sources.superviseDownTime = [this] {
      ++supervisions;
      return std::exchange(nextOutcome, ResetOutcome::kNone);
    };
    return sources;
  }
};

class ErrorLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearError();
    // The process id and the test name keep concurrent runs and separate tests out of each other's
    // directories; anything left over is removed first.
    directory_ = fs::temp_directory_path() /
                 ("error_log_test_" + std::to_string(::getpid()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(directory_);
    fs::create_directories(directory_);
    path_ = (directory_ / "vantrel_log.csv").string();
    log_ = std::make_unique<ErrorLog>(path_, clock_, dateTime_, program_.Sources());
  }
  void TearDown() override {
    fs::remove_all(directory_);
    ClearError();
  }

  // Parses from position 0 and ignores the new position.
  int32_t Command(const std::string& text) {
    size_t newPosition = 0;
    return log_->ParseLogCommand(text, 0, newPosition);
  }
  void Advance(int64_t seconds) { clock_.Advance(seconds * kSecond); }
  std::string Contents() const { return ReadWholeFile(path_); }

  fs::path directory_;
  std::string path_;
  VirtualClock clock_;  // Friday 4 December 2026, 15:04:05
  DateTimeText dateTime_;
  FakeProgram program_;
  std::unique_ptr<ErrorLog> log_;
};

TEST_F(ErrorLogTest, LoggingOnWithoutAFileWritesHeaderAndStart) {
  // EL only sets the mode; the next LogEvent then writes the header and Start record.
  EXPECT_EQ(Command("EL"), kHandlerTaken);
  EXPECT_FALSE(fs::exists(path_));  // the command only sets the mode
  EXPECT_EQ(log_->LogEvent(kLogTick), 1);
  EXPECT_EQ(Contents(),
            std::string(kHeaderLine) + "12/4/26,3:04:05 PM,Fr,Start,COM3 Auto @4800,,,Up,Up (5)\n");
  // Mode is the requested setting and state is whether the file is actually being logged to; both
  // are 1 once Start is written.
  EXPECT_EQ(log_->LogMode(), 1);
  EXPECT_EQ(log_->LogState(), 1);
}

TEST_F(ErrorLogTest, LoggingOnWithAnExistingFileAppendsOnlyStart) {
  { std::ofstream(path_) << "earlier,line\n"; }
  // The file already exists, so kLogOn appends Start without a header.
  EXPECT_EQ(log_->LogEvent(kLogOn), 1);
  EXPECT_EQ(Contents(), "earlier,line\n12/4/26,3:04:05 PM,Fr,Start,COM3 Auto @4800,,,Up,Up (5)\n");
}

TEST_F(ErrorLogTest, TheExampleRecordsInTheirExactFormat) {
  // Records in this trace: Start, an Info when the Internet bit drops, an Internet Reset for the
  // successful reset, an Info when the Internet comes back with count 4, and an error record with
  // the CM17A columns for the flagged message.
  EXPECT_EQ(log_->LogEvent(kLogOnReset), 1);  // 3:04:05 PM
  Advance(20 * 60);                           // 3:24:05 PM
  program_.state = kConnectionLanUp;          // Internet down
  EXPECT_EQ(log_->LogEvent(kLogTick), 1);
  Advance(10 * 60 + 20);  // 3:34:25 PM
  program_.nextOutcome = ResetOutcome::kSucceeded;
  EXPECT_EQ(log_->LogEvent(kLogTick), 1);
  Advance(40);  // 3:35:05 PM
  program_.state = kConnectionLanUp | kConnectionInternetUp;
  program_.responding = 4;
  EXPECT_EQ(log_->LogEvent(kLogTick), 1);
  Advance(5 * 60);  // 3:40:05 PM: a failed X10 command with a plain message
  ReportMessage("Missing House Code");
  program_.errorFlag = true;
  EXPECT_EQ(log_->LogEvent(kLogTick), 1);
  EXPECT_FALSE(program_.errorFlag);  // read and cleared
  // Twenty seconds later the same message with the flag set again writes nothing.
  Advance(20);                       // the same message painted again: no second record
  program_.errorFlag = true;
  EXPECT_EQ(log_->LogEvent(kLogTick), 1);
  // A message from ReportMessage has no category, so kLogError writes no record for it.
  EXPECT_EQ(log_->LogEvent(kLogError), 1);  // category 0: no error record

  EXPECT_EQ(Contents(), std::string(kHeaderLine) +
                            "12/4/26,3:04:05 PM,Fr,Start,COM3 Auto @4800,,,Up,Up (5)\n"
                            "12/4/26,3:24:05 PM,Fr,Info,COM3 Auto @4800,,,Up,Down\n"
                            "12/4/26,3:34:25 PM,Fr,Internet Reset,COM3 Auto @4800,,,Up,Down\n"
                            "12/4/26,3:35:05 PM,Fr,Info,COM3 Auto @4800,,,Up,Up (4)\n"
                            "12/4/26,3:40:05 PM,Fr,,COM3 Auto @4800,STANDARD_FUNCTION,ON,Up,Up (4),"
                            "Missing House Code\n");
  // One schedule and one supervision per LogEvent call; there were seven calls.
  EXPECT_EQ(program_.schedules, 7);
  EXPECT_EQ(program_.supervisions, 7);
}

TEST_F(ErrorLogTest, TwentyFourHourClockInTheTimeColumn) {
  // With the 24-hour flag the Time column becomes 15:04:05 instead of 3:04:05 PM.
  dateTime_.SetFlags(kDateTimeFlagsDT24);
  log_->LogEvent(kLogOn);
  EXPECT_EQ(Contents(),
            std::string(kHeaderLine) + "12/4/26,15:04:05,Fr,Start,COM3 Auto @4800,,,Up,Up (5)\n");
}

// A note (the start-up's word on the frames' timing) is an Info record with the state and the
// note in the Error column; while logging is off it is dropped, and a log switched on by EL
// gets its header and Start first.
TEST_F(ErrorLogTest, NoteIsAnInfoRecordOnlyWhileLogging) {
  // Still answers 1 while logging is off, though nothing is written.
  EXPECT_EQ(log_->LogNote("frames at normal priority"), 1);
  EXPECT_FALSE(fs::exists(path_));
  EXPECT_EQ(Command("EL"), kHandlerTaken);
  // The note holds a comma, so CsvField puts it in quotes.
  EXPECT_EQ(log_->LogNote("frames at normal priority (refused: x, y)"), 1);
  EXPECT_EQ(Contents(), std::string(kHeaderLine) +
                            "12/4/26,3:04:05 PM,Fr,Start,COM3 Auto @4800,,,Up,Up (5)\n"
                            "12/4/26,3:04:05 PM,Fr,Info,COM3 Auto @4800,,,Up,Up (5),"
                            "\"frames at normal priority (refused: x, y)\"\n");
}

TEST_F(ErrorLogTest, TheSameBodyTwiceInARowIsWrittenOnce) {
  // Two kLogError events one second apart with the same body give one record. The next error, two
  // seconds after Start, has a different category and text, so it is written, with its inner
  // quotes doubled.
  log_->LogEvent(kLogOn);
  ReportError(ErrorCategory::ComPort, "Unable to Open COM3");
  EXPECT_EQ(log_->LogEvent(kLogError), 1);
  Advance(1);
  EXPECT_EQ(log_->LogEvent(kLogError), 1);
  ClearError();
  ReportError(ErrorCategory::TaggedFile, "Unable to Open Input File: \"x.txt\"");
  Advance(1);
  log_->LogEvent(kLogError);
  EXPECT_EQ(Contents(), std::string(kHeaderLine) +
                            "12/4/26,3:04:05 PM,Fr,Start,COM3 Auto @4800,,,Up,Up (5)\n"
                            "12/4/26,3:04:05 PM,Fr,Com Port Error,COM3 Auto @4800,,,Up,Up (5),"
                            "Unable to Open COM3\n"
                            "12/4/26,3:04:07 PM,Fr,Tagged File Error,COM3 Auto @4800,,,Up,Up (5),"
                            "\"Unable to Open Input File: \"\"x.txt\"\"\"\n");
}

TEST_F(ErrorLogTest, DeviceCategoryErrorGetsTheCm17aColumns) {
  // With the device name set, a Device error's type reads "CM17A Error", and message {4, 4, 60}
  // fills the columns with STANDARD_ADDRESS and DIM 60.
  SetDeviceName("CM17A");
  log_->LogEvent(kLogOn);
  program_.message = {4, 4, 60};
  ReportError(ErrorCategory::Device, "No answer");
  log_->LogEvent(kLogError);
  EXPECT_NE(Contents().find(
                ",Fr,CM17A Error,COM3 Auto @4800,STANDARD_ADDRESS,DIM 60,Up,Up (5),No answer\n"),
            std::string::npos)
      << Contents();
}

TEST_F(ErrorLogTest, RestartWhileOnTruncatesWithoutAStopRecord) {
  log_->LogEvent(kLogOn);
  Advance(60);
  ReportError(ErrorCategory::ComPort, "Unable to Open COM3");
  log_->LogEvent(kLogError);
  ClearError();
  Advance(60);
  // ELR sets mode 2, and the next tick empties the file: the earlier Com Port record is gone, no
  // Stop is written, and a fresh header and Start at 3:06:05 PM follow.
  EXPECT_EQ(Command("ELR"), kHandlerTaken);
  EXPECT_EQ(log_->LogMode(), 2);
  EXPECT_EQ(log_->LogEvent(kLogTick), 1);
  EXPECT_EQ(Contents(),
            std::string(kHeaderLine) + "12/4/26,3:06:05 PM,Fr,Start,COM3 Auto @4800,,,Up,Up (5)\n");
  Advance(60);
  // Switching off writes a Stop with the current time and sets the state to 0.
  log_->LogEvent(kLogOff);
  EXPECT_EQ(Contents(), std::string(kHeaderLine) +
                            "12/4/26,3:06:05 PM,Fr,Start,COM3 Auto @4800,,,Up,Up (5)\n"
                            "12/4/26,3:07:05 PM,Fr,Stop,COM3 Auto @4800,,,Up,Up (5)\n");
  EXPECT_EQ(log_->LogState(), 0);
}

TEST_F(ErrorLogTest, FileThatCannotBeOpenedIsTriedAgainAtTheNextEvent) {
  // A directory at the log's path makes the open fail: LogEvent answers 0, the mode stays 1 and
  // the state 0, so the open is retried at later events.
  fs::create_directories(path_);  // the log's name is taken by a directory
  EXPECT_EQ(log_->LogEvent(kLogOn), 0);
  EXPECT_EQ(PendingError().text, " Failed Error Log File Open: " + path_);
  EXPECT_EQ(log_->LogMode(), 1);
  EXPECT_EQ(log_->LogState(), 0);

  // The failure joins a message that is pending.
  ClearError();
  ReportMessage("Invalid command: \"xyz\"");
  Advance(20);
  EXPECT_EQ(log_->LogEvent(kLogTick), 0);
  // The open-failure text is appended to the pending message instead of replacing it.
  EXPECT_EQ(PendingError().text, "Invalid command: \"xyz\" Failed Error Log File Open: " + path_);

  ClearError();
  fs::remove(path_);
  Advance(20);
  // Once the path is free, the retry writes the header and a Start stamped with the retry's time,
  // 40 seconds after the first attempt.
  EXPECT_EQ(log_->LogEvent(kLogTick), 1);
  EXPECT_EQ(Contents(),
            std::string(kHeaderLine) + "12/4/26,3:04:45 PM,Fr,Start,COM3 Auto @4800,,,Up,Up (5)\n");
}

// A link in the log's place is never written through: neither the file it points to nor
// what a restart (ELR) would empty.
TEST_F(ErrorLogTest, LinkInTheLogsPlaceIsNotFollowed) {
  // Both the plain on and the on-with-reset event refuse a symlink at the log path; the target
  // keeps its text and the state stays 0.
  for (const int32_t kind : {kLogOn, kLogOnReset}) {
    SCOPED_TRACE(kind);
    const fs::path target = directory_ / "precious.txt";
    { std::ofstream(target) << "kept\n"; }
    fs::remove(path_);
    fs::create_symlink(target, path_);
    ClearError();
    EXPECT_EQ(log_->LogEvent(kind), 0);
    EXPECT_EQ(PendingError().text, " Failed Error Log File Open: " + path_);
    EXPECT_EQ(ReadWholeFile(target), "kept\n");
    EXPECT_EQ(log_->LogState(), 0);
  }
}

// A full disk: the failure is reported once, not at every record, and the records are
// written once writing works again.
TEST_F(ErrorLogTest, FailedWritesAreReportedOnce) {
  // Writes to /dev/full fail with "No space left on device"; systems without it skip the test.
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  ErrorLog full("/dev/full", clock_, dateTime_, program_.Sources());
  EXPECT_EQ(full.LogEvent(kLogOn), 0);
  EXPECT_EQ(PendingError().text,
            " Failed Error Log File Write: /dev/full: No space left on device");
  ClearError();
  Advance(20);
  // Further failed writes and ticks answer 0 but leave no new pending error.
  EXPECT_EQ(full.LogWrite("MQTT,,,,,,MQTT: connecting\n"), 0);
  EXPECT_EQ(full.LogEvent(kLogTick), 0);
  EXPECT_FALSE(PendingError().Pending()) << PendingError().text;
  EXPECT_EQ(full.LogState(), 0);  // still to be switched on when writes work
}

// A record written right after EL, before the next tick (an MQTT status line), comes after
// the header and the Start record, not in the header's place.
TEST_F(ErrorLogTest, RecordRightAfterLoggingOnComesAfterHeaderAndStart) {
  ASSERT_EQ(Command("EL"), kHandlerTaken);
  // The write after EL answers 1 and first brings out the header and Start. The MQTT line carries
  // the time of this call, not that of the later tick.
  EXPECT_EQ(log_->LogWrite("MQTT,,,,,,MQTT: connecting\n"), 1);
  Advance(20);
  EXPECT_EQ(log_->LogEvent(kLogTick), 1);
  EXPECT_EQ(Contents(), std::string(kHeaderLine) +
                            "12/4/26,3:04:05 PM,Fr,Start,COM3 Auto @4800,,,Up,Up (5)\n"
                            "12/4/26,3:04:05 PM,Fr,MQTT,,,,,,MQTT: connecting\n");
  // Right after ELO: the Stop record, and nothing after it.
  ASSERT_EQ(Command("ELO"), kHandlerTaken);
  // ELO wrote its Stop straight away at 3:04:25 PM, so this later write adds nothing after it.
  EXPECT_EQ(log_->LogWrite("MQTT,,,,,,MQTT: connected\n"), 1);
  EXPECT_EQ(Contents(), std::string(kHeaderLine) +
                            "12/4/26,3:04:05 PM,Fr,Start,COM3 Auto @4800,,,Up,Up (5)\n"
                            "12/4/26,3:04:05 PM,Fr,MQTT,,,,,,MQTT: connecting\n"
                            "12/4/26,3:04:25 PM,Fr,Stop,COM3 Auto @4800,,,Up,Up (5)\n");
  EXPECT_EQ(log_->LogState(), 0);
}

TEST_F(ErrorLogTest, MonitorKeepsRunningWhileTheLogCannotBeWritten) {
  fs::create_directories(path_);
  // The log cannot be opened, yet the tick still schedules and supervises the monitor: two calls
  // each, one for kLogOn and one for the tick.
  log_->LogEvent(kLogOn);
  ClearError();
  program_.state = kConnectionLanUp;
  program_.errorFlag = true;
  ReportMessage("Missing House Code");
  EXPECT_EQ(log_->LogEvent(kLogTick), 0);
  EXPECT_EQ(program_.schedules, 2);
  EXPECT_EQ(program_.supervisions, 2);
  // Because the record could not be written, the error flag is not taken, so the message is
  // recorded once the file opens. The body then holds the joined open-failure text.
  EXPECT_TRUE(program_.errorFlag);  // kept for the record that cannot be written yet

  fs::remove(path_);
  Advance(20);
  EXPECT_EQ(log_->LogEvent(kLogTick), 1);
  EXPECT_EQ(Contents(), std::string(kHeaderLine) +
                            "12/4/26,3:04:25 PM,Fr,Start,COM3 Auto @4800,,,Up,Down\n"
                            "12/4/26,3:04:25 PM,Fr,,COM3 Auto @4800,STANDARD_FUNCTION,ON,Up,Down,"
                            "Missing House Code Failed Error Log File Open: " +
                            path_ + "\n");
}

TEST_F(ErrorLogTest, HeaderThatFailedIsWrittenOnTheRetry) {
  // A log whose directory does not exist yet fails on kLogOn; once the directory appears, the tick
  // writes the header it missed, followed by Start.
  const fs::path inside = directory_ / "later" / "vantrel_log.csv";
  ErrorLog log(inside.string(), clock_, dateTime_, program_.Sources());
  EXPECT_EQ(log.LogEvent(kLogOn), 0);  // its directory does not exist yet
  fs::create_directories(inside.parent_path());
  EXPECT_EQ(log.LogEvent(kLogTick), 1);
  EXPECT_EQ(ReadWholeFile(inside),
            std::string(kHeaderLine) + "12/4/26,3:04:05 PM,Fr,Start,COM3 Auto @4800,,,Up,Up (5)\n");
}

TEST_F(ErrorLogTest, NoPortMeansOfflineAndEmptyCm17aColumns) {
  // With no port selected the port column reads Offline and the CM17A columns stay empty even for
  // a flagged X10 message.
  program_.port = "Offline";
  program_.portSelected = false;
  log_->LogEvent(kLogOn);
  ReportMessage("Missing House Code");
  program_.errorFlag = true;
  log_->LogEvent(kLogTick);
  EXPECT_EQ(Contents(), std::string(kHeaderLine) +
                            "12/4/26,3:04:05 PM,Fr,Start,Offline,,,Up,Up (5)\n"
                            "12/4/26,3:04:05 PM,Fr,,Offline,,,Up,Up (5),Missing House Code\n");
}

TEST_F(ErrorLogTest, LoggingOffTouchesNoFileButKeepsTheMonitorRunning) {
  program_.state = kConnectionLanUp;
  program_.nextOutcome = ResetOutcome::kSucceeded;
  EXPECT_EQ(log_->LogEvent(kLogTick), 1);
  program_.nextOutcome = ResetOutcome::kFailed;
  // Logging is off, so the reset outcome only changes the return value, to 0 when the reset
  // failed.
  EXPECT_EQ(log_->LogEvent(kLogTick), 0);  // a failed reset is a failed event
  EXPECT_EQ(log_->LogEvent(kLogTick), 1);
  EXPECT_EQ(program_.schedules, 3);
  EXPECT_EQ(program_.supervisions, 3);
  // The last logged state is still tracked while no file is written.
  EXPECT_EQ(log_->LastLoggedState(), kConnectionLanUp);
  EXPECT_FALSE(fs::exists(path_));
}

TEST_F(ErrorLogTest, FailedResetIsRecordedAndReported) {
  log_->LogEvent(kLogOn);
  program_.state = kConnectionLanUp;
  program_.nextOutcome = ResetOutcome::kFailed;
  // The failed reset is written as "Internet Reset Failed" and the event answers 0.
  EXPECT_EQ(log_->LogEvent(kLogTick), 0);
  // The reset took the place of the state change, which is recorded at the next tick.
  EXPECT_EQ(log_->LogEvent(kLogTick), 1);
  EXPECT_EQ(Contents(),
            std::string(kHeaderLine) +
                "12/4/26,3:04:05 PM,Fr,Start,COM3 Auto @4800,,,Up,Up (5)\n"
                "12/4/26,3:04:05 PM,Fr,Internet Reset Failed,COM3 Auto @4800,,,Up,Down\n"
                "12/4/26,3:04:05 PM,Fr,Info,COM3 Auto @4800,,,Up,Down\n");
}

TEST_F(ErrorLogTest, StateChangesDuringATestWaitForItsEnd) {
  log_->LogEvent(kLogOn);
  // While a test is running no Info is written; afterwards the state matches Start again, and the
  // changed count alone writes nothing.
  program_.state = kConnectionLanUp | kConnectionTestRunning;
  log_->LogEvent(kLogTick);
  program_.state = kConnectionLanUp | kConnectionInternetUp;
  program_.responding = 3;  // a different count alone is no change of state
  log_->LogEvent(kLogTick);
  EXPECT_EQ(Contents(),
            std::string(kHeaderLine) + "12/4/26,3:04:05 PM,Fr,Start,COM3 Auto @4800,,,Up,Up (5)\n");
}

TEST_F(ErrorLogTest, WithoutAnInternetMonitorTheLogStillWorks) {
  // Without sources the record shows Offline, LAN Down and Internet "?".
  ErrorLog log(path_, clock_, dateTime_);
  EXPECT_EQ(log.LogEvent(kLogOn), 1);
  EXPECT_EQ(log.LogEvent(kLogTick), 1);
  EXPECT_EQ(ReadWholeFile(path_),
            std::string(kHeaderLine) + "12/4/26,3:04:05 PM,Fr,Start,Offline,,,Down,?\n");
}

// Quotes a field only if it holds a comma, a double quote, LF or CR, and doubles any quote inside
// it; an empty text stays empty.
TEST(ErrorLogFieldsTest, CsvFieldsQuoteOnlyWhatNeedsIt) {
  struct Case {
    const char* text;
    const char* field;
  } cases[] = {
      {"", ""},
      {"Up (5)", "Up (5)"},
      {"Missing House Code", "Missing House Code"},
      {"Invalid command: A1, ON", "\"Invalid command: A1, ON\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"two\nlines", "\"two\nlines\""},
      {"cr\rhere", "\"cr\rhere\""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ErrorLog::CsvField(c.text), c.field) << c.text;
}

TEST(ErrorLogFieldsTest, Cm17aColumnTexts) {
  // Only header codes 4 and 6 have names; any other code gives an empty column.
  EXPECT_EQ(ErrorLog::Cm17aHeaderText(4), "STANDARD_ADDRESS");
  EXPECT_EQ(ErrorLog::Cm17aHeaderText(6), "STANDARD_FUNCTION");
  EXPECT_EQ(ErrorLog::Cm17aHeaderText(0), "");
  EXPECT_EQ(ErrorLog::Cm17aHeaderText(5), "");
  const char* functions[] = {"ALL_MODULES_OFF", "ALL_LIGHTS_ON",  "ON",     "OFF", "DIM 30",
                             "BRIGHT 30",       "ALL_LIGHTS_OFF", "UNKNOWN"};
  // Codes 4 and 5 append the value passed (here 30); 7 and anything outside 0 to 7 give UNKNOWN.
  for (int32_t code = 0; code < 8; ++code)
    EXPECT_EQ(ErrorLog::Cm17aFunctionText(code, 30), functions[code]) << code;
  EXPECT_EQ(ErrorLog::Cm17aFunctionText(-1, 30), "UNKNOWN");
}

TEST_F(ErrorLogTest, CommaInAMessageStaysInItsColumn) {
  log_->LogEvent(kLogOn);
  ReportError(ErrorCategory::TaggedFile, "Invalid command: \"A1, ON\"");
  log_->LogEvent(kLogError);
  const std::string contents = Contents();
  const std::string last = contents.substr(contents.rfind("12/4/26"));
  EXPECT_EQ(last,
            "12/4/26,3:04:05 PM,Fr,Tagged File Error,COM3 Auto @4800,,,Up,Up (5),"
            "\"Invalid command: \"\"A1, ON\"\"\"\n");
}

// Keywords match in any letter case, and the last one parsed sets the mode. newPosition ends past
// the consumed keywords, separators and comment: "  ELR ; ELO" stops at 11, its full length. "EL
// A1 ON" stops at 3, before A1.
TEST_F(ErrorLogTest, LogCommands) {
  struct Case {
    const char* text;
    int32_t result;
    int32_t mode;    // logMode afterwards, starting from 0
    size_t stopsAt;  // newPosition
  } cases[] = {
      {"EL", 3, 1, 2},           {"el", 3, 1, 2},
      {"ELR", 3, 2, 3},          {"ELO", 3, 0, 3},
      {"  ELR ; ELO", 3, 0, 11}, {"EL // with a comment", 3, 1, 20},
      {"ELR;", 3, 2, 4},         {"EL A1 ON", 3, 1, 3},
      {"ELX", 0, 0, 0},        // a keyword followed by other text has no effect
      {"EL ELX A1", 3, 1, 5},  // stops at the X that follows the passed-over EL
      {"DT12", 0, 0, 0},         {"", 0, 0, 0},
  };
  for (const Case& c : cases) {
    ErrorLog log(path_, clock_, dateTime_);
    // Starts at 99 so the checks show every parse writes the position, including 0 when nothing
    // matched.
    size_t newPosition = 99;
    EXPECT_EQ(log.ParseLogCommand(c.text, 0, newPosition), c.result) << c.text;
    EXPECT_EQ(log.LogMode(), c.mode) << c.text;
    EXPECT_EQ(newPosition, c.stopsAt) << c.text;
  }
}

TEST_F(ErrorLogTest, SectionWriterSavesRestartAsOn) {
  struct Case {
    const char* command;
    const char* section;
  } cases[] = {
      {"EL", "[LOG_ERRORS]\nEL\n\n"},
      {"ELO", "[LOG_ERRORS]\nELO\n\n"},
      {"ELR", "[LOG_ERRORS]\nEL\n\n"},
  };
  for (const Case& c : cases) {
    // The same log takes each command in turn; ELR is written back as EL.
    Command(c.command);
    std::ostringstream out;
    log_->WriteLogSection(out);
    EXPECT_EQ(out.str(), c.section) << c.command;
  }
}

// A missing file reports File Not Found without calling the opener. Once kLogOn has created the
// file, the opener gets its path, and a false answer from it reports Execute Error Log Failed.
TEST_F(ErrorLogTest, ViewErrorLogOpensAnExistingLog) {
  std::vector<std::string> opened;
  bool openerWorks = true;
  log_->openInDesktop = [&](const std::string& path) {
    opened.push_back(path);
    return openerWorks;
  };
  EXPECT_EQ(log_->ViewErrorLog(), 0);
  EXPECT_EQ(PendingError().text, "File Not Found: \"" + path_ + "\"");
  EXPECT_TRUE(opened.empty());

  ClearError();
  log_->LogEvent(kLogOn);
  EXPECT_EQ(log_->ViewErrorLog(), 1);
  EXPECT_EQ(opened, std::vector<std::string>{path_});
  EXPECT_FALSE(PendingError().Pending());

  openerWorks = false;
  EXPECT_EQ(log_->ViewErrorLog(), 0);
  EXPECT_EQ(PendingError().text, "Execute Error Log Failed: \"" + path_ + "\"");
}

// EL and ELO arrive on the worker thread while the user interface's events write the
// records: every switch is recorded whole, so starts and stops alternate.
class ErrorLogThreadTest : public ErrorLogTest {};

TEST_F(ErrorLogThreadTest, SwitchesFromTheWorkerKeepStartAndStopAlternating) {
  std::atomic<bool> done{false};
  std::thread worker([this, &done] {
    // 401 switches with i from 0 to 400; the even ones are EL, so the last one switches on.
    for (int i = 0; i <= 400; ++i) {  // ends with EL
      size_t newPosition = 0;
      log_->ParseLogCommand(i % 2 == 0 ? "EL" : "ELO", 0, newPosition);
      std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
    done = true;
  });
  // Ticks from this thread race with the switches, so some switches may never reach the file; each
  // one that does must be written whole.
  while (!done) {
    log_->LogEvent(kLogTick);
    clock_.Advance(kSecond);
  }
  worker.join();
  // One more tick after the join lets the final EL take effect, after which mode and state must
  // agree.
  log_->LogEvent(kLogTick);
  EXPECT_EQ(log_->LogMode(), log_->LogState());

  std::istringstream lines(Contents());
  std::string line;
  ASSERT_TRUE(std::getline(lines, line));
  EXPECT_EQ(line + "\n", kHeaderLine);
  bool on = false;
  while (std::getline(lines, line)) {
    size_t typeStart = 0;
    // The Type column starts after the third comma; five characters read "Start" or "Stop," since
    // Stop is one letter shorter.
    for (int comma = 0; comma < 3; ++comma)
      typeStart = line.find(',', typeStart) + 1;
    const std::string type = line.substr(typeStart, 5);
    EXPECT_EQ(type, on ? "Stop," : "Start") << line;
    on = !on;
  }
  // An odd number of records means the last one was a Start, which must match a state of 1.
  EXPECT_EQ(on, log_->LogState() == 1);
}

}  // namespace
}  // namespace vantrel
