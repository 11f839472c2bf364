// The reset protocol with real programs: key_recorder (built with these tests) records what
// reaches it through the pseudo-terminal. The pauses run on the virtual clock, so the keys
// arrive at once; their virtual times are recorded where they are written.
#include "internet/posix_process_launcher.h"

#include <errno.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "internet/reset_protocol.h"
#include "support/error_record.h"

namespace vantrel {
namespace {

using ::testing::ElementsAre;

constexpr int32_t kExitWaitMs = 20'000;  // only a guard against a hang

// The real launcher, remembering each program's id and the virtual time of each write.
class WatchedLauncher final : public ProcessLauncher {
 public:
  struct Write {
    int64_t milliseconds;
    std::string bytes;
  };

  explicit WatchedLauncher(Clock& clock) : clock_(clock) {}

  std::unique_ptr<LaunchedProcess> Launch(const LaunchRequest& request,
                                          std::string& error) override {
    std::unique_ptr<LaunchedProcess> process = real.Launch(request, error);
    if (!process) return nullptr;
    processIds.push_back(process->ProcessId());
    return std::make_unique<Watched>(*this, std::move(process));
  }
  void EndPrograms() override { real.EndPrograms(); }

  PosixProcessLauncher real;
  std::vector<int32_t> processIds;
  std::vector<Write> writes;

 private:
  class Watched final : public LaunchedProcess {
   public:
    Watched(WatchedLauncher& launcher, std::unique_ptr<LaunchedProcess> process)
        : launcher_(launcher), process_(std::move(process)) {}
    int32_t ProcessId() const override { return process_->ProcessId(); }
    bool TerminalUsable() override { return process_->TerminalUsable(); }
    bool WriteTerminal(std::string_view bytes) override {
      launcher_.writes.push_back({launcher_.clock_.NowMicroseconds() / 1000, std::string(bytes)});
      return process_->WriteTerminal(bytes);
    }

   private:
    WatchedLauncher& launcher_;
    std::unique_ptr<LaunchedProcess> process_;
  };
  Clock& clock_;
};

// The virtual clock, with something to do before each wait.
class HookedClock final : public Clock {
 public:
  int64_t NowMicroseconds() const override { return clock.NowMicroseconds(); }
  void DelayMicroseconds(int64_t microseconds) override {
    if (beforeWait) beforeWait();
    clock.DelayMicroseconds(microseconds);
  }
  void SleepMilliseconds(int32_t milliseconds) override {
    if (beforeWait) beforeWait();
    clock.SleepMilliseconds(milliseconds);
  }
  WallTime LocalTime() const override { return clock.LocalTime(); }

  VirtualClock clock;
  std::function<void()> beforeWait;
};

struct Recording {
  std::string directory;
  bool tty = false;
  std::vector<std::string> arguments;
  std::string read;  // every read, in order, unescaped
  bool ended = false;
};

std::string Unescape(const std::string& text) {
  std::string bytes;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\\') {
      bytes.push_back('\\');
      ++i;
    } else if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x') {
      bytes.push_back(static_cast<char>(std::stoi(text.substr(i + 2, 2), nullptr, 16)));
      i += 3;
    } else {
      bytes.push_back(text[i]);
    }
  }
  return bytes;
}

Recording ReadRecording(const std::string& path) {
  Recording recording;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("cwd ", 0) == 0) recording.directory = line.substr(4);
    if (line.rfind("tty ", 0) == 0) recording.tty = line.substr(4) == "1";
    if (line.rfind("arg ", 0) == 0) recording.arguments.push_back(line.substr(4));
    if (line.rfind("read ", 0) == 0) {
      const size_t space = line.find(' ', 5);
      recording.read += Unescape(line.substr(space + 1));
    }
    if (line == "end") recording.ended = true;
  }
  return recording;
}

bool Reaped(int32_t processId) {
  errno = 0;
  return waitpid(processId, nullptr, WNOHANG) < 0 && errno == ECHILD;
}

// A process that no longer runs: gone, or dead and waiting for its parent to reap it.
bool NotRunning(int32_t processId) {
  std::ifstream stat("/proc/" + std::to_string(processId) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  const size_t close = line.rfind(')');
  return close != std::string::npos && line.size() > close + 2 && line[close + 2] == 'Z';
}

// A SIGKILL is delivered, not awaited: on a busy machine the process may still show for a
// moment. Asks again for a few seconds (a liveness bound, not a measurement).
bool StopsRunning(int32_t processId) {
  for (int attempt = 0; attempt < 500; ++attempt) {
    if (NotRunning(processId)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return NotRunning(processId);
}

size_t CountEntries(const char* directory) {
  size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(directory))
    ++count;
  return count;
}

// What this process holds: its threads and its open descriptors.
struct Held {
  size_t threads = 0;
  size_t descriptors = 0;
  bool operator==(const Held&) const = default;
};

Held HeldNow() {
  return {CountEntries("/proc/self/task"), CountEntries("/proc/self/fd")};
}

void PrintTo(const Held& held, std::ostream* out) {
  *out << held.threads << " threads, " << held.descriptors << " descriptors";
}

class PosixLauncherThreadTest : public ::testing::Test {
 protected:
  PosixLauncherThreadTest() {
    ClearError();
    directory = std::filesystem::temp_directory_path() /
                ("vantrel-launch-" + std::to_string(getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(directory);
    record = (directory / "record.txt").string();
  }
  ~PosixLauncherThreadTest() override {
    std::filesystem::remove_all(directory);
    ClearError();
  }

  // The protocol's result (it has one before it returns when it starts a program).
  int32_t Run(const ResetSettings& settings) {
    int32_t result = -1;
    protocol.RunResetProtocol(settings, [&result](int32_t r) { result = r; });
    return result;
  }

  std::filesystem::path directory;
  std::string record;
  const std::string recorder = VANTREL_KEY_RECORDER;
  HookedClock clock;
  WatchedLauncher launcher{clock};
  ResetProtocol protocol{clock, launcher, "/opt/vantrel/vantrel", {}};
};

TEST_F(PosixLauncherThreadTest, KeystrokesReachTheProgramThroughItsTerminal) {
  const int64_t start = clock.NowMicroseconds() / 1000;
  ResetSettings settings{recorder, record + " \"a b\" c", "gkndb fwfwq,,\"two words\" a\\tb exit"};
  EXPECT_EQ(Run(settings), 1);
  ASSERT_EQ(launcher.processIds.size(), 1u);
  ASSERT_TRUE(launcher.real.WaitForExit(launcher.processIds[0], kExitWaitMs));
  EXPECT_TRUE(Reaped(launcher.processIds[0]));

  const Recording recording = ReadRecording(record);
  EXPECT_EQ(recording.directory, std::filesystem::path(recorder).parent_path().string());
  EXPECT_TRUE(recording.tty);
  EXPECT_THAT(recording.arguments, ElementsAre("a b", "c"));
  // The terminal turns each Return into a line end, as for a person typing.
  EXPECT_EQ(recording.read, "gkndb\nfwfwq\n\ntwo words\na\tb\nexit\n");
  EXPECT_TRUE(recording.ended);

  std::string written;
  for (const auto& write : launcher.writes)
    written += write.bytes;
  EXPECT_EQ(written, "gkndb\rfwfwq\r\rtwo words\ra\tb\rexit\r");
  ASSERT_FALSE(launcher.writes.empty());
  EXPECT_EQ(launcher.writes.front().milliseconds - start, 7500);
  EXPECT_EQ(launcher.writes[1].milliseconds - launcher.writes[0].milliseconds, 750);
  EXPECT_EQ(launcher.writes.back().milliseconds -
                launcher.writes[launcher.writes.size() - 2].milliseconds,
            2000);
}

TEST_F(PosixLauncherThreadTest, TheProgramKeepsRunningAfterTheProtocol) {
  EXPECT_EQ(Run({recorder, record, "hello"}), 1);
  ASSERT_EQ(launcher.processIds.size(), 1u);
  const int32_t processId = launcher.processIds[0];
  EXPECT_EQ(kill(processId, 0), 0);  // it waits seconds for more keys before it ends
  ASSERT_TRUE(launcher.real.WaitForExit(processId, kExitWaitMs));
  EXPECT_TRUE(Reaped(processId));
  EXPECT_EQ(ReadRecording(record).read, "hello\n");
}

TEST_F(PosixLauncherThreadTest, WithoutKeystrokesTheProgramGetsNoTerminalAndIsReaped) {
  EXPECT_EQ(Run({recorder, record + " x", ""}), 1);
  ASSERT_EQ(launcher.processIds.size(), 1u);
  ASSERT_TRUE(launcher.real.WaitForExit(launcher.processIds[0], kExitWaitMs));
  EXPECT_TRUE(Reaped(launcher.processIds[0]));
  const Recording recording = ReadRecording(record);
  EXPECT_FALSE(recording.tty);
  EXPECT_THAT(recording.arguments, ElementsAre("x"));
  EXPECT_EQ(recording.read, "");
  EXPECT_TRUE(recording.ended);
}

TEST_F(PosixLauncherThreadTest, AProgramThatEndsAtOnceCannotTakeKeystrokes) {
  bool waited = false;
  clock.beforeWait = [&] {
    if (waited || launcher.processIds.empty()) return;
    waited = true;
    EXPECT_TRUE(launcher.real.WaitForExit(launcher.processIds[0], kExitWaitMs));
  };
  EXPECT_EQ(Run({recorder, record + " exit-now", "admin"}), 0);
  EXPECT_EQ(PendingError().text,
            "Failed to Attach to Process: Check LAN/Commands: \"" + record + " exit-now\"");
  EXPECT_TRUE(launcher.writes.empty());
  EXPECT_TRUE(ReadRecording(record).ended);
}

TEST_F(PosixLauncherThreadTest, ProgramsThatCannotRunAreReported) {
  const std::string plain = (directory / "not-executable").string();
  std::ofstream(plain) << "data\n";
  EXPECT_EQ(Run({plain, "", ""}), 0);
  EXPECT_EQ(PendingError().text,
            "Execute Shell Internet Down Program Failed: \"" + plain + "\": Permission denied");
  ClearError();
  EXPECT_EQ(Run({(directory / "missing").string(), "", "keys"}), 0);
  EXPECT_EQ(PendingError().text, "File Not Found: \"" + (directory / "missing").string() + "\"");
  EXPECT_TRUE(launcher.processIds.empty());

  std::string error;
  EXPECT_FALSE(launcher.real.Launch({recorder, {}, (directory / "gone").string(), true}, error));
  EXPECT_EQ(error, "No such file or directory");
}

TEST_F(PosixLauncherThreadTest, OutputIsDrainedSoAChattyProgramNeverBlocks) {
  // Far more output than a terminal buffers: without a reader the program would block.
  std::string error;
  std::unique_ptr<LaunchedProcess> process = launcher.real.Launch(
      {"/bin/sh",
       {"-c",
        "i=0; while [ $i -lt 4000 ]; do echo 0123456789012345678901234567890123456789; "
        "i=$((i+1)); done"},
       directory.string(),
       true},
      error);
  ASSERT_TRUE(process) << error;
  const int32_t processId = process->ProcessId();
  process.reset();
  EXPECT_TRUE(launcher.real.WaitForExit(processId, kExitWaitMs));
  EXPECT_TRUE(Reaped(processId));
}

TEST_F(PosixLauncherThreadTest, TheTerminalOfAnEndedProgramTakesNoKeys) {
  std::string error;
  std::unique_ptr<LaunchedProcess> process =
      launcher.real.Launch({recorder, {record, "exit-now"}, directory.string(), true}, error);
  ASSERT_TRUE(process) << error;
  EXPECT_TRUE(launcher.real.WaitForExit(process->ProcessId(), kExitWaitMs));
  EXPECT_FALSE(process->TerminalUsable());
  EXPECT_FALSE(process->WriteTerminal("x"));
}

}  // namespace
}  // namespace vantrel

namespace vantrel {
namespace {

TEST_F(PosixLauncherThreadTest, AResetProgramThatNeverEndsIsEndedBeforeTheNextOne) {
  // ThreadSanitizer's runtime starts a thread of its own with the process's first thread:
  // let it start before counting.
  std::thread([] {}).join();
  for (const char* keys : {"", "admin"}) {  // without and with a terminal
    SCOPED_TRACE(keys);
    launcher.processIds.clear();
    const Held before = HeldNow();
    ASSERT_EQ(Run({"sleep", "1000", keys}), 1);
    const Held withOne = HeldNow();
    ASSERT_EQ(Run({"sleep", "1000", keys}), 1);
    ASSERT_EQ(launcher.processIds.size(), 2u);
    EXPECT_TRUE(Reaped(launcher.processIds[0]));
    EXPECT_EQ(kill(launcher.processIds[1], 0), 0);
    EXPECT_EQ(launcher.real.WatchedPrograms(), 1u);
    EXPECT_EQ(HeldNow(), withOne);  // one program's thread and descriptors, not two

    launcher.real.EndPrograms();  // as when the program closes
    EXPECT_TRUE(Reaped(launcher.processIds[1]));
    EXPECT_EQ(launcher.real.WatchedPrograms(), 0u);
    EXPECT_EQ(HeldNow(), before);
  }
}

TEST_F(PosixLauncherThreadTest, AProgramDeafToSigtermIsKilledWithWhatItStarted) {
  const std::filesystem::path started = directory / "started";
  int32_t processId = 0;
  {
    PosixProcessLauncher closing(100);
    std::string error;
    // It ignores SIGTERM, and so does the program it leaves running in the background.
    std::unique_ptr<LaunchedProcess> process = closing.Launch(
        {"/bin/sh",
         {"-c",
          "trap '' TERM; sleep 1000 & echo $! > started.tmp; mv started.tmp started; "
          "while :; do sleep 1; done"},
         directory.string(),
         true},
        error);
    ASSERT_TRUE(process) << error;
    processId = process->ProcessId();
    process.reset();
    while (!std::filesystem::exists(started))
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }  // the launcher goes, as at the program's close
  EXPECT_TRUE(Reaped(processId));
  int32_t background = 0;
  std::ifstream(started) >> background;
  ASSERT_GT(background, 0);
  EXPECT_TRUE(StopsRunning(background));
}

}  // namespace
}  // namespace vantrel
