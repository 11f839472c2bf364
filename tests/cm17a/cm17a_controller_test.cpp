/*
 * Drives Cm17aController against a simulated CM17A on a virtual clock, through the fixture's port
 * and device. An address message only queues its address and powers the device up. A function
 * message then sends one RF frame per queued address, as DTR/RTS line changes, and afterwards
 * makes the last of them the current house and unit. Dim and bright add a series of frames after
 * those ON frames. Time is read from the device's timestamped events and from the clock. The tests
 * also cover refusals when offline or on a line or close fault, the busy count with its hooks, the
 * status line, and open retries on an absent port.
 */
#include "cm17a/cm17a_controller.h"

#include <gtest/gtest.h>

#include "simulated_cm17a_fixture.h"

namespace vantrel {
namespace {

using Kind = SimulatedEventKind;
constexpr SimulatedLine D = SimulatedLine::kDtr;
constexpr SimulatedLine R = SimulatedLine::kRts;

// Holds the kind and time of one event, in microseconds, so whole timelines can be compared with
// ==.
struct TimedKind {
  Kind kind;
  int64_t time;
  bool operator==(const TimedKind&) const = default;
};

std::vector<TimedKind> TimedEvents(const SimulatedCm17a& device) {
  std::vector<TimedKind> events;
  for (const SimulatedEvent& event : device.Events())
    events.push_back({event.kind, event.timeMicroseconds});
  return events;
}

// Lets gtest print a TimedKind, showing the kind as its integer value.
void PrintTo(const TimedKind& event, std::ostream* out) {
  *out << "{" << static_cast<int>(event.kind) << " @" << event.time << "}";
}

using Cm17aControllerTest = SimulatedCm17aFixture;

// The command handler opens an Auto port once for the line and closes it after: "A1 ON".
TEST_F(Cm17aControllerTest, AddressThenOnWithThePortOpenedForTheLine) {
  // A result of 1 means the port is open and stays open for the rest of the test.
  ASSERT_EQ(controller.WaitForComPort(0), 1);
  EXPECT_EQ(SendAddress('A', 1), 0);
  EXPECT_EQ(SendFunction(kOn), 0);
  ASSERT_TRUE(port.ClosePort());

  // Each of the two messages powers up for 25 ms, so the frame starts at 50'000. It takes 690 ms
  // and ends at 740'000. The port closes 500 µs after power-down.
  const std::vector<TimedKind> expected = {
      {Kind::kOpened, 0},
      {Kind::kPoweredUp, 0},
      {Kind::kFrame, 50'000},  // after two power-ups of 25 ms
      {Kind::kPoweredDown, 740'000},
      {Kind::kClosed, 740'500},
  };
  EXPECT_EQ(TimedEvents(device), expected);
  EXPECT_EQ(FrameCommands(), std::vector<std::string>{"A1 ON"});

  std::vector<SimulatedLineChange> changes = device.LineChanges();
  // The line changes split as 2 for the reset, 4 for the two power-ups, 80 for the frame and 2 for
  // the power-down.
  ASSERT_EQ(changes.size(), 2u + 4u + 80u + 2u);
  const std::vector<SimulatedLineChange> head = {
      {0, D, false},     {0, R, false},      // reset after opening
      {0, D, true},      {0, R, true},       // power-up for the address message
      {25'000, D, true}, {25'000, R, true},  // and again for the function message
  };
  EXPECT_EQ(std::vector(changes.begin(), changes.begin() + 6), head);
  const std::vector<SimulatedLineChange> tail = {{740'000, D, false}, {740'000, R, false}};
  EXPECT_EQ(std::vector(changes.end() - 2, changes.end()), tail);

  EXPECT_EQ(controller.writeTimeMs, 690);
  // The total of 715 is the 690 of the write plus one 25 ms power-up.
  EXPECT_EQ(controller.totalTimeMs, 715);
  EXPECT_TRUE(controller.pendingAddresses.empty());
  EXPECT_FALSE(PendingError().Pending());
}

// Without the handler, each message opens and closes the Auto port itself.
TEST_F(Cm17aControllerTest, EachMessageOpensAndClosesAnAutoPort) {
  EXPECT_EQ(SendAddress('A', 1), 0);
  EXPECT_FALSE(port.IsOpen());
  EXPECT_EQ(SendFunction(kOn), 0);
  EXPECT_FALSE(port.IsOpen());

  // The address message opens, powers up for 25 ms and closes without a frame. Its close is
  // followed by a 1 ms settle, so the function message opens at 26'000. Its frame ends at 741'000,
  // and the clock reads 742'000 after the second settle.
  const std::vector<TimedKind> expected = {
      {Kind::kOpened, 0},      {Kind::kPoweredUp, 0},         {Kind::kPoweredDown, 25'000},
      {Kind::kClosed, 25'000}, {Kind::kOpened, 26'000},       {Kind::kPoweredUp, 26'000},
      {Kind::kFrame, 51'000},  {Kind::kPoweredDown, 741'000}, {Kind::kClosed, 741'000},
  };
  EXPECT_EQ(TimedEvents(device), expected);
  EXPECT_EQ(clock.NowMicroseconds(), 742'000);
  EXPECT_EQ(controller.totalTimeMs, 716);
  EXPECT_EQ(FrameCommands(), std::vector<std::string>{"A1 ON"});
}

TEST_F(Cm17aControllerTest, QueuedAddressesAreSwitchedInOrder) {
  ASSERT_EQ(controller.WaitForComPort(0), 1);
  SendAddress('A', 1);
  SendAddress('A', 2);
  // Neither address has been sent yet; both wait for the function.
  EXPECT_EQ(controller.pendingAddresses, (std::deque<std::string>{"A1", "A2"}));
  EXPECT_EQ(SendFunction(kOff), 0);
  EXPECT_EQ(FrameCommands(), (std::vector<std::string>{"A1 OFF", "A2 OFF"}));
  std::vector<DecodedRfFrame> frames = device.Frames();
  // Each ON or OFF frame takes 690 ms, so the second starts 690 ms after the first.
  EXPECT_EQ(frames[1].startMicroseconds - frames[0].startMicroseconds, 690'000);
  EXPECT_TRUE(controller.pendingAddresses.empty());

  // ON alone switches the address last switched.
  EXPECT_EQ(SendFunction(kOn), 0);
  EXPECT_EQ(device.Frames().back().command, "A2 ON");
  // After sending, the current house and unit are those of the last queued address.
  EXPECT_EQ(controller.currentHouse, 'A');
  EXPECT_EQ(controller.currentUnit, 2);
}

// A dimmer is selected by an ON frame for its address; the series then dims that unit, in
// its own house, whatever was switched before.
TEST_F(Cm17aControllerTest, DimmingSwitchesTheQueuedAddressesOnFirst) {
  ASSERT_EQ(controller.WaitForComPort(0), 1);
  for (uint8_t function : {kDim, kBright}) {
    const std::string series = std::string("C ") + std::string(FunctionName(function));
    SCOPED_TRACE(series);
    SendAddress('A', 1);
    SendFunction(kOn);
    device.ClearRecords();
    SendAddress('C', 3);
    SendAddress('C', 4);
    controller.dimBrightDefault = 10;
    // Ten percent yields three frames in the series, following the percent / 5 + 1 rule shown
    // below. The two ON frames come first.
    EXPECT_EQ(SendFunction(function, 'C', DimStepsOfPercent(10)), 0);
    EXPECT_EQ(FrameCommands(),
              (std::vector<std::string>{"C3 ON", "C4 ON", series, series, series}));
    EXPECT_TRUE(controller.pendingAddresses.empty());
    EXPECT_EQ(controller.currentHouse, 'C');
    EXPECT_EQ(controller.currentUnit, 4);
    const std::vector<DecodedRfFrame> frames = device.Frames();
    // The first dim frame follows the C4 ON frame by that frame's 690 ms.
    EXPECT_EQ(frames[2].startMicroseconds - frames[1].startMicroseconds, 690'000);

    // The queue is spent: the next ON is for its own address only.
    device.ClearRecords();
    SendAddress('A', 4);
    EXPECT_EQ(SendFunction(kOn), 0);
    EXPECT_EQ(FrameCommands(), std::vector<std::string>{"A4 ON"});
  }
}

TEST_F(Cm17aControllerTest, ABadQueuedUnitStopsTheDimmingBeforeItsSeries) {
  ASSERT_EQ(controller.WaitForComPort(0), 1);
  // B2 is sent and B17 is refused. B3 stays queued, and no dim series follows.
  controller.pendingAddresses = {"B2", "B17", "B3"};
  EXPECT_EQ(SendFunction(kDim, 'B', DimStepsOfPercent(50)), -2);
  EXPECT_EQ(TakePendingError().text, "Invalid Module number[1-16]: 17");
  EXPECT_EQ(FrameCommands(), std::vector<std::string>{"B2 ON"});
  EXPECT_EQ(controller.pendingAddresses, std::deque<std::string>{"B3"});
}

TEST_F(Cm17aControllerTest, DimAndBrightSendOneFramePerFivePercent) {
  ASSERT_EQ(controller.WaitForComPort(0), 1);
  SendAddress('C', 3);
  SendFunction(kOn);
  // Each pair is a percent and the frame count it gives: percent / 5 + 1, so 4 gives 1, 5 gives 2
  // and 99 gives 20.
  const std::pair<uint8_t, size_t> cases[] = {{0, 1},   {4, 1},   {5, 2},
                                              {50, 11}, {99, 20}, {100, 21}};
  for (uint8_t function : {kDim, kBright}) {
    for (auto [percent, frames] : cases) {
      SCOPED_TRACE(std::string(FunctionName(function)) + " " + std::to_string(percent));
      device.ClearRecords();
      controller.dimBrightDefault = percent;
      // The receiver dims the unit it last switched, so the message's house does not count.
      EXPECT_EQ(SendFunction(function, 'B', DimStepsOfPercent(percent)), 0);
      const std::string expected = std::string("C ") + std::string(FunctionName(function));
      EXPECT_EQ(FrameCommands(), std::vector<std::string>(frames, expected));
      std::vector<DecodedRfFrame> sent = device.Frames();
      for (size_t i = 1; i < sent.size(); ++i)
        EXPECT_EQ(sent[i].startMicroseconds - sent[i - 1].startMicroseconds, 390'000);
      EXPECT_EQ(controller.writeTimeMs, 390);
      // The total is 25 ms of power-up plus 390 ms per frame; for example, 11 frames take 25 +
      // 4290 = 4315.
      EXPECT_EQ(controller.totalTimeMs, static_cast<int32_t>(25 + frames * 390));
    }
  }
}

// "B0 AL" while A1 is the current address lights house B, not house A.
TEST_F(Cm17aControllerTest, HouseWideFunctionsUseTheMessageHouse) {
  ASSERT_EQ(controller.WaitForComPort(0), 1);
  SendAddress('A', 1);
  SendFunction(kOn);
  device.ClearRecords();
  EXPECT_EQ(SendFunction(kAllLightsOn, 'B'), 0);
  EXPECT_EQ(SendFunction(kAllLightsOff, 'P'), 0);
  EXPECT_EQ(SendFunction(kAllUnitsOff, 'J'), 0);
  EXPECT_EQ(FrameCommands(), (std::vector<std::string>{"B AL", "P ALO", "J AMO"}));
  std::vector<DecodedRfFrame> frames = device.Frames();
  // The gap between frames is one 25 ms power-up, one 540 ms house-wide frame and 500 µs.
  EXPECT_EQ(frames[1].startMicroseconds - frames[0].startMicroseconds, 25'000 + 540'000 + 500);
  EXPECT_EQ(controller.writeTimeMs, 540);
  // House-wide functions leave the current address at A1.
  EXPECT_EQ(controller.currentHouse, 'A');
  EXPECT_EQ(controller.currentUnit, 1);
}

TEST_F(Cm17aControllerTest, FunctionsWithoutFrameSendNothing) {
  ASSERT_EQ(controller.WaitForComPort(0), 1);
  // Function 13 and kNoFunction succeed without producing any frame.
  EXPECT_EQ(SendFunction(13), 0);
  EXPECT_EQ(SendFunction(kNoFunction), 0);
  EXPECT_TRUE(device.Frames().empty());
}

TEST_F(Cm17aControllerTest, OfflineRefusesEveryMessage) {
  // Port 0 is offline. Each message is refused before anything reaches the device or the clock.
  port.SelectPort(0);
  struct Case {
    bool address;
    char house;
    int unitOrFunction;
    uint8_t dimSteps;
    const char* error;
  };
  const Case cases[] = {
      {true, 'A', 1, 0, "Offline: Command Ignored: Failed to Write CM17A Standard Address: A1"},
      {true, 'B', 12, 0, "Offline: Command Ignored: Failed to Write CM17A Standard Address: B12"},
      {false, 'A', kOn, 0, "Offline: Command Ignored: Failed to Write CM17A Standard Function: ON"},
      {false, 'A', kDim, 11,
       "Offline: Command Ignored: Failed to Write CM17A Standard Function: DIM 50"},
      {false, 'A', kBright, 22,
       "Offline: Command Ignored: Failed to Write CM17A Standard Function: BRT 100"},
      {false, 'A', kDim, 7,
       "Offline: Command Ignored: Failed to Write CM17A Standard Function: DIM 31"},
      {false, 'A', kAllLightsOff, 0,
       "Offline: Command Ignored: Failed to Write CM17A Standard Function: ALO"},
  };
  for (const Case& c : cases) {
    // The flag is cleared before each case, so each case must set it again on its own.
    controller.errorFlag = false;
    const int32_t result =
        c.address ? SendAddress(c.house, c.unitOrFunction)
                  : SendFunction(static_cast<uint8_t>(c.unitOrFunction), c.house, c.dimSteps);
    EXPECT_EQ(result, -2);
    EXPECT_EQ(TakePendingError().text, c.error);
    EXPECT_TRUE(controller.errorFlag);
    EXPECT_TRUE(controller.openFailed);
  }
  EXPECT_TRUE(device.Events().empty());
  EXPECT_TRUE(controller.pendingAddresses.empty());
  EXPECT_EQ(controller.BusyCount(), 0);
  EXPECT_EQ(clock.NowMicroseconds(), 0);
}

TEST_F(Cm17aControllerTest, FailedCloseIsReportedAndThePortKept) {
  // The address message opens its own port and then fails to close it. The error is reported, and
  // the port stays open. The fault is turned off again at the end of the test.
  device.SetCloseFault(true);
  EXPECT_EQ(SendAddress('A', 1), -2);
  ErrorSnapshot error = TakePendingError();
  EXPECT_EQ(error.text, "Failed to Close COM 99");
  EXPECT_EQ(error.title, "Com Port Error");
  EXPECT_TRUE(port.IsOpen());
  device.SetCloseFault(false);
}

TEST_F(Cm17aControllerTest, RefusedLineChangesFailTheMessage) {
  ASSERT_EQ(controller.WaitForComPort(0), 1);
  // A refused line change fails the address message, and its address is not queued.
  device.SetLineFault(true);
  EXPECT_EQ(SendAddress('A', 1), -2);
  EXPECT_EQ(TakePendingError().text, "Failed to Write CM17A Standard Address: A1");
  EXPECT_TRUE(controller.pendingAddresses.empty());

  EXPECT_EQ(SendFunction(kDim, 'A', 11), -2);
  ErrorSnapshot error = TakePendingError();
  EXPECT_EQ(error.text, "Failed to Write CM17A Standard Function: DIM 50");
  EXPECT_EQ(error.title, "Com Port Error");
  EXPECT_TRUE(device.Frames().empty());
}

TEST_F(Cm17aControllerTest, BadQueuedUnitStopsTheQueue) {
  ASSERT_EQ(controller.WaitForComPort(0), 1);
  // A17 is refused and A2 stays queued. The current unit is expected to end at 1, not at the 5 set
  // here.
  controller.currentUnit = 5;
  controller.pendingAddresses = {"A17", "A2"};
  EXPECT_EQ(SendFunction(kOn), -2);
  EXPECT_EQ(TakePendingError().text, "Invalid Module number[1-16]: 17");
  EXPECT_EQ(controller.currentUnit, 1);
  EXPECT_EQ(controller.pendingAddresses, std::deque<std::string>{"A2"});
  EXPECT_TRUE(device.Frames().empty());
}

TEST_F(Cm17aControllerTest, Cm11aTouchesNoLineAndQueuesNothing) {
  // A CM11A gets one open and one close per message, with no line changes, no queue and no timing.
  // It produces one status line per message.
  controller.deviceType = kDeviceCM11A;
  std::vector<std::string> lines;
  controller.Hooks().statusLine = [&](const std::string& line) { lines.push_back(line); };
  EXPECT_EQ(SendAddress('A', 1), 0);
  EXPECT_EQ(SendFunction(kOn), 0);
  EXPECT_EQ(EventKinds(),
            (std::vector<Kind>{Kind::kOpened, Kind::kClosed, Kind::kOpened, Kind::kClosed}));
  EXPECT_TRUE(device.LineChanges().empty());
  EXPECT_TRUE(controller.pendingAddresses.empty());
  EXPECT_EQ(controller.totalTimeMs, 0);
  EXPECT_EQ(controller.writeTimeMs, 0);
  EXPECT_EQ(lines.size(), 2u);
  EXPECT_EQ(clock.NowMicroseconds(), 2'000);  // the settle after each close
}

TEST_F(Cm17aControllerTest, StatusLineShowsTheMessageWithThePreviousTimes) {
  std::vector<std::string> lines;
  controller.Hooks().statusLine = [&](const std::string& line) { lines.push_back(line); };
  ASSERT_EQ(controller.WaitForComPort(0), 1);
  // Each status line is built when its message is sent and carries the times of the message before
  // it. The ON line shows the address's 0 ms, and the DIM line shows the ON's 715 and 690.
  // StatusLineText afterwards shows the dim series' own 4315 = 25 + 11 × 390.
  SendAddress('B', 12);
  SendFunction(kOn, 'B');
  SendFunction(kDim, 'B', DimStepsOfPercent(30));
  const std::vector<std::string> expected = {
      "CM17A Command: Address: B12: 0ms, Elapsed Times: Write: 0ms Read: 0ms",
      "CM17A Command: Function: ON: 0ms, Elapsed Times: Write: 0ms Read: 0ms",
      "CM17A Command: Function: DIM 31: 715ms, Elapsed Times: Write: 690ms Read: 0ms",
  };
  EXPECT_EQ(lines, expected);
  EXPECT_EQ(controller.StatusLineText(),
            "CM17A Command: Function: DIM 31: 4315ms, Elapsed Times: Write: 390ms Read: 0ms");
  // Type 0 is shown as "None" but keeps the last times.
  controller.message.type = 0;
  EXPECT_EQ(controller.StatusLineText(),
            "CM17A Command: None: 4315ms, Elapsed Times: Write: 390ms Read: 0ms");
}

TEST_F(Cm17aControllerTest, BusyWhileSendingAndHooksOnTheEdges) {
  std::vector<bool> changes;
  std::vector<int32_t> countsSeen;
  // busyChanged fires only when the count leaves 0 and when it returns to 0. The send nested
  // inside the status hook sees a count of 2 and adds no edge.
  controller.Hooks().busyChanged = [&](bool busy) { changes.push_back(busy); };
  controller.Hooks().statusLine = [&](const std::string&) {
    countsSeen.push_back(controller.BusyCount());
    if (countsSeen.size() == 1) SendFunction(kOn);  // a nested send keeps the UI busy
  };
  EXPECT_EQ(SendAddress('A', 1), 0);
  EXPECT_EQ(changes, (std::vector<bool>{true, false}));
  EXPECT_EQ(countsSeen, (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(controller.BusyCount(), 0);

  port.ClosePort();
  // The refused message still raises one busy edge and one free edge.
  port.SelectPort(0);  // a refused message leaves the UI free again too
  EXPECT_EQ(SendAddress('A', 1), -2);
  EXPECT_EQ(changes, (std::vector<bool>{true, false, true, false}));
  EXPECT_EQ(controller.BusyCount(), 0);
}

TEST(Cm17aAbsentPortTest, OpenAttemptsDependOnInstanceAndSimpleMode) {
  struct Case {
    int32_t flags, instance, attempts;
  };
  // Each case gives flags, instance and the expected attempts. The attempts number 10 + 50 ×
  // (instance − 1), plus 10 when flags is 1, and none for instance 0. Each attempt costs 100 ms
  // and one "Waiting for Com" text, which the last check multiplies out.
  const Case cases[] = {{0, 1, 10}, {1, 1, 20}, {0, 2, 60}, {1, 2, 70}, {0, 3, 110}, {0, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "flags " << c.flags << " instance " << c.instance);
    VirtualClock clock(0);
    ComPortList ports(NoSystemPorts());
    AbsentPortOpener opener;
    SerialPort port(ports, opener);
    Cm17aController controller(port, clock);
    int waiting = 0;
    controller.Hooks().statusText = [&](const std::string& text) {
      EXPECT_EQ(text, "Waiting for Com");
      ++waiting;
    };
    port.SelectPort(7);
    controller.instanceNumber = c.instance;
    EXPECT_EQ(controller.WaitForComPort(c.flags), 0);
    EXPECT_EQ(opener.attempts, c.attempts);
    EXPECT_EQ(waiting, c.attempts);
    EXPECT_EQ(clock.NowMicroseconds(), c.attempts * 100'000);
  }
}

TEST(Cm17aAbsentPortTest, MessageToAnAbsentPortFailsAfterItsAttempts) {
  ClearError();
  VirtualClock clock(0);
  ComPortList ports(NoSystemPorts());
  AbsentPortOpener opener;
  SerialPort port(ports, opener);
  Cm17aController controller(port, clock);
  port.SelectPort(7);

  // The command handler tries first, then the message itself.
  EXPECT_EQ(controller.WaitForComPort(controller.simpleFlags), 0);
  EXPECT_EQ(clock.NowMicroseconds(), 1'000'000);
  controller.message.type = kAddressMessage;
  controller.message.houseCode = *HouseCodeOfLetter('A');
  controller.message.unitCode = UnitCodeOfUnit(1);
  EXPECT_EQ(controller.SendCM17AMessage(), -2);
  EXPECT_EQ(opener.attempts, 20);
  EXPECT_EQ(clock.NowMicroseconds(), 2'000'000);
  ErrorSnapshot error = TakePendingError();
  // The text joins the open failure to the write failure it caused.
  EXPECT_EQ(error.text, "Failed to Open COM 7: Failed to Write CM17A Standard Address: A1");
  EXPECT_EQ(error.title, "Com Port Error");
  EXPECT_TRUE(controller.errorFlag);
  EXPECT_TRUE(controller.openFailed);
}

TEST_F(Cm17aControllerTest, WaitForComPortNeedsNoAttemptWhenOpenOrOffline) {
  // A second wait on the open port succeeds without another open. The offline port then succeeds
  // without opening and without moving the clock.
  ASSERT_EQ(controller.WaitForComPort(0), 1);
  EXPECT_EQ(controller.WaitForComPort(0), 1);
  EXPECT_EQ(EventKinds(), std::vector<Kind>{Kind::kOpened});
  port.ClosePort();
  port.SelectPort(0);
  EXPECT_EQ(controller.WaitForComPort(0), 1);
  EXPECT_FALSE(port.IsOpen());
  EXPECT_EQ(clock.NowMicroseconds(), 0);
}

}  // namespace
}  // namespace vantrel
