#include "cm17a/x10_command_language.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "x10_command_fixture.h"

namespace vantrel {
namespace {

using Kind = SimulatedEventKind;
using Frames = std::vector<std::string>;

using X10ParseTest = X10CommandFixture;

// Commands refused while parsing: the message word for word, the errorFlag, and nothing on
// the air (a command is parsed completely before its first message).
TEST_F(X10ParseTest, RefusedCommandsReportTheirMessageAndSendNothing) {
  struct Case {
    const char* line;
    int32_t result;
    const char* message;
  };
  const Case cases[] = {
      {"A1 c2 on", -2, "House Code Change Requires a Function in between: A->C: \"A1 c2 on\""},
      {"A1,B2 ON", -2, "House Code Change Requires a Function in between: A->B: \"A1,B2 ON\""},
      {"A1 ON A2 B3 ON", -2,
       "House Code Change Requires a Function in between: A->B: \"A1 ON A2 B3 ON\""},
      {"A17 ON", -2, "Invalid Device Code [1-16]: 17: \"A17 ON\""},
      {"A99999999999 ON", -2, "Invalid Device Code [1-16]: 2147483647: \"A99999999999 ON\""},
      {"A1-", -2, "Missing Device Code: \"A1-\""},
      {"A1,,2 ON", -2, "Missing Device Code: \"A1,,2 ON\""},
      {"A1", -2, "Missing X10 Function: \"A1\""},
      {"A1 DIM=", -2, "Missing Dim/Bright[0-100]: \"A1 DIM=\""},
      {"A1 DIM 150", -2, "Invalid Dim/Bright[0-100]: 150: \"A1 DIM 150\""},
      {"DIM 101", -2, "Invalid Dim/Bright[0-100]: 101"},
      {"DB", -2, "Missing Dim/Bright Value"},
      {"DB 101", -2, "Invalid Dim/Bright[0-100]: 101"},
      {"DB -1", -2, "Invalid Dim/Bright[0-100]: -1"},
      {"HD", -2, "Missing House Code"},
      {"HD Q", -2, "Invalid House Code[A-P]: Q"},
      {"BAUD=9600", -2, "Invalid BAUD Rate: 9600"},
      {"BAUD", -2, "Invalid BAUD Rate: 0"},
      {"Kitchen: A1 B2", 0, "Group House Code Change Not Allowed: A->B: \"Kitchen: A1 B2\""},
      // A house alone takes AL, ALO, AMO, DIM and BRT; ON and OFF need a unit.
      {"B0 ON", -2, "Invalid Device Code [1-16]: 0: \"B0 ON\""},
      {"a0 off", -2, "Invalid Device Code [1-16]: 0: \"a0 off\""},
      {"1 C0", -2, "Invalid Device Code [1-16]: 0: \"1 C0\""},
      {"0 P0", -2, "Invalid Device Code [1-16]: 0: \"0 P0\""},
      {"A1 ON B0 OFF", -2, "Invalid Device Code [1-16]: 0: \"A1 ON B0 OFF\""},
      {"Porch: A0 on", 0, "Invalid Device Code [1-16]: 0: \"Porch: A0 on\""},
  };
  // The address last switched is what a refused ON or OFF used to switch.
  ASSERT_EQ(Run("A1 ON"), 3);
  for (const Case& each : cases) {
    SCOPED_TRACE(each.line);
    ClearError();
    controller.errorFlag = false;
    device.ClearRecords();
    EXPECT_EQ(Run(each.line), each.result);
    EXPECT_EQ(Error(), each.message);
    EXPECT_TRUE(controller.errorFlag);
    EXPECT_TRUE(device.Frames().empty());
    EXPECT_EQ(groups.Count(), 0);
  }
}

// Settings keywords take effect without a frame; numbers are C literals (0x hex, 0 octal).
TEST_F(X10ParseTest, SettingsKeywords) {
  EXPECT_EQ(Run("BAUD = 4800"), 3);
  EXPECT_EQ(Run("DB=30%"), 3);
  EXPECT_EQ(controller.dimBrightDefault, 30);
  EXPECT_EQ(Run("DB 0x20"), 3);
  EXPECT_EQ(controller.dimBrightDefault, 32);
  EXPECT_EQ(Run("DB 010"), 3);
  EXPECT_EQ(controller.dimBrightDefault, 8);
  EXPECT_EQ(Run("HD=c"), 3);
  EXPECT_EQ(controller.defaultHouseCode, HouseCodeOfLetter('C'));
  EXPECT_EQ(Run("HD B DB 40 WAIT 1 DLY 1 DELAY 1 BAUD 4800"), 3);
  EXPECT_EQ(controller.defaultHouseCode, HouseCodeOfLetter('B'));
  EXPECT_EQ(controller.dimBrightDefault, 40);
  // None of these needs the port: an Auto port stays closed.
  EXPECT_TRUE(device.Events().empty());
  EXPECT_EQ(Run("CM11A"), 3);
  EXPECT_EQ(controller.deviceType, kDeviceCM11A);
  EXPECT_EQ(Run("cm17a"), 3);
  EXPECT_EQ(controller.deviceType, kDeviceCM17A);
  EXPECT_TRUE(device.Frames().empty());
  EXPECT_FALSE(PendingError().Pending());
}

// The handler stops at text that is not its own and leaves it to the interpreter.
TEST_F(X10ParseTest, StopsAtForeignText) {
  struct Case {
    const char* line;
    int32_t result;
    size_t stoppedAt;
  };
  const Case cases[] = {
      {"EU1=http://example.org/", 0, 0},  // not a group definition: the Internet handler's
      {"IT", 0, 0},
      {"  ; // just a comment", 0, 21},
      {"A1 ON EU1=http://example.org/", 3, 6},
      {"A1 ON ; x", 3, 8},
      {"\x80\xff\xfe", 0, 0},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.line);
    EXPECT_EQ(Run(each.line), each.result);
    EXPECT_EQ(stoppedAt, each.stoppedAt);
    EXPECT_FALSE(PendingError().Pending()) << Error();
  }
  EXPECT_EQ(groups.Count(), 0);
}

TEST_F(X10ParseTest, NulBytesAreNotCommands) {
  const std::string line("A1 ON\0A2 ON", 11);
  EXPECT_EQ(Run(line), 3);
  EXPECT_EQ(stoppedAt, 5u);
  EXPECT_EQ(FrameCommands(), Frames{"A1 ON"});
}

// Lines of any content, up to the longest a line buffer holds, end without a crash or a
// hang, and the handler never reports a position past the line.
TEST_F(X10ParseTest, ArbitraryLinesEnd) {
  const std::vector<std::string> pieces = {
      "A1",  "a16",     "P0",     "C2,3",  "-",    ",",    " ",           "ON",  "off",
      "DIM", "brt",     "BRIGHT", "AL",    "ALO",  "AMO",  "50",          "%",   "=",
      "0x",  "08",      "1",      "0",     ";",    "//",   ":",           "Lab", "DB",
      "HD",  "WAIT",    "DELAY",  "-9",    "\x80", "\xff", "99999999999", "Q",   "B7-3",
      "\t",  "Lab: C2", "CM11A",  "CM17A", "BAUD", "4800", "dly"};
  std::mt19937 random(12345);
  for (int round = 0; round < 400; ++round) {
    std::string line;
    const size_t count = 1 + random() % 12;
    for (size_t i = 0; i < count; ++i)
      line += pieces[random() % pieces.size()];
    size_t position = 0;
    ClearError();
    const int32_t result = language.ParseCM17ACommand(line, 0, position);
    EXPECT_LE(position, line.size()) << line;
    EXPECT_TRUE(result == 0 || result == 3 || result == -2) << line;
  }

  std::string longest;
  while (longest.size() + 6 <= kMaxCommandTextLength)
    longest += "A1-16 ";
  longest.resize(kMaxCommandTextLength, 'x');
  ClearError();
  EXPECT_EQ(Run(longest), -2);
  EXPECT_EQ(stoppedAt, longest.size());
  // The message quotes the command as far as the error record holds it.
  EXPECT_EQ(Error().rfind("Missing X10 Function: \"A1-16 A1-16", 0), 0u) << Error();
}

using X10FrameTest = X10CommandFixture;

TEST_F(X10FrameTest, RangesSelectTheSameUnitsSentInX10CodeOrder) {
  const Frames expected = {"A13 OFF", "A11 OFF", "A9 OFF", "A14 OFF", "A12 OFF", "A10 OFF"};
  for (const char* line : {"A9-A14 OFF", "A9-14 OFF", "A14-9 OFF", "a9,10-12 A13,a14 off"}) {
    SCOPED_TRACE(line);
    device.ClearRecords();
    EXPECT_EQ(Run(line), 3);
    EXPECT_EQ(FrameCommands(), expected);
  }
}

TEST_F(X10FrameTest, SeveralUnitsOfOneCommand) {
  EXPECT_EQ(Run("A1 A2 A3 ON"), 3);
  EXPECT_EQ(FrameCommands(), (Frames{"A3 ON", "A1 ON", "A2 ON"}));
  device.ClearRecords();
  EXPECT_EQ(Run("a1 on c2 on"), 3);
  EXPECT_EQ(FrameCommands(), (Frames{"A1 ON", "C2 ON"}));
}

TEST_F(X10FrameTest, ACommandIsParsedWholeBeforeItsFirstFrame) {
  EXPECT_EQ(Run("A1 ON A2 B3 ON"), -2);
  EXPECT_TRUE(device.Frames().empty());
  // The port opened for the line is closed again.
  EXPECT_EQ(EventKinds(), (std::vector<Kind>{Kind::kOpened, Kind::kClosed}));
  EXPECT_FALSE(port.IsOpen());
}

// DIM and BRT after addresses first switch those units on (that selects a dimmer), then
// send their series for the house of the last one. Lines are run in order on one fixture.
TEST_F(X10FrameTest, DimAndBrightActOnTheUnitsNamed) {
  // `before`, `count` times `frame`, then `after`.
  auto series = [](Frames before, size_t count, const std::string& frame, const Frames& after) {
    before.insert(before.end(), count, frame);
    before.insert(before.end(), after.begin(), after.end());
    return before;
  };
  struct Case {
    const char* line;
    Frames frames;
  };
  const Case cases[] = {
      {"A3 DIM 20; A4 ON", series({"A3 ON"}, 5, "A DIM", {"A4 ON"})},
      {"A5 on A2 dim 60 A6 off", series({"A5 ON", "A2 ON"}, 13, "A DIM", {"A6 OFF"})},
      // Units go out in X10-code order: unit 5 before unit 2.
      {"C2,5 DIM 40%", series({"C5 ON", "C2 ON"}, 9, "C DIM", {})},
      {"B4 BRT 10", series({"B4 ON"}, 3, "B BRT", {})},
      {"A1 ON; B3 BRIGHT 0", {"A1 ON", "B3 ON", "B BRT"}},
      // Nothing queued at the DIM: it dims the unit just switched, as before.
      {"A1 ON DIM 40", series({"A1 ON"}, 9, "A DIM", {})},
      {"C7 OFF; DIM 0; BRT 5", {"C7 OFF", "C DIM", "C BRT", "C BRT"}},
      // Lines without DIM or BRT are unchanged.
      {"A1 ON", {"A1 ON"}},
      {"A9-14 OFF", {"A13 OFF", "A11 OFF", "A9 OFF", "A14 OFF", "A12 OFF", "A10 OFF"}},
      {"A0 AL", {"A AL"}},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.line);
    device.ClearRecords();
    EXPECT_EQ(Run(each.line), 3);
    EXPECT_EQ(FrameCommands(), each.frames);
    EXPECT_TRUE(controller.pendingAddresses.empty());
    EXPECT_FALSE(PendingError().Pending()) << Error();
  }
}

TEST_F(X10FrameTest, DimAndBrightPercents) {
  EXPECT_EQ(Run("A2 DIM"), 3);  // the default, 50 after start
  EXPECT_EQ(CountFrames("A DIM"), 11u);
  device.ClearRecords();
  EXPECT_EQ(Run("A2 DIM 30%"), 3);
  EXPECT_EQ(controller.dimBrightDefault, 30);
  EXPECT_EQ(CountFrames("A DIM"), 7u);
  device.ClearRecords();
  EXPECT_EQ(Run("A2 BRIGHT=0x0"), 3);
  EXPECT_EQ(controller.dimBrightDefault, 0);
  EXPECT_EQ(FrameCommands(), (Frames{"A2 ON", "A BRT"}));
  device.ClearRecords();
  // BRT skips a '%' only right after its number, DIM also after white space.
  EXPECT_EQ(Run("C5 ON BRT 100% DIM 10 %"), 3);
  EXPECT_EQ(CountFrames("C BRT"), 21u);
  EXPECT_EQ(CountFrames("C DIM"), 3u);
  EXPECT_EQ(controller.dimBrightDefault, 10);
}

TEST_F(X10FrameTest, StandaloneFunctionsActOnTheCurrentAddress) {
  EXPECT_EQ(Run("A5 OFF"), 3);
  device.ClearRecords();
  EXPECT_EQ(Run("ON"), 3);
  EXPECT_EQ(Run("1"), 3);
  EXPECT_EQ(Run("0"), 3);
  EXPECT_EQ(Run("Off"), 3);
  EXPECT_EQ(FrameCommands(), (Frames{"A5 ON", "A5 ON", "A5 OFF", "A5 OFF"}));
  device.ClearRecords();
  // "1 A6" is ON for the addresses that follow.
  EXPECT_EQ(Run("1 A6 0 C7"), 3);
  EXPECT_EQ(FrameCommands(), (Frames{"A6 ON", "C7 OFF"}));
  device.ClearRecords();
  EXPECT_EQ(Run("ALO; AL; AMO"), 3);
  EXPECT_EQ(FrameCommands(), (Frames{"C ALO", "C AL", "C AMO"}));
}

TEST_F(X10FrameTest, HouseWideFunctionsUseTheNamedHouse) {
  EXPECT_EQ(Run("A1 ON"), 3);
  device.ClearRecords();
  EXPECT_EQ(Run("B0 AL"), 3);
  EXPECT_EQ(Run("p0 amo"), 3);
  // Units given with AL are not addressed: the frame is house-wide.
  EXPECT_EQ(Run("C1-3 ALO"), 3);
  EXPECT_EQ(FrameCommands(), (Frames{"B AL", "P AMO", "C ALO"}));
  EXPECT_TRUE(controller.pendingAddresses.empty());
}

TEST_F(X10FrameTest, DelayWaitsBetweenFramesInOneHandlerCall) {
  EXPECT_EQ(Run("C2 on delay 3000 c2 off"), 3);
  EXPECT_EQ(FrameCommands(), (Frames{"C2 ON", "C2 OFF"}));
  // After the power-down (0.5 ms): up to the next millisecond edge (0.5 ms), then 3000 ms.
  const int64_t poweredDown = EventTime(Kind::kPoweredDown);
  const int64_t poweredUpAgain = EventTime(Kind::kPoweredUp, 1);
  EXPECT_EQ(poweredUpAgain - poweredDown, 500 + 500 + 3'000'000);
  EXPECT_EQ(EventKinds().front(), Kind::kOpened);
  EXPECT_EQ(EventKinds().back(), Kind::kClosed);
}

TEST_F(X10FrameTest, MillisecondAndMicrosecondWaits) {
  struct Case {
    const char* line;
    int64_t startMicroseconds;  // within its millisecond
    int64_t waitedMicroseconds;
  };
  const Case cases[] = {
      {"DELAY 70000", 250, 750 + 59'999'000},  // next edge, then at most 59999 ms
      {"DELAY 0", 250, 750},
      {"DELAY=20", 0, 1'000 + 20'000},
      {"DLY 3000", 999, 1 + 3'000'000},
      {"DELAY -500", 0, 500'000},  // no edge: from the current millisecond
      {"DELAY -500", 300, 499'700},
      {"DELAY -2147483648", 0, 59'999'000},
      {"DELAY 99999999999", 0, 1'000 + 59'999'000},
      {"DELAY", 400, 600},
      {"WAIT 1500", 123, 1'500},
      {"WAIT=0x10", 0, 16},
      {"WAIT -5", 0, 0},
      {"WAIT", 0, 0},
  };
  // A stop query that is never true changes no wait by a microsecond.
  int queries = 0;
  for (bool withStopQuery : {false, true}) {
    if (withStopQuery) {
      language.SetStopQuery([&queries] {
        ++queries;
        return false;
      });
    }
    for (const Case& each : cases) {
      SCOPED_TRACE(std::string(each.line) + (withStopQuery ? " (stop query)" : ""));
      clock.Advance(1'000'000 - clock.NowMicroseconds() % 1'000'000 + each.startMicroseconds);
      const int64_t before = clock.NowMicroseconds();
      EXPECT_EQ(Run(each.line), 3);
      EXPECT_EQ(clock.NowMicroseconds() - before, each.waitedMicroseconds);
    }
  }
  EXPECT_GT(queries, 0);
  EXPECT_TRUE(device.Events().empty());
}

// A close request cuts DELAY, DLY and WAIT short: the wait ends soon after the request
// instead of running out, and the handler returns normally.
TEST_F(X10FrameTest, WaitsEndEarlyOnAStopRequest) {
  struct Case {
    const char* line;
    int64_t stopAfterMicroseconds;  // from the start of the command
    int64_t fullMicroseconds;       // the wait without a stop
  };
  const Case cases[] = {
      {"DELAY 3000", 1'000'000, 1'000 + 3'000'000},
      {"DLY 70000", 20'000'000, 1'000 + 59'999'000},
      {"DELAY -3000", 0, 3'000'000},
      {"WAIT 2000000", 500'000, 2'000'000},
  };
  // Within one check of the stop: the wait looks at the request every 50 ms.
  constexpr int64_t kCheckInterval = 50'000;
  int64_t stopAt = 0;
  language.SetStopQuery([&] { return clock.NowMicroseconds() >= stopAt; });
  for (const Case& each : cases) {
    SCOPED_TRACE(each.line);
    clock.Advance(1'000'000 - clock.NowMicroseconds() % 1'000'000);
    const int64_t before = clock.NowMicroseconds();
    stopAt = before + each.stopAfterMicroseconds;
    EXPECT_EQ(Run(each.line), 3);
    const int64_t waited = clock.NowMicroseconds() - before;
    EXPECT_GE(waited, each.stopAfterMicroseconds);
    EXPECT_LE(waited, each.stopAfterMicroseconds + kCheckInterval);
    EXPECT_LT(waited, each.fullMicroseconds);
  }
  // A stop that comes during the line ends it before its next frame, not after the rest of
  // the line: the wait ends early and nothing more is sent.
  device.ClearRecords();
  ClearError();
  language.SetStopQuery([&] { return !FrameCommands().empty(); });  // once a frame went out
  const int64_t before = clock.NowMicroseconds();
  EXPECT_LT(Run("C2 on delay 3000 c2 off"), 0);
  EXPECT_LT(clock.NowMicroseconds() - before, 1'000'000);
  EXPECT_EQ(FrameCommands(), (Frames{"C2 ON"}));
  EXPECT_EQ(PendingError().text, "Execution Terminated");
}

// More than 16 address commands go out in batches of 16: the first batch is sent before
// the rest is parsed, so a fault in the 17th leaves the first 16 sent.
TEST_F(X10FrameTest, LongLinesRunInBatchesOfSixteen) {
  std::string line;
  Frames expected;
  for (int unit = 1; unit <= 16; ++unit) {
    line += "A" + std::to_string(unit) + " ON ";
    expected.push_back("A" + std::to_string(unit) + " ON");
  }
  EXPECT_EQ(Run(line + "B3 OFF"), 3);
  expected.push_back("B3 OFF");
  EXPECT_EQ(FrameCommands(), expected);

  device.ClearRecords();
  expected.pop_back();
  EXPECT_EQ(Run(line + "B17 OFF"), -2);
  EXPECT_EQ(Error(), "Invalid Device Code [1-16]: 17: \"B17 OFF\"");
  EXPECT_EQ(FrameCommands(), expected);
}

TEST_F(X10FrameTest, AutoModeOpensOnceAroundALine) {
  EXPECT_EQ(Run("A1 ON; A2 OFF"), 3);
  EXPECT_EQ(FrameCommands(), (Frames{"A1 ON", "A2 OFF"}));
  const std::vector<Kind> kinds = EventKinds();
  EXPECT_EQ(std::count(kinds.begin(), kinds.end(), Kind::kOpened), 1);
  EXPECT_EQ(kinds.back(), Kind::kClosed);
  EXPECT_FALSE(port.IsOpen());
  // 10 ms after the close before the handler returns.
  EXPECT_EQ(clock.NowMicroseconds() - EventTime(Kind::kClosed), 10'000);

  // A command of another handler still opens and closes the port, and is not taken.
  device.ClearRecords();
  EXPECT_EQ(Run("IT"), 0);
  EXPECT_EQ(EventKinds(), (std::vector<Kind>{Kind::kOpened, Kind::kClosed}));

  // A port held open (Open mode) is left open.
  device.ClearRecords();
  ASSERT_TRUE(port.OpenComPort());
  EXPECT_EQ(Run("A1 OFF"), 3);
  EXPECT_TRUE(port.IsOpen());
  const std::vector<Kind> held = EventKinds();
  EXPECT_EQ(std::count(held.begin(), held.end(), Kind::kClosed), 0);
}

TEST_F(X10FrameTest, AFailedCloseFailsTheLine) {
  device.SetCloseFault(true);
  EXPECT_EQ(Run("A1 ON"), -2);
  EXPECT_EQ(Error(), "Failed to Close COM 99");
  EXPECT_EQ(PendingError().title, "Com Port Error");
  EXPECT_EQ(FrameCommands(), Frames{"A1 ON"});
  EXPECT_TRUE(port.IsOpen());
  device.SetCloseFault(false);
}

// An absent Auto port: the handler tries to open it (10 attempts 100 ms apart, 20 in
// simple mode), then the first message tries again and reports.
TEST_F(X10FrameTest, AnAbsentPortIsWaitedForOnceByTheLine) {
  port.SelectPort(7);
  for (int32_t simple : {0, 1}) {
    SCOPED_TRACE(simple);
    ClearError();
    controller.simpleFlags = simple;
    const int64_t before = clock.NowMicroseconds();
    EXPECT_EQ(Run("A1 ON"), -2);
    EXPECT_EQ(clock.NowMicroseconds() - before, 2 * (10 + 10 * simple) * 100'000);
    EXPECT_EQ(Error(), "Failed to Open COM 7: Failed to Write CM17A Standard Address: A1");
  }
}

TEST_F(X10FrameTest, OfflineCommandsAreRefusedByTheController) {
  port.SelectPort(0);
  EXPECT_EQ(Run("A1 ON"), -2);
  EXPECT_EQ(Error(), "Offline: Command Ignored: Failed to Write CM17A Standard Address: A1");
  EXPECT_TRUE(controller.errorFlag);
  ClearError();
  EXPECT_EQ(Run("ALO"), -2);
  EXPECT_EQ(Error(), "Offline: Command Ignored: Failed to Write CM17A Standard Function: ALO");
  EXPECT_TRUE(device.Events().empty());
}

TEST_F(X10FrameTest, ListNumbersAndSeparators) {
  EXPECT_EQ(Run("12. A1 ON;A2 OFF // A3 ON"), 3);
  EXPECT_EQ(FrameCommands(), (Frames{"A1 ON", "A2 OFF"}));
}

// A line copied from the group listing defines its group wherever it stands, as the same
// line of the settings file does; a group named like a list number keeps its name.
TEST_F(X10FrameTest, ListNumbersBeforeDefinitions) {
  struct Case {
    const char* line;
    int32_t result;
    const char* stored;
  };
  const Case cases[] = {
      {"12. Den2: A6", 0, "Den2: A6"},
      {"  3: Den3: A7", 0, "Den3: A7"},
      {"A1 ON; 12. Den4: A8", 3, "Den4: A8"},
      {"A1 ON 7. Den5: A9", 3, "Den5: A9"},
      {"G: A1", 0, "G: A1"},
      {"G3: A2", 0, "G3: A2"},
      {"12: A3", 0, "12: A3"},
      {"1. 12: A4", 0, "12: A4"},
      {"T1. M: A5", 0, "M: A5"},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.line);
    groups.ClearGroups();
    EXPECT_EQ(Run(each.line), each.result);
    EXPECT_EQ(groups.Groups(), std::vector<std::string>{each.stored});
    EXPECT_EQ(stoppedAt, std::string_view(each.line).size());
    EXPECT_FALSE(PendingError().Pending()) << Error();
  }
}

}  // namespace
}  // namespace vantrel
