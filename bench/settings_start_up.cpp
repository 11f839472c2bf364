// Starts the real program in simple mode with settings files of 5,000 and 20,000 room groups
// and prints how long each run took from its start to its exit (the file read, the command,
// the file written back). The cost should grow in proportion to the number of groups: the
// ratio of the two times near 4, and 20,000 groups well under 2 s.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/spawn_program.h"

namespace {

namespace fs = std::filesystem;

// Blocks of four lines, each block on a house of its own: a floor that names two rooms
// defined further down, then three rooms of one unit each.
void WriteSettings(const fs::path& path, int groups) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << "[INTERNET]\nITO\n\n[GROUPS]\n";
  char line[96];
  for (int i = 0; i < groups; ++i) {
    const char house = static_cast<char>('A' + i / 4 % 16);
    if (i % 4 == 0) {
      std::snprintf(line, sizeof line, "Floor %05d: Room %05d Room %05d\n", i, i + 1, i + 2);
    } else {
      std::snprintf(line, sizeof line, "Room %05d: %c%d\n", i, house, i % 16 + 1);
    }
    out << line;
  }
}

double SecondsToStart(const fs::path& root, int groups) {
  const fs::path home = root / ("home" + std::to_string(groups));
  const fs::path runtime = root / "runtime";
  fs::create_directories(home);
  fs::create_directories(runtime);
  fs::permissions(runtime, fs::perms::owner_all);
  WriteSettings(home / "Vantrel.ini", groups);
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = vantrel::SpawnProgram(
      {VANTREL_BINARY, "--simulate=fast", "simple", "A1", "on"},
      {"VANTREL_HOME=" + home.string(), "XDG_RUNTIME_DIR=" + runtime.string(),
       "PATH=/usr/bin:/bin"},
      [](posix_spawn_file_actions_t& actions) {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
      });
  if (pid < 0) {
    std::perror("spawn");
    std::exit(1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "the run with %d groups failed (status %d)\n", groups, status);
    std::exit(1);
  }
  return elapsed.count();
}

}  // namespace

int main() {
  std::string pattern = (fs::temp_directory_path() / "vantrel-bench-XXXXXX");
  if (mkdtemp(pattern.data()) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  const fs::path root = pattern;
  // The machine is shared and a run is only ever slowed down: the best of three.
  double small = 1e9;
  double large = 1e9;
  for (int round = 0; round < 3; ++round) {
    small = std::min(small, SecondsToStart(root, 5'000));
    large = std::min(large, SecondsToStart(root, 20'000));
  }
  std::printf("5,000 groups:  %8.3f s from start to exit\n", small);
  std::printf("20,000 groups: %8.3f s from start to exit\n", large);
  std::printf("ratio:         %8.2f (near 4 when the cost grows with the number of groups)\n",
              large / small);
  std::error_code ignored;
  fs::remove_all(root, ignored);
  return 0;
}
