// A controller wired to the simulated CM17A on a virtual clock, for tests that want to see
// what reached the device: COM99 selected and closed (Auto mode), no real ports listed.
// Derive from SimulatedCm17aFixture (TEST_F) and read `device` as the oracle.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "cm17a/cm17a_controller.h"
#include "cm17a/simulated_cm17a.h"
#include "serial/com_port_list.h"
#include "serial/serial_port.h"
#include "support/clock.h"
#include "support/error_record.h"

namespace vantrel {

// A port list built from nothing: no devices, no bindings.
inline ComPortList::Sources NoSystemPorts() {
  ComPortList::Sources sources;
  sources.deviceNames = [] { return std::vector<std::string>{}; };
  sources.isRealPort = [](const std::string&) { return false; };
  sources.bindings = [] { return std::vector<std::pair<int32_t, std::string>>{}; };
  return sources;
}

// Every open fails, as with a COM port whose adapter is unplugged.
class AbsentPortOpener final : public DeviceOpener {
 public:
  std::unique_ptr<SerialDevice> Open(const std::string& path, std::string& error) override {
    ++attempts;
    error = path + ": No such file or directory";
    return nullptr;
  }
  int attempts = 0;
};

class SimulatedCm17aFixture : public ::testing::Test {
 protected:
  SimulatedCm17aFixture() {
    ports.SetSimulated(true);
    ports.ListComPorts();
    port.SelectPort(kSimulatedPortNumber);
    ClearError();
  }
  ~SimulatedCm17aFixture() override {
    port.ClosePort();
    ClearError();
  }

  // Fill the message fields as the command language does, and send.
  int32_t SendAddress(char house, int unit) {
    controller.message = {};
    controller.message.type = kAddressMessage;
    controller.message.houseCode = HouseCodeOfLetter(house).value_or(0);
    controller.message.unitCode = UnitCodeOfUnit(unit);
    return controller.SendCM17AMessage();
  }
  int32_t SendFunction(uint8_t function, char house = 'A', uint8_t dimSteps = 0) {
    controller.message = {};
    controller.message.type = kFunctionMessage;
    controller.message.function = function;
    controller.message.houseCode = HouseCodeOfLetter(house).value_or(0);
    controller.message.dimSteps = dimSteps;
    return controller.SendCM17AMessage();
  }

  // What the device decoded, e.g. {"A1 ON", "A2 OFF"}.
  std::vector<std::string> FrameCommands() const {
    std::vector<std::string> commands;
    for (const DecodedRfFrame& frame : device.Frames())
      commands.push_back(frame.command);
    return commands;
  }
  std::vector<SimulatedEventKind> EventKinds() const {
    std::vector<SimulatedEventKind> kinds;
    for (const SimulatedEvent& event : device.Events())
      kinds.push_back(event.kind);
    return kinds;
  }

  VirtualClock clock{0};
  std::ostringstream deviceOutput;
  SimulatedCm17a device{clock, deviceOutput};
  ComPortList ports{NoSystemPorts()};
  SimulatedCm17aOpener opener{device};
  SerialPort port{ports, opener};
  Cm17aController controller{port, clock};
};

}  // namespace vantrel
