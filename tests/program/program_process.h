// A fixture that runs the real program the way a user does: each test in its own program
// directory and runtime directory, with every wait for a child bounded so that a hang
// fails the test instead of blocking it.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/spawn_program.h"

extern char** environ;

namespace vantrel::testing {

namespace fs = std::filesystem;

inline std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class ProgramProcessTest : public ::testing::Test {
 protected:
  struct Run {
    int status = -1;  // the exit status; -1 when a signal ended the program
    std::string out;
    std::string err;
  };
  // How a child ended.
  struct Exit {
    bool ended = false;  // within the liveness bound (else it was killed)
    int code = -1;       // its exit status when it exited
    int signal = 0;      // the signal that ended it, if one did
  };

  // A liveness guard against hangs, not a measurement.
  static constexpr std::chrono::seconds kLivenessBound{30};
  static constexpr std::chrono::milliseconds kPoll{10};

  void SetUp() override {
    // Short: the hand-over socket's path must fit a socket address (107 bytes).
    static int tests = 0;
    root = fs::temp_directory_path() /
           ("vt-e2e-" + std::to_string(getpid()) + "-" + std::to_string(++tests));
    fs::remove_all(root);
    fs::create_directories(root / "home");
    fs::create_directories(root / "runtime");
    fs::permissions(root / "runtime", fs::perms::owner_all);
  }
  void TearDown() override {
    for (pid_t child : background) {
      kill(child, SIGKILL);
      waitpid(child, nullptr, 0);
    }
    fs::permissions(root / "home" / "Vantrel.ini", fs::perms::owner_all, fs::perm_options::add,
                    errorCode);
    fs::remove_all(root, errorCode);
  }

  fs::path Home() const { return root / "home"; }

  std::vector<std::string> Environment(const fs::path& home) const {
    std::vector<std::string> env = {"VANTREL_HOME=" + home.string(),
                                    "XDG_RUNTIME_DIR=" + (root / "runtime").string(),
                                    "PATH=/usr/bin:/bin"};
    env.insert(env.end(), moreEnvironment.begin(), moreEnvironment.end());
    for (char** entry = environ; *entry != nullptr; ++entry) {
      std::string variable = *entry;
      // The time zone too: dates the program writes are compared with the test's own.
      if (variable.rfind("ASAN_", 0) == 0 || variable.rfind("UBSAN_", 0) == 0 ||
          variable.rfind("TSAN_", 0) == 0 || variable.rfind("TZ=", 0) == 0) {
        env.push_back(variable);
      }
    }
    return env;
  }

  // Starts the program with its standard output and error going to `out` and `err`, in the
  // test's program directory unless `home` names another.
  pid_t Start(const std::vector<std::string>& arguments, const fs::path& out, const fs::path& err,
              const fs::path& home = {}) {
    std::vector<std::string> argv = {VANTREL_BINARY};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const pid_t pid =
        SpawnProgram(std::move(argv), Environment(home.empty() ? Home() : home),
                     [&](posix_spawn_file_actions_t& actions) {
                       posix_spawn_file_actions_addopen(&actions, 1, out.c_str(),
                                                        O_WRONLY | O_CREAT | O_TRUNC, 0600);
                       posix_spawn_file_actions_addopen(&actions, 2, err.c_str(),
                                                        O_WRONLY | O_CREAT | O_TRUNC, 0600);
                     });
    EXPECT_GT(pid, 0) << "the program did not start";
    return pid;
  }

  // Waits for `pid` to end; one that is still running after the liveness bound is killed
  // and counted as a failure.
  static Exit WaitForExit(pid_t pid) {
    Exit exit;
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + kLivenessBound;
    for (;;) {
      const pid_t ended = waitpid(pid, &status, WNOHANG);
      if (ended == pid) break;
      if (ended < 0) {
        ADD_FAILURE() << "waitpid failed for " << pid;
        return exit;
      }
      if (std::chrono::steady_clock::now() > deadline) {
        ADD_FAILURE() << "the program did not end within " << kLivenessBound.count() << " s";
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return exit;
      }
      std::this_thread::sleep_for(kPoll);
    }
    exit.ended = true;
    if (WIFEXITED(status)) exit.code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) exit.signal = WTERMSIG(status);
    return exit;
  }

  Run RunToEnd(const std::vector<std::string>& arguments, const fs::path& home = {}) {
    const fs::path out = root / ("out" + std::to_string(++runs));
    const fs::path err = root / ("err" + std::to_string(runs));
    const pid_t pid = Start(arguments, out, err, home);
    Run run;
    run.status = WaitForExit(pid).code;
    run.out = ReadFile(out);
    run.err = ReadFile(err);
    return run;
  }

  // Waits (bounded) until `path` holds `text`.
  static bool WaitForText(const fs::path& path, const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + kLivenessBound;
    while (std::chrono::steady_clock::now() < deadline) {
      if (ReadFile(path).find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(kPoll);
    }
    return false;
  }

  // The hand-over sockets that exist now in the runtime directory.
  int SocketCount() const {
    int sockets = 0;
    std::error_code error;
    for (fs::recursive_directory_iterator entry(root / "runtime", error), end;
         !error && entry != end; entry.increment(error)) {
      if (entry->path().extension() == ".socket") ++sockets;
    }
    return sockets;
  }

  bool WaitForSocket() const {
    const auto deadline = std::chrono::steady_clock::now() + kLivenessBound;
    while (std::chrono::steady_clock::now() < deadline) {
      if (SocketCount() > 0) return true;
      std::this_thread::sleep_for(kPoll);
    }
    return false;
  }

  fs::path root;
  std::vector<std::string> moreEnvironment;  // NAME=value for every program a test starts
  std::vector<pid_t> background;
  std::error_code errorCode;
  int runs = 0;
};

}  // namespace vantrel::testing
