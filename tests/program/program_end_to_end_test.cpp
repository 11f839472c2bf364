// Runs the real program the way a user does, each test in its own program directory and
// runtime directory, on the simulated CM17A.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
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

extern char** environ;

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class ProgramEndToEndTest : public ::testing::Test {
 protected:
  struct Run {
    int status = -1;
    std::string out;
    std::string err;
  };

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

  std::vector<std::string> Environment() const {
    std::vector<std::string> env = {"VANTREL_HOME=" + (root / "home").string(),
                                    "XDG_RUNTIME_DIR=" + (root / "runtime").string(),
                                    "PATH=/usr/bin:/bin"};
    for (char** entry = environ; *entry != nullptr; ++entry) {
      std::string variable = *entry;
      if (variable.rfind("ASAN_", 0) == 0 || variable.rfind("UBSAN_", 0) == 0 ||
          variable.rfind("TSAN_", 0) == 0) {
        env.push_back(variable);
      }
    }
    return env;
  }

  pid_t Start(const std::vector<std::string>& arguments, const fs::path& out, const fs::path& err) {
    std::vector<std::string> argv = {VANTREL_BINARY};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> argp;
    for (std::string& a : argv)
      argp.push_back(a.data());
    argp.push_back(nullptr);
    std::vector<std::string> env = Environment();
    std::vector<char*> envp;
    for (std::string& e : env)
      envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    EXPECT_EQ(posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, argp.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
  }

  Run RunToEnd(const std::vector<std::string>& arguments) {
    const fs::path out = root / ("out" + std::to_string(++runs));
    const fs::path err = root / ("err" + std::to_string(runs));
    const pid_t pid = Start(arguments, out, err);
    Run run;
    int status = 0;
    waitpid(pid, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = ReadFile(out);
    run.err = ReadFile(err);
    return run;
  }

  // Waits (bounded) until `path` holds `text`.
  static bool WaitForText(const fs::path& path, const std::string& text) {
    for (int i = 0; i < 1000; ++i) {
      if (ReadFile(path).find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  bool WaitForSocket() const {
    for (int i = 0; i < 1000; ++i) {
      for (const auto& entry : fs::recursive_directory_iterator(root / "runtime")) {
        if (entry.path().extension() == ".socket") return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  fs::path root;
  std::vector<pid_t> background;
  std::error_code errorCode;
  int runs = 0;
};

TEST_F(ProgramEndToEndTest, SimpleModePrintsTheFramesAndExitsZero) {
  Run run = RunToEnd({"--simulate=fast", "simple", "A5", "on", "A2", "dim", "60", "A6", "off"});
  EXPECT_EQ(run.status, 0) << run.err;
  std::istringstream lines(run.out);
  std::vector<std::string> frames;
  for (std::string line; std::getline(lines, line);)
    frames.push_back(line);
  ASSERT_EQ(frames.size(), 2u + 13u + 1u) << run.out;
  EXPECT_EQ(frames[0], "CM17A RF frame: D5 AA 60 40 AD  A5 ON");
  // The ON frame selects A2's dimmer; the DIM series then dims it.
  EXPECT_EQ(frames[1], "CM17A RF frame: D5 AA 60 10 AD  A2 ON");
  for (int i = 2; i <= 14; ++i)
    EXPECT_EQ(frames[i], "CM17A RF frame: D5 AA 60 98 AD  A DIM");
  EXPECT_EQ(frames[15], "CM17A RF frame: D5 AA 60 70 AD  A6 OFF");
  EXPECT_EQ(run.err, "");
}

TEST_F(ProgramEndToEndTest, FailingSimpleCommandPrintsTheErrorAndExitsOne) {
  Run run = RunToEnd({"--simulate=fast", "simple", "A1", "on", "bogus"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "CM17A RF frame: D5 AA 60 00 AD  A1 ON\n");
  EXPECT_EQ(run.err, "vantrel: Invalid command: \"bogus\" - Command Line Parameter\n");

  run = RunToEnd({"--simulate=fast", "simple", "A17", "ON"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "vantrel: Invalid Device Code [1-16]: 17: \"A17 ON\" - Command Line Parameter\n");
}

TEST_F(ProgramEndToEndTest, SettingsFileIsReadAtStartAndWrittenBackIdentically) {
  const std::string settings = "// Vantrel.exe Vantrel Stand Alone Control 0.1.0 " __DATE__
                               " INI file by the Vantrel developers\n"
                               "\n"
                               "[OPTIONS]\nSD\nETO\nRWO\nCMD=A1 ON\n\n"
                               "[DATETIME]\nDT24\n\n"
                               "[COMPORTS]\nOC99\nCC\n\n"
                               "[CM17A]\nHD=B\nDB=40\n\n"
                               "[GROUPS]\n   1. Front Porch: A9\n   2. Outside Back: A11-12\n"
                               "   3. Outside Front: Front Porch Outside Back\n\n"
                               "[INTERNET]\nIT=45\nITO\nIDT=20\nIDTO\nIDP=\nIDC=\nIDK=\n"
                               "EU1=http://127.0.0.1:9/\nEU2=\nEU3=\nEU4=\nEU5=\n\n"
                               "[LOG_ERRORS]\nEL\n\n";
  std::ofstream(root / "home" / "Vantrel.ini") << settings;
  Run run = RunToEnd({"--simulate=fast", "simple", "front porch", "on"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "CM17A RF frame: D5 AA 64 00 AD  A9 ON\n");
  // The window positions are written right after [OPTIONS], also when the file had none.
  std::string expected = settings;
  expected.insert(expected.find("[DATETIME]"),
                  "[DISPLAY_POSITIONS]\n//Order is Left, Top, Right, Bottom\n\n");
  EXPECT_EQ(ReadFile(root / "home" / "Vantrel.ini"), expected);
  EXPECT_EQ(fs::status(root / "home" / "Vantrel.ini").permissions() & fs::perms::all,
            fs::perms::owner_read);
  // A simple run closes before the log's first event: EL stays saved, nothing is logged.
  EXPECT_FALSE(fs::exists(root / "home" / "vantrel_log.csv"));
}

TEST_F(ProgramEndToEndTest, LaterCopyHandsItsCommandLineToTheRunningCopy) {
  // No Internet test: the resident copy must send nothing beyond this machine.
  std::ofstream(root / "home" / "Vantrel.ini") << "[INTERNET]\nITO\n[LOG_ERRORS]\nEL\n";
  const fs::path out = root / "first.out";
  const fs::path err = root / "first.err";
  const pid_t first = Start({"--simulate=fast", "--headless"}, out, err);
  background.push_back(first);
  // The first copy listens as soon as it holds its lock, before its start-up commands run.
  ASSERT_TRUE(WaitForSocket()) << ReadFile(err);
  Run second = RunToEnd({"A1", "off"});
  EXPECT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(second.out, "");  // the later copy sent nothing itself
  EXPECT_TRUE(WaitForText(out, "CM17A RF frame: D5 AA 60 20 AD  A1 OFF"));

  Run silent = RunToEnd({});
  EXPECT_EQ(silent.status, 0);
  EXPECT_EQ(silent.out + silent.err, "");

  kill(first, SIGTERM);
  int status = 0;
  waitpid(first, &status, 0);
  background.clear();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadFile(err);
  // Written at exit by the first copy, logging still on.
  EXPECT_NE(ReadFile(root / "home" / "Vantrel.ini").find("[LOG_ERRORS]\nEL\n"), std::string::npos);
  const std::string log = ReadFile(root / "home" / "vantrel_log.csv");
  EXPECT_EQ(
      log.rfind("Date,Time,Day,Type,Port,CM17A Header,CM17A Function,LAN,Internet,Error\n", 0), 0u)
      << log;
  EXPECT_NE(log.find(",Start,COM99 Auto @4800,"), std::string::npos) << log;
  EXPECT_NE(log.find(",Stop,COM99 Auto @4800,"), std::string::npos) << log;
}

TEST_F(ProgramEndToEndTest, HandedOverQuitEndsTheResidentCopy) {
  std::ofstream(root / "home" / "Vantrel.ini") << "[INTERNET]\nITO\n";
  const fs::path out = root / "first.out";
  const fs::path err = root / "first.err";
  const pid_t first = Start({"--simulate=fast", "--headless"}, out, err);
  background.push_back(first);
  ASSERT_TRUE(WaitForSocket()) << ReadFile(err);
  EXPECT_EQ(RunToEnd({"A2", "on", "quit"}).status, 0);
  int status = 0;
  waitpid(first, &status, 0);
  background.clear();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadFile(err);
  EXPECT_EQ(ReadFile(out), "CM17A RF frame: D5 AA 60 10 AD  A2 ON\n");
}

TEST_F(ProgramEndToEndTest, ExitInTheHeadlessCopyEndsIt) {
  Run run = RunToEnd({"--simulate=fast", "--headless", "A3", "on", "exit"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "CM17A RF frame: D5 AA 60 08 AD  A3 ON\n");
}

}  // namespace
