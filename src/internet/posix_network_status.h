// The LAN state on Linux: some interface that is up, has a carrier, is not loopback and has
// an address other than a link-local one. There is no offline mode.
#pragma once

#include "internet/network_status.h"

struct ifaddrs;

namespace vantrel {

// The rule above over a getifaddrs() list.
bool HasConnectedInterface(const ifaddrs* interfaces);

class PosixNetworkStatus final : public NetworkStatus {
 public:
  bool IsConnected() override;
  bool IsOffline() override { return false; }
};

}  // namespace vantrel
