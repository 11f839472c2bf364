// An open serial device as the CM17A sees it: two modem-control lines. Implementations:
// the POSIX driver for real ports and the simulated CM17A.
#pragma once

#include <memory>
#include <string>

namespace vantrel {

class SerialDevice {
 public:
  virtual ~SerialDevice() = default;  // closes the device if still open

  virtual bool SetDtr(bool on) = 0;
  virtual bool SetRts(bool on) = 0;
  // False when the system refuses to close; the device then stays usable.
  virtual bool Close() = 0;
};

class DeviceOpener {
 public:
  virtual ~DeviceOpener() = default;
  // Opens `path` exclusively, 4800 baud 8N1 raw. On failure returns null and sets `error`
  // to a sentence for the user (the system's reason, and the fix where there is one).
  virtual std::unique_ptr<SerialDevice> Open(const std::string& path, std::string& error) = 0;
};

}  // namespace vantrel
