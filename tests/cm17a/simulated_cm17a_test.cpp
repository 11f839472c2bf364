// The simulated device is the oracle of the other tests, so it is checked here on lines
// driven by hand, without the encoder or the line signalling.
#include "cm17a/simulated_cm17a.h"

#include <gtest/gtest.h>

#include <sstream>

#include "cm17a/x10_codes.h"

namespace vantrel {
namespace {

// Drives the DTR and RTS lines by hand on a virtual clock counted in microseconds, so each test
// sets every edge and pulse length the device sees. The device is connected before each test.
class SimulatedCm17aTest : public ::testing::Test {
 protected:
  SimulatedCm17aTest() { EXPECT_TRUE(device.Connect()); }

  void Set(SimulatedLine line, bool high) { EXPECT_TRUE(device.SetLine(line, high)); }
  // The device needs both lines high for power, and the 25 ms wait comes before the first bit.
  void PowerUp() {
    Set(SimulatedLine::kDtr, true);
    Set(SimulatedLine::kRts, true);
    clock.Advance(25'000);
  }
  void PowerDown() {
    Set(SimulatedLine::kDtr, false);
    Set(SimulatedLine::kRts, false);
  }
  // One bit with the given low and following high times.
  void Bit(bool one, int64_t low = 500, int64_t high = 500) {
    // A one pulses DTR low and a zero pulses RTS low while the other line stays high. With the
    // defaults each bit takes 1000 us.
    const SimulatedLine line = one ? SimulatedLine::kDtr : SimulatedLine::kRts;
    Set(line, false);
    clock.Advance(low);
    Set(line, true);
    clock.Advance(high);
  }
  // Bits go most significant first, so a five-byte frame is 40 bits.
  void Bytes(std::initializer_list<uint8_t> bytes) {
    for (uint8_t byte : bytes) {
      for (int bit = 7; bit >= 0; --bit)
        Bit(((byte >> bit) & 1) != 0);
    }
  }

  VirtualClock clock{0};
  std::ostringstream out;
  SimulatedCm17a device{clock, out};
};

TEST_F(SimulatedCm17aTest, ReadsHouseUnitAndFunctionFromTheRfCode) {
  struct Case {
    uint8_t houseByte, commandByte;
    const char* command;
  };
  const Case cases[] = {
      {0x60, 0x00, "A1 ON"},   {0x74, 0x58, "B16 ON"}, {0x00, 0x60, "M5 OFF"},
      {0x34, 0x38, "P12 OFF"}, {0xE0, 0x10, "I2 ON"},  {0x70, 0x98, "B DIM"},
      {0x30, 0xA0, "P ALO"},   {0x50, 0x88, "D BRT"},  {0xB0, 0x90, "H AL"},
      {0xC0, 0x80, "K AMO"},
  };
  PowerUp();
  // Each case keeps the same first two and last bytes and varies only the house and command bytes.
  for (const Case& c : cases)
    Bytes({0xD5, 0xAA, c.houseByte, c.commandByte, 0xAD});
  std::vector<DecodedRfFrame> frames = device.Frames();
  ASSERT_EQ(frames.size(), std::size(cases));
  for (size_t i = 0; i < frames.size(); ++i) {
    EXPECT_EQ(frames[i].command, cases[i].command);
    EXPECT_TRUE(frames[i].Valid()) << cases[i].command;
  }
  // frames[1] is B16 ON. frames[5] is B DIM, which names no unit and so reports unit 0.
  EXPECT_EQ(frames[1].unit, 16);
  EXPECT_EQ(frames[5].function, kDim);
  EXPECT_EQ(frames[5].unit, 0);
}

TEST_F(SimulatedCm17aTest, ReportsBadHeaderFooterAndUnknownCodes) {
  PowerUp();
  Bytes({0xD4, 0xAA, 0x60, 0x00, 0xAD});
  Bytes({0xD5, 0xAA, 0x60, 0x00, 0xAC});
  Bytes({0xD5, 0xAA, 0x61, 0x00, 0xAD});
  Bytes({0xD5, 0xAA, 0x60, 0xB0, 0xAD});
  Bytes({0xD5, 0xAA, 0x64, 0x98, 0xAD});  // a dimmer frame cannot name units 9-16
  std::vector<DecodedRfFrame> frames = device.Frames();
  ASSERT_EQ(frames.size(), 5u);
  EXPECT_FALSE(frames[0].headerOk);
  EXPECT_TRUE(frames[0].footerOk);
  EXPECT_FALSE(frames[1].footerOk);
  EXPECT_FALSE(frames[2].codeKnown);
  EXPECT_FALSE(frames[3].codeKnown);
  EXPECT_FALSE(frames[4].codeKnown);
  for (const DecodedRfFrame& frame : frames)
    EXPECT_FALSE(frame.Valid());
  // Each fault is printed in brackets after the bytes, and an unknown code prints its command as
  // "?".
  EXPECT_EQ(out.str(),
            "CM17A RF frame: D4 AA 60 00 AD  A1 ON  [bad header]\n"
            "CM17A RF frame: D5 AA 60 00 AC  A1 ON  [bad footer]\n"
            "CM17A RF frame: D5 AA 61 00 AD  ?  [unknown house byte 61]\n"
            "CM17A RF frame: D5 AA 60 B0 AD  ?  [unknown command 60 B0]\n"
            "CM17A RF frame: D5 AA 64 98 AD  ?  [unknown command 64 98]\n");
}

TEST_F(SimulatedCm17aTest, ReportsPulsesOutsideTheTolerance) {
  PowerUp();
  Bytes({0xD5, 0xAA, 0x60});
  // The fourth byte, 0x00, by hand.
  Bit(false);
  Bit(false, 399, 500);  // bit 26: too short
  Bit(false, 600, 400);  // both at the edge: accepted
  Bit(false, 500, 601);  // bit 29 comes too late
  for (int i = 0; i < 4; ++i)
    Bit(false);
  Bytes({0xAD});
  std::vector<DecodedRfFrame> frames = device.Frames();
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].command, "A1 ON");
  // The command still decodes; only timingOk and problems carry the faults. The 600 us low and the
  // 400 us high are not listed.
  EXPECT_FALSE(frames[0].timingOk);
  EXPECT_EQ(frames[0].pulses[25].lowMicroseconds, 399);
  EXPECT_EQ(frames[0].pulses[27].highBeforeMicroseconds, 400);
  EXPECT_EQ(frames[0].pulses[28].highBeforeMicroseconds, 601);
  const std::vector<std::string> problems = {"bit 26 low 399 us", "bit 29 after 601 us high"};
  EXPECT_EQ(frames[0].problems, problems);
}

// Each frame with a timing fault carries how many of the frames read so far had one; clean
// frames print as ever, and clearing the records starts the count again.
TEST_F(SimulatedCm17aTest, CountsDisturbedFramesInItsNotes) {
  const auto frame = [this](bool disturbed) {
    Bytes({0xD5, 0xAA, 0x60});
    // Stretching bit 25's low to 3200 us disturbs the frame without changing its bits.
    Bit(false, disturbed ? 3'200 : 500);  // bit 25
    for (int i = 0; i < 7; ++i)
      Bit(false);
    Bytes({0xAD});
  };
  PowerUp();
  frame(false);
  frame(true);
  frame(false);
  frame(true);
  EXPECT_EQ(
      out.str(),
      "CM17A RF frame: D5 AA 60 00 AD  A1 ON\n"
      "CM17A RF frame: D5 AA 60 00 AD  A1 ON  [bit 25 low 3200 us]  disturbed frames: 1 of 2\n"
      "CM17A RF frame: D5 AA 60 00 AD  A1 ON\n"
      "CM17A RF frame: D5 AA 60 00 AD  A1 ON  [bit 25 low 3200 us]  disturbed frames: 2 of 4\n");
  // ClearRecords restarts the disturbed count. out.str("") only empties the stream, so the next
  // comparison sees one line.
  device.ClearRecords();
  out.str("");
  frame(true);
  EXPECT_EQ(
      out.str(),
      "CM17A RF frame: D5 AA 60 00 AD  A1 ON  [bit 25 low 3200 us]  disturbed frames: 1 of 1\n");
}

TEST_F(SimulatedCm17aTest, PowerLossDropsAPartialFrame) {
  PowerUp();
  Bytes({0xD5, 0xAA});
  // The two bytes give 16 bits and this full bit makes the 17 reported. The next DTR fall starts
  // bit 18, and dropping both lines then cuts power.
  Bit(true);
  Set(SimulatedLine::kDtr, false);  // a bit begins, then power goes
  Set(SimulatedLine::kRts, false);
  PowerUp();
  Bytes({0xD5, 0xAA, 0x60, 0x00, 0xAD});

  std::vector<SimulatedEvent> events = device.Events();
  std::vector<SimulatedEventKind> kinds;
  for (const SimulatedEvent& event : events)
    kinds.push_back(event.kind);
  // The partial frame is reported before the power-down, and the next power-up starts a fresh
  // frame that decodes as valid.
  const std::vector<SimulatedEventKind> expected = {
      SimulatedEventKind::kOpened,          SimulatedEventKind::kPoweredUp,
      SimulatedEventKind::kIncompleteFrame, SimulatedEventKind::kPoweredDown,
      SimulatedEventKind::kPoweredUp,       SimulatedEventKind::kFrame,
  };
  EXPECT_EQ(kinds, expected);
  EXPECT_EQ(events[2].bits, 17);
  ASSERT_EQ(device.Frames().size(), 1u);
  EXPECT_TRUE(device.Frames()[0].Valid());
  EXPECT_EQ(out.str(),
            "CM17A RF frame: incomplete, power lost after 17 of 40 bits\n"
            "CM17A RF frame: D5 AA 60 00 AD  A1 ON\n");
}

TEST_F(SimulatedCm17aTest, NeedsPowerBeforeItReadsBits) {
  // One line up alone does not power the device; its changes are not bits.
  Set(SimulatedLine::kDtr, true);
  // 45 pulses on DTR alone, more than a 40-bit frame, still yield no frame because the device
  // stays unpowered.
  for (int i = 0; i < 45; ++i) {
    Set(SimulatedLine::kDtr, false);
    clock.Advance(500);
    Set(SimulatedLine::kDtr, true);
    clock.Advance(500);
  }
  EXPECT_FALSE(device.Powered());
  EXPECT_TRUE(device.Frames().empty());
}

TEST_F(SimulatedCm17aTest, ClosingThePortRemovesPower) {
  PowerUp();
  Bytes({0xD5});
  device.Disconnect();
  EXPECT_FALSE(device.Powered());
  EXPECT_FALSE(device.SetLine(SimulatedLine::kDtr, true));
  std::vector<SimulatedEvent> events = device.Events();
  // The five events are Opened, PoweredUp, IncompleteFrame, PoweredDown and Closed, in that order.
  // Disconnecting mid-frame reports the partial frame and the power loss before closing, and later
  // line changes are refused.
  ASSERT_EQ(events.size(), 5u);
  EXPECT_EQ(events[2].kind, SimulatedEventKind::kIncompleteFrame);
  EXPECT_EQ(events[3].kind, SimulatedEventKind::kPoweredDown);
  EXPECT_EQ(events[4].kind, SimulatedEventKind::kClosed);
}

TEST(SimulatedCm17aOpenerTest, OpensTheSimulatedPathOnceAtATime) {
  VirtualClock clock;
  std::ostringstream out;
  SimulatedCm17a device(clock, out);
  SimulatedCm17aOpener opener(device);
  std::string error;

  // Only kSimulatedPortPath opens. Any other path fails with an error naming it, and a second open
  // while the first is held is refused.
  EXPECT_EQ(opener.Open("/dev/ttyS0", error), nullptr);
  EXPECT_EQ(error, "/dev/ttyS0: no such device");

  std::unique_ptr<SerialDevice> first = opener.Open(kSimulatedPortPath, error);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(opener.Open(kSimulatedPortPath, error), nullptr);
  EXPECT_EQ(error, "the simulated CM17A is already open");

  // SetCloseFault makes Close fail and leave the port open. After a successful Close, line changes
  // fail and the device is disconnected.
  device.SetCloseFault(true);
  EXPECT_FALSE(first->Close());
  EXPECT_TRUE(first->SetDtr(true));  // a port that failed to close stays usable
  device.SetCloseFault(false);
  EXPECT_TRUE(first->Close());
  EXPECT_FALSE(first->SetDtr(true));
  EXPECT_FALSE(device.Connected());

  std::unique_ptr<SerialDevice> second = opener.Open(kSimulatedPortPath, error);
  ASSERT_NE(second, nullptr);
  second.reset();  // dropping the port closes it
  EXPECT_FALSE(device.Connected());
}

TEST_F(SimulatedCm17aTest, KeepsOnlyTheNewestRecordsOfALongRun) {
  PowerUp();
  // 2600 frames of 40 bits, with two line changes per bit, make about 208,000 changes. That is
  // more than the 100,000 the test allows, so the oldest are dropped. The newest change is the
  // last rise, 500 us before the clock's current time.
  for (int frame = 0; frame < 2'600; ++frame)
    Bytes({0xD5, 0xAA, 0x60, 0x00, 0xAD});
  const auto changes = device.LineChanges();
  EXPECT_LE(changes.size(), 100'000u);
  EXPECT_EQ(changes.back().timeMicroseconds, clock.NowMicroseconds() - 500);
  const auto frames = device.Frames();
  ASSERT_FALSE(frames.empty());
  EXPECT_EQ(frames.back().command, "A1 ON");
}

}  // namespace
}  // namespace vantrel
