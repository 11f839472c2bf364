// Fuzzes file references and the run of a script: the input's first line is a command
// text in which "$F" names the script file, the rest of the input is the script file.
// The harness works in a private directory and refuses command texts with "/" so that
// nothing outside it is read or written.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "script/tagged_file.h"
#include "script/tracking_file.h"
#include "support/clock.h"
#include "support/date_time.h"
#include "support/error_record.h"

namespace {

constexpr long kMaxSteps = 1000;

struct Harness {
  Harness() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vantrel-fuzz-XXXXXX");
    if (mkdtemp(pattern.data()) == nullptr || chdir(pattern.c_str()) != 0) std::abort();
  }

  vantrel::VirtualClock clock;
  vantrel::DateTimeText dateTime;
  long steps = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Harness harness;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t feed = input.find('\n');
  std::string reference(input.substr(0, feed));
  const std::string_view contents =
      feed == std::string_view::npos ? std::string_view() : input.substr(feed + 1);
  if (reference.find('/') != std::string::npos) return -1;
  for (size_t at = reference.find("$F"); at != std::string::npos; at = reference.find("$F", at))
    reference.replace(at, 2, "f.txt");

  if (std::FILE* file = std::fopen("f.txt", "wb")) {
    std::fwrite(contents.data(), 1, contents.size(), file);
    std::fclose(file);
  }
  vantrel::ClearError();
  // Each input starts with tracking off, as a program does.
  vantrel::TrackingFile tracking("tracking.txt");
  vantrel::TaggedFileContext context(harness.clock, harness.dateTime, tracking);
  context.stopRequested = [] { return ++harness.steps > kMaxSteps; };
  harness.steps = 0;
  long delivered = 0;
  const int32_t result = vantrel::RunTaggedText(
      reference, context, [&](const std::string& line, const vantrel::TaggedFileSpec& spec) {
        ++delivered;
        // What reaches the interpreter is one line of text, and it names its place.
        if (line.find('\n') != std::string::npos || line.find('\r') != std::string::npos ||
            line.find('\0') != std::string::npos || line.size() > 8195)
          std::abort();
        if (spec.FileMode() && spec.lastReadLine < 1) std::abort();
        harness.clock.Advance(1000);
        return 0;
      });
  // A failure is always reported; a success leaves nothing pending.
  const bool pending = vantrel::PendingError().Pending();
  if (result == -2 && !pending) std::abort();
  if (result == 0 && pending) std::abort();
  std::remove("tracking.txt");
  return 0;
}
