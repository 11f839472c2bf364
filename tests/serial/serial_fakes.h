// Stand-ins for the machine: a device directory with chosen devices and bindings, and a
// device opener that succeeds or fails per path and remembers when it was asked.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "serial/com_port_list.h"
#include "serial/serial_device.h"
#include "support/clock.h"

namespace vantrel::fakes {

struct FakeSystem {
  std::vector<std::string> devices;               // names under /dev, in the system's order
  std::set<std::string> notReal;                  // paths that exist but are no port
  std::map<std::string, std::string> whyNotReal;  // the reason given for such a path
  std::vector<std::pair<int32_t, std::string>> bindings;
  std::map<std::string, std::string> links;  // path -> canonical path

  // The sources read this object each time, so a test can plug in a device later.
  ComPortList::Sources Sources() {
    ComPortList::Sources sources;
    sources.deviceNames = [this] { return devices; };
    sources.isRealPort = [this](const std::string& path) { return notReal.count(path) == 0; };
    sources.whyNotAPort = [this](const std::string& path) {
      auto reason = whyNotReal.find(path);
      return reason == whyNotReal.end() ? std::string() : reason->second;
    };
    sources.bindings = [this] { return bindings; };
    sources.canonicalPath = [this](const std::string& path) {
      auto link = links.find(path);
      return link == links.end() ? path : link->second;
    };
    return sources;
  }
};

struct OpenAttempt {
  std::string path;
  int64_t timeMicroseconds;
  bool succeeded;
};

class FakeOpener final : public DeviceOpener {
 public:
  explicit FakeOpener(const Clock& clock) : clock_(clock) {}

  std::unique_ptr<SerialDevice> Open(const std::string& path, std::string& error) override {
    auto failures = failuresLeft.find(path);
    const bool fail = failures != failuresLeft.end() && failures->second > 0;
    attempts.push_back({path, clock_.NowMicroseconds(), !fail});
    if (fail) {
      --failures->second;
      error = failureReason.empty() ? "fake reason for " + path : failureReason;
      return nullptr;
    }
    return std::make_unique<Device>(*this);
  }

  // Opens of a path that fail before opens succeed again.
  std::map<std::string, int> failuresLeft;
  std::string failureReason;  // empty: "fake reason for <path>"
  bool refuseClose = false;
  std::vector<OpenAttempt> attempts;
  int liveDevices = 0;  // opened and not yet destroyed
  int mostLiveDevices = 0;

 private:
  class Device final : public SerialDevice {
   public:
    explicit Device(FakeOpener& owner) : owner_(owner) {
      ++owner_.liveDevices;
      owner_.mostLiveDevices = std::max(owner_.mostLiveDevices, owner_.liveDevices);
    }
    ~Device() override { --owner_.liveDevices; }
    bool SetDtr(bool) override { return true; }
    bool SetRts(bool) override { return true; }
    bool Close() override { return !owner_.refuseClose; }

   private:
    FakeOpener& owner_;
  };

  const Clock& clock_;
};

}  // namespace vantrel::fakes
