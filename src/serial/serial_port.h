// The selected COM port and its mode: Open (held open), Auto (opened per command line or
// message), Offline (no port selected).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "serial/com_port_list.h"
#include "serial/serial_device.h"

namespace vantrel {

inline constexpr int32_t kDefaultBaudRate = 4800;

class SerialPort {
 public:
  SerialPort(ComPortList& ports, DeviceOpener& opener);

  ComPortList& Ports() { return ports_; }

  // Number and mode may be read from any thread (status bar, error log); opening, closing
  // and the device itself belong to the thread that sends.
  int32_t PortNumber() const { return portNumber_.load(); }
  void SelectPort(int32_t number) { portNumber_ = number; }
  bool IsOpen() const { return open_.load(); }
  // The open device, or null when closed.
  SerialDevice* Device() { return device_.get(); }

  // Opens and configures the selected port, closing a held one first. False when no port
  // is selected or the device cannot be opened (the reason is in LastOpenError()).
  bool OpenComPort();
  // Closes the device if open. False (device kept) when the system refuses.
  bool ClosePort();
  const std::string& LastOpenError() const { return lastOpenError_; }

  int32_t SetBaudRate(int32_t rate);
  int32_t RequestedBaudRate() const { return requestedBaudRate_; }
  int32_t ConfiguredBaudRate() const { return kDefaultBaudRate; }

  // "COM3 Open @4800", "COM3 Auto @4800" or "Offline".
  std::string StatusText() const;

 private:
  ComPortList& ports_;
  DeviceOpener& opener_;
  std::atomic<int32_t> portNumber_{0};
  std::atomic<bool> open_{false};
  int32_t requestedBaudRate_ = kDefaultBaudRate;
  std::unique_ptr<SerialDevice> device_;
  std::string lastOpenError_;
};

}  // namespace vantrel
