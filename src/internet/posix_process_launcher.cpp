#include "internet/posix_process_launcher.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <system_error>
#include <thread>

namespace vantrel {

// What the program's handle, its watching thread and the launcher share.
struct ChildWatch {
  ~ChildWatch() {
    if (masterFd >= 0) close(masterFd);
    if (stopFd >= 0) close(stopFd);
  }

  pid_t processId = -1;
  int stopFd = -1;     // an eventfd: the terminal's drain ends once it is readable
  std::thread thread;  // the watching thread; the launcher's mutex guards it
  std::mutex mutex;    // everything below
  std::condition_variable changed;
  int masterFd = -1;         // the terminal's master side; -1 without a terminal
  bool released = false;     // the handle let go; the thread closes the terminal at the end
  bool slaveClosed = false;  // nothing holds the program's side of the terminal any more
  bool exited = false;       // the program ended and was reaped
  bool watchDone = false;    // the thread no longer touches masterFd
};

namespace {

constexpr int kDrainPollMs = 200;

// Reaps the program if it has ended; watch.mutex held. The program is reaped nowhere else,
// so while `exited` is false under the lock its id, which is also its process group's,
// cannot have been given to another process.
void ReapIfEndedLocked(ChildWatch& watch) {
  if (watch.exited) return;
  int status = 0;
  pid_t reaped = 0;
  do {
    reaped = waitpid(watch.processId, &status, WNOHANG);
  } while (reaped < 0 && errno == EINTR);
  if (reaped == watch.processId || (reaped < 0 && errno == ECHILD)) {
    watch.exited = true;
    watch.changed.notify_all();
  }
}

// Waits until the program has ended and reaps it.
void WaitForChild(ChildWatch& watch) {
  {
    std::lock_guard lock(watch.mutex);
    if (watch.exited) return;
  }
  siginfo_t info{};
  while (waitid(P_PID, watch.processId, &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
  }
  std::lock_guard lock(watch.mutex);
  ReapIfEndedLocked(watch);
}

// `signal` to the program's process group and to the program, unless it was reaped.
void SignalLocked(ChildWatch& watch, int signal) {
  if (watch.exited) return;
  kill(-watch.processId, signal);
  kill(watch.processId, signal);
}

// Reads and discards the program's output until nothing holds its side of the terminal (or
// the launcher stops it), reaping the program as soon as it ends.
void DrainTerminal(ChildWatch& watch) {
  const int fd = watch.masterFd;  // stays open until watchDone and released
  char buffer[4096];
  for (;;) {
    pollfd entries[2] = {{fd, POLLIN, 0}, {watch.stopFd, POLLIN, 0}};
    const int ready = poll(entries, watch.stopFd >= 0 ? 2 : 1, kDrainPollMs);
    bool closed = false;
    if (ready > 0 && entries[1].revents != 0) {
      closed = true;
    } else if (ready > 0) {
      const ssize_t count = read(fd, buffer, sizeof buffer);
      if (count == 0 || (count < 0 && errno != EAGAIN && errno != EINTR)) closed = true;
    } else if (ready < 0 && errno != EINTR) {
      closed = true;
    }
    {
      std::lock_guard lock(watch.mutex);
      ReapIfEndedLocked(watch);
    }
    if (closed) break;
  }
  {
    std::lock_guard lock(watch.mutex);
    watch.slaveClosed = true;
  }
  WaitForChild(watch);
  std::lock_guard lock(watch.mutex);
  watch.watchDone = true;
  if (watch.released && watch.masterFd >= 0) {
    close(watch.masterFd);
    watch.masterFd = -1;
  }
  watch.changed.notify_all();
}

class PosixLaunchedProcess final : public LaunchedProcess {
 public:
  explicit PosixLaunchedProcess(std::shared_ptr<ChildWatch> watch) : watch_(std::move(watch)) {}

  ~PosixLaunchedProcess() override {
    std::lock_guard lock(watch_->mutex);
    watch_->released = true;
    if (watch_->watchDone && watch_->masterFd >= 0) {
      close(watch_->masterFd);
      watch_->masterFd = -1;
    }
  }

  int32_t ProcessId() const override { return watch_->processId; }

  bool TerminalUsable() override {
    std::lock_guard lock(watch_->mutex);
    return watch_->masterFd >= 0 && !watch_->slaveClosed && !watch_->exited;
  }

  bool WriteTerminal(std::string_view bytes) override {
    std::lock_guard lock(watch_->mutex);
    if (watch_->masterFd < 0 || watch_->slaveClosed) return false;  // nobody would read it
    while (!bytes.empty()) {
      const ssize_t written = write(watch_->masterFd, bytes.data(), bytes.size());
      if (written < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      bytes.remove_prefix(static_cast<size_t>(written));
    }
    return true;
  }

 private:
  std::shared_ptr<ChildWatch> watch_;
};

std::string SystemText(int code) {
  char buffer[256];
  return strerror_r(code, buffer, sizeof buffer);
}

// In the child between fork and exec: async-signal-safe calls only. Reports errno through
// `errorPipe` (closed on a successful exec) and never returns.
[[noreturn]] void ExecChild(const char* program, char* const* argv, const char* directory,
                            bool terminal, int errorPipe) {
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  struct sigaction defaultAction {};
  defaultAction.sa_handler = SIG_DFL;
  sigaction(SIGPIPE, &defaultAction, nullptr);
  if (!terminal) {
    setsid();  // our terminal's signals are not its business
    const int nullFd = open("/dev/null", O_RDONLY);
    if (nullFd >= 0 && nullFd != STDIN_FILENO) {
      dup2(nullFd, STDIN_FILENO);
      close(nullFd);
    }
  }
  // No descriptor of ours (sockets, the settings file) may reach the program.
  close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
  if (chdir(directory) == 0) execv(program, argv);
  const int error = errno;
  [[maybe_unused]] ssize_t ignored = write(errorPipe, &error, sizeof error);
  _exit(127);
}

}  // namespace

PosixProcessLauncher::PosixProcessLauncher(int32_t graceMs) : graceMs_(graceMs) {}

PosixProcessLauncher::~PosixProcessLauncher() {
  EndPrograms();
}

std::unique_ptr<LaunchedProcess> PosixProcessLauncher::Launch(const LaunchRequest& request,
                                                              std::string& error) {
  std::vector<std::string> words;
  words.push_back(request.program);
  words.insert(words.end(), request.arguments.begin(), request.arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words)
    argv.push_back(word.data());
  argv.push_back(nullptr);

  int errorPipe[2];
  if (pipe2(errorPipe, O_CLOEXEC) != 0) {
    error = SystemText(errno);
    return nullptr;
  }
  int masterFd = -1;
  const pid_t processId = request.terminal ? forkpty(&masterFd, nullptr, nullptr, nullptr) : fork();
  if (processId == 0) {
    close(errorPipe[0]);
    ExecChild(request.program.c_str(), argv.data(), request.workingDirectory.c_str(),
              request.terminal, errorPipe[1]);
  }
  const int forkError = errno;
  close(errorPipe[1]);
  if (processId < 0) {
    close(errorPipe[0]);
    error = SystemText(forkError);
    return nullptr;
  }

  int childError = 0;
  ssize_t count = 0;
  do {
    count = read(errorPipe[0], &childError, sizeof childError);
  } while (count < 0 && errno == EINTR);
  close(errorPipe[0]);
  if (count == static_cast<ssize_t>(sizeof childError)) {
    int status = 0;
    while (waitpid(processId, &status, 0) < 0 && errno == EINTR) {
    }
    if (masterFd >= 0) close(masterFd);
    error = SystemText(childError);
    return nullptr;
  }

  auto watch = std::make_shared<ChildWatch>();
  watch->processId = processId;
  watch->stopFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (masterFd >= 0) {
    fcntl(masterFd, F_SETFD, FD_CLOEXEC);
    fcntl(masterFd, F_SETFL, fcntl(masterFd, F_GETFL) | O_NONBLOCK);
    watch->masterFd = masterFd;
  }
  std::lock_guard lock(mutex_);
  ForgetEndedLocked();
  try {
    watch->thread = std::thread([watch = watch.get(), terminal = masterFd >= 0] {
      if (terminal) {
        DrainTerminal(*watch);
      } else {
        WaitForChild(*watch);
        std::lock_guard watchLock(watch->mutex);
        watch->watchDone = true;
        watch->changed.notify_all();
      }
    });
  } catch (const std::system_error&) {
    // Without a watching thread the program still runs; EndPrograms reaps it.
  }
  watches_.push_back(watch);
  return std::make_unique<PosixLaunchedProcess>(watch);
}

void PosixProcessLauncher::ForgetEndedLocked() {
  std::erase_if(watches_, [](const std::shared_ptr<ChildWatch>& known) {
    {
      std::lock_guard knownLock(known->mutex);
      if (!known->exited || !known->watchDone) return false;
    }
    if (known->thread.joinable()) known->thread.join();  // it has nothing left to do
    return true;
  });
}

void PosixProcessLauncher::EndPrograms() {
  std::vector<std::shared_ptr<ChildWatch>> watches;
  {
    std::lock_guard lock(mutex_);
    watches.swap(watches_);
  }
  if (watches.empty()) return;
  for (const auto& watch : watches) {
    std::lock_guard lock(watch->mutex);
    SignalLocked(*watch, SIGTERM);
  }
  // One grace period for all of them.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(graceMs_);
  for (const auto& watch : watches) {
    std::unique_lock lock(watch->mutex);
    // A program without a watching thread is reaped here.
    if (!watch->thread.joinable()) ReapIfEndedLocked(*watch);
    if (!watch->changed.wait_until(lock, deadline, [&] { return watch->exited; })) {
      SignalLocked(*watch, SIGKILL);
    }
  }
  for (const auto& watch : watches) {
    if (watch->stopFd >= 0) {
      // Something the program left behind may still hold its terminal: stop draining it.
      const uint64_t one = 1;
      [[maybe_unused]] const ssize_t written = write(watch->stopFd, &one, sizeof one);
    }
    if (watch->thread.joinable()) {
      watch->thread.join();
    } else {
      WaitForChild(*watch);
      std::lock_guard lock(watch->mutex);
      watch->watchDone = true;
      if (watch->released && watch->masterFd >= 0) {
        close(watch->masterFd);
        watch->masterFd = -1;
      }
    }
  }
}

bool PosixProcessLauncher::WaitForExit(int32_t processId, int32_t timeoutMs) {
  std::shared_ptr<ChildWatch> watch;
  {
    std::lock_guard lock(mutex_);
    for (const auto& known : watches_) {
      if (known->processId == processId) watch = known;
    }
  }
  if (!watch) return true;  // forgotten: it ended earlier
  std::unique_lock lock(watch->mutex);
  return watch->changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                 [&] { return watch->exited && watch->watchDone; });
}

size_t PosixProcessLauncher::WatchedPrograms() {
  std::lock_guard lock(mutex_);
  ForgetEndedLocked();
  return watches_.size();
}

}  // namespace vantrel
