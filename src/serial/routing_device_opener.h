// Opens each device with the opener that serves its path: the simulated CM17A's path goes
// to the simulator, every other path to the real line driver.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "serial/serial_device.h"

namespace vantrel {

class RoutingDeviceOpener final : public DeviceOpener {
 public:
  // Paths without a route of their own go to `fallback`. Both must outlive this object.
  explicit RoutingDeviceOpener(DeviceOpener& fallback);

  // Sends `path` to `opener` from now on, replacing an earlier route of the same path.
  void Route(const std::string& path, DeviceOpener& opener);
  void RemoveRoute(const std::string& path);

  std::unique_ptr<SerialDevice> Open(const std::string& path, std::string& error) override;

 private:
  DeviceOpener& fallback_;
  std::map<std::string, DeviceOpener*> routes_;
};

}  // namespace vantrel
