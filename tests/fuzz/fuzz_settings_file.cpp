// Any settings file through the program's own section readers, then written back: the
// text the writers compose must read back without an error and compose to itself, so that
// saving the settings never changes or loses them. Each read starts from a new program
// core, as each start of the program does.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>

#include "app/isolated_program_core.h"
#include "support/error_record.h"

namespace {

using namespace vantrel;

struct Harness {
  Harness() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vantrel-fuzz-XXXXXX");
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    home = pattern;
  }
  ~Harness() {
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
  }
  std::string home;
};

void WriteFile(const std::string& path, std::string_view text) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) std::abort();
  if (std::fwrite(text.data(), 1, text.size(), file) != text.size()) std::abort();
  std::fclose(file);
}

struct Read {
  int32_t result = 0;
  std::string composed;
};

// A new core reads `text` as its settings file and composes the file it would write.
Read ReadAndCompose(const Harness& harness, std::string_view text) {
  VirtualClock clock;
  std::ostringstream frames;
  RefusingDeviceOpener refusing;
  std::unique_ptr<ProgramCore> core =
      MakeIsolatedProgramCore(harness.home, clock, frames, refusing);
  SettingsFile& settings = core->Settings();
  WriteFile(settings.Path(), text);
  ClearError();
  const uint64_t reportsBefore = ReportCount();
  Read read;
  read.result = settings.ReadControlFile(settings.Path());
  // The file is there: it opens; a line that failed was reported.
  if (read.result != 0 && read.result != 1 && read.result != -1) __builtin_trap();
  if (read.result == -1 && ReportCount() == reportsBefore) __builtin_trap();
  read.composed = settings.ComposeControlFile();
  return read;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Harness harness;
  if (size > 65536) return -1;
  const Read first = ReadAndCompose(harness, {reinterpret_cast<const char*>(data), size});
  const Read second = ReadAndCompose(harness, first.composed);
  if (second.result != 0) {
    std::fprintf(stderr, "the written settings read back with %d: %s\n--- written:\n%s\n",
                 second.result, PendingError().text.c_str(), first.composed.c_str());
    __builtin_trap();
  }
  if (second.composed != first.composed) {
    std::fprintf(stderr, "--- written:\n%s\n--- written again:\n%s\n", first.composed.c_str(),
                 second.composed.c_str());
    __builtin_trap();
  }
  return 0;
}
