/*
 * Keeps the selected COM number, the held device and the last open error. OpenComPort resolves the
 * number to a path through the ComPortList and passes that path to the DeviceOpener. StatusText
 * reads only the atomic number and open flag.
 */
#include "serial/serial_port.h"

#include <array>
#include <cstdio>

namespace vantrel {

SerialPort::SerialPort(ComPortList& ports, DeviceOpener& opener) : ports_(ports), opener_(opener) {}

bool SerialPort::OpenComPort() {
  lastOpenError_.clear();
  if (portNumber_ <= 0) {
    lastOpenError_ = "no COM port selected";
    return false;
  }
  // A held device is closed before the new open. If the system refuses to close it, the old device
  // stays and nothing new is opened.
  if (device_ && !ClosePort()) {
    lastOpenError_ = "the open port could not be closed";
    return false;
  }
  std::optional<std::string> path = ports_.PathOf(portNumber_);
  if (!path) {
    lastOpenError_ = "COM" + std::to_string(portNumber_) + " has no device on this machine";
    return false;
  }
  // The opener writes its failure sentence straight into lastOpenError_, and a null device leaves
  // open_ false.
  device_ = opener_.Open(*path, lastOpenError_);
  open_ = device_ != nullptr;
  return open_;
}

bool SerialPort::ClosePort() {
  if (!device_) return true;
  if (!device_->Close()) return false;
  open_ = false;
  device_.reset();
  return true;
}

int32_t SerialPort::SetBaudRate(int32_t rate) {
  static constexpr std::array<int32_t, 15> kRates = {110,   300,   600,    1200,   2400,
                                                     4800,  9600,  14400,  19200,  38400,
                                                     56000, 57600, 115200, 128000, 256000};
  for (int32_t known : kRates) {
    if (known == rate) {
      requestedBaudRate_ = rate;
      return rate;
    }
  }
  // An unknown rate such as 1000 returns the configured 4800 and keeps the earlier request, while
  // 9600 is recorded and returned.
  return ConfiguredBaudRate();
}

std::string SerialPort::StatusText() const {
  const int32_t number = portNumber_.load();
  if (number == 0) return "Offline";
  char text[32];
  std::snprintf(text, sizeof text, "COM%d %s @%d", number, IsOpen() ? "Open" : "Auto",
                ConfiguredBaudRate());
  return text;
}

}  // namespace vantrel
