/*
 * Sends each Open to the opener mapped to that exact path string, or to the fallback when no route
 * matches; the map holds opener pointers it does not own.
 */
#include "serial/routing_device_opener.h"

namespace vantrel {

RoutingDeviceOpener::RoutingDeviceOpener(DeviceOpener& fallback) : fallback_(fallback) {}

void RoutingDeviceOpener::Route(const std::string& path, DeviceOpener& opener) {
  routes_[path] = &opener;
}

void RoutingDeviceOpener::RemoveRoute(const std::string& path) {
  routes_.erase(path);
}

std::unique_ptr<SerialDevice> RoutingDeviceOpener::Open(const std::string& path,
                                                        std::string& error) {
  auto route = routes_.find(path);
  DeviceOpener& opener = route == routes_.end() ? fallback_ : *route->second;
  return opener.Open(path, error);
}

}  // namespace vantrel
