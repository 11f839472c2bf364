// Runs script files of 10,000 and 100,000 plain lines through the tagged-file engine with a
// dispatcher that hands each line to the DT12/DT24 handler, and prints the times. A run
// should cost in proportion to the file's length: the ratio of the two times should stay
// near 10 (at most 12), and the long run should take well under a second.
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "script/tagged_file.h"
#include "support/clock.h"
#include "support/date_time.h"
#include "support/error_record.h"

namespace {

std::string WriteScript(const std::filesystem::path& dir, int lines) {
  const std::filesystem::path path = dir / ("lines" + std::to_string(lines) + ".txt");
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  for (int i = 0; i < lines; ++i)
    out << (i % 2 ? "DT24\n" : "DT12 // twelve-hour clock\n");
  return path.string();
}

struct Seconds {
  double wall = 1e9;
  double cpu = 1e9;
};

double CpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

Seconds SecondsToRun(const std::string& path, vantrel::TaggedFileContext& context,
                     vantrel::DateTimeText& dateTime, long& delivered) {
  delivered = 0;
  const double cpuStart = CpuSeconds();
  const auto start = std::chrono::steady_clock::now();
  const int32_t result = vantrel::RunTaggedText(
      "<" + path, context, [&](const std::string& line, const vantrel::TaggedFileSpec&) {
        ++delivered;
        size_t end = 0;
        return dateTime.ParseDateTimeCommand(line, 0, end) > 0 ? 0 : -2;
      });
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  const double cpu = CpuSeconds() - cpuStart;
  if (result != 0) {
    std::fprintf(stderr, "run failed: %s\n", vantrel::PendingError().text.c_str());
    std::exit(1);
  }
  return {elapsed.count(), cpu};
}

}  // namespace

int main() {
  std::string pattern = (std::filesystem::temp_directory_path() / "vantrel-bench-XXXXXX");
  if (mkdtemp(pattern.data()) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::filesystem::path dir = pattern;
  const std::string small = WriteScript(dir, 10'000);
  const std::string large = WriteScript(dir, 100'000);

  vantrel::RealClock clock;
  vantrel::DateTimeText dateTime;
  vantrel::TrackingFile tracking;
  vantrel::TaggedFileContext context(clock, dateTime, tracking);
  // The machine is shared and a run is only ever slowed down, so each figure is the best of
  // several rounds. A round times ten runs of the short file against one of the long file,
  // so both face the same load for about the same time. The processor time shows the cost
  // of the work itself when other programs compete for the processor.
  constexpr int kRounds = 7;
  Seconds small10k;
  Seconds large100k;
  long smallDelivered = 0;
  long largeDelivered = 0;
  for (int round = 0; round < kRounds; ++round) {
    Seconds tenRuns{0, 0};
    for (int i = 0; i < 10; ++i) {
      const Seconds run = SecondsToRun(small, context, dateTime, smallDelivered);
      tenRuns.wall += run.wall / 10;
      tenRuns.cpu += run.cpu / 10;
    }
    small10k.wall = std::min(small10k.wall, tenRuns.wall);
    small10k.cpu = std::min(small10k.cpu, tenRuns.cpu);
    const Seconds run = SecondsToRun(large, context, dateTime, largeDelivered);
    large100k.wall = std::min(large100k.wall, run.wall);
    large100k.cpu = std::min(large100k.cpu, run.cpu);
  }
  std::printf("10,000 lines:  %8.4f s wall, %8.4f s cpu (%ld lines)\n", small10k.wall, small10k.cpu,
              smallDelivered);
  std::printf("100,000 lines: %8.4f s wall, %8.4f s cpu (%ld lines)\n", large100k.wall,
              large100k.cpu, largeDelivered);
  std::printf("ratio:         %8.2f wall, %8.2f cpu (target at most 12; 100,000 lines under 1 s)\n",
              large100k.wall / small10k.wall, large100k.cpu / small10k.cpu);

  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  return 0;
}
