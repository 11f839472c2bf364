/*
 * Tests the POSIX serial device opener in two ways. The first spawns the line driver under the
 * LD_PRELOAD recording shim and compares the driver's printed lines and the shim's event log with
 * the expected open-and-configure sequence. The second opens paths that are no serial port (a
 * missing file, a plain file, a pseudo-terminal, a mode-000 file) directly. PosixDeviceTest gives
 * each test its own fresh temporary directory, and RecordedDriverTest writes each run's log there
 * under a numbered name. Opened() joins the open record with kConfigured so that tests can splice
 * whole open sequences into an expected log.
 */
#include "serial/posix_serial_device.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

// Declared so that the child's environment can be built from this process's own.
extern char** environ;

namespace vantrel {
namespace {

namespace fs = std::filesystem;

// Nothing needs to exist at this path, because the shim matches the path string given to open and
// answers for it.
constexpr const char* kFakeDevice = "/dev/vantrel-test-tty";
// Appended only for EACCES and EPERM, as both the failure-case test and
// PermissionErrorNamesTheDialoutGroup expect.
constexpr const char* kDialoutHint =
    " - add the user to the dialout group (sudo usermod -aG dialout $USER), then log in again";

class PosixDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::path(::testing::TempDir()) / "vantrel-tty-XXXXXX").string();
    // mkdtemp rewrites the X's in place, so pattern names the created directory afterwards; the
    // ASSERT in SetUp stops the test.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr) << std::strerror(errno);
    directory_ = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    // Gives the owner full rights first so remove_all can enter the directory whatever its mode;
    // errors are ignored so that teardown never fails a test.
    fs::permissions(directory_, fs::perms::owner_all, ignored);
    fs::remove_all(directory_, ignored);
  }

  fs::path directory_;
};

// The driver program under the recording shim.
class RecordedDriverTest : public PosixDeviceTest {
 protected:
  // exitCode stays -1 when spawning fails or the driver does not exit normally; times[i] belongs
  // to events[i].
  struct Run {
    int exitCode = -1;
    std::vector<std::string> output;  // the driver's lines
    std::vector<std::string> events;  // the shim's records without their times
    std::vector<long long> times;
  };

  // Each call gets a new log name from the counter, because the shim appends, so two runs in one
  // test would otherwise mix their records.
  Run RunDriver(const std::string& mode, const std::vector<std::string>& extraEnvironment = {}) {
    const std::string logPath = (directory_ / ("log-" + std::to_string(++runs_))).string();
    std::vector<std::string> environment;
    std::string asanOptions = "verify_asan_link_order=0";
    for (char** variable = environ; *variable != nullptr; ++variable) {
      std::string entry(*variable);
      // Inherited shim settings and LD_PRELOAD are dropped so the child sees only the values added
      // below; for example, an outer VANTREL_TTY_SHIM_FAIL would otherwise inject failures.
      if (entry.rfind("VANTREL_TTY_SHIM_", 0) == 0 || entry.rfind("LD_PRELOAD=", 0) == 0) continue;
      if (entry.rfind("ASAN_OPTIONS=", 0) == 0) {
        // The 13 characters of "ASAN_OPTIONS=" are skipped, so "ASAN_OPTIONS=detect_leaks=0"
        // becomes "detect_leaks=0:verify_asan_link_order=0".
        asanOptions = entry.substr(13) + ":" + asanOptions;
        continue;
      }
      environment.push_back(entry);
    }
    environment.push_back(std::string("LD_PRELOAD=") + VANTREL_TTY_SHIM);
    environment.push_back("VANTREL_TTY_SHIM_LOG=" + logPath);
    environment.push_back(std::string("VANTREL_TTY_SHIM_PATH=") + kFakeDevice);
    environment.push_back("ASAN_OPTIONS=" + asanOptions);
    for (const std::string& extra : extraEnvironment)
      environment.push_back(extra);

    std::vector<std::string> arguments = {VANTREL_LINE_DRIVER, kFakeDevice, mode};
    std::vector<char*> argv;
    // argv and envp point into the strings of arguments and environment, which must stay alive
    // until posix_spawn returns.
    for (std::string& argument : arguments)
      argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& entry : environment)
      envp.push_back(entry.data());
    envp.push_back(nullptr);

    Run run;
    int pipeFds[2];
    // With close-on-exec set on both ends, the child keeps only the stdout copy made by dup2,
    // which clears that flag on the new descriptor.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
      ADD_FAILURE() << "pipe: " << std::strerror(errno);
      return run;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    pid_t child = 0;
    // posix_spawn returns its error number instead of setting errno, hence strerror(spawned)
    // below.
    const int spawned = ::posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (spawned != 0) {
      ::close(pipeFds[0]);
      ADD_FAILURE() << "posix_spawn " << argv[0] << ": " << std::strerror(spawned);
      return run;
    }
    // End-of-file arrives only after the child's stdout closes, because the parent's write end was
    // closed just after spawning; a read error other than EINTR ends the loop early.
    std::string output;
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) != 0;) {
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) break;
      output.append(buffer, static_cast<size_t>(n));
    }
    ::close(pipeFds[0]);
    int status = 0;
    // Retries the wait when a signal interrupts it; the body is empty on purpose.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // A driver killed by a signal reports -1, the same as a failed spawn.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);)
      run.output.push_back(line);

    // "<us> <event...>"; descriptor numbers vary from run to run.
    std::ifstream log(logPath);
    const std::regex descriptor("fd=[0-9]+");
    for (std::string line; std::getline(log, line);) {
      // "1234 close fd=5" yields time 1234 and event "close fd=#"; a missing log leaves both
      // vectors empty.
      const size_t space = line.find(' ');
      run.times.push_back(std::stoll(line.substr(0, space)));
      run.events.push_back(std::regex_replace(line.substr(space + 1), descriptor, "fd=#"));
    }
    return run;
  }

  int runs_ = 0;
};

// The record of every successful open; the flags are the ones the opener passes.
const std::string kOpened =
    std::string("open path=") + kFakeDevice + " flags=O_RDWR|O_NOCTTY|O_NONBLOCK|O_CLOEXEC fd=#";
// What every successful open does, in this order, after the open itself.
const std::vector<std::string> kConfigured = {
    "flock fd=# op=LOCK_EX|LOCK_NB result=ok",
    "TIOCEXCL fd=#",
    "tcflush fd=# queue=TCIOFLUSH",
    "tcgetattr fd=#",
    "tcsetattr fd=# when=TCSANOW ispeed=4800 ospeed=4800 csize=8 parity=none stopbits=1 "
    "clocal=1 cread=1 crtscts=0 ixon=0 ixoff=0 raw=1 vmin=0 vtime=0",
    "DTR clear",
    "RTS clear",
};

// One full successful open: the open record followed by the seven configuration records.
std::vector<std::string> Opened() {
  std::vector<std::string> events = {kOpened};
  events.insert(events.end(), kConfigured.begin(), kConfigured.end());
  return events;
}

// TIOCEXCL makes the second open fail with EBUSY inside open itself, so no descriptor exists and
// no close record follows it. The holder's close then frees the device for the reopen.
TEST_F(RecordedDriverTest, OpensExclusivelyRawAt4800AndDrivesTheLinesInOrder) {
  Run run = RunDriver("toggle");
  const std::string busy =
      std::string(kFakeDevice) + ": Device or resource busy - another program holds the port";
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.output, (std::vector<std::string>{"open ok", "second open failed: " + busy,
                                                  "close ok", "open ok", "close ok"}));

  std::vector<std::string> expected = Opened();
  // One record per SetDtr or SetRts call, in the driver's toggle order.
  for (const char* change : {"DTR set", "RTS set", "DTR clear", "DTR set", "RTS clear", "RTS set",
                             "DTR clear", "RTS clear"}) {
    expected.push_back(change);
  }
  expected.push_back(std::string("open path=") + kFakeDevice +
                     " flags=O_RDWR|O_NOCTTY|O_NONBLOCK|O_CLOEXEC error=EBUSY");
  expected.push_back("close fd=#");
  std::vector<std::string> reopened = Opened();
  expected.insert(expected.end(), reopened.begin(), reopened.end());
  expected.push_back("close fd=#");
  EXPECT_EQ(run.events, expected);

  // Records must be in time order, since the shim stamps them with CLOCK_MONOTONIC.
  for (size_t i = 1; i < run.times.size(); ++i) {
    EXPECT_LE(run.times[i - 1], run.times[i]) << "record " << i << ": " << run.events[i];
  }
}

TEST_F(RecordedDriverTest, TheLockKeepsOutEvenWhomExclusiveModeLetsIn) {
  // As root the exclusive flag no longer refuses the second open, so the flock must refuse it
  // instead.
  Run run = RunDriver("toggle", {"VANTREL_TTY_SHIM_ROOT=1"});
  EXPECT_EQ(run.exitCode, 0);
  ASSERT_GE(run.output.size(), 2u);
  EXPECT_EQ(run.output[1], std::string("second open failed: ") + kFakeDevice +
                               ": Resource temporarily unavailable - another program holds "
                               "the port");
  // The refused descriptor is closed at once; the holder's close frees the device again.
  const std::vector<std::string> refused = {kOpened, "flock fd=# op=LOCK_EX|LOCK_NB result=EAGAIN",
                                            "close fd=#", "close fd=#", kOpened};
  // The refused sequence must appear as one contiguous run somewhere in the log.
  auto at = std::search(run.events.begin(), run.events.end(), refused.begin(), refused.end());
  EXPECT_NE(at, run.events.end());
}

TEST_F(RecordedDriverTest, EachFailingStepNamesItsCauseAndReleasesTheDevice) {
  struct Case {
    const char* failure;
    const char* reason;
    // For example, tcflush:EIO gives open, flock, TIOCEXCL and the failed tcflush, which makes 4,
    // followed by the close.
    size_t eventsBeforeClose;  // records of the failed open before its close
  };
  const Case cases[] = {
      {"open:EACCES", ": Permission denied", 0},
      {"open:EPERM", ": Operation not permitted", 0},
      {"open:EBUSY", ": Device or resource busy - another program holds the port", 0},
      {"open:ENOENT", ": No such file or directory", 0},
      {"flock:EAGAIN", ": Resource temporarily unavailable - another program holds the port", 2},
      {"TIOCEXCL:EIO", ": Input/output error", 3},
      {"tcflush:EIO", ": cannot purge: Input/output error", 4},
      {"tcgetattr:EIO", ": cannot set 4800 8N1: Input/output error", 5},
      {"tcsetattr:EIO", ": cannot set 4800 8N1: Input/output error", 6},
      {"TIOCMBIC:EIO", ": cannot clear DTR and RTS: Input/output error", 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failure);
    // Each case runs the driver's single open with exactly one injected failure.
    Run run = RunDriver("open", {std::string("VANTREL_TTY_SHIM_FAIL=") + c.failure});
    EXPECT_EQ(run.exitCode, 1);
    std::string reason = c.reason;
    if (reason == ": Permission denied" || reason == ": Operation not permitted") {
      reason += kDialoutHint;
    }
    EXPECT_EQ(run.output,
              (std::vector<std::string>{"open failed: " + std::string(kFakeDevice) + reason}));
    // A failed open creates no descriptor, so its error record is the only record.
    if (c.eventsBeforeClose == 0) {
      ASSERT_EQ(run.events.size(), 1u);
      EXPECT_NE(run.events[0].find("error="), std::string::npos);
    } else {
      // The exact count shows that nothing ran after the failing step and that the close is last.
      ASSERT_EQ(run.events.size(), c.eventsBeforeClose + 1);
      EXPECT_EQ(run.events.back(), "close fd=#");
    }
  }
}

// Runs without the shim, against the real C library.
TEST_F(PosixDeviceTest, RefusesWhatIsNoSerialPort) {
  PosixDeviceOpener opener;
  std::string error;
  const std::string missing = (directory_ / "ttyUSB7").string();
  EXPECT_EQ(opener.Open(missing, error), nullptr);
  EXPECT_EQ(error, missing + ": No such file or directory");

  const std::string plainFile = (directory_ / "plain").string();
  std::ofstream(plainFile) << "x";
  EXPECT_EQ(opener.Open(plainFile, error), nullptr);
  EXPECT_EQ(error, plainFile + ": Inappropriate ioctl for device - not a serial port");

  // A pseudo-terminal takes termios settings but has no DTR or RTS.
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(master, 0) << std::strerror(errno);
  // grantpt and unlockpt must succeed before the pseudo-terminal's other side can be opened by
  // path.
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  const std::string terminal = ::ptsname(master);
  EXPECT_EQ(opener.Open(terminal, error), nullptr);
  EXPECT_EQ(error, terminal +
                       ": cannot clear DTR and RTS: Inappropriate ioctl for device - not a "
                       "serial port");
  ::close(master);
}

TEST_F(PosixDeviceTest, PermissionErrorNamesTheDialoutGroup) {
  // A root process would open the file despite mode 000, so the expected error could not occur.
  if (::geteuid() == 0) GTEST_SKIP() << "root opens a file of mode 000";
  const std::string locked = (directory_ / "ttyS9").string();
  std::ofstream(locked) << "x";
  ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
  PosixDeviceOpener opener;
  std::string error;
  EXPECT_EQ(opener.Open(locked, error), nullptr);
  EXPECT_EQ(error, locked + ": Permission denied" + kDialoutHint);
}

}  // namespace
}  // namespace vantrel
