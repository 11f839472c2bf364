#include "cm17a/cm17a_signalling.h"

#include <gtest/gtest.h>

#include <sstream>

#include "cm17a/simulated_cm17a.h"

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

  std::optional<int32_t> milliseconds = SendCm17aFrame(Port(), clock, frame, 650'000);
  ASSERT_TRUE(milliseconds);
  EXPECT_EQ(*milliseconds, 690);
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
  EXPECT_EQ(SendCm17aFrame(nullptr, clock, frame, 350'000), 390);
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

}  // namespace
}  // namespace vantrel
