// What the window costs while nobody uses it: starts the real program with its window
// (Qt's offscreen platform unless a display is given), lets it settle, then measures its CPU
// time over an idle minute and its resident memory. Prints the figures; targets: under 0.5 %
// of one core, under 80 MB.
//
// Usage: bench_window_idle [seconds]   (60 by default)
#include <cstdio>
#include <cstdlib>

#include "process_usage.h"

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
  // The Internet test stays off: the bench talks to nobody. Five seconds for the start-up
  // and the first paint.
  const IdleFigures idle =
      MeasureIdleProgram(VANTREL_BINARY, {"--simulate"}, "[INTERNET]\nITO\n", 5, seconds);
  std::printf("window idle for %d s: CPU %.3f s = %.3f %% of one core (target < 0.5 %%)\n", seconds,
              idle.cpuSeconds, 100.0 * idle.cpuSeconds / seconds);
  std::printf("resident memory: %.1f MB (target < 80 MB)\n", idle.residentKilobytes / 1024.0);
  return 0;
}
