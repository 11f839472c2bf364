// Any command text through the whole interpreter (every handler, groups, the simulated
// CM17A on a virtual clock) must end with a result and a message, never a crash or hang.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>

#include "app/isolated_program_core.h"
#include "app/program_core_parts.h"
#include "support/error_record.h"

namespace {

using namespace vantrel;

struct Harness {
  Harness() {
    directory =
        std::filesystem::temp_directory_path() / ("vantrel-fuzz-" + std::to_string(getpid()));
    std::filesystem::create_directories(directory);
    core = MakeIsolatedProgramCore(directory.string(), clock, frames, refusing);
    PartsOf(*core).Port().SelectPort(kSimulatedPortNumber);
  }
  VirtualClock clock;
  std::ostringstream frames;
  RefusingDeviceOpener refusing;
  std::filesystem::path directory;
  std::unique_ptr<ProgramCore> core;
};

// Special files never end or never answer; reading them is not the command language's job.
bool NamesSpecialFiles(const std::string& text) {
  for (const char* prefix : {"/dev", "/proc", "/sys", "/run", "/var"}) {
    if (text.find(prefix) != std::string::npos) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Harness harness;
  if (size > 8195) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  if (NamesSpecialFiles(text)) return 0;
  // Each input starts from the same state, so a finding replays alone.
  ClearError();
  PartsOf(*harness.core).Groups().ClearGroups();
  PartsOf(*harness.core).Simulated()->ClearRecords();
  const int32_t result = PartsOf(*harness.core).Interpreter().RunCommandText(text);
  if (result != 0 && result != 1 && result != -2) __builtin_trap();
  if (result == -2 && !PendingError().Pending() && text.find("EU") == std::string::npos) {
    __builtin_trap();  // a failure must say why
  }
  harness.frames.str("");
  return 0;
}
