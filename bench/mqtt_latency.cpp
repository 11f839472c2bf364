// How long a command from MQTT takes to reach the CM17A's lines, beside the same command
// handed over by a later copy of the program, and what the connected bridge costs while
// nothing happens. Starts a mosquitto broker on 127.0.0.1 at a free port and the real
// program headless on the simulated CM17A in fast mode: its frames are clocked on the
// virtual clock, so a frame is printed as soon as its first line change is made, and the
// time from sending a command to reading its frame is the latency to the first line change.
// Prints median and 99th percentile of each path, and the program's CPU time over an idle
// stretch with the bridge connected.
//
// Usage: bench_mqtt_latency [idle seconds [nodelay]]   (60 by default; "nodelay" sets the
// broker's set_tcp_nodelay, without which a reply now and then waits for a delayed ACK)
#include <fcntl.h>
#include <mosquitto.h>
#include <pwd.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "internet/loopback_socket.h"
#include "process_usage.h"
#include "support/spawn_program.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kMqttRounds = 200;
constexpr int kHandoverRounds = 50;
constexpr auto kBound = std::chrono::seconds(30);  // a hang ends the bench

template <typename Condition>
bool WaitUntil(Condition condition) {
  const auto deadline = Clock::now() + kBound;
  while (Clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  return false;
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

pid_t Spawn(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
            int out, const fs::path& err) {
  return vantrel::SpawnProgram(arguments, environment, [&](posix_spawn_file_actions_t& actions) {
    if (out >= 0) {
      posix_spawn_file_actions_adddup2(&actions, out, 1);
    } else {
      posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    }
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  });
}

// The frames the program prints, each with the time it was read.
class FrameReader {
 public:
  explicit FrameReader(int fd) : thread_([this, fd] { Read(fd); }) {}
  ~FrameReader() { thread_.join(); }
  size_t Count() {
    std::lock_guard lock(mutex_);
    return times_.size();
  }
  Clock::time_point Time(size_t index) {
    std::lock_guard lock(mutex_);
    return times_[index];
  }

 private:
  void Read(int fd) {
    std::string pending;
    char buffer[4096];
    for (;;) {
      const ssize_t got = read(fd, buffer, sizeof buffer);
      if (got <= 0) break;
      const auto now = Clock::now();
      pending.append(buffer, static_cast<size_t>(got));
      for (size_t end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
        if (pending.compare(0, 15, "CM17A RF frame:") == 0) {
          std::lock_guard lock(mutex_);
          times_.push_back(now);
        }
        pending.erase(0, end + 1);
      }
    }
    close(fd);
  }
  std::mutex mutex_;
  std::vector<Clock::time_point> times_;
  std::thread thread_;
};

void PrintFigures(const char* path, std::vector<double> milliseconds) {
  if (milliseconds.empty()) {
    std::printf("%-26s no figures\n", path);
    return;
  }
  std::sort(milliseconds.begin(), milliseconds.end());
  const auto at = [&](double share) {
    return milliseconds[std::min(
        milliseconds.size() - 1,
        static_cast<size_t>(share * static_cast<double>(milliseconds.size())))];
  };
  std::printf("%-26s n=%zu  median %.2f ms  p99 %.2f ms  max %.2f ms\n", path, milliseconds.size(),
              at(0.5), at(0.99), milliseconds.back());
}

}  // namespace

int main(int argc, char** argv) {
  const int idleSeconds = argc > 1 ? std::atoi(argv[1]) : 60;
  const bool noDelay = argc > 2 && std::string(argv[2]) == "nodelay";
  const fs::path root = fs::temp_directory_path() / ("vt-mqb-" + std::to_string(getpid()));
  fs::create_directories(root / "home");
  fs::create_directories(root / "run");
  fs::permissions(root / "run", fs::perms::owner_all);
  const int port = vantrel::FreeLoopbackPort();
  {
    std::ofstream config(root / "mosquitto.conf");
    config << "listener " << port << " 127.0.0.1\npersistence false\nallow_anonymous true\n";
    // The broker's own default leaves Nagle's algorithm on for its clients.
    if (noDelay) config << "set_tcp_nodelay true\n";
    if (const passwd* me = getpwuid(getuid())) config << "user " << me->pw_name << "\n";
  }
  const std::vector<std::string> environment = {"VANTREL_HOME=" + (root / "home").string(),
                                                "XDG_RUNTIME_DIR=" + (root / "run").string(),
                                                "PATH=/usr/bin:/bin"};
  const pid_t broker = Spawn({"/usr/sbin/mosquitto", "-c", (root / "mosquitto.conf").string()},
                             environment, -1, root / "broker.err");
  if (!WaitUntil([&] { return vantrel::PortAnswers(port); })) {
    std::fprintf(stderr, "the broker did not start\n");
    return 1;
  }
  // The Internet test off: the bench talks to nobody but the broker.
  std::ofstream(root / "home" / "Vantrel.ini")
      << "[INTERNET]\nITO\n[MQTT]\nMQ=mqtt://127.0.0.1:" << port << "\n";
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return 1;
  const fs::path err = root / "vantrel.err";
  const pid_t program =
      Spawn({VANTREL_BINARY, "--headless", "--simulate=fast"}, environment, pipeFds[1], err);
  close(pipeFds[1]);
  FrameReader frames(pipeFds[0]);
  if (!WaitUntil([&] { return ReadFile(err).find("MQTT: connected") != std::string::npos; })) {
    std::fprintf(stderr, "the program did not connect:\n%s", ReadFile(err).c_str());
    kill(program, SIGKILL);
    kill(broker, SIGKILL);
    return 1;
  }

  mosquitto_lib_init();
  mosquitto* client = mosquitto_new("bench", true, nullptr);
  mosquitto_int_option(client, MOSQ_OPT_TCP_NODELAY, 1);
  mosquitto_connect(client, "127.0.0.1", port, 30);
  mosquitto_loop_start(client);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));

  std::vector<double> mqtt;
  for (int round = 0; round < kMqttRounds; ++round) {
    const size_t before = frames.Count();
    const std::string command = round % 2 == 0 ? "A1 ON" : "A1 OFF";
    const auto sent = Clock::now();
    mosquitto_publish(client, nullptr, "vantrel/command", static_cast<int>(command.size()),
                      command.data(), 1, false);
    if (!WaitUntil([&] { return frames.Count() > before; })) break;
    mqtt.push_back(std::chrono::duration<double, std::milli>(frames.Time(before) - sent).count());
  }

  std::vector<double> handover;
  for (int round = 0; round < kHandoverRounds; ++round) {
    const size_t before = frames.Count();
    const auto sent = Clock::now();
    const pid_t copy = Spawn({VANTREL_BINARY, "A2", round % 2 == 0 ? "ON" : "OFF"}, environment, -1,
                             root / "copy.err");
    if (!WaitUntil([&] { return frames.Count() > before; })) break;
    handover.push_back(
        std::chrono::duration<double, std::milli>(frames.Time(before) - sent).count());
    waitpid(copy, nullptr, 0);
  }

  std::printf("Latency from sending a command to the first line change of its frame%s:\n",
              noDelay ? " (broker with set_tcp_nodelay)" : "");
  PrintFigures("MQTT publish", mqtt);
  PrintFigures("hand-over (a later copy)", handover);

  std::this_thread::sleep_for(std::chrono::seconds(2));
  const double cpuBefore = CpuSeconds(program);
  const auto idleStart = Clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(idleSeconds));
  const double cpu = CpuSeconds(program) - cpuBefore;
  const double wall = std::chrono::duration<double>(Clock::now() - idleStart).count();
  std::printf("Idle with the bridge connected: %.2f s CPU over %.0f s = %.3f %% of one core\n", cpu,
              wall, 100.0 * cpu / wall);

  mosquitto_disconnect(client);
  mosquitto_loop_stop(client, false);
  mosquitto_destroy(client);
  kill(program, SIGTERM);
  waitpid(program, nullptr, 0);
  kill(broker, SIGTERM);
  waitpid(broker, nullptr, 0);
  std::error_code ignored;
  fs::permissions(root / "home" / "Vantrel.ini", fs::perms::owner_all, ignored);
  fs::remove_all(root, ignored);
  return mqtt.empty() || handover.empty() ? 1 : 0;
}
