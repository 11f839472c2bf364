// Frames whose timing the thread could not keep: counted, shown on the status line, and
// never sent again.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "cm17a/cm17a_controller.h"
#include "cm17a/simulated_cm17a.h"
#include "simulated_cm17a_fixture.h"
#include "stalling_clock.h"

namespace vantrel {
namespace {

class DisturbedFramesTest : public ::testing::Test {
 protected:
  DisturbedFramesTest() {
    ports.SetSimulated(true);
    ports.ListComPorts();
    port.SelectPort(kSimulatedPortNumber);
    ClearError();
  }
  ~DisturbedFramesTest() override {
    port.ClosePort();
    ClearError();
  }

  int32_t Send(uint8_t type, uint8_t function, int unit = 1) {
    controller.message = {};
    controller.message.type = type;
    controller.message.function = function;
    controller.message.houseCode = HouseCodeOfLetter('A').value_or(0);
    controller.message.unitCode = UnitCodeOfUnit(unit);
    return controller.SendCM17AMessage();
  }
  // "A<unit> ON" as the command language sends it: the address, then the function.
  void SwitchOn(int unit) {
    EXPECT_EQ(Send(kAddressMessage, 0, unit), 0);
    EXPECT_EQ(Send(kFunctionMessage, kOn), 0);
  }

  StallingClock clock;
  std::ostringstream deviceOutput;
  SimulatedCm17a device{clock.clock, deviceOutput};
  ComPortList ports{NoSystemPorts()};
  SimulatedCm17aOpener opener{device};
  SerialPort port{ports, opener};
  Cm17aController controller{port, clock};
};

TEST_F(DisturbedFramesTest, CountedOnTheStatusLineAndNotResent) {
  SwitchOn(1);
  EXPECT_EQ(controller.disturbedFrames.load(), 0);
  // Until a frame is disturbed the line is the usual one.
  EXPECT_EQ(controller.StatusLineText(),
            "CM17A Command: Function: ON: 716ms, Elapsed Times: Write: 690ms Read: 0ms");

  // The second frame's fifth edge comes 3 ms late.
  clock.stallAtWait = clock.waits + 5;
  clock.stall = 3'000;
  SwitchOn(2);
  SwitchOn(3);

  const std::vector<DecodedRfFrame> frames = device.Frames();
  ASSERT_EQ(frames.size(), 3u);  // A1, A2 and A3 once each: nothing was sent again
  EXPECT_EQ(frames[1].command, "A2 ON");
  EXPECT_FALSE(frames[1].timingOk) << DescribeRfFrame(frames[1]);
  EXPECT_TRUE(frames[2].Valid());
  // The device's own notes count the same frame.
  EXPECT_NE(deviceOutput.str().find("A2 ON  [bit 3 low 3500 us]  disturbed frames: 1 of 2\n"),
            std::string::npos)
      << deviceOutput.str();
  EXPECT_EQ(controller.disturbedFrames.load(), 1);
  EXPECT_EQ(controller.StatusLineText(),
            "CM17A Command: Function: ON: 716ms, Elapsed Times: Write: 690ms Read: 0ms, "
            "Disturbed Frames: 1");
}

}  // namespace
}  // namespace vantrel
