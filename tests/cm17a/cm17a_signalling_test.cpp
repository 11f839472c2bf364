#include "cm17a/cm17a_signalling.h"

#include <gtest/gtest.h>

#include <sstream>

#include "cm17a/simulated_cm17a.h"
#include "stalling_clock.h"

namespace vantrel {
namespace {

constexpr SimulatedLine D = SimulatedLine::kDtr;
constexpr SimulatedLine R = SimulatedLine::kRts;

class Cm17aSignallingTest : public ::testing::Test {
 protected:
  Cm17aSignallingTest() { port = opener.Open(kSimulatedPortPath, error); }

  SerialDevice* Port() { return port.get(); }
  // Line changes since `from`, with times relative to `origin`.
  std::vector<SimulatedLineChange> ChangesSince(size_t from, int64_t origin) const {
    std::vector<SimulatedLineChange> changes = device.LineChanges();
    changes.erase(changes.begin(), changes.begin() + static_cast<ptrdiff_t>(from));
    for (SimulatedLineChange& change : changes)
      change.timeMicroseconds -= origin;
    return changes;
  }

  VirtualClock clock{0};
  std::ostringstream out;
  SimulatedCm17a device{clock, out};
  SimulatedCm17aOpener opener{device};
  std::string error;
  std::unique_ptr<SerialDevice> port;
};

TEST_F(Cm17aSignallingTest, PowerUpDownAndResetLinesAndWaits) {
  ASSERT_TRUE(ResetCm17a(Port()));
  EXPECT_EQ(clock.NowMicroseconds(), 0);
  ASSERT_TRUE(PowerUpCm17a(Port(), clock));
  EXPECT_EQ(clock.NowMicroseconds(), 25'000);
  EXPECT_TRUE(device.Powered());
  ASSERT_TRUE(PowerDownCm17a(Port(), clock));
  EXPECT_EQ(clock.NowMicroseconds(), 25'500);
  EXPECT_FALSE(device.Powered());

  const std::vector<SimulatedLineChange> expected = {
      {0, D, false}, {0, R, false},      {0, D, true},
      {0, R, true},  {25'000, D, false}, {25'000, R, false},
  };
  EXPECT_EQ(device.LineChanges(), expected);
  std::vector<SimulatedEvent> events = device.Events();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[1].kind, SimulatedEventKind::kPoweredUp);
  EXPECT_EQ(events[1].timeMicroseconds, 0);
  EXPECT_EQ(events[2].kind, SimulatedEventKind::kPoweredDown);
  EXPECT_EQ(events[2].timeMicroseconds, 25'000);
}

// 0xD5 = 1101 0101: a 1 drops DTR, a 0 drops RTS, each for 500 us, then 500 us both up.
TEST_F(Cm17aSignallingTest, ByteD5DropsLinesInBitOrderWithHalfBitTiming) {
  PowerUpCm17a(Port(), clock);
  const size_t from = device.LineChanges().size();
  const int64_t start = clock.NowMicroseconds();
  ASSERT_TRUE(SendCM17AByte(Port(), clock, 0xD5));
  EXPECT_EQ(clock.NowMicroseconds() - start, 8'000);

  const SimulatedLine order[] = {D, D, R, D, R, D, R, D};
  std::vector<SimulatedLineChange> expected;
  for (int bit = 0; bit < 8; ++bit) {
    expected.push_back({bit * 1000, order[bit], false});
    expected.push_back({bit * 1000 + 500, order[bit], true});
  }
  EXPECT_EQ(ChangesSince(from, start), expected);
}

TEST_F(Cm17aSignallingTest, FrameTakesFortyMillisecondsThenItsPause) {
  PowerUpCm17a(Port(), clock);
  const int64_t start = clock.NowMicroseconds();
  const Cm17aFrame frame = {0xD5, 0xAA, 0x60, 0x00, 0xAD};

  std::optional<SentFrame> sent = SendCm17aFrame(Port(), clock, frame, 650'000);
  ASSERT_TRUE(sent);
  EXPECT_EQ(sent->milliseconds, 690);
  EXPECT_FALSE(sent->Disturbed());
  EXPECT_EQ(sent->longestHalfBitMicroseconds, 500);
  EXPECT_EQ(clock.NowMicroseconds() - start, 690'000);

  std::vector<DecodedRfFrame> frames = device.Frames();
  ASSERT_EQ(frames.size(), 1u);
  const DecodedRfFrame& decoded = frames[0];
  EXPECT_TRUE(decoded.Valid());
  EXPECT_EQ(decoded.startMicroseconds, start);
  EXPECT_EQ(decoded.endMicroseconds, start + 39'500);  // the last bit's line rises
  for (size_t i = 0; i < decoded.pulses.size(); ++i) {
    EXPECT_EQ(decoded.pulses[i].lowMicroseconds, 500) << "bit " << i;
    EXPECT_EQ(decoded.pulses[i].highBeforeMicroseconds, i == 0 ? 0 : 500) << "bit " << i;
  }
  EXPECT_EQ(out.str(), "CM17A RF frame: D5 AA 60 00 AD  A1 ON\n");
}

TEST_F(Cm17aSignallingTest, WithoutPortTheWaitsAreTheSame) {
  const Cm17aFrame frame = {0xD5, 0xAA, 0x70, 0x98, 0xAD};
  EXPECT_EQ(SendCm17aFrame(nullptr, clock, frame, 350'000)->milliseconds, 390);
  EXPECT_TRUE(PowerUpCm17a(nullptr, clock));
  EXPECT_TRUE(PowerDownCm17a(nullptr, clock));
  EXPECT_TRUE(ResetCm17a(nullptr));
  EXPECT_EQ(clock.NowMicroseconds(), 390'000 + 25'000 + 500);
  EXPECT_TRUE(device.LineChanges().empty());
}

TEST_F(Cm17aSignallingTest, RefusedLineChangeStopsTheFrame) {
  PowerUpCm17a(Port(), clock);
  device.SetLineFault(true);
  const int64_t start = clock.NowMicroseconds();
  EXPECT_FALSE(SendCm17aFrame(Port(), clock, {0xD5, 0xAA, 0x60, 0x00, 0xAD}, 650'000));
  EXPECT_EQ(clock.NowMicroseconds(), start);  // no pause after a frame that never went out
  EXPECT_FALSE(PowerUpCm17a(Port(), clock));
  EXPECT_FALSE(PowerDownCm17a(Port(), clock));
  EXPECT_FALSE(ResetCm17a(Port()));
  EXPECT_TRUE(device.Frames().empty());
}

// The same frame on a clock whose waits end late, seen by the simulated device.
class LateWaitsTest : public ::testing::Test {
 protected:
  LateWaitsTest() {
    port = opener.Open(kSimulatedPortPath, error);
    PowerUpCm17a(port.get(), clock);
  }

  // Sends A1 ON without a pause; the frame as the device decoded it.
  DecodedRfFrame Send() {
    sent = SendCm17aFrame(port.get(), clock, {0xD5, 0xAA, 0x60, 0x00, 0xAD}, 0);
    std::vector<DecodedRfFrame> frames = device.Frames();
    EXPECT_EQ(frames.size(), 1u);
    return frames.empty() ? DecodedRfFrame{} : frames.back();
  }

  StallingClock clock;
  std::ostringstream out;
  SimulatedCm17a device{clock.clock, out};
  SimulatedCm17aOpener opener{device};
  std::string error;
  std::unique_ptr<SerialDevice> port;
  std::optional<SentFrame> sent;
};

// Every wait ends 30 us late. Waiting half a bit after each edge would stretch every
// half-bit to 530 us and the frame by 2.4 ms; against deadlines from the frame's start only
// the first half-bit shows it.
TEST_F(LateWaitsTest, SmallLatenessDoesNotAddUpAlongTheFrame) {
  clock.lateness = 30;
  const DecodedRfFrame frame = Send();
  EXPECT_TRUE(frame.Valid()) << DescribeRfFrame(frame);
  EXPECT_EQ(frame.pulses[0].lowMicroseconds, 530);
  for (size_t i = 1; i < frame.pulses.size(); ++i) {
    EXPECT_EQ(frame.pulses[i].lowMicroseconds, 500) << "bit " << i;
    EXPECT_EQ(frame.pulses[i].highBeforeMicroseconds, 500) << "bit " << i;
  }
  EXPECT_EQ(frame.endMicroseconds - frame.startMicroseconds, 39'530);
  ASSERT_TRUE(sent);
  EXPECT_FALSE(sent->Disturbed());
}

struct StallCase {
  const char* name;
  int edge;       // the wait that stalls: for edge n of the frame (odd: a rise, even: a fall)
  int64_t stall;  // microseconds
  bool disturbed;
};

class StalledEdgeTest : public LateWaitsTest, public ::testing::WithParamInterface<StallCase> {};

// One wait ends late. That half-bit grows by the stall; every later edge moves with it, so no
// half-bit after it is cut short and the frame is still read. Beyond the receiver's 600 us
// the sender counts the half-bit, as the device notes a timing fault.
TEST_P(StalledEdgeTest, OneHalfBitGrowsAndTheRestKeepTheirLength) {
  const StallCase& stalled = GetParam();
  clock.stallAtWait = stalled.edge;
  clock.stall = stalled.stall;
  const DecodedRfFrame frame = Send();
  EXPECT_EQ(frame.command, "A1 ON");
  EXPECT_EQ(frame.timingOk, !stalled.disturbed) << DescribeRfFrame(frame);
  for (int edge = 1; edge < 2 * kFrameBits; ++edge) {
    const RfPulse& pulse = frame.pulses[static_cast<size_t>(edge / 2)];
    const int64_t halfBit = edge % 2 == 1 ? pulse.lowMicroseconds : pulse.highBeforeMicroseconds;
    EXPECT_EQ(halfBit, edge == stalled.edge ? 500 + stalled.stall : 500) << "edge " << edge;
  }
  EXPECT_EQ(frame.endMicroseconds - frame.startMicroseconds, 39'500 + stalled.stall);
  ASSERT_TRUE(sent);
  EXPECT_EQ(sent->disturbedHalfBits, stalled.disturbed ? 1 : 0);
  EXPECT_EQ(sent->longestHalfBitMicroseconds, 500 + stalled.stall);
  EXPECT_EQ(sent->milliseconds, (40'000 + stalled.stall) / 1000);
}

INSTANTIATE_TEST_SUITE_P(Stalls, StalledEdgeTest,
                         ::testing::Values(StallCase{"FirstRise", 1, 3'000, true},
                                           StallCase{"FallInTheHeader", 6, 3'000, true},
                                           StallCase{"FallBetweenBytes", 16, 800, true},
                                           StallCase{"RiseInTheFooter", 79, 4'000, true},
                                           StallCase{"WithinTolerance", 33, 80, false}),
                         [](const ::testing::TestParamInfo<StallCase>& info) {
                           return std::string(info.param.name);
                         });

// The last wait holds the frame's final high half: a stall there moves no edge.
TEST_F(LateWaitsTest, StallAfterTheLastEdgeDisturbsNothing) {
  clock.stallAtWait = 2 * kFrameBits;
  clock.stall = 3'000;
  const DecodedRfFrame frame = Send();
  EXPECT_TRUE(frame.Valid()) << DescribeRfFrame(frame);
  ASSERT_TRUE(sent);
  EXPECT_FALSE(sent->Disturbed());
  EXPECT_EQ(sent->milliseconds, 43);
}

}  // namespace
}  // namespace vantrel
