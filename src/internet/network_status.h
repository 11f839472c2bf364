// Whether the computer has a network connection at all: the monitor's LAN state.
#pragma once

namespace vantrel {

class NetworkStatus {
 public:
  virtual ~NetworkStatus() = default;
  // True when some network connection exists (loopback does not count).
  virtual bool IsConnected() = 0;
  // True when the system is in an "offline" mode that forbids network use.
  virtual bool IsOffline() = 0;
};

}  // namespace vantrel
