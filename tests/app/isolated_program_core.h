// A ProgramCore that touches nothing outside one directory: its program directory is
// `home`, its only port is the simulated CM17A on the given clock, and every other device
// open is refused (the core's inert adapters). TML prints to `listing`, else beside the
// frames. For tests and fuzzers.
#pragma once

#include <memory>
#include <ostream>
#include <string>

#include "app/program_core.h"

namespace vantrel {

inline std::unique_ptr<ProgramCore> MakeIsolatedProgramCore(const std::string& home, Clock& clock,
                                                            std::ostream& frames,
                                                            DeviceOpener& refusing,
                                                            std::ostream* listing = nullptr) {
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
  options.listingOutput = listing ? listing : &frames;
  options.portSources.deviceNames = [] { return std::vector<std::string>{}; };
  options.portSources.isRealPort = [](const std::string&) { return false; };
  options.portSources.bindings = [] { return std::vector<std::pair<int32_t, std::string>>{}; };
  options.deviceOpener = &refusing;
  options.network = &noNetwork;
  options.connectionCheck = &noNetwork;
  return std::make_unique<ProgramCore>(std::move(options));
}

}  // namespace vantrel
