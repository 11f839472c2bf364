// Adapters that reach nothing: what the core uses where the program gave it none. No port
// opens, the network is down and no program starts, so a core built without the system's
// adapters (a test, a fuzzer) never touches the machine.
#pragma once

#include <memory>
#include <string>

#include "internet/connection_check.h"
#include "internet/http_probe.h"
#include "internet/network_status.h"
#include "internet/process_launcher.h"
#include "serial/serial_device.h"

namespace vantrel {

class RefusingDeviceOpener final : public DeviceOpener {
 public:
  std::unique_ptr<SerialDevice> Open(const std::string&, std::string& error) override {
    error = "no real ports here";
    return nullptr;
  }
};

// A machine without a network: the Internet monitor sees the LAN down and sends nothing.
class NoNetwork final : public NetworkStatus, public ConnectionCheck {
 public:
  bool IsConnected() override { return false; }
  bool IsOffline() override { return true; }
  void StartCheck(const std::string&, Done done) override { done(false); }
  void CancelCheck() override {}
};

// Every test ends without an answer.
class NoHttpProbe final : public HttpProbe {
 public:
  bool StartRequests(uint32_t, const TestUrls&, ProbeEventSink) override { return false; }
  void CancelRequests(uint32_t) override {}
};

class RefusingLauncher final : public ProcessLauncher {
 public:
  std::unique_ptr<LaunchedProcess> Launch(const LaunchRequest&, std::string& error) override {
    error = "no programs start here";
    return nullptr;
  }
  void EndPrograms() override {}
};

}  // namespace vantrel
