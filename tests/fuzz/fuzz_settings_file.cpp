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
#include <vector>

#include "app/isolated_program_core.h"
#include "app/program_core_parts.h"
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
  std::vector<std::string> groups;  // the groups the core stores after the read
};

// The definitions of the [GROUPS] section of a composed file, without their list numbers.
std::vector<std::string> WrittenGroups(const std::string& composed) {
  std::vector<std::string> groups;
  const size_t section = composed.find("\n[GROUPS]\n");
  if (section == std::string::npos) return groups;
  std::istringstream lines(composed.substr(section + 10));
  for (std::string line; std::getline(lines, line) && !line.empty();) {
    const size_t dot = line.find(". ");
    groups.push_back(dot == std::string::npos ? line : line.substr(dot + 2));
  }
  return groups;
}

// A new core reads `text` as its settings file and composes the file it would write.
Read ReadAndCompose(const Harness& harness, std::string_view text) {
  VirtualClock clock;
  std::ostringstream frames;
  RefusingDeviceOpener refusing;
  std::unique_ptr<ProgramCore> core =
      MakeIsolatedProgramCore(harness.home, clock, frames, refusing);
  SettingsFile& settings = PartsOf(*core).Settings();
  WriteFile(settings.Path(), text);
  ClearError();
  const uint64_t reportsBefore = ReportCount();
  Read read;
  read.result = settings.ReadControlFile(settings.Path());
  // The file is there: it opens; a line that failed was reported.
  if (read.result != 0 && read.result != 1 && read.result != -1) __builtin_trap();
  if (read.result == -1 && ReportCount() == reportsBefore) __builtin_trap();
  read.composed = settings.ComposeControlFile();
  read.groups = PartsOf(*core).Groups().Groups();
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
  // Every group written is stored again as it was written: none is refused, shortened or
  // read as another.
  if (second.groups != WrittenGroups(first.composed)) {
    std::fprintf(stderr, "the written groups read back as other groups\n--- written:\n%s\n",
                 first.composed.c_str());
    __builtin_trap();
  }
  if (second.composed != first.composed) {
    std::fprintf(stderr, "--- written:\n%s\n--- written again:\n%s\n", first.composed.c_str(),
                 second.composed.c_str());
    __builtin_trap();
  }
  return 0;
}
