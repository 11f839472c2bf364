// The Internet monitor: whether the LAN is up and the Internet can be reached (up to five
// test URLs), and how long it has been down, so that the reset protocol can bring the
// modem back. It has no thread or timer of its own: the error log's 20-second tick drives
// it (ScheduleInternetTest, SuperviseDownTime), the connection check and the HTTP probe
// complete each test on their own threads (ConnectionChecked, OnInternetStatus), and the
// [INTERNET] commands change it from the command worker. One mutex guards all of it; no
// platform call is made while it is held, and no call waits on the network.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "internet/connection_check.h"
#include "internet/connection_state.h"
#include "internet/http_probe.h"
#include "internet/network_status.h"
#include "support/clock.h"

namespace vantrel {

// Limits of the settings and the longest text a setting keeps, in bytes.
inline constexpr int32_t kMinTestIntervalSeconds = 30;
inline constexpr int32_t kMaxTestIntervalSeconds = 120;
inline constexpr int32_t kMinDownTimeMinutes = 5;
inline constexpr int32_t kMaxDownTimeMinutes = 60;
inline constexpr size_t kMaxInternetTextBytes = 8195;

inline constexpr int32_t kDefaultTestIntervalMs = 60'000;
inline constexpr int32_t kDefaultDownTimeMs = 600'000;

// Five well-known public sites' home pages.
const TestUrls& DefaultTestUrls();

// What the reset protocol needs: the program (IDP), its command line or this program's
// own command text (IDC), and the keystrokes (IDK).
struct ResetSettings {
  std::string program;
  std::string command;
  std::string keys;
};

// Every setting of the monitor, as the [INTERNET] writer and the setup dialog read them.
struct InternetSettings {
  bool testEnabled = true;
  int32_t testIntervalMs = kDefaultTestIntervalMs;
  bool downTestEnabled = false;
  int32_t downTimeMs = kDefaultDownTimeMs;
  TestUrls urls;
  ResetSettings reset;
};

enum class DownTimeOutcome { kNone, kResetSucceeded, kResetFailed };

// How a reset request was carried out by the reset hook.
enum class ResetRun {
  kFailed,     // ran here and failed
  kSucceeded,  // ran here and succeeded
  kStarted,    // runs elsewhere; its result arrives through ResetFinished
  kBusy,       // a reset is already running; this one was not started
};

class InternetMonitor {
 public:
  // Runs (or starts) the reset protocol with a snapshot of the reset settings. Called by
  // SuperviseDownTime on its caller's thread, without the monitor's lock.
  using ResetHook = std::function<ResetRun(const ResetSettings& settings)>;

  // The settings start at their defaults and the state at 0 (LAN and Internet down);
  // SetInternetDefaults is the program's first call.
  InternetMonitor(Clock& clock, NetworkStatus& network, ConnectionCheck& check, HttpProbe& probe);
  // Closes a running test. The check and the probe must outlive the monitor.
  ~InternetMonitor();
  InternetMonitor(const InternetMonitor&) = delete;
  InternetMonitor& operator=(const InternetMonitor&) = delete;

  void SetResetHook(ResetHook hook);
  // Told the value whenever SetInternetDefaults sets the last logged state, so the error
  // log can keep its own copy.
  void SetLastLoggedStateListener(std::function<void(uint32_t)> listener);

  // --- The tick (user interface thread) ---
  // True when a URL test should start now (interval passed, test never run, or the LAN
  // connection changed since the last look).
  bool LanTestDue();
  // Sets the state for the LAN and the test switch and, when both allow, starts a URL
  // test: the forced connection check and, once it has passed, the requests. Returns
  // without waiting for either; the state shows "Test" meanwhile.
  void StartInternetTest();
  // Cancels a running test (its check and its requests) and forgets it.
  void CloseInternetTest();
  // if LanTestDue() then StartInternetTest(); true when a test was started.
  bool ScheduleInternetTest();
  // Measures the down time and runs the reset protocol when it is due (or was requested
  // with TID). Also reports the result of a reset that finished elsewhere since the last
  // call.
  DownTimeOutcome SuperviseDownTime();
  // The result (1 success, 0 failure) of a reset that the hook started elsewhere.
  void ResetFinished(int32_t result);

  // --- The probe's notifications (any thread) ---
  void OnInternetStatus(uint32_t testId, int32_t urlIndex, ProbeEvent event);

  // --- What the status bar, the toolbar and the error log read (cheap) ---
  uint32_t ConnectionState() const;
  int32_t RespondingCount() const;
  std::string InternetStateText() const;
  std::string LanText() const;
  bool InternetTestRunning() const;
  // The state as the error log last recorded it.
  uint32_t LastLoggedState() const;
  void SetLastLoggedState(uint32_t state);

  // --- Settings (the [INTERNET] commands and the setup dialog; any thread) ---
  InternetSettings Settings() const;
  ResetSettings ResetProgramSettings() const;
  // DIU and the dialog's defaults button: closes the test, switches the test on and the
  // down test off, drops a reset request, restores interval, down time and the five URLs,
  // clears the stamps, and with a network connection shows 0x11 (also as the last logged
  // state). The reset program, command and keys stay.
  void SetInternetDefaults();
  // IT, the dialog's check box going on: the test is on and runs at the next tick.
  void TurnTestOn();
  // ITO, the dialog's check box going off: both tests off, the test closed, the state
  // shows the test as off at once.
  void TurnTestOff();
  // IDT without a value, the dialog's down-test box going on: the down test and the test
  // are on.
  void TurnDownTestOn();
  // IDTO, the dialog's down-test box going off: no down period is measured.
  void TurnDownTestOff();
  // IT#: the interval, and the test on. The dialog's up-down sets only the interval.
  void SetTestInterval(int32_t milliseconds, bool turnTestOn);
  void SetDownTime(int32_t milliseconds);
  // Texts longer than kMaxInternetTextBytes are cut (never inside a UTF-8 sequence).
  void SetUrl(int32_t index, const std::string& url);
  void SetResetProgram(const std::string& text);
  void SetResetCommand(const std::string& text);
  void SetResetKeys(const std::string& text);
  // TID: the reset runs at the next tick once a program or command is set.
  void RequestReset();
  void ClearResetRequest();
  bool ResetRequested() const;

  // For the tests and the dialog.
  int32_t PendingRequests() const;
  int32_t LanTestStamp() const;
  int32_t DownSinceStamp() const;
  uint32_t CurrentTestId() const;

 private:
  // The outcome of test `testId`'s connection check: a reachable server starts the
  // requests, else the Internet is down. Ignored once the test is closed.
  void ConnectionChecked(uint32_t testId, const TestUrls& urls, bool reached);
  // Forgets the current test; the id of a test whose requests must be cancelled, if any.
  std::optional<uint32_t> CloseLocked();
  void CancelProbe(std::optional<uint32_t> testId);
  bool NetworkConnected();
  ResetRun RunReset(const ResetSettings& settings);

  Clock& clock_;
  NetworkStatus& network_;
  ConnectionCheck& check_;
  HttpProbe& probe_;

  mutable std::mutex mutex_;  // everything below
  ResetHook resetHook_;
  std::function<void(uint32_t)> lastLoggedStateListener_;

  InternetSettings settings_;

  uint32_t connectionState_ = kStateLanDown;
  int32_t respondingCount_ = 0;
  std::array<bool, kTestUrlCount> urlResponded_{};
  std::array<bool, kTestUrlCount> requestOpen_{};
  int32_t pendingRequests_ = 0;
  bool testOpen_ = false;  // requests may be running for testId_
  uint32_t testId_ = 0;    // grows with every close, so late events of a test are ignored
  int32_t lanTestStamp_ = kNoTickStamp;
  bool lastConnected_ = false;
  int32_t downSinceStamp_ = kNoTickStamp;
  bool resetRequested_ = false;
  uint32_t lastLoggedState_ = 0;
  std::optional<DownTimeOutcome> finishedReset_;
};

}  // namespace vantrel
