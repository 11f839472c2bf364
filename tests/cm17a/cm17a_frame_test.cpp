// Frames are checked twice: the encoder's bytes, and what the simulated device reads back
// after they went through the line signalling. The device decodes with its own tables.
#include "cm17a/cm17a_frame.h"

#include <gtest/gtest.h>

#include <sstream>

#include "cm17a/cm17a_signalling.h"
#include "cm17a/simulated_cm17a.h"
#include "cm17a/x10_codes.h"

namespace vantrel {
namespace {

// Sends frames straight through the line signalling to a powered simulated device.
class FrameLine {
 public:
  // Opens the simulated port and powers the device up once, so every frame sent on this line
  // reaches a powered device and shares the one virtual clock.
  FrameLine() {
    port_ = opener_.Open(kSimulatedPortPath, error_);
    PowerUpCm17a(port_.get(), clock_);
  }
  // A pause of 0 keeps the clock moving only by the frame itself; comparing the record count
  // before and after checks that exactly one frame was decoded.
  DecodedRfFrame Send(const Cm17aFrame& frame) {
    const size_t before = device_.Frames().size();
    EXPECT_TRUE(SendCm17aFrame(port_.get(), clock_, frame, 0).has_value());
    std::vector<DecodedRfFrame> frames = device_.Frames();
    EXPECT_EQ(frames.size(), before + 1);
    // An empty default frame is returned when nothing was decoded, so the caller's expectations
    // fail instead of back() being called on an empty vector.
    return frames.empty() ? DecodedRfFrame{} : frames.back();
  }

 private:
  // Declaration order matters: device_ is built from clock_ and opener_ from device_, so these
  // members must stay in this order.
  VirtualClock clock_{0};
  std::ostringstream out_;
  SimulatedCm17a device_{clock_, out_};
  SimulatedCm17aOpener opener_{device_};
  std::string error_;
  std::unique_ptr<SerialDevice> port_;
};

struct FrameCase {
  char house;
  int unit;  // 0 for house-wide and dimmer frames
  uint8_t function;
  Cm17aFrame bytes;
  const char* decoded;
};

// The lowercase 'b' case shows that house letters are accepted in either case and decoded as
// uppercase.
TEST(Cm17aFrameTest, KnownFramesEncodeAndDecode) {
  const FrameCase cases[] = {
      {'A', 1, kOn, {0xD5, 0xAA, 0x60, 0x00, 0xAD}, "A1 ON"},
      {'A', 9, kOn, {0xD5, 0xAA, 0x64, 0x00, 0xAD}, "A9 ON"},
      {'A', 16, kOff, {0xD5, 0xAA, 0x64, 0x78, 0xAD}, "A16 OFF"},
      {'M', 5, kOff, {0xD5, 0xAA, 0x00, 0x60, 0xAD}, "M5 OFF"},
      {'b', 0, kDim, {0xD5, 0xAA, 0x70, 0x98, 0xAD}, "B DIM"},
      {'P', 0, kAllLightsOff, {0xD5, 0xAA, 0x30, 0xA0, 0xAD}, "P ALO"},
      {'C', 0, kBright, {0xD5, 0xAA, 0x40, 0x88, 0xAD}, "C BRT"},
      {'E', 0, kAllLightsOn, {0xD5, 0xAA, 0x80, 0x90, 0xAD}, "E AL"},
      {'J', 0, kAllUnitsOff, {0xD5, 0xAA, 0xF0, 0x80, 0xAD}, "J AMO"},
  };
  FrameLine line;
  for (const FrameCase& c : cases) {
    SCOPED_TRACE(c.decoded);
    // The unit picks the encoder: a unit above 0 gives a unit frame, switched on only for kOn, so
    // the kOff cases pass false.
    std::optional<Cm17aFrame> frame = c.unit > 0
                                          ? EncodeUnitFrame(c.house, c.unit, c.function == kOn)
                                          : EncodeHouseFrame(c.house, c.function);
    ASSERT_TRUE(frame.has_value());
    EXPECT_EQ(*frame, c.bytes);
    DecodedRfFrame decoded = line.Send(*frame);
    EXPECT_EQ(decoded.bytes, c.bytes);
    EXPECT_EQ(decoded.command, c.decoded);
    EXPECT_TRUE(decoded.Valid());
  }
}

// Every unit of every house, on and off, and every house-wide function: the encoder's
// tables and the device's reading must agree everywhere, not only on the known frames.
TEST(Cm17aFrameTest, EveryAddressAndFunctionReadsBackAsSent) {
  // 16 houses, each with 32 unit frames and 5 house-wide frames, send 592 frames through the one
  // line and clock.
  FrameLine line;
  for (char house = 'A'; house <= 'P'; ++house) {
    for (int unit = 1; unit <= 16; ++unit) {
      for (bool on : {true, false}) {
        // value() throws when the encoder refuses, which fails the test at that address.
        DecodedRfFrame decoded = line.Send(EncodeUnitFrame(house, unit, on).value());
        ASSERT_TRUE(decoded.Valid()) << house << unit;
        EXPECT_EQ(decoded.house, house);
        EXPECT_EQ(decoded.unit, unit);
        EXPECT_EQ(decoded.function, on ? kOn : kOff);
      }
    }
    for (uint8_t function : {kAllUnitsOff, kAllLightsOn, kAllLightsOff, kDim, kBright}) {
      DecodedRfFrame decoded = line.Send(EncodeHouseFrame(house, function).value());
      ASSERT_TRUE(decoded.Valid()) << house << FunctionName(function);
      EXPECT_EQ(decoded.house, house);
      EXPECT_EQ(decoded.unit, 0);
      EXPECT_EQ(decoded.function, function);
    }
  }
}

// 'Q' and '@' lie just outside A to P, units 0 and 17 lie outside 1 to 16, and kOn or 7 are not
// house-wide functions.
TEST(Cm17aFrameTest, RefusesWhatHasNoFrame) {
  EXPECT_FALSE(EncodeUnitFrame('Q', 1, true));
  EXPECT_FALSE(EncodeUnitFrame('@', 1, true));
  EXPECT_FALSE(EncodeUnitFrame('A', 0, true));
  EXPECT_FALSE(EncodeUnitFrame('A', 17, false));
  EXPECT_FALSE(EncodeHouseFrame('A', kOn));
  EXPECT_FALSE(EncodeHouseFrame('A', 7));
  EXPECT_FALSE(EncodeHouseFrame('q', kDim));
  EXPECT_FALSE(Cm17aHouseByte('Z'));
  EXPECT_EQ(Cm17aHouseByte('i'), 0xE0);
}

TEST(Cm17aFrameTest, PauseAfterFrameByFunction) {
  // Unit on and off pause longest, house-wide functions less, dim and bright least; unknown
  // functions get no pause.
  const std::pair<uint8_t, int64_t> cases[] = {
      {kOn, 650'000},           {kOff, 650'000}, {kAllUnitsOff, 500'000}, {kAllLightsOn, 500'000},
      {kAllLightsOff, 500'000}, {kDim, 350'000}, {kBright, 350'000},      {7, 0},
      {kNoFunction, 0},
  };
  for (auto [function, pause] : cases) {
    EXPECT_EQ(PauseAfterFrameMicroseconds(function), pause) << int{function};
  }
}

}  // namespace
}  // namespace vantrel
