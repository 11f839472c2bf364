// CM17A frames on a busy machine: whole frames go through the real line driver into the
// recording shim (tests/serial/shim/tty_shim.c), which stamps every DTR/RTS change, first on
// an idle machine and then beside CPU hogs this program starts itself (one per core, normal
// priority, each ending on its own after a bounded time and killed by the bench). Both runs
// are made twice: in a child process without privileges (RLIMIT_RTPRIO 0 and, when started as
// root, the user nobody), where the clock's request for real-time priority is refused as an
// ordinary user's is, and in this process with its privileges. It prints, per run: the
// low-pulse error (median, p99, max), bit gaps and low pulses over 2.5 ms, intact frames (none
// of those), clean frames (every pulse and gap within 400-600 us), frames the sender counted
// as disturbed, the frame length and the CPU time per frame, with the load average; then the
// CPU time of whole "A1 ON" messages sent through the controller; before each run, the floor
// of the machine in the run's conditions (a bare spin loop timing as many half-bits). It
// judges nothing: the figures go into the note.
//
//   bench_cm17a_frames_under_load [--frames N] [--pause-ms N] [--runs idle,hogs]
//                                 [--messages N] [--tails 0,50,100,...]
//
// Defaults: 60 frames of A1 ON per run with their real 650 ms pause (about 45 s per run, four
// runs), 10 messages. --tails instead compares spin tails (RealClock's argument) without
// privileges, idle and beside the hogs, which is how kPreciseSpinTailMicroseconds was chosen.
// The program runs itself again under the shim when it is not preloaded.
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "cm17a/cm17a_controller.h"
#include "cm17a/cm17a_frame.h"
#include "cm17a/cm17a_signalling.h"
#include "cm17a/x10_codes.h"
#include "serial/com_port_list.h"
#include "serial/posix_serial_device.h"
#include "serial/serial_port.h"
#include "support/clock.h"
#include "support/realtime_thread.h"
#include "unprivileged_process.h"

namespace vantrel {
namespace {

constexpr const char* kBenchDevice = "/dev/vantrel-bench-tty";
constexpr int64_t kHalfBit = 500;
constexpr int64_t kLongInterval = 2'500;
constexpr int64_t kCleanLow = 400;
constexpr int64_t kCleanHigh = 600;
constexpr int kBitsPerFrame = kFrameBytes * 8;

struct Options {
  int frames = 60;
  int64_t pauseMicroseconds = -1;  // the frame's own pause
  bool idle = true;
  bool hogs = true;
  int messages = 10;
  std::vector<int64_t> tails;  // a sweep of spin tails instead of the usual runs
};

int64_t Nanoseconds(clockid_t id) {
  timespec now{};
  clock_gettime(id, &now);
  return static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

std::string LoadAverage() {
  std::ifstream file("/proc/loadavg");
  std::string one;
  std::string five;
  file >> one >> five;
  return one + " / " + five;
}

// CPU-bound children at normal priority, one per core. Each ends by itself after
// `seconds` even if the bench dies (and with it, through PR_SET_PDEATHSIG).
class CpuHogs {
 public:
  CpuHogs(int count, int seconds) {
    for (int i = 0; i < count; ++i) {
      const pid_t pid = fork();
      if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        const int64_t end = Nanoseconds(CLOCK_MONOTONIC) + int64_t{seconds} * 1'000'000'000;
        volatile uint64_t work = 0;
        while (Nanoseconds(CLOCK_MONOTONIC) < end) {
          for (int step = 0; step < 100'000; ++step)
            work = work + 1;
        }
        _exit(0);  // no atexit handlers: the shim's buffer belongs to the parent
      }
      if (pid > 0) children_.push_back(pid);
    }
  }
  ~CpuHogs() {
    for (pid_t pid : children_)
      kill(pid, SIGKILL);
    for (pid_t pid : children_)
      waitpid(pid, nullptr, 0);
  }
  size_t Count() const { return children_.size(); }

 private:
  std::vector<pid_t> children_;
};

struct LineRecord {
  int64_t microseconds;
  bool dtr;
  bool high;
};

// The shim's "DTR set" / "RTS clear" records after `offset` of its log.
std::vector<LineRecord> ReadLineRecords(const std::string& log, std::streamoff offset) {
  std::ifstream file(log);
  file.seekg(offset);
  std::vector<LineRecord> records;
  for (std::string line; std::getline(file, line);) {
    std::istringstream fields(line);
    long long time = 0;
    std::string line_name;
    std::string action;
    if (!(fields >> time >> line_name >> action)) continue;
    if (line_name != "DTR" && line_name != "RTS") continue;
    records.push_back({time, line_name == "DTR", action == "set"});
  }
  return records;
}

std::streamoff FileSize(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 ? info.st_size : 0;
}

struct Pulse {
  int64_t start;
  int64_t low;
};

// Bits as the device clocks them: a line falling while both were up, and rising again.
std::vector<Pulse> PulsesOf(const std::vector<LineRecord>& records) {
  std::vector<Pulse> pulses;
  bool dtr = false;
  bool rts = false;
  constexpr int64_t kNone = -1;
  int64_t open = kNone;
  for (const LineRecord& record : records) {
    const bool wasBoth = dtr && rts;
    (record.dtr ? dtr : rts) = record.high;
    if (wasBoth && (dtr != rts)) open = record.microseconds;
    if (!dtr && !rts) open = kNone;
    if (dtr && rts && open != kNone) {
      pulses.push_back({open, record.microseconds - open});
      open = kNone;
    }
  }
  return pulses;
}

double Percentile(std::vector<int64_t> values, double fraction) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return static_cast<double>(
      values[static_cast<size_t>(fraction * static_cast<double>(values.size() - 1))]);
}

struct RunFigures {
  std::vector<int64_t> lowErrors;
  std::vector<int64_t> frameLengths;
  std::vector<int64_t> cpuPerFrame;  // nanoseconds, frame and pause
  int gaps = 0;
  int longGaps = 0;
  int longLows = 0;
  int intact = 0;
  int clean = 0;
  int frames = 0;
  int decodedFrames = 0;
  int senderDisturbed = 0;  // frames the sender itself found disturbed
};

void Analyse(const std::vector<Pulse>& pulses, RunFigures& figures) {
  figures.decodedFrames = static_cast<int>(pulses.size()) / kBitsPerFrame;
  for (int f = 0; f < figures.decodedFrames; ++f) {
    bool intact = true;
    bool clean = true;
    for (int b = 0; b < kBitsPerFrame; ++b) {
      const Pulse& pulse = pulses[static_cast<size_t>(f * kBitsPerFrame + b)];
      figures.lowErrors.push_back(std::llabs(pulse.low - kHalfBit));
      if (pulse.low > kLongInterval) {
        ++figures.longLows;
        intact = false;
      }
      if (pulse.low < kCleanLow || pulse.low > kCleanHigh) clean = false;
      if (b + 1 < kBitsPerFrame) {
        const Pulse& next = pulses[static_cast<size_t>(f * kBitsPerFrame + b + 1)];
        const int64_t gap = next.start - (pulse.start + pulse.low);
        ++figures.gaps;
        if (gap > kLongInterval) {
          ++figures.longGaps;
          intact = false;
        }
        if (gap < kCleanLow || gap > kCleanHigh) clean = false;
      }
    }
    const Pulse& first = pulses[static_cast<size_t>(f * kBitsPerFrame)];
    const Pulse& last = pulses[static_cast<size_t>(f * kBitsPerFrame + kBitsPerFrame - 1)];
    figures.frameLengths.push_back(last.start + last.low - first.start);
    figures.intact += intact ? 1 : 0;
    figures.clean += clean ? 1 : 0;
  }
}

// The machine's own floor, measured just before a run's frames in its conditions: a thread
// that does nothing but read the clock times as many 500 us half-bits as the frames have, in
// blocks as long as a frame, inside a precise stretch like the sender. Idle or at real-time
// priority, what it misses no sender on the machine keeps: the core was taken from a thread
// that never gave it up (by the hypervisor that runs this machine, say). Beside the hogs at
// normal priority it shows what spinning through whole frames gets.
struct SpinFloor {
  std::vector<int64_t> errors;  // |half-bit - 500 us|
  int stalls = 0;               // clock reads more than 50 us apart
  int64_t spunMicroseconds = 0;
};

SpinFloor MeasureSpinFloor(int blocks, RealClock& clock) {
  constexpr int kHalfBitsPerBlock = kBitsPerFrame * 2;
  constexpr int64_t kStall = 50;
  constexpr int64_t kBlockPause = 60'000;
  SpinFloor floor;
  for (int block = 0; block < blocks; ++block) {
    const std::unique_ptr<ClockStretch> stretch = clock.BeginPreciseStretch();
    const int64_t start = clock.NowMicroseconds();
    int64_t previousEdge = start;
    int64_t previousRead = start;
    for (int i = 1; i <= kHalfBitsPerBlock; ++i) {
      const int64_t deadline = start + i * kHalfBit;
      int64_t now = previousRead;
      while (now < deadline) {
        now = clock.NowMicroseconds();
        if (now - previousRead > kStall) ++floor.stalls;
        previousRead = now;
      }
      floor.errors.push_back(std::llabs(now - previousEdge - kHalfBit));
      previousEdge = now;
    }
    floor.spunMicroseconds += previousRead - start;
    clock.DelayMicroseconds(kBlockPause);
  }
  return floor;
}

bool SendFrames(const Options& options, const std::string& log, RealClock& clock,
                RunFigures& figures) {
  PosixDeviceOpener opener;
  std::string error;
  std::unique_ptr<SerialDevice> device = opener.Open(kBenchDevice, error);
  if (!device) {
    std::fprintf(stderr, "cannot open %s: %s\n", kBenchDevice, error.c_str());
    return false;
  }
  const std::streamoff offset = FileSize(log);
  const Cm17aFrame frame = *EncodeUnitFrame('A', 1, true);
  const int64_t pause =
      options.pauseMicroseconds >= 0 ? options.pauseMicroseconds : PauseAfterFrameMicroseconds(kOn);
  PowerUpCm17a(device.get(), clock);
  for (int i = 0; i < options.frames; ++i) {
    const int64_t cpuStart = Nanoseconds(CLOCK_THREAD_CPUTIME_ID);
    std::optional<SentFrame> sent = SendCm17aFrame(device.get(), clock, frame, pause);
    if (!sent) {
      std::fprintf(stderr, "a line change failed\n");
      return false;
    }
    figures.senderDisturbed += sent->Disturbed() ? 1 : 0;
    figures.cpuPerFrame.push_back(Nanoseconds(CLOCK_THREAD_CPUTIME_ID) - cpuStart);
  }
  PowerDownCm17a(device.get(), clock);
  device->Close();  // writes the shim's records
  figures.frames = options.frames;
  Analyse(PulsesOf(ReadLineRecords(log, offset)), figures);
  return true;
}

void Print(const char* name, const RunFigures& figures, const SpinFloor& floor,
           const std::string& loadBefore, const std::string& loadAfter) {
  std::vector<int64_t> cpu = figures.cpuPerFrame;
  std::printf("%s  (load average 1/5 min before %s, after %s)\n", name, loadBefore.c_str(),
              loadAfter.c_str());
  std::printf(
      "  floor, a bare spin loop in frame-long blocks: half-bit |error| median %.0f us  p99 %.0f "
      "us  max %.0f us; stalls over 50 us: %.0f per second spun\n",
      Percentile(floor.errors, 0.5), Percentile(floor.errors, 0.99), Percentile(floor.errors, 1.0),
      floor.spunMicroseconds > 0 ? floor.stalls * 1e6 / static_cast<double>(floor.spunMicroseconds)
                                 : 0.0);
  std::printf("  low-pulse |error| from 500 us: median %.0f us  p99 %.0f us  max %.0f us\n",
              Percentile(figures.lowErrors, 0.5), Percentile(figures.lowErrors, 0.99),
              Percentile(figures.lowErrors, 1.0));
  std::printf("  bit gaps over 2.5 ms: %d of %d   low pulses over 2.5 ms: %d of %zu\n",
              figures.longGaps, figures.gaps, figures.longLows, figures.lowErrors.size());
  std::printf(
      "  intact frames: %d of %d   clean frames (all within 400-600 us): %d of %d   "
      "counted disturbed by the sender: %d\n",
      figures.intact, figures.frames, figures.clean, figures.frames, figures.senderDisturbed);
  if (figures.decodedFrames != figures.frames)
    std::printf("  recorder found %d frames, %d were sent\n", figures.decodedFrames,
                figures.frames);
  std::printf(
      "  frame length (first fall to last rise, nominal 39.5 ms): median %.3f ms  max %.3f ms\n",
      Percentile(figures.frameLengths, 0.5) / 1000, Percentile(figures.frameLengths, 1.0) / 1000);
  std::printf("  CPU time per frame with its pause: median %.2f ms  max %.2f ms\n",
              Percentile(cpu, 0.5) / 1e6, Percentile(cpu, 1.0) / 1e6);
  std::fflush(stdout);
}

// One run: with `hogs`, beside as many CPU-bound processes as there are cores.
void RunScenario(const Options& options, const std::string& log, const std::string& name, bool hogs,
                 RealClock& clock) {
  const std::string loadBefore = LoadAverage();
  RunFigures figures;
  SpinFloor floor;
  bool sent = false;
  {
    const long cores = sysconf(_SC_NPROCESSORS_ONLN);
    const int64_t pause = options.pauseMicroseconds >= 0 ? options.pauseMicroseconds : 650'000;
    const int seconds = static_cast<int>(options.frames * (40'000 + pause) / 1'000'000) + 30;
    std::optional<CpuHogs> running;
    if (hogs) {
      running.emplace(static_cast<int>(cores), seconds);
      timespec settle{0, 500'000'000};
      nanosleep(&settle, nullptr);
    }
    floor = MeasureSpinFloor(options.frames, clock);
    sent = SendFrames(options, log, clock, figures);
  }
  if (sent) Print(name.c_str(), figures, floor, loadBefore, LoadAverage());
}

// The CPU time of whole "A1 ON" messages through the controller, port opened per message:
// power up, the frame, its pause, power down, close.
void MeasureMessages(int count, const char* label) {
  ComPortList::Sources sources;
  sources.deviceNames = [] { return std::vector<std::string>{}; };
  sources.isRealPort = [](const std::string&) { return true; };
  sources.bindings = [] { return std::vector<std::pair<int32_t, std::string>>{{7, kBenchDevice}}; };
  ComPortList ports(sources);
  ports.ListComPorts();
  PosixDeviceOpener opener;
  SerialPort port(ports, opener);
  port.SelectPort(7);
  RealClock clock;
  Cm17aController controller(port, clock);
  std::vector<int64_t> cpu;
  std::vector<int64_t> wall;
  for (int i = 0; i < count; ++i) {
    const int64_t cpuStart = Nanoseconds(CLOCK_THREAD_CPUTIME_ID);
    const int64_t wallStart = Nanoseconds(CLOCK_MONOTONIC);
    controller.message = {};
    controller.message.type = kAddressMessage;
    controller.message.houseCode = HouseCodeOfLetter('A').value_or(0);
    controller.message.unitCode = UnitCodeOfUnit(1);
    controller.SendCM17AMessage();
    controller.message = {};
    controller.message.type = kFunctionMessage;
    controller.message.function = kOn;
    controller.message.houseCode = HouseCodeOfLetter('A').value_or(0);
    if (controller.SendCM17AMessage() != 0) {
      std::fprintf(stderr, "A1 ON failed\n");
      return;
    }
    cpu.push_back(Nanoseconds(CLOCK_THREAD_CPUTIME_ID) - cpuStart);
    wall.push_back(Nanoseconds(CLOCK_MONOTONIC) - wallStart);
  }
  std::printf("A1 ON through the controller, %s, %d messages, idle (load average %s):\n", label,
              count, LoadAverage().c_str());
  std::printf("  CPU time per message: median %.2f ms  max %.2f ms   wall time median %.1f ms\n",
              Percentile(cpu, 0.5) / 1e6, Percentile(cpu, 1.0) / 1e6, Percentile(wall, 0.5) / 1e6);
  std::printf("  status line: %s\n", controller.StatusLineText().c_str());
}

Options ParseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    const char* value = argv[i + 1];
    if (name == "--frames") options.frames = std::max(1, std::atoi(value));
    if (name == "--pause-ms") options.pauseMicroseconds = int64_t{std::atoi(value)} * 1000;
    if (name == "--messages") options.messages = std::max(0, std::atoi(value));
    if (name == "--tails") {
      std::istringstream list(value);
      for (std::string tail; std::getline(list, tail, ',');)
        options.tails.push_back(std::atoll(tail.c_str()));
    }
    if (name == "--runs") {
      const std::string runs = value;
      options.idle = runs.find("idle") != std::string::npos;
      options.hogs = runs.find("hogs") != std::string::npos;
    }
  }
  return options;
}

// Idle, then beside the hogs.
void RunScenarios(const Options& options, const std::string& log, const std::string& label,
                  RealClock& clock) {
  if (options.idle) RunScenario(options, log, "idle, " + label, false, clock);
  if (options.hogs) RunScenario(options, log, "CPU hogs, " + label, true, clock);
}

// The runs an ordinary user gets, in a child that has given up its privileges for good. The
// clock still asks for real-time priority, as it does in the program, and is refused.
bool RunUnprivileged(const Options& options, const std::string& log) {
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid < 0) {
    std::perror("fork");
    return false;
  }
  if (pid == 0) {
    if (!BecomeUnprivileged(log.c_str())) {
      std::perror("giving up privileges");
      _exit(1);
    }
    std::printf("Without privileges (uid %d, RLIMIT_RTPRIO 0): %s\n", static_cast<int>(getuid()),
                DescribeRealtimeSupport().c_str());
    if (RealtimeStretch().RaisedPriority()) {
      std::fprintf(stderr, "real-time priority was still granted\n");
      _exit(1);
    }
    for (int64_t tail : options.tails) {
      RealClock clock(tail);
      RunScenarios(options, log, "no privileges, spin tail " + std::to_string(tail) + " us", clock);
    }
    if (options.tails.empty()) {
      RealClock clock;
      RunScenarios(options, log, "no privileges", clock);
      if (options.messages > 0) MeasureMessages(options.messages, "no privileges");
    }
    std::fflush(stdout);
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace
}  // namespace vantrel

int main(int argc, char** argv) {
  using namespace vantrel;
  const char* log = std::getenv("VANTREL_TTY_SHIM_LOG");
  if (log == nullptr) {
    // Run again with the recorder in front of the line driver.
    char pattern[] = "/tmp/vantrel-bench-lines-XXXXXX";
    const int fd = mkstemp(pattern);
    if (fd < 0) {
      std::perror("mkstemp");
      return 1;
    }
    close(fd);
    setenv("LD_PRELOAD", VANTREL_TTY_SHIM, 1);
    setenv("VANTREL_TTY_SHIM_PATH", kBenchDevice, 1);
    setenv("VANTREL_TTY_SHIM_LOG", pattern, 1);
    execv("/proc/self/exe", argv);
    std::perror("execv");
    return 1;
  }
  const Options options = ParseOptions(argc, argv);
  std::printf(
      "CM17A frames through the line driver and the recorder: %d frames of A1 ON per run, "
      "%ld cores, spin tail %lld us\n",
      options.frames, sysconf(_SC_NPROCESSORS_ONLN),
      static_cast<long long>(kPreciseSpinTailMicroseconds));
  bool ok = RunUnprivileged(options, log);
  if (ok && options.tails.empty()) {
    std::printf("With this process's privileges (uid %d): %s\n", static_cast<int>(getuid()),
                DescribeRealtimeSupport().c_str());
    RealClock clock;
    RunScenarios(options, log, "privileged", clock);
    if (options.messages > 0) MeasureMessages(options.messages, "privileged");
  }
  unlink(log);
  return ok ? 0 : 1;
}
