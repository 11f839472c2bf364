// How well the real clock clocks a CM17A: whole frames go through the line signalling into
// an in-process recorder that stamps every DTR/RTS change with CLOCK_MONOTONIC, and the
// program prints the half-bit pulse error, the frame length and the CPU cost of a long wait.
// Targets, on an idle core: p99 pulse error within 20 us, a frame within 0.5 ms of 40 ms,
// a 3-second wait under 5 % of a core.
//
//   bench_cm17a_timing [frames]      (default 50 frames, about 2.5 s, plus a 3 s wait)
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "cm17a/cm17a_frame.h"
#include "cm17a/cm17a_signalling.h"
#include "cm17a/x10_codes.h"
#include "serial/serial_device.h"
#include "support/clock.h"

namespace vantrel {
namespace {

int64_t Nanoseconds(clockid_t id) {
  timespec now{};
  clock_gettime(id, &now);
  return static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// Each change carries the thread's CPU time too: where wall time ran ahead of it, the
// thread was off its core (preempted), which no clock can make up for.
struct LineEvent {
  int64_t nanoseconds;
  int64_t cpuNanoseconds;
  bool dtr;
  bool high;
};

class RecordingDevice final : public SerialDevice {
 public:
  explicit RecordingDevice(size_t expected) { events_.reserve(expected); }
  bool SetDtr(bool on) override { return Record(true, on); }
  bool SetRts(bool on) override { return Record(false, on); }
  bool Close() override { return true; }
  const std::vector<LineEvent>& Events() const { return events_; }
  void Clear() { events_.clear(); }

 private:
  bool Record(bool dtr, bool high) {
    events_.push_back(
        {Nanoseconds(CLOCK_MONOTONIC), Nanoseconds(CLOCK_THREAD_CPUTIME_ID), dtr, high});
    return true;
  }
  std::vector<LineEvent> events_;
};

struct Spread {
  double median = 0;
  double p99 = 0;
  double max = 0;
};

// Of absolute values, in microseconds.
Spread SpreadOf(std::vector<int64_t> nanoseconds) {
  Spread spread;
  if (nanoseconds.empty()) return spread;
  std::sort(nanoseconds.begin(), nanoseconds.end());
  auto at = [&](double fraction) {
    size_t index = static_cast<size_t>(fraction * static_cast<double>(nanoseconds.size() - 1));
    return static_cast<double>(nanoseconds[index]) / 1000.0;
  };
  spread.median = at(0.5);
  spread.p99 = at(0.99);
  spread.max = static_cast<double>(nanoseconds.back()) / 1000.0;
  return spread;
}

// A step whose wall time ran this far ahead of the thread's CPU time was preempted.
constexpr int64_t kOffCoreLimit = 20'000;

const char* Verdict(bool met) {
  return met ? "met" : "MISSED";
}

}  // namespace
}  // namespace vantrel

int main(int argc, char** argv) {
  using namespace vantrel;
  const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
  RealClock clock;
  RecordingDevice device(static_cast<size_t>(frames) * 80 + 16);
  const Cm17aFrame frame = *EncodeUnitFrame('A', 1, true);

  PowerUpCm17a(&device, clock);
  device.Clear();

  // Frames back to back, without their pause, so that only the bit clock is measured.
  std::vector<int64_t> frameErrors;
  std::vector<int64_t> onCoreFrameErrors;
  std::vector<int64_t> frameLengths;
  for (int i = 0; i < frames; ++i) {
    const int64_t start = Nanoseconds(CLOCK_MONOTONIC);
    const int64_t cpuStart = Nanoseconds(CLOCK_THREAD_CPUTIME_ID);
    for (uint8_t byte : frame)
      SendCM17AByte(&device, clock, byte);
    const int64_t length = Nanoseconds(CLOCK_MONOTONIC) - start;
    const int64_t offCore = length - (Nanoseconds(CLOCK_THREAD_CPUTIME_ID) - cpuStart);
    frameLengths.push_back(length);
    frameErrors.push_back(std::llabs(length - 40'000'000));
    if (offCore < kOffCoreLimit) onCoreFrameErrors.push_back(frameErrors.back());
  }

  // Low pulses: a line's fall to its rise. High gaps: a rise to the next fall in a frame.
  std::vector<int64_t> lowErrors;
  std::vector<int64_t> onCoreLowErrors;
  std::vector<int64_t> highErrors;
  const std::vector<LineEvent>& events = device.Events();
  for (size_t i = 0; i + 1 < events.size(); i += 2) {
    const LineEvent& fall = events[i];
    const LineEvent& rise = events[i + 1];
    const int64_t length = rise.nanoseconds - fall.nanoseconds;
    lowErrors.push_back(std::llabs(length - 500'000));
    if (length - (rise.cpuNanoseconds - fall.cpuNanoseconds) < kOffCoreLimit)
      onCoreLowErrors.push_back(lowErrors.back());
    const bool lastBitOfFrame = (i / 2 + 1) % (kFrameBytes * 8) == 0;
    if (i + 2 < events.size() && !lastBitOfFrame)
      highErrors.push_back(std::llabs(events[i + 2].nanoseconds - rise.nanoseconds - 500'000));
  }

  const Spread low = SpreadOf(lowErrors);
  const Spread onCoreLow = SpreadOf(onCoreLowErrors);
  const Spread high = SpreadOf(highErrors);
  const Spread frameSpread = SpreadOf(frameErrors);
  const Spread onCoreFrame = SpreadOf(onCoreFrameErrors);
  std::sort(frameLengths.begin(), frameLengths.end());

  std::printf("CM17A timing on the real clock: %d frames, %zu low pulses\n", frames,
              lowErrors.size());
  std::printf("  low pulse |error| from 500 us:  median %.2f us  p99 %.2f us  max %.2f us  (%s)\n",
              low.median, low.p99, low.max, Verdict(low.p99 <= 20.0));
  std::printf("  high gap  |error| from 500 us:  median %.2f us  p99 %.2f us  max %.2f us\n",
              high.median, high.p99, high.max);
  std::printf(
      "  frame length: median %.3f ms  |error| from 40 ms: median %.3f ms  p99 %.3f ms  max "
      "%.3f ms  (%s)\n",
      static_cast<double>(frameLengths[frameLengths.size() / 2]) / 1e6, frameSpread.median / 1000,
      frameSpread.p99 / 1000, frameSpread.max / 1000, Verdict(frameSpread.p99 <= 500.0));
  // The same, leaving out what happened while another process had the core.
  std::printf(
      "  kept the core: %zu of %zu pulses, low |error| median %.2f us p99 %.2f us max %.2f us  "
      "(%s)\n",
      onCoreLowErrors.size(), lowErrors.size(), onCoreLow.median, onCoreLow.p99, onCoreLow.max,
      Verdict(!onCoreLowErrors.empty() && onCoreLow.p99 <= 20.0));
  std::printf(
      "  kept the core: %zu of %d frames, |error| from 40 ms median %.3f ms max %.3f ms  (%s)\n",
      onCoreFrameErrors.size(), frames, onCoreFrame.median / 1000, onCoreFrame.max / 1000,
      Verdict(!onCoreFrameErrors.empty() && onCoreFrame.max <= 500.0));

  // One whole ON frame with its pause, as the controller sends it.
  std::optional<SentFrame> sent =
      SendCm17aFrame(&device, clock, frame, PauseAfterFrameMicroseconds(kOn));
  std::printf("  ON frame with its pause: %d ms (expected 690)\n", sent ? sent->milliseconds : -1);

  // DELAY 3000 is a 3-second DelayMicroseconds.
  const int64_t cpuStart = Nanoseconds(CLOCK_THREAD_CPUTIME_ID);
  const int64_t wallStart = Nanoseconds(CLOCK_MONOTONIC);
  clock.DelayMicroseconds(3'000'000);
  const int64_t wall = Nanoseconds(CLOCK_MONOTONIC) - wallStart;
  const int64_t cpu = Nanoseconds(CLOCK_THREAD_CPUTIME_ID) - cpuStart;
  const double share = 100.0 * static_cast<double>(cpu) / static_cast<double>(wall);
  std::printf(
      "  3 s wait: took %.3f ms (overshoot %.1f us), CPU %.3f ms = %.2f %% of a core  (%s)\n",
      static_cast<double>(wall) / 1e6, static_cast<double>(wall - 3'000'000'000) / 1000,
      static_cast<double>(cpu) / 1e6, share, Verdict(share < 5.0));
  return 0;
}
