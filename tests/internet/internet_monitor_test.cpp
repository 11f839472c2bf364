/*
 * Exercises InternetMonitor against the fakes. A test starts with a forced check of the first URL,
 * and only a passing check starts the probe's requests, whose per-URL events then decide Up, Down
 * or Test. A check outcome or a probe event that belongs to a test that was closed or replaced
 * must change nothing. LanTestDue and ScheduleInternetTest are driven by a VirtualClock that
 * advances one 20 s tick at a time. The DownTimeTest fixture adds SuperviseDownTime after each
 * scheduled test, to see when the reset hook runs and what each tick reports.
 */
#include "internet/internet_monitor.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "monitor_fakes.h"
#include "support/clock.h"

namespace vantrel {
namespace {

using ::testing::ElementsAre;

// Every DueTicks and Tick step advances the clock by this amount, so tick n stands at 20·n
// seconds.
constexpr int64_t kTickMicroseconds = 20'000'000;  // the error log's heartbeat

class InternetMonitorTest : public ::testing::Test {
 protected:
  // Each test starts from the default settings: test on, 60 s interval, 600 s down time and the
  // default URLs.
  InternetMonitorTest() { monitor.SetInternetDefaults(); }

  // Starts a test that gets past the forced check and creates a request per non-empty URL.
  void StartWithRequests() {
    // The fake check answers at once with reachable, which is true by default, so the probe starts
    // inside this call and the Emit calls below reach that start's sink.
    monitor.StartInternetTest();
    const TestUrls urls = monitor.Settings().urls;
    for (int32_t i = 0; i < kTestUrlCount; ++i) {
      // Only non-empty URLs get kHandleCreated; with the defaults all five do, which is why
      // PendingRequests reads 5 afterwards.
      if (!urls[static_cast<size_t>(i)].empty()) probe.Emit(i, ProbeEvent::kHandleCreated);
    }
  }

  VirtualClock clock;
  FakeNetworkStatus network;
  FakeConnectionCheck check;
  FakeHttpProbe probe;
  // Declared after the fakes it refers to, so they are built before it and destroyed after it.
  InternetMonitor monitor{clock, network, check, probe};
};

TEST_F(InternetMonitorTest, StartShowsLanAndTestSwitchBeforeAnyRequest) {
  struct Case {
    bool connected;
    bool offline;
    bool testOn;
    uint32_t state;
    const char* lan;
    const char* internet;
  };
  // Every row but the last has the LAN down (not connected, or connected but offline) or the test
  // off, so no row reaches the check or the probe, which the two checks after the loop rely on.
  const Case cases[] = {
      {false, false, true, 0x00, "Down", "Down"}, {false, false, false, 0x10, "Down", "?"},
      {true, true, true, 0x00, "Down", "Down"},   {true, true, false, 0x10, "Down", "?"},
      {true, false, false, 0x11, "Up", "?"},
  };
  for (const Case& c : cases) {
    network.connected = c.connected;
    network.offline = c.offline;
    // Defaults are set again for each row so that the previous row's TurnTestOff does not carry
    // over.
    monitor.SetInternetDefaults();
    if (!c.testOn) monitor.TurnTestOff();
    monitor.StartInternetTest();
    EXPECT_EQ(monitor.ConnectionState(), c.state) << c.connected << c.offline << c.testOn;
    EXPECT_EQ(monitor.LanText(), c.lan);
    EXPECT_EQ(monitor.InternetStateText(), c.internet);
  }
  EXPECT_TRUE(check.Checked().empty());
  EXPECT_EQ(probe.StartCount(), 0u);
}

TEST_F(InternetMonitorTest, FailedForcedCheckIsDownWithoutOpeningAnyUrl) {
  check.reachable = false;
  monitor.StartInternetTest();
  EXPECT_EQ(monitor.ConnectionState(), kStateInternetDown);
  EXPECT_EQ(monitor.InternetStateText(), "Down");
  // Only the first URL is checked; the probe never starts, so no request goes to any URL.
  EXPECT_THAT(check.Checked(), ElementsAre(DefaultTestUrls()[0]));
  EXPECT_EQ(probe.StartCount(), 0u);
}

TEST_F(InternetMonitorTest, TheStartReturnsWhileTheCheckRunsAndItsOutcomeDecidesLater) {
  // With held, the start returns while the check is still open, and the state shows Test
  // meanwhile.
  check.held = true;
  monitor.StartInternetTest();
  EXPECT_TRUE(check.Open());
  EXPECT_EQ(monitor.InternetStateText(), "Test");
  EXPECT_EQ(probe.StartCount(), 0u);
  ASSERT_TRUE(check.Finish(true));
  ASSERT_EQ(probe.StartCount(), 1u);
  // The probe gets the id of the test that owns the check, which is how later events are matched
  // to that test.
  EXPECT_EQ(probe.starts[0].testId, monitor.CurrentTestId());
  EXPECT_EQ(probe.starts[0].urls, DefaultTestUrls());

  // The second test's check fails: the text turns Down, and the probe keeps the single start of
  // the first test.
  monitor.StartInternetTest();
  ASSERT_TRUE(check.Finish(false));
  EXPECT_EQ(monitor.InternetStateText(), "Down");
  EXPECT_EQ(probe.StartCount(), 1u);
}

TEST_F(InternetMonitorTest, TheOutcomeOfACheckWhoseTestWasClosedIsIgnored) {
  struct Case {
    const char* what;
    std::function<void()> close;
    const char* internetText;  // what the close itself shows
    int cancels;               // checks it cancelled
  };
  // With held, each start leaves its Done in check.pending. The first three kinds of close call
  // CancelCheck; a next test only overwrites pending through its own StartCheck, so it cancels
  // nothing.
  const Case cases[] = {
      {"close", [this] { monitor.CloseInternetTest(); }, "Test", 1},
      {"test off", [this] { monitor.TurnTestOff(); }, "?", 1},
      {"defaults", [this] { monitor.SetInternetDefaults(); }, "?", 1},
      {"next test", [this] { monitor.StartInternetTest(); }, "Test", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    monitor.SetInternetDefaults();
    check.held = true;
    monitor.StartInternetTest();
    // Copied before the close, since CancelCheck clears pending; calling this copy afterwards
    // imitates an outcome that arrives after its test was closed.
    const ConnectionCheck::Done stale = check.pending;
    ASSERT_TRUE(stale);
    const int cancelsBefore = check.Cancels();
    const size_t startsBefore = probe.StartCount();
    c.close();
    EXPECT_EQ(check.Cancels() - cancelsBefore, c.cancels);
    // Neither outcome may change the text or start the probe, so both leave what the close itself
    // produced.
    stale(false);
    EXPECT_EQ(monitor.InternetStateText(), c.internetText);
    stale(true);
    EXPECT_EQ(probe.StartCount(), startsBefore);
    EXPECT_EQ(monitor.InternetStateText(), c.internetText);
  }
  // The check of the test that replaced the closed one still counts.
  ASSERT_TRUE(check.Finish(true));
  // Every stale outcome in the loop was ignored, so this finish for the "next test" case is the
  // first to start the probe, taking the count from 0 to 1.
  EXPECT_EQ(probe.StartCount(), 1u);
}

TEST_F(InternetMonitorTest, DestroyingTheMonitorCancelsItsCheck) {
  check.held = true;
  {
    // Shares the fixture's fakes, so check.Open reflects this monitor's check; leaving the block
    // must cancel it, which clears pending.
    InternetMonitor other(clock, network, check, probe);
    other.SetInternetDefaults();
    other.StartInternetTest();
    EXPECT_TRUE(check.Open());
  }
  EXPECT_FALSE(check.Open());
}

TEST_F(InternetMonitorTest, ThreeOfFiveAnsweringIsUpThreeAndStaysUpWhenTheOthersFail) {
  StartWithRequests();
  EXPECT_EQ(monitor.ConnectionState(), kStateTesting);
  EXPECT_EQ(monitor.InternetStateText(), "Test");
  // All five default URLs had kHandleCreated, so five requests are outstanding.
  EXPECT_EQ(monitor.PendingRequests(), 5);
  ASSERT_EQ(probe.StartCount(), 1u);
  EXPECT_EQ(probe.starts[0].urls, DefaultTestUrls());

  probe.Answer(1);
  probe.Answer(3);
  probe.Answer(4);
  // Up shows as soon as URLs answer, with the count of answering URLs, before the other requests
  // complete.
  EXPECT_EQ(monitor.InternetStateText(), "Up (3)");
  probe.Emit(0, ProbeEvent::kRequestComplete);
  // The last two complete without a response; pending falls to 0, and with three answers the state
  // is Up rather than Down.
  probe.Emit(2, ProbeEvent::kRequestComplete);
  EXPECT_EQ(monitor.PendingRequests(), 0);
  EXPECT_EQ(monitor.ConnectionState(), kStateInternetUp);
  EXPECT_EQ(monitor.InternetStateText(), "Up (3)");
}

TEST_F(InternetMonitorTest, AUrlIsCountedOnceHoweverOftenItAnswers) {
  StartWithRequests();
  probe.Emit(2, ProbeEvent::kConnectedToServer);
  probe.Emit(2, ProbeEvent::kResponseReceived);
  probe.Emit(2, ProbeEvent::kResponseReceived);
  // Repeated responses from one URL count once, so the count stays at 1.
  EXPECT_EQ(monitor.RespondingCount(), 1);
  EXPECT_EQ(monitor.InternetStateText(), "Up (1)");
}

TEST_F(InternetMonitorTest, NoAnswerWhenTheLastRequestCompletesIsDown) {
  StartWithRequests();
  // Down comes only with the fifth URL's completion. If repeats counted, pending would go 5, 3, 1
  // and reach 0 during URL 2, so Testing would not hold at URL 3.
  for (int32_t i = 0; i < kTestUrlCount; ++i) {
    EXPECT_EQ(monitor.ConnectionState(), kStateTesting);
    probe.Emit(i, ProbeEvent::kRequestComplete);
    probe.Emit(i, ProbeEvent::kRequestComplete);  // a repeated completion counts once
  }
  EXPECT_EQ(monitor.ConnectionState(), kStateInternetDown);
  EXPECT_EQ(monitor.InternetStateText(), "Down");
}

TEST_F(InternetMonitorTest, AllUrlsEmptyStaysTestAndSkipsTheCheck) {
  // With every URL empty, the check is skipped and the probe starts with an all-empty list; no
  // request is created, so nothing ends the test and the state stays Testing.
  for (int32_t i = 0; i < kTestUrlCount; ++i)
    monitor.SetUrl(i, "");
  monitor.StartInternetTest();
  EXPECT_TRUE(check.Checked().empty());
  ASSERT_EQ(probe.StartCount(), 1u);
  EXPECT_EQ(probe.starts[0].urls, TestUrls{});
  EXPECT_EQ(monitor.ConnectionState(), kStateTesting);
  EXPECT_EQ(monitor.InternetStateText(), "Test");
}

TEST_F(InternetMonitorTest, ProbeThatCannotStartLeavesTestUntilTheNextTest) {
  probe.startResult = false;
  StartWithRequests();  // events of a test whose probe failed are not counted
  // This answer reaches the sink of the start that failed, and it must not count.
  probe.Answer(0);
  EXPECT_EQ(monitor.ConnectionState(), kStateTesting);
  probe.startResult = true;
  // Only a test whose start succeeded counts its events.
  StartWithRequests();
  probe.Answer(0);
  EXPECT_EQ(monitor.InternetStateText(), "Up (1)");
}

TEST_F(InternetMonitorTest, EventsOfAClosedTestAreIgnoredAndItsRequestsCancelled) {
  StartWithRequests();
  // Kept by value so that its sink and id can still be used after the next test has replaced it.
  const FakeHttpProbe::Start first = probe.starts[0];
  probe.Answer(0);
  StartWithRequests();  // the next test closes the previous one first
  EXPECT_THAT(probe.Cancels(), ElementsAre(first.testId));
  // Closing the first test dropped its answer from URL 0, so the count starts again at 0.
  EXPECT_EQ(monitor.RespondingCount(), 0);
  EXPECT_EQ(monitor.InternetStateText(), "Test");

  // Events carrying the first test's id must neither raise the count nor lower the second test's
  // five pending requests.
  first.sink(first.testId, 1, ProbeEvent::kResponseReceived);
  for (int32_t i = 0; i < kTestUrlCount; ++i)
    first.sink(first.testId, i, ProbeEvent::kRequestComplete);
  EXPECT_EQ(monitor.ConnectionState(), kStateTesting);
  EXPECT_EQ(monitor.PendingRequests(), 5);

  // Cancels the second test's requests; the answer that follows reaches the latest start's sink,
  // whose test is now closed, so it is ignored.
  monitor.CloseInternetTest();
  EXPECT_EQ(probe.Cancels().size(), 2u);
  probe.Answer(0);
  EXPECT_EQ(monitor.RespondingCount(), 0);
  EXPECT_EQ(monitor.PendingRequests(), 0);
}

TEST_F(InternetMonitorTest, EventsWithAnIndexOutsideTheFiveUrlsAreIgnored) {
  StartWithRequests();
  // Only indexes from 0 to kTestUrlCount − 1 count, so 5 and −1 must not move the state out of
  // Testing.
  probe.Emit(5, ProbeEvent::kResponseReceived);
  probe.Emit(-1, ProbeEvent::kResponseReceived);
  EXPECT_EQ(monitor.ConnectionState(), kStateTesting);
}

// Runs LanTestDue once per tick and returns the ticks (seconds) at which it was due.
std::vector<int> DueTicks(InternetMonitor& monitor, VirtualClock& clock, int ticks,
                          const std::function<void(int second)>& beforeTick = {}) {
  std::vector<int> due;
  // Tick n is reported as 20·n, so the returned values read as seconds from this call's start.
  for (int tick = 0; tick < ticks; ++tick) {
    // Runs before LanTestDue, so a change made here is seen at the same tick.
    if (beforeTick) beforeTick(tick * 20);
    if (monitor.LanTestDue()) due.push_back(tick * 20);
    clock.Advance(kTickMicroseconds);
  }
  return due;
}

TEST_F(InternetMonitorTest, TestIsDueAtTheFirstTickAfterTheInterval) {
  // The first look at the network counts as a change (none was seen before), so the start
  // runs three tests in a row; then the interval applies.
  EXPECT_THAT(DueTicks(monitor, clock, 12), ElementsAre(0, 20, 40, 100, 160, 220));

  // The clock stands 20 s after the test at 220, yet the new tick 0 is due, because the second
  // argument true makes the next tick due. After that, 30 s from 0 falls between ticks 20 and 40,
  // so tests land every 40 s.
  monitor.SetTestInterval(30'000, true);
  EXPECT_THAT(DueTicks(monitor, clock, 9), ElementsAre(0, 40, 80, 120, 160));
}

TEST_F(InternetMonitorTest, ALanChangeStartsATestAtOnceAndAgainAtTheNextTick) {
  DueTicks(monitor, clock, 3);  // past the start
  const std::vector<int> due = DueTicks(monitor, clock, 12, [this](int second) {
    if (second == 80) network.connected = false;  // cable pulled between ticks
  });
  // Counted from the 4th tick (the last test ran one tick earlier): the interval's test at
  // 40, the pulled cable at 80 and the tick after it, then the interval again.
  EXPECT_THAT(due, ElementsAre(40, 80, 100, 160, 220));
}

TEST_F(InternetMonitorTest, NoTestIsDueWhileTheTestIsOff) {
  // While the test is off, no tick is due and the stamp stays unset; TurnTestOn makes a test due
  // at once.
  monitor.TurnTestOff();
  EXPECT_TRUE(DueTicks(monitor, clock, 10).empty());
  EXPECT_EQ(monitor.LanTestStamp(), kNoTickStamp);
  monitor.TurnTestOn();
  EXPECT_TRUE(monitor.LanTestDue());
}

TEST_F(InternetMonitorTest, ScheduleStartsATestOnlyWhenDue) {
  // The first three ticks are due as in the interval test, and each passing check starts the
  // probe, giving three starts.
  EXPECT_TRUE(monitor.ScheduleInternetTest());
  clock.Advance(kTickMicroseconds);
  EXPECT_TRUE(monitor.ScheduleInternetTest());  // the first look at the network
  clock.Advance(kTickMicroseconds);
  EXPECT_TRUE(monitor.ScheduleInternetTest());  // the tick after a change
  EXPECT_EQ(probe.StartCount(), 3u);
  clock.Advance(kTickMicroseconds);
  EXPECT_FALSE(monitor.ScheduleInternetTest());

  clock.Advance(kTickMicroseconds);
  network.connected = false;  // a change: due, and the test finds no network
  EXPECT_TRUE(monitor.ScheduleInternetTest());
  // A due test with no LAN shows LanDown and starts neither the check nor the probe, so the count
  // stays at 3.
  EXPECT_EQ(monitor.ConnectionState(), kStateLanDown);
  EXPECT_EQ(probe.StartCount(), 3u);
  // With false, the new 120 s interval does not force a test. The next tick is due only as the
  // tick after the change, and the one after it falls inside the interval.
  monitor.SetTestInterval(120'000, false);
  clock.Advance(kTickMicroseconds);
  EXPECT_TRUE(monitor.ScheduleInternetTest());
  clock.Advance(kTickMicroseconds);
  EXPECT_FALSE(monitor.ScheduleInternetTest());
}

TEST_F(InternetMonitorTest, DefaultsRestoreSettingsAndShowTheLanUpWithoutTest) {
  uint32_t heard = 0;
  // Records the state handed to the listener when the defaults reset the last logged state.
  monitor.SetLastLoggedStateListener([&](uint32_t state) { heard = state; });
  StartWithRequests();
  monitor.SetTestInterval(45'000, true);
  monitor.TurnDownTestOn();
  monitor.SetDownTime(300'000);
  monitor.SetUrl(2, "http://127.0.0.1:1/");
  monitor.SetResetProgram("/bin/reset-modem");
  monitor.SetResetCommand("-x");
  monitor.SetResetKeys("secret");
  // A pending reset request and a LAN test stamp are set here so that the defaults can be seen
  // clearing them.
  monitor.RequestReset();
  monitor.LanTestDue();

  monitor.SetInternetDefaults();
  // The test settings return to their defaults, while the reset program, command and keys are
  // kept.
  const InternetSettings settings = monitor.Settings();
  EXPECT_TRUE(settings.testEnabled);
  EXPECT_FALSE(settings.downTestEnabled);
  EXPECT_EQ(settings.testIntervalMs, 60'000);
  EXPECT_EQ(settings.downTimeMs, 600'000);
  EXPECT_EQ(settings.urls, DefaultTestUrls());
  EXPECT_EQ(settings.reset.program, "/bin/reset-modem");
  EXPECT_EQ(settings.reset.command, "-x");
  EXPECT_EQ(settings.reset.keys, "secret");
  EXPECT_FALSE(monitor.ResetRequested());
  EXPECT_EQ(monitor.LanTestStamp(), kNoTickStamp);
  EXPECT_EQ(monitor.DownSinceStamp(), kNoTickStamp);
  EXPECT_EQ(monitor.ConnectionState(), kStateLanUpNotTested);
  EXPECT_EQ(monitor.LastLoggedState(), kStateLanUpNotTested);
  EXPECT_EQ(heard, kStateLanUpNotTested);
  EXPECT_EQ(probe.Cancels().size(), 1u);  // the running test was closed

  // Without a network the state and the last logged state stay.
  heard = 0;
  // The test starts while the LAN is still up, so the state is Testing. The defaults, called with
  // the LAN down, keep that state and the logged 0x05, and do not call the listener.
  monitor.StartInternetTest();
  network.connected = false;
  monitor.SetLastLoggedState(0x05);
  monitor.SetInternetDefaults();
  EXPECT_EQ(monitor.ConnectionState(), kStateTesting);
  EXPECT_EQ(monitor.LastLoggedState(), 0x05u);
  EXPECT_EQ(heard, 0u);
}

TEST_F(InternetMonitorTest, TurningTheTestOffShowsItAtOnceAndClosesTheTest) {
  StartWithRequests();
  // One answer makes the state Up before the switch is turned off.
  probe.Answer(0);
  monitor.TurnDownTestOn();
  monitor.TurnTestOff();
  // Turning the test off shows the not-tested state and "?" at once, turns the down test off too,
  // cancels the running requests and clears the LAN test stamp.
  EXPECT_EQ(monitor.ConnectionState(), kStateLanUpNotTested);
  EXPECT_EQ(monitor.InternetStateText(), "?");
  EXPECT_FALSE(monitor.Settings().testEnabled);
  EXPECT_FALSE(monitor.Settings().downTestEnabled);
  EXPECT_EQ(probe.Cancels().size(), 1u);
  EXPECT_EQ(monitor.LanTestStamp(), kNoTickStamp);
}

TEST_F(InternetMonitorTest, SettingTextsAreCutToTheirRoomWithoutSplittingACharacter) {
  // The 9-byte prefix plus kMaxInternetTextBytes − 10 letters make kMaxInternetTextBytes − 1
  // bytes. A two-byte character and one letter follow, for kMaxInternetTextBytes + 2 in all.
  std::string url = "http://x/" + std::string(kMaxInternetTextBytes - 10, 'a') + "\xC3\xA9z";
  ASSERT_EQ(url.size(), kMaxInternetTextBytes + 2);
  monitor.SetUrl(0, url);
  // The stored text ends just before the two-byte character: neither of its bytes is kept, nor the
  // letter after it.
  EXPECT_EQ(monitor.Settings().urls[0], url.substr(0, kMaxInternetTextBytes - 1));
  // Index 7 is outside the URL slots, so the call changes no URL, URL 1 included.
  monitor.SetUrl(7, "ignored");
  EXPECT_EQ(monitor.Settings().urls[1], DefaultTestUrls()[1]);
}

// Down-time supervision: ticks every 20 s with the Internet down.
class DownTimeTest : public InternetMonitorTest {
 protected:
  DownTimeTest() {
    // The hook records when it ran, in whole seconds since the fixture was built, and the settings
    // it received. It returns hookResult so each test can choose how the run went.
    monitor.SetResetHook([this](const ResetSettings& settings) {
      resetTimes.push_back(static_cast<int>((clock.NowMicroseconds() - start) / 1'000'000));
      lastReset = settings;
      return hookResult;
    });
    monitor.SetResetProgram("/usr/bin/reset-modem");
    monitor.SetResetCommand("-telnet gateway");
    monitor.SetResetKeys("admin");
    // Down-time supervision is switched on; the program and command set above are what let a down
    // period be measured.
    monitor.TurnDownTestOn();
  }

  // One tick: the test (if due) and the supervision, as the error log runs them.
  DownTimeOutcome Tick() {
    // Scheduling runs first so that a test due at this tick has set the state before supervision
    // reads it.
    monitor.ScheduleInternetTest();
    // With internetUp, URL 0 answers on the latest probe start, which turns the test just started
    // Up.
    if (internetUp) {
      probe.Emit(0, ProbeEvent::kHandleCreated);
      probe.Emit(0, ProbeEvent::kResponseReceived);
    }
    const DownTimeOutcome outcome = monitor.SuperviseDownTime();
    // The clock advances after supervision, so tick n is observed at 20·n seconds.
    clock.Advance(kTickMicroseconds);
    return outcome;
  }

  std::vector<DownTimeOutcome> Ticks(int count) {
    std::vector<DownTimeOutcome> outcomes;
    for (int i = 0; i < count; ++i)
      outcomes.push_back(Tick());
    return outcomes;
  }

  // The clock reading at construction, which is the zero point for resetTimes.
  int64_t start = clock.NowMicroseconds();
  bool internetUp = false;
  ResetRun hookResult = ResetRun::kSucceeded;
  std::vector<int> resetTimes;
  ResetSettings lastReset;
};

TEST_F(DownTimeTest, ResetRunsAfterTheDownTimeAndRepeatsWhileDown) {
  check.reachable = false;  // every test: Internet down
  // The 62 ticks cover 0 to 1220 s. The period starts at tick 0 and reaches the 600 s down time at
  // tick 30; the reset restarts it, so the next comes at tick 60. The other 60 ticks report kNone.
  const std::vector<DownTimeOutcome> outcomes = Ticks(62);
  // The first tick starts the period; 600 s later (tick 30) the reset runs, then again at
  // tick 60.
  EXPECT_THAT(resetTimes, ElementsAre(600, 1200));
  EXPECT_EQ(outcomes[30], DownTimeOutcome::kResetSucceeded);
  EXPECT_EQ(outcomes[60], DownTimeOutcome::kResetSucceeded);
  EXPECT_EQ(std::count(outcomes.begin(), outcomes.end(), DownTimeOutcome::kNone), 60);
  EXPECT_EQ(lastReset.program, "/usr/bin/reset-modem");
  EXPECT_EQ(lastReset.command, "-telnet gateway");
  EXPECT_EQ(lastReset.keys, "admin");
}

TEST_F(DownTimeTest, ARunningTestAndADownLanCountAsNotUp) {
  // The forced check passes but no URL ever answers: the state stays "Test".
  Ticks(31);
  // Test counts as not up, so the period that started at 0 reaches 600 s at tick 30, the 31st
  // tick.
  EXPECT_THAT(resetTimes, ElementsAre(600));
  EXPECT_EQ(monitor.ConnectionState(), kStateTesting);

  network.connected = false;
  // Ticks 31 to 60 run with no LAN. LanDown also counts as not up, and the period restarted by the
  // first reset reaches 1200 s at tick 60.
  Ticks(30);
  EXPECT_EQ(monitor.ConnectionState(), kStateLanDown);
  EXPECT_THAT(resetTimes, ElementsAre(600, 1200));
}

TEST_F(DownTimeTest, TheInternetComingBackAbandonsThePeriod) {
  check.reachable = false;
  Ticks(20);  // 400 s down
  EXPECT_NE(monitor.DownSinceStamp(), kNoTickStamp);
  internetUp = true;
  check.reachable = true;
  monitor.SetTestInterval(30'000, true);  // a test at the next tick
  Ticks(1);
  EXPECT_EQ(monitor.ConnectionState(), kStateInternetUp);
  // Up at 400 s clears the down-since stamp, so those 400 s are not carried into the next outage.
  EXPECT_EQ(monitor.DownSinceStamp(), kNoTickStamp);

  internetUp = false;
  check.reachable = false;
  Ticks(32);  // a later outage starts from zero: first seen by the test at 440 s
  // The 30 s interval after the test at 400 s makes 440 the first due tick, so the reset comes at
  // 440 + 600 = 1040 s, the last of the 32 ticks running from 420 s, and not at 600 s.
  EXPECT_THAT(resetTimes, ElementsAre(1040));
}

TEST_F(DownTimeTest, NothingIsMeasuredWithoutProgramOrCommandAndTidWaitsForOne) {
  check.reachable = false;
  monitor.SetResetProgram("");
  monitor.SetResetCommand("");
  monitor.RequestReset();
  // Without a program or a command, 40 down ticks (0 to 780 s) measure nothing, and the request
  // keeps waiting.
  Ticks(40);
  EXPECT_TRUE(resetTimes.empty());
  EXPECT_EQ(monitor.DownSinceStamp(), kNoTickStamp);
  EXPECT_TRUE(monitor.ResetRequested());

  monitor.SetResetCommand("A1 OFF");  // a command alone arms it
  // This tick is at 800 s; the request runs the reset here even though no down period was
  // measured.
  EXPECT_EQ(Tick(), DownTimeOutcome::kResetSucceeded);
  EXPECT_THAT(resetTimes, ElementsAre(800));
  EXPECT_FALSE(monitor.ResetRequested());
  EXPECT_EQ(monitor.DownSinceStamp(), kNoTickStamp);  // TID leaves the period alone
}

TEST_F(DownTimeTest, TidRunsTheResetAtTheNextTickEvenWithTheDownTestOff) {
  monitor.TurnDownTestOff();
  monitor.TurnTestOff();
  // With both switches off, only a request runs the reset. Tick 0 has none, the request runs at 20
  // s and its failure is reported once, and the tick at 40 s has nothing left to report.
  EXPECT_EQ(Tick(), DownTimeOutcome::kNone);
  monitor.RequestReset();
  hookResult = ResetRun::kFailed;
  EXPECT_EQ(Tick(), DownTimeOutcome::kResetFailed);
  EXPECT_EQ(Tick(), DownTimeOutcome::kNone);
  EXPECT_THAT(resetTimes, ElementsAre(20));
}

TEST_F(DownTimeTest, AResetRunningElsewhereIsReportedWhenItFinishes) {
  monitor.TurnDownTestOff();
  // With kStarted the run goes on elsewhere, and ticks report nothing until ResetFinished gives
  // the result. Here 0 is reported as failure and, below, 1 as success, each once.
  hookResult = ResetRun::kStarted;
  monitor.RequestReset();
  EXPECT_EQ(Tick(), DownTimeOutcome::kNone);
  EXPECT_EQ(Tick(), DownTimeOutcome::kNone);
  monitor.ResetFinished(0);
  EXPECT_EQ(Tick(), DownTimeOutcome::kResetFailed);
  EXPECT_EQ(Tick(), DownTimeOutcome::kNone);

  hookResult = ResetRun::kBusy;  // another reset is still running: nothing to report
  monitor.RequestReset();
  EXPECT_EQ(Tick(), DownTimeOutcome::kNone);
  monitor.ResetFinished(1);
  EXPECT_EQ(Tick(), DownTimeOutcome::kResetSucceeded);
}

TEST_F(DownTimeTest, NoResetHookMeansTheResetFailed) {
  // An empty hook cannot run the reset, so the requested reset is reported as failed at the first
  // tick.
  monitor.SetResetHook({});
  monitor.RequestReset();
  EXPECT_EQ(Tick(), DownTimeOutcome::kResetFailed);
}

}  // namespace
}  // namespace vantrel
