// A ProgramCore that touches nothing outside one directory: its program directory is
// `home`, its only port is the simulated CM17A on the given clock, and every other device
// open is refused. For tests and fuzzers.
#pragma once

#include <memory>
#include <ostream>
#include <string>

#include "app/program_core.h"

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

inline std::unique_ptr<ProgramCore> MakeIsolatedProgramCore(const std::string& home, Clock& clock,
                                                            std::ostream& frames,
                                                            DeviceOpener& refusing) {
  static NoNetwork noNetwork;
  ProgramEnvironment environment = ProgramEnvironment::System();
  environment.variable = [home](const std::string& name) -> std::optional<std::string> {
    if (name == "VANTREL_HOME") return home;
    return std::nullopt;
  };
  ProgramCoreOptions options;
  options.files = ProgramFiles::Locate(home + "/vantrel", environment);
  options.clock = &clock;
  options.simulate = true;
  options.simulatedOutput = &frames;
  options.portSources.deviceNames = [] { return std::vector<std::string>{}; };
  options.portSources.isRealPort = [](const std::string&) { return false; };
  options.portSources.bindings = [] { return std::vector<std::pair<int32_t, std::string>>{}; };
  options.deviceOpener = &refusing;
  options.network = &noNetwork;
  options.connectionCheck = &noNetwork;
  return std::make_unique<ProgramCore>(std::move(options));
}

}  // namespace vantrel
