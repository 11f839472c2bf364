// What the window costs while nobody uses it: starts the real program with its window
// (Qt's offscreen platform unless a display is given), lets it settle, then measures its CPU
// time over an idle minute and its resident memory. Prints the figures; targets: under 0.5 %
// of one core, under 80 MB.
//
// Usage: bench_window_idle [seconds]   (60 by default)
#include <signal.h>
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

#include "process_usage.h"
#include "support/spawn_program.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

long ResidentKilobytes(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
  const fs::path binary = fs::path(VANTREL_BINARY);
  const fs::path root = fs::temp_directory_path() / ("vt-idle-" + std::to_string(getpid()));
  fs::create_directories(root / "home");
  fs::create_directories(root / "run");
  fs::permissions(root / "run", fs::perms::owner_all);
  // The Internet test stays off: the bench talks to nobody.
  std::ofstream(root / "home" / "Vantrel.ini") << "[INTERNET]\nITO\n";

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
  const pid_t pid = vantrel::SpawnProgram({binary.string(), "--simulate"}, environment,
                                          [](posix_spawn_file_actions_t&) {});
  if (pid < 0) {
    std::perror("posix_spawn");
    return 1;
  }
  std::this_thread::sleep_for(std::chrono::seconds(5));  // start-up and first paint
  const double before = CpuSeconds(pid);
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const double used = CpuSeconds(pid) - before;
  const long resident = ResidentKilobytes(pid);
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  fs::remove_all(root);

  std::printf("window idle for %d s: CPU %.3f s = %.3f %% of one core (target < 0.5 %%)\n", seconds,
              used, 100.0 * used / seconds);
  std::printf("resident memory: %.1f MB (target < 80 MB)\n", resident / 1024.0);
  return 0;
}
