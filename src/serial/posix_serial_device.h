// The line driver for real serial ports. The CM17A needs no data, only DTR and RTS, so a
// port is opened exclusively, set to 4800 baud 8N1 raw with no flow control, and its two
// lines are set and cleared one at a time. The only file of the program that talks termios.
#pragma once

#include <memory>
#include <string>

#include "serial/serial_device.h"

namespace vantrel {

class PosixDeviceOpener final : public DeviceOpener {
 public:
  // Fails when another program (or another open of this program) holds the device. After
  // a successful open both lines are clear, so an attached CM17A starts unpowered.
  std::unique_ptr<SerialDevice> Open(const std::string& path, std::string& error) override;
};

}  // namespace vantrel
