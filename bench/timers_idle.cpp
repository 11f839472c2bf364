// What 1,000 timers cost while none is due: starts the real program resident without a
// window (`--headless --simulate`, on the real clock) once without timers and once with
// 1,000, each due hours from now (clock times on mixed days, a fifth with a random spread),
// and measures its CPU time over an idle stretch. The program sleeps until the next due
// timer, so the two should not differ measurably. Target: the timers' share below 0.1 % of
// one core.
//
// Usage: bench_timers_idle [seconds]   (60 by default)
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "process_usage.h"

namespace {

constexpr int kTimers = 1000;

// Clock-time timers from two to twelve hours ahead of now, so that none runs while measured.
std::string SettingsWithTimers(int count) {
  const char* const days[] = {"", "Mo-Fr ", "Sa,Su ", "Fr-Mo ", "Tu,Th "};
  const time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  const int nowMinute = local.tm_hour * 60 + local.tm_min;
  std::string settings = "[INTERNET]\nITO\n\n[TIMERS]\n";
  for (int i = 0; i < count; ++i) {
    const int minute = (nowMinute + 120 + (i * 37) % 600) % (24 * 60);
    char when[16];
    std::snprintf(when, sizeof when, "%02d:%02d", minute / 60, minute % 60);
    settings += "TM=" + std::string(when) + (i % 5 == 0 ? "~10 " : " ") + days[i % 5] + "A" +
                std::to_string(1 + i % 16) + (i % 2 == 0 ? " ON" : " OFF") + "\n";
  }
  return settings;
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
  const std::vector<std::string> arguments{"--headless", "--simulate"};
  const IdleFigures without =
      MeasureIdleProgram(VANTREL_BINARY, arguments, "[INTERNET]\nITO\n", 3, seconds);
  const IdleFigures with =
      MeasureIdleProgram(VANTREL_BINARY, arguments, SettingsWithTimers(kTimers), 3, seconds);
  const auto percent = [seconds](double cpu) { return 100.0 * cpu / seconds; };
  std::printf("resident without a window, idle for %d s:\n", seconds);
  std::printf("  no timers:     CPU %.3f s = %.3f %% of one core, %.1f MB resident\n",
              without.cpuSeconds, percent(without.cpuSeconds), without.residentKilobytes / 1024.0);
  std::printf("  %d timers:   CPU %.3f s = %.3f %% of one core, %.1f MB resident\n", kTimers,
              with.cpuSeconds, percent(with.cpuSeconds), with.residentKilobytes / 1024.0);
  std::printf(
      "the timers' share: %.3f %% of one core (target < 0.1 %%; the kernel counts CPU "
      "time in steps of %.0f ms)\n",
      percent(with.cpuSeconds - without.cpuSeconds),
      1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK)));
  return 0;
}
