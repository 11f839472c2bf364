// What a running process has used, read from /proc: for the benches that measure the real
// program from outside.
#pragma once

#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/spawn_program.h"

extern char** environ;

// User plus system CPU time of the process, in seconds.
inline double CpuSeconds(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  std::istringstream fields(line.substr(line.rfind(')') + 2));
  std::string field;
  long ticks = 0;
  for (int index = 3; fields >> field; ++index) {
    if (index == 14 || index == 15) ticks += std::stol(field);
    if (index == 15) break;
  }
  return static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

inline long ResidentKilobytes(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

struct IdleFigures {
  double cpuSeconds = 0;  // used over the measured stretch
  long residentKilobytes = -1;
};

// Starts the real program with `arguments` (after the binary) in a home of its own whose
// settings file holds `settings`, lets it settle for `settleSeconds`, measures what it uses
// over `seconds` while nobody talks to it, and ends it. Its output goes to /dev/null.
inline IdleFigures MeasureIdleProgram(const std::string& binary,
                                      const std::vector<std::string>& arguments,
                                      const std::string& settings, int settleSeconds, int seconds) {
  namespace fs = std::filesystem;
  const fs::path root = fs::temp_directory_path() / ("vt-idle-" + std::to_string(getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "home");
  fs::create_directories(root / "run");
  fs::permissions(root / "run", fs::perms::owner_all);
  std::ofstream(root / "home" / "Vantrel.ini") << settings;

  std::vector<std::string> environment;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    const std::string entry(*variable);
    if (entry.rfind("VANTREL_HOME=", 0) == 0 || entry.rfind("XDG_RUNTIME_DIR=", 0) == 0) continue;
    environment.push_back(entry);
  }
  environment.push_back("VANTREL_HOME=" + (root / "home").string());
  environment.push_back("XDG_RUNTIME_DIR=" + (root / "run").string());
  if (std::getenv("DISPLAY") == nullptr && std::getenv("QT_QPA_PLATFORM") == nullptr)
    environment.push_back("QT_QPA_PLATFORM=offscreen");
  std::vector<std::string> command{binary};
  command.insert(command.end(), arguments.begin(), arguments.end());
  const pid_t pid =
      vantrel::SpawnProgram(command, environment, [](posix_spawn_file_actions_t& actions) {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
      });
  if (pid < 0) {
    std::perror("posix_spawn");
    std::exit(1);
  }
  std::this_thread::sleep_for(std::chrono::seconds(settleSeconds));
  IdleFigures figures;
  const double before = CpuSeconds(pid);
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  figures.cpuSeconds = CpuSeconds(pid) - before;
  figures.residentKilobytes = ResidentKilobytes(pid);
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  fs::remove_all(root);
  return figures;
}
