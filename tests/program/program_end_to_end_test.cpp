// Runs the real program the way a user does, each test in its own program directory and
// runtime directory, on the simulated CM17A.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/settings_file.h"
#include "program_process.h"

namespace {

namespace fs = std::filesystem;
using vantrel::testing::ReadFile;

class ProgramEndToEndTest : public vantrel::testing::ProgramProcessTest {};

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
  const std::string settings = "// Vantrel.exe Vantrel Stand Alone Control " +
                               vantrel::DefaultProductIdentity().version +
                               " " __DATE__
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
                               "[LOG_ERRORS]\nEL\n\n"
                               "[HELP]\nSRCH=tagged\nSRCH=\"front porch\"\n\n";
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
            fs::perms::owner_read | fs::perms::owner_write);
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

// A resident copy sending on a real line says once, after its start-up, what the CM17A
// frames get of real-time priority, locked memory and the CPU wake-up request: on standard
// error and, with logging on, in the error log. A simple run, whose output scripts read,
// and a simulated one do not.
TEST_F(ProgramEndToEndTest, ResidentCopyTellsWhatTheFramesGetOnce) {
  std::ofstream(root / "home" / "Vantrel.ini") << "[INTERNET]\nITO\n[LOG_ERRORS]\nEL\n";
  const fs::path out = root / "first.out";
  const fs::path err = root / "first.err";
  const fs::path log = root / "home" / "vantrel_log.csv";
  const pid_t first = Start({"--headless"}, out, err);
  background.push_back(first);
  ASSERT_TRUE(WaitForText(err, "vantrel: CM17A frames at ")) << ReadFile(err);
  ASSERT_TRUE(WaitForText(log, ",Info,")) << ReadFile(log);
  kill(first, SIGTERM);
  EXPECT_EQ(WaitForExit(first).code, 0);
  background.clear();

  const std::string said = ReadFile(err);
  const size_t line = said.find("vantrel: CM17A frames at ");
  ASSERT_NE(line, std::string::npos);
  EXPECT_EQ(said.find("CM17A frames at ", line + 1 + std::string("vantrel: ").size()),
            std::string::npos)
      << said;
  const std::string firstLine = said.substr(line, said.find('\n', line) - line);
  EXPECT_NE(firstLine.find(" locked in memory ("), std::string::npos) << said;
  EXPECT_NE(firstLine.find(", CPUs "), std::string::npos) << said;
  // What was refused comes with how to grant it, on the next line.
  const bool refused = firstLine.find("normal priority") != std::string::npos ||
                       firstLine.find("not locked") != std::string::npos ||
                       firstLine.find("partly") != std::string::npos ||
                       firstLine.find("may sleep") != std::string::npos;
  EXPECT_EQ(said.find("vantrel: to grant: ") != std::string::npos, refused) << said;
  const std::string logged = ReadFile(log);
  EXPECT_NE(logged.find(",Info,Offline,,,"), std::string::npos) << logged;
  EXPECT_NE(logged.find(firstLine.substr(std::string("vantrel: ").size())), std::string::npos)
      << logged;

  Run simple = RunToEnd({"simple", "DELAY", "1"});
  EXPECT_EQ(simple.status, 0) << simple.err;
  EXPECT_EQ(simple.err, "");
  const pid_t simulated = Start({"--simulate", "--headless"}, out, err);
  background.push_back(simulated);
  ASSERT_TRUE(WaitForSocket()) << ReadFile(err);
  EXPECT_EQ(RunToEnd({"A2", "on", "quit"}).status, 0);
  EXPECT_EQ(WaitForExit(simulated).code, 0);
  background.clear();
  // Its frames keep real time here, on a machine that may be busy: only the frame is compared.
  EXPECT_EQ(ReadFile(out).rfind("CM17A RF frame: D5 AA 60 10 AD  A2 ON", 0), 0u) << ReadFile(out);
  EXPECT_EQ(ReadFile(err).find("CM17A frames"), std::string::npos) << ReadFile(err);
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

// With a window, Qt takes its own options out of the arguments before the command line is
// made of them: they neither fail as commands nor stop `simple` from being seen.
TEST_F(ProgramEndToEndTest, QtOptionsWithTheWindowAreNoCommands) {
  moreEnvironment = {"QT_QPA_PLATFORM=offscreen"};
  const std::string styleSheet = (root / "dark.qss").string();
  std::ofstream(styleSheet) << "QWidget { background: black; color: white; }\n";
  const std::vector<std::vector<std::string>> options = {
      {"-stylesheet", styleSheet},
      {"-style", "fusion"},
      {"-reverse"},
  };
  for (const std::vector<std::string>& qtOptions : options) {
    SCOPED_TRACE(qtOptions.front());
    std::vector<std::string> arguments = {"--simulate=fast"};
    arguments.insert(arguments.end(), qtOptions.begin(), qtOptions.end());
    arguments.insert(arguments.end(), {"simple", "A1", "ON"});
    const Run run = RunToEnd(arguments);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "CM17A RF frame: D5 AA 60 00 AD  A1 ON\n");
    EXPECT_EQ(run.err.find("Invalid command"), std::string::npos) << run.err;
  }
}

TEST_F(ProgramEndToEndTest, ExitInTheHeadlessCopyEndsIt) {
  Run run = RunToEnd({"--simulate=fast", "--headless", "A3", "on", "exit"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "CM17A RF frame: D5 AA 60 08 AD  A3 ON\n");
}

}  // namespace

namespace {

namespace fs = std::filesystem;
using vantrel::testing::ReadFile;

class ProgramSignalTest : public vantrel::testing::ProgramProcessTest {};

// A closed terminal's SIGHUP ends the resident copy the way SIGTERM does: a group defined
// since the start is in the settings written at the end, and the hand-over socket is gone.
TEST_F(ProgramSignalTest, HangUpClosesLikeTerminate) {
  for (const int signalNumber : {SIGHUP, SIGTERM}) {
    SCOPED_TRACE(strsignal(signalNumber));
    std::ofstream(Home() / "Vantrel.ini") << "[INTERNET]\nITO\n";
    const fs::path out = root / "first.out";
    const fs::path err = root / "first.err";
    const pid_t first = Start({"--simulate=fast", "--headless"}, out, err);
    background.push_back(first);
    ASSERT_TRUE(WaitForSocket()) << ReadFile(err);
    ASSERT_EQ(RunToEnd({"simple", "Den:", "A5"}).status, 0);
    kill(first, signalNumber);
    const Exit exit = WaitForExit(first);
    background.clear();
    EXPECT_TRUE(exit.ended);
    EXPECT_EQ(exit.signal, 0);
    EXPECT_EQ(exit.code, 0) << ReadFile(err);
    EXPECT_NE(ReadFile(Home() / "Vantrel.ini").find("[GROUPS]\n   1. Den: A5\n"), std::string::npos)
        << ReadFile(Home() / "Vantrel.ini");
    EXPECT_EQ(SocketCount(), 0);
  }
}

// SIGTERM while the start-up's command line still runs: the wait in progress ends and no
// later frame of the line is sent; the group the line defined is saved.
TEST_F(ProgramSignalTest, TerminateDuringTheStartUpStopsBeforeTheNextFrame) {
  std::ofstream(Home() / "Vantrel.ini") << "[INTERNET]\nITO\n";
  const fs::path out = root / "first.out";
  const fs::path err = root / "first.err";
  const pid_t first = Start({"--simulate", "--headless", "Den:", "A9;", "A1", "on", "delay",
                             "20000", "A2", "on", "A3", "on"},
                            out, err);
  background.push_back(first);
  ASSERT_TRUE(WaitForText(out, "A1 ON")) << ReadFile(err);
  kill(first, SIGTERM);
  const Exit exit = WaitForExit(first);
  background.clear();
  EXPECT_EQ(exit.code, 0) << ReadFile(err);
  EXPECT_EQ(ReadFile(out).find("A2 ON"), std::string::npos) << ReadFile(out);
  EXPECT_EQ(ReadFile(out).find("A3 ON"), std::string::npos) << ReadFile(out);
  EXPECT_NE(ReadFile(Home() / "Vantrel.ini").find("[GROUPS]\n   1. Den: A9\n"), std::string::npos)
      << ReadFile(Home() / "Vantrel.ini");
}

// `vantrel simple ... | head -1`: the reader goes after the first frame; the program still
// sends the later frames, defines its group and writes its settings, and ends normally.
TEST_F(ProgramSignalTest, ReaderThatGoesAwayEndsNothingButTheOutput) {
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  const fs::path err = root / "simple.err";
  // In real time, so that the later frames are written after the reader has gone.
  std::vector<std::string> argv = {VANTREL_BINARY, "--simulate", "simple", "A1",   "on;",
                                   "Den:",         "A5;",        "delay",  "1000", "A2",
                                   "on",           "A3",         "on"};
  const pid_t pid =
      vantrel::SpawnProgram(argv, Environment(Home()), [&](posix_spawn_file_actions_t& actions) {
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
        posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
      });
  ASSERT_GT(pid, 0);
  close(pipeEnds[1]);
  // As head -1 does: one line read, then the reader is gone.
  std::string line;
  char c = 0;
  while (read(pipeEnds[0], &c, 1) == 1 && c != '\n')
    line.push_back(c);
  close(pipeEnds[0]);
  // Timing notes may follow on a busy machine.
  EXPECT_EQ(line.rfind("CM17A RF frame: D5 AA 60 00 AD  A1 ON", 0), 0u) << line;
  const Exit exit = WaitForExit(pid);
  EXPECT_TRUE(exit.ended);
  EXPECT_EQ(exit.signal, 0);
  EXPECT_EQ(exit.code, 0) << ReadFile(err);
  EXPECT_NE(ReadFile(Home() / "Vantrel.ini").find("[GROUPS]\n   1. Den: A5\n"), std::string::npos)
      << ReadFile(Home() / "Vantrel.ini");
}

}  // namespace

namespace {

namespace fs = std::filesystem;
using vantrel::testing::ReadFile;

class HandoverListenerTest : public vantrel::testing::ProgramProcessTest {
 protected:
  fs::path SocketPath() const {
    for (const auto& entry : fs::recursive_directory_iterator(root / "runtime"))
      if (entry.path().extension() == ".socket") return entry.path();
    return {};
  }
  static int OpenDescriptors(pid_t pid) {
    int count = 0;
    std::error_code error;
    for (fs::directory_iterator entry("/proc/" + std::to_string(pid) + "/fd", error), end;
         !error && entry != end; entry.increment(error))
      ++count;
    return count;
  }
  // A client that connects and sends nothing, as many at once as the system lets it.
  static int Connect(const fs::path& path) {
    const int descriptor = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (connect(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      close(descriptor);
      return -1;
    }
    return descriptor;
  }
};

// The resident copy runs out of file descriptors while callers that send nothing keep
// connecting: it keeps listening, and the next copy's command line is still handed to it
// (rather than run by the later copy beside it), also while those callers stay connected.
TEST_F(HandoverListenerTest, ListenerSurvivesRunningOutOfDescriptors) {
#if defined(__SANITIZE_ADDRESS__)
  // UBSan's runtime opens a pipe to check an object's type the first time it meets it; in
  // a copy with no descriptor left that check fails and reports a valid object as bad.
  GTEST_SKIP() << "the sanitizers' runtime needs descriptors this test takes away";
#endif
  std::ofstream(Home() / "Vantrel.ini") << "[INTERNET]\nITO\n";
  const fs::path out = root / "first.out";
  const fs::path err = root / "first.err";
  constexpr rlim_t kLimit = 40;
  rlimit before{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &before), 0);
  ASSERT_GE(before.rlim_cur, 600u);
  rlimit low = before;
  low.rlim_cur = kLimit;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);  // the child inherits it
  const pid_t first = Start({"--simulate=fast", "--headless"}, out, err);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &before), 0);
  background.push_back(first);
  ASSERT_TRUE(WaitForSocket()) << ReadFile(err);
  const fs::path socketPath = SocketPath();

  std::vector<int> clients;
  for (int i = 0; i < 300; ++i) {
    const int client = Connect(socketPath);
    if (client >= 0) clients.push_back(client);
  }
  ASSERT_GT(clients.size(), kLimit);
  // Until the copy holds every descriptor it may (accept() then fails), or has given up
  // its socket.
  const auto deadline = std::chrono::steady_clock::now() + kLivenessBound;
  while (OpenDescriptors(first) < static_cast<int>(kLimit) - 1 && fs::exists(socketPath) &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(kPoll);
  }
  EXPECT_TRUE(fs::exists(socketPath));
  Run later = RunToEnd({"A1", "off"});
  EXPECT_EQ(later.status, 0) << later.err;
  EXPECT_EQ(later.out, "");
  EXPECT_TRUE(WaitForText(out, "CM17A RF frame: D5 AA 60 20 AD  A1 OFF")) << ReadFile(err);
  for (const int client : clients)
    close(client);
  // And once they are gone.
  later = RunToEnd({"A2", "off"});
  EXPECT_EQ(later.status, 0) << later.err;
  EXPECT_TRUE(WaitForText(out, "CM17A RF frame: D5 AA 60 30 AD  A2 OFF")) << ReadFile(err);
  kill(first, SIGTERM);
  const Exit exit = WaitForExit(first);
  background.clear();
  EXPECT_EQ(exit.code, 0) << ReadFile(err);
}

}  // namespace
