/*
 * Tracks whether the LAN is up and the Internet can be reached, and runs the reset protocol once
 * the Internet has been down long enough. A test passes through three steps: LanTestDue or
 * ScheduleInternetTest decides that one is due, StartInternetTest runs the connection check on the
 * first URL, and ConnectionChecked then starts the HTTP requests, whose events OnInternetStatus
 * counts into the connection state. All state sits behind mutex_. testId_ grows on every close, so
 * any callback carrying an older id is dropped. Calls into the check, the probe, the reset hook
 * and the listener are made only after the lock is released.
 */
#include "internet/internet_monitor.h"

#include <utility>

namespace vantrel {
namespace {

// Cuts `text` to at most `room` bytes without splitting a UTF-8 sequence.
std::string CutToRoom(const std::string& text, size_t room) {
  // Text that already fits is returned whole. Otherwise the cut moves back past UTF-8 continuation
  // bytes (10xxxxxx). For example, with room 4, "ab€" (a, b, E2, 82, AC) is cut to "ab", because
  // bytes 4 and 3 are continuation bytes and byte 2 starts the sequence.
  if (text.size() <= room) return text;
  size_t cut = room;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
    --cut;
  return text.substr(0, cut);
}

}  // namespace

const TestUrls& DefaultTestUrls() {
  // The function-local static is built once, on the first call, and every caller shares the same
  // array.
  static const TestUrls kUrls = {"https://www.google.com/", "https://www.wikipedia.org/",
                                 "https://www.microsoft.com/", "https://www.apple.com/",
                                 "https://www.amazon.com/"};
  return kUrls;
}

InternetMonitor::InternetMonitor(Clock& clock, NetworkStatus& network, ConnectionCheck& check,
                                 HttpProbe& probe)
    : clock_(clock), network_(network), check_(check), probe_(probe) {
  settings_.urls = DefaultTestUrls();
}

InternetMonitor::~InternetMonitor() {
  CloseInternetTest();
}

void InternetMonitor::SetResetHook(ResetHook hook) {
  std::lock_guard lock(mutex_);
  resetHook_ = std::move(hook);
}

void InternetMonitor::SetLastLoggedStateListener(std::function<void(uint32_t)> listener) {
  std::lock_guard lock(mutex_);
  lastLoggedStateListener_ = std::move(listener);
}

bool InternetMonitor::NetworkConnected() {
  return network_.IsConnected() && !network_.IsOffline();
}

bool InternetMonitor::LanTestDue() {
  {
    std::lock_guard lock(mutex_);
    if (!settings_.testEnabled) {
      lanTestStamp_ = kNoTickStamp;
      return false;
    }
    // A cleared stamp means no test has run since the last reset of the stamp, so one starts at
    // once. Otherwise a test starts only when the interval has passed. For example, with 60000 ms,
    // a stamp taken at tick T makes each call before T+60000 fall through to the connection
    // comparison below.
    if (lanTestStamp_ == kNoTickStamp ||
        clock_.TickElapsed(lanTestStamp_) >= settings_.testIntervalMs) {
      lanTestStamp_ = clock_.TickNow();
      return true;
    }
  }
  // Between tests only a change of the connection starts one: now, and once more at the
  // next tick (the stamp is cleared).
  const bool connected = network_.IsConnected();
  std::lock_guard lock(mutex_);
  if (connected == lastConnected_) return false;
  lastConnected_ = connected;
  lanTestStamp_ = kNoTickStamp;
  return true;
}

// testId_ is increased even when no test was open, so a connection check that is still pending for
// the previous id is ignored as well. An id is returned only when requests may be running, and the
// caller cancels them after it releases the lock.
std::optional<uint32_t> InternetMonitor::CloseLocked() {
  std::optional<uint32_t> cancel;
  if (testOpen_) {
    cancel = testId_;
    urlResponded_ = {};
    requestOpen_ = {};
    pendingRequests_ = 0;
    respondingCount_ = 0;
  }
  testOpen_ = false;
  ++testId_;
  return cancel;
}

void InternetMonitor::CancelProbe(std::optional<uint32_t> testId) {
  if (testId) probe_.CancelRequests(*testId);
}

void InternetMonitor::CloseInternetTest() {
  // First, so that no outcome of the check arrives while the test is being closed.
  check_.CancelCheck();
  std::optional<uint32_t> cancel;
  {
    std::lock_guard lock(mutex_);
    cancel = CloseLocked();
  }
  CancelProbe(cancel);
}

void InternetMonitor::StartInternetTest() {
  // This is queried before the lock is taken, in keeping with the rule of making no platform calls
  // under mutex_.
  const bool connected = NetworkConnected();
  std::optional<uint32_t> cancel;
  uint32_t testId = 0;
  TestUrls urls;
  {
    std::lock_guard lock(mutex_);
    if (!connected) {
      connectionState_ = settings_.testEnabled ? kStateLanDown : kStateLanDownNotTested;
      return;
    }
    if (!settings_.testEnabled) {
      connectionState_ = kStateLanUpNotTested;
      return;
    }
    cancel = CloseLocked();
    connectionState_ = kStateTesting;
    testId = testId_;
    // The URLs are copied under the lock, and the check's callback captures that copy. A SetUrl
    // made while the test runs therefore does not change this test.
    urls = settings_.urls;
  }
  CancelProbe(cancel);

  // Without a first URL there is nothing to check against; the requests decide.
  if (urls[0].empty()) {
    ConnectionChecked(testId, urls, true);
    return;
  }
  // A check of an earlier test that is still running is dropped by this start.
  check_.StartCheck(
      urls[0], [this, testId, urls](bool reached) { ConnectionChecked(testId, urls, reached); });
}

void InternetMonitor::ConnectionChecked(uint32_t testId, const TestUrls& urls, bool reached) {
  {
    std::lock_guard lock(mutex_);
    // A mismatch means CloseLocked ran after this test started, whether through a close, a restart
    // or the defaults.
    if (testId != testId_) return;  // closed or restarted meanwhile
    if (!reached) {
      connectionState_ = kStateInternetDown;
      return;
    }
    // testOpen_ is set before StartRequests is called, because OnInternetStatus drops every event
    // while it is false, and the probe may report events before StartRequests returns.
    testOpen_ = true;
  }
  const bool started = probe_.StartRequests(
      testId, urls,
      [this](uint32_t id, int32_t index, ProbeEvent event) { OnInternetStatus(id, index, event); });
  if (!started) {
    // The state stays "Test" until the next test.
    std::lock_guard lock(mutex_);
    // testOpen_ is cleared only if no newer test has taken over the id in the meantime.
    if (testId == testId_) testOpen_ = false;
  }
}

bool InternetMonitor::ScheduleInternetTest() {
  if (!LanTestDue()) return false;
  StartInternetTest();
  return true;
}

void InternetMonitor::OnInternetStatus(uint32_t testId, int32_t urlIndex, ProbeEvent event) {
  // Indexes outside the URL array are ignored before the lock is taken.
  if (urlIndex < 0 || urlIndex >= kTestUrlCount) return;
  const auto i = static_cast<size_t>(urlIndex);
  std::lock_guard lock(mutex_);
  if (testId != testId_ || !testOpen_) return;
  // urlResponded_ and requestOpen_ make repeated events for the same URL count only once. For
  // example, with two URLs, both handles created gives a pending count of 2. If both then complete
  // without a response, the count reaches 0 and the state becomes InternetDown. If either URL
  // connects first, the state stays InternetUp.
  switch (event) {
    case ProbeEvent::kConnectedToServer:
    case ProbeEvent::kResponseReceived:
      connectionState_ = kStateInternetUp;
      if (!urlResponded_[i]) {
        urlResponded_[i] = true;
        ++respondingCount_;
      }
      break;
    case ProbeEvent::kHandleCreated:
      if (!requestOpen_[i]) {
        requestOpen_[i] = true;
        ++pendingRequests_;
      }
      break;
    case ProbeEvent::kRequestComplete:
      if (!requestOpen_[i]) break;
      requestOpen_[i] = false;
      if (pendingRequests_ > 0) --pendingRequests_;
      if (pendingRequests_ == 0 && connectionState_ != kStateInternetUp) {
        connectionState_ = kStateInternetDown;
      }
      break;
  }
}

ResetRun InternetMonitor::RunReset(const ResetSettings& settings) {
  ResetHook hook;
  {
    std::lock_guard lock(mutex_);
    // The hook is copied so that it runs without the lock. This lets the hook call back into the
    // monitor, for example ResetFinished, without deadlocking.
    hook = resetHook_;
  }
  // When no hook is set, the reset counts as failed.
  return hook ? hook(settings) : ResetRun::kFailed;
}

DownTimeOutcome InternetMonitor::SuperviseDownTime() {
  bool runReset = false;
  ResetSettings reset;
  {
    std::lock_guard lock(mutex_);
    // The Internet counts as not up when neither the InternetUp bit nor the not-tested bit is set
    // in the state.
    const bool internetNotUp = (connectionState_ & (kInternetUp | kInternetNotTested)) == 0;
    // Without a program or a command there is nothing to run. In that case the down period is not
    // measured, and a TID request stays pending.
    const bool armed = (resetRequested_ || (settings_.downTestEnabled && internetNotUp)) &&
                       (!settings_.reset.program.empty() || !settings_.reset.command.empty());
    if (!armed) {
      downSinceStamp_ = kNoTickStamp;
    } else if (resetRequested_) {
      resetRequested_ = false;
      runReset = true;
    } else if (downSinceStamp_ == kNoTickStamp) {
      downSinceStamp_ = clock_.TickNow();
    } else if (clock_.TickElapsed(downSinceStamp_) >= settings_.downTimeMs) {
      // A new period starts, so the reset repeats while the Internet stays down.
      downSinceStamp_ = clock_.TickNow();
      runReset = true;
    }
    if (runReset) reset = settings_.reset;
  }

  if (runReset) {
    switch (RunReset(reset)) {
      case ResetRun::kSucceeded:
        return DownTimeOutcome::kResetSucceeded;
      case ResetRun::kFailed:
        return DownTimeOutcome::kResetFailed;
      // When the reset was started elsewhere or is busy, nothing is reported now. A later
      // ResetFinished result is picked up below, on this call or a later one.
      case ResetRun::kStarted:
      case ResetRun::kBusy:
        break;
    }
  }
  std::lock_guard lock(mutex_);
  // A finished result is reported once and then cleared.
  const DownTimeOutcome finished = finishedReset_.value_or(DownTimeOutcome::kNone);
  finishedReset_.reset();
  return finished;
}

void InternetMonitor::ResetFinished(int32_t result) {
  std::lock_guard lock(mutex_);
  // Only 1 counts as success, and any other value counts as failure.
  finishedReset_ = result == 1 ? DownTimeOutcome::kResetSucceeded : DownTimeOutcome::kResetFailed;
}

uint32_t InternetMonitor::ConnectionState() const {
  std::lock_guard lock(mutex_);
  return connectionState_;
}

int32_t InternetMonitor::RespondingCount() const {
  std::lock_guard lock(mutex_);
  return respondingCount_;
}

std::string InternetMonitor::InternetStateText() const {
  std::lock_guard lock(mutex_);
  // The state and the count are read under one lock so that the text never mixes two tests.
  return vantrel::InternetStateText(connectionState_, respondingCount_);
}

std::string InternetMonitor::LanText() const {
  return LanStateText(ConnectionState());
}

bool InternetMonitor::InternetTestRunning() const {
  return (ConnectionState() & kInternetTestRunning) != 0;
}

uint32_t InternetMonitor::LastLoggedState() const {
  std::lock_guard lock(mutex_);
  return lastLoggedState_;
}

void InternetMonitor::SetLastLoggedState(uint32_t state) {
  std::lock_guard lock(mutex_);
  lastLoggedState_ = state;
}

InternetSettings InternetMonitor::Settings() const {
  std::lock_guard lock(mutex_);
  return settings_;
}

ResetSettings InternetMonitor::ResetProgramSettings() const {
  std::lock_guard lock(mutex_);
  return settings_.reset;
}

void InternetMonitor::SetInternetDefaults() {
  // This closes the test first, without holding the lock, because CloseInternetTest takes the lock
  // itself.
  CloseInternetTest();
  const bool connected = network_.IsConnected();
  std::function<void(uint32_t)> listener;
  {
    std::lock_guard lock(mutex_);
    settings_.testEnabled = true;
    settings_.downTestEnabled = false;
    resetRequested_ = false;
    settings_.testIntervalMs = kDefaultTestIntervalMs;
    settings_.downTimeMs = kDefaultDownTimeMs;
    lanTestStamp_ = kNoTickStamp;
    downSinceStamp_ = kNoTickStamp;
    // Without a connection, the connection state and the last logged state are left as they are.
    if (connected) {
      connectionState_ = kStateLanUpNotTested;
      lastLoggedState_ = kStateLanUpNotTested;
      listener = lastLoggedStateListener_;
    }
    settings_.urls = DefaultTestUrls();
  }
  // The listener is called outside the lock, so it may read the monitor again.
  if (listener) listener(kStateLanUpNotTested);
}

void InternetMonitor::TurnTestOn() {
  std::lock_guard lock(mutex_);
  settings_.testEnabled = true;
  lanTestStamp_ = kNoTickStamp;
}

void InternetMonitor::TurnTestOff() {
  {
    std::lock_guard lock(mutex_);
    settings_.testEnabled = false;
    settings_.downTestEnabled = false;
  }
  CloseInternetTest();
  // Because testEnabled is already false, this only sets the not-tested LAN state and starts
  // nothing.
  StartInternetTest();  // shows the test as off
  std::lock_guard lock(mutex_);
  // With the stamp cleared, turning the test on again makes it run at the first tick.
  lanTestStamp_ = kNoTickStamp;
}

void InternetMonitor::TurnDownTestOn() {
  std::lock_guard lock(mutex_);
  settings_.testEnabled = true;
  settings_.downTestEnabled = true;
  lanTestStamp_ = kNoTickStamp;
}

void InternetMonitor::TurnDownTestOff() {
  std::lock_guard lock(mutex_);
  settings_.downTestEnabled = false;
  downSinceStamp_ = kNoTickStamp;
}

void InternetMonitor::SetTestInterval(int32_t milliseconds, bool turnTestOn) {
  std::lock_guard lock(mutex_);
  // The value is stored as given. The seconds limits are not applied here.
  settings_.testIntervalMs = milliseconds;
  if (turnTestOn) {
    settings_.testEnabled = true;
    lanTestStamp_ = kNoTickStamp;
  }
}

void InternetMonitor::SetDownTime(int32_t milliseconds) {
  std::lock_guard lock(mutex_);
  settings_.downTimeMs = milliseconds;
}

void InternetMonitor::SetUrl(int32_t index, const std::string& url) {
  // An index outside the URL array leaves the URLs unchanged.
  if (index < 0 || index >= kTestUrlCount) return;
  std::lock_guard lock(mutex_);
  settings_.urls[static_cast<size_t>(index)] = CutToRoom(url, kMaxInternetTextBytes);
}

void InternetMonitor::SetResetProgram(const std::string& text) {
  std::lock_guard lock(mutex_);
  settings_.reset.program = CutToRoom(text, kMaxInternetTextBytes);
}

void InternetMonitor::SetResetCommand(const std::string& text) {
  std::lock_guard lock(mutex_);
  settings_.reset.command = CutToRoom(text, kMaxInternetTextBytes);
}

void InternetMonitor::SetResetKeys(const std::string& text) {
  std::lock_guard lock(mutex_);
  settings_.reset.keys = CutToRoom(text, kMaxInternetTextBytes);
}

void InternetMonitor::RequestReset() {
  std::lock_guard lock(mutex_);
  resetRequested_ = true;
}

void InternetMonitor::ClearResetRequest() {
  std::lock_guard lock(mutex_);
  resetRequested_ = false;
}

bool InternetMonitor::ResetRequested() const {
  std::lock_guard lock(mutex_);
  return resetRequested_;
}

int32_t InternetMonitor::PendingRequests() const {
  std::lock_guard lock(mutex_);
  return pendingRequests_;
}

int32_t InternetMonitor::LanTestStamp() const {
  std::lock_guard lock(mutex_);
  return lanTestStamp_;
}

int32_t InternetMonitor::DownSinceStamp() const {
  std::lock_guard lock(mutex_);
  return downSinceStamp_;
}

uint32_t InternetMonitor::CurrentTestId() const {
  std::lock_guard lock(mutex_);
  return testId_;
}

}  // namespace vantrel
