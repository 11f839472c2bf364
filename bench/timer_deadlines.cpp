// Computes the next deadline of 1,000 timers (clock times, sunrise, sunset, dawn and dusk,
// random spreads, day sets) in Europe/Amsterdam, and prints the time one recomputation
// takes: the first after the place is set (the sun's times of each day still to work out)
// and the usual one after a run (those times cached). Then steps through a simulated week
// the way the program does, deadline to deadline, and prints the time per step. The
// recomputation should stay far below a millisecond per timer so that the program, which
// recomputes after every run, does not notice it.
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "timers/timer_schedule.h"

namespace {

using vantrel::Timer;

std::vector<Timer> MakeTimers(int count) {
  const char* const days[] = {"", "Mo-Fr ", "Sa,Su ", "Fr-Mo ", "Tu,Th "};
  const char* const sun[] = {"SUNRISE", "SUNSET", "DAWN", "DUSK"};
  std::vector<Timer> timers;
  for (int i = 0; i < count; ++i) {
    std::string when;
    if (i % 3 == 0) {
      when = std::string(sun[i % 4]) + (i % 2 ? "+" : "-") + std::to_string(i % 60);
    } else {
      char text[8];
      std::snprintf(text, sizeof text, "%02d:%02d", i % 24, (i * 7) % 60);
      when = text;
    }
    if (i % 5 == 0) when += "~" + std::to_string(1 + i % 30);
    const std::string value = when + " " + days[i % 5] + "A" + std::to_string(1 + i % 16) + " ON";
    Timer timer;
    std::string error;
    if (!vantrel::ParseTimer(value, timer, error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      exit(1);
    }
    timers.push_back(timer);
  }
  return timers;
}

double Microseconds(std::chrono::steady_clock::duration duration) {
  return std::chrono::duration<double, std::micro>(duration).count();
}

}  // namespace

int main() {
  setenv("TZ", "Europe/Amsterdam", 1);
  tzset();
  vantrel::PosixLocalTimeZone zone;
  vantrel::TimerSchedule schedule(zone, 1);
  schedule.SetTimers(MakeTimers(1000));
  vantrel::Location place;
  std::string error;
  vantrel::ParseLocation("52.37, 4.90", place, error);
  const int64_t start = vantrel::DaysFromCivil({2026, 12, 4}) * vantrel::kSecondsPerDay;

  // First recomputation with nothing cached, several times over, the best kept.
  double cold = 1e18;
  for (int round = 0; round < 5; ++round) {
    schedule.SetLocation(place);  // empties the sun's cache
    schedule.Start(start);
    const auto begin = std::chrono::steady_clock::now();
    const auto deadline = schedule.NextDeadline();
    cold = std::min(cold, Microseconds(std::chrono::steady_clock::now() - begin));
    if (!deadline) return 1;
  }

  // The usual recomputation: the same moment again, the sun's times cached.
  constexpr int kRounds = 50;
  std::vector<double> warm;
  for (int round = 0; round < kRounds; ++round) {
    const auto begin = std::chrono::steady_clock::now();
    const auto deadline = schedule.NextDeadline();
    warm.push_back(Microseconds(std::chrono::steady_clock::now() - begin));
    if (!deadline) return 1;
  }
  std::sort(warm.begin(), warm.end());

  // A week, deadline to deadline: take what is due, recompute the next deadline.
  int steps = 0;
  int runs = 0;
  const auto weekBegin = std::chrono::steady_clock::now();
  while (true) {
    const auto deadline = schedule.NextDeadline();
    if (!deadline || *deadline > start + 7 * vantrel::kSecondsPerDay) break;
    runs += static_cast<int>(schedule.TakeDue(*deadline).size());
    ++steps;
  }
  const double week = Microseconds(std::chrono::steady_clock::now() - weekBegin);

  std::printf("timers: 1000 (a third of them sun timers, a fifth with a random spread)\n");
  std::printf("next deadline, first after setting the place: %.0f us (%.2f us per timer)\n", cold,
              cold / 1000);
  std::printf("next deadline, usual: median %.0f us, worst of %d %.0f us (%.2f us per timer)\n",
              warm[warm.size() / 2], kRounds, warm.back(), warm[warm.size() / 2] / 1000);
  std::printf("a simulated week: %d deadlines, %d runs, %.0f us per deadline (take due + next)\n",
              steps, runs, steps ? week / steps : 0.0);
  return 0;
}
