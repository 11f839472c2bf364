/*
 * Decides whether the server behind a URL accepts a TCP connection within a time limit, on a
 * worker thread, so that StartCheck never waits on the network. A single worker, started on the
 * first StartCheck, takes jobs from a one-slot queue (next_). A newer start replaces the queued
 * job and interrupts the running one through the eventfd cancelFd_. Every job carries a generation
 * number, and its callback runs only if no start, cancel or destruction came after it. Name lookup
 * runs on a detached thread, so the deadline and cancelling apply to it as well.
 */
#include "internet/posix_connection_check.h"

#include <errno.h>
#include <netdb.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <system_error>

#include "internet/test_url.h"

namespace vantrel {
namespace {

int64_t MonotonicMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  // This combines seconds and nanoseconds into one millisecond count. For example, 3 s plus
  // 250000000 ns gives 3250.
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

std::vector<SocketAddress> Collect(const addrinfo* list) {
  std::vector<SocketAddress> addresses;
  for (const addrinfo* entry = list; entry != nullptr; entry = entry->ai_next) {
    // An entry that would not fit in sockaddr_storage is skipped rather than copied.
    if (entry->ai_addrlen > sizeof(sockaddr_storage)) continue;
    SocketAddress address;
    std::memcpy(&address.storage, entry->ai_addr, entry->ai_addrlen);
    address.length = entry->ai_addrlen;
    addresses.push_back(address);
  }
  return addresses;
}

std::vector<SocketAddress> Lookup(const std::string& host, uint16_t port, int flags) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  // AI_NUMERICSERV is valid here because the service is always the port written as digits. Any
  // lookup error yields an empty list.
  hints.ai_flags = flags | AI_NUMERICSERV;
  addrinfo* list = nullptr;
  const std::string service = std::to_string(port);
  if (getaddrinfo(host.c_str(), service.c_str(), &hints, &list) != 0) return {};
  std::vector<SocketAddress> addresses = Collect(list);
  freeaddrinfo(list);
  return addresses;
}

// The lookup thread keeps this alive; a caller that gave up simply lets go of it.
struct PendingLookup {
  PendingLookup() : readyFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
  ~PendingLookup() {
    if (readyFd >= 0) close(readyFd);
  }
  PendingLookup(const PendingLookup&) = delete;
  PendingLookup& operator=(const PendingLookup&) = delete;

  const int readyFd;  // readable once the addresses are in
  std::mutex mutex;   // addresses
  std::vector<SocketAddress> addresses;
};

enum class Waited { kReady, kCancelled, kTimedOut };

// Waits until `fd` has `events`, `cancelFd` (when not -1) is readable, or `deadline`
// (monotonic ms) passes. Cancelling wins over a ready descriptor.
Waited WaitFor(int fd, short events, int cancelFd, int64_t deadline) {
  // Each pass recomputes the time left, so a poll interrupted by a signal (EINTR) resumes with the
  // rest of the time. Any other poll error is treated as a timeout.
  for (;;) {
    const int64_t remaining = deadline - MonotonicMilliseconds();
    pollfd entries[2] = {{fd, events, 0}, {cancelFd, POLLIN, 0}};
    const nfds_t count = cancelFd >= 0 ? 2 : 1;
    // When the deadline has already passed, the timeout is 0, so poll only looks once.
    const int ready = poll(entries, count, static_cast<int>(remaining > 0 ? remaining : 0));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return Waited::kTimedOut;
    if (count == 2 && entries[1].revents != 0) return Waited::kCancelled;
    if (ready > 0) return Waited::kReady;
    if (remaining <= 0) return Waited::kTimedOut;
  }
}

bool Cancelled(int cancelFd) {
  pollfd entry{cancelFd, POLLIN, 0};
  // The eventfd stays readable until it is read, so an interruption is seen by every later check
  // until CheckingThread drains it.
  return cancelFd >= 0 && poll(&entry, 1, 0) > 0;
}

// True when a TCP connection to `address` is made before `deadline` (monotonic ms).
bool ConnectBefore(const SocketAddress& address, int64_t deadline, int cancelFd) {
  const int socketFd =
      socket(address.storage.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (socketFd < 0) return false;
  bool connected = false;
  // The socket is non-blocking, so connect either succeeds at once or reports EINPROGRESS. In the
  // second case the outcome is read from SO_ERROR once the socket becomes writable. The socket is
  // closed in every case, because only reachability matters.
  if (connect(socketFd, reinterpret_cast<const sockaddr*>(&address.storage), address.length) == 0) {
    connected = true;
  } else if (errno == EINPROGRESS &&
             WaitFor(socketFd, POLLOUT, cancelFd, deadline) == Waited::kReady) {
    int error = 0;
    socklen_t length = sizeof error;
    connected = getsockopt(socketFd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
  }
  close(socketFd);
  return connected;
}

}  // namespace

std::vector<SocketAddress> ResolveHost(const std::string& host, uint16_t port, int32_t timeoutMs,
                                       int cancelFd) {
  // A numeric address is resolved without a thread. Only a host name goes to the detached lookup.
  std::vector<SocketAddress> numeric = Lookup(host, port, AI_NUMERICHOST);
  if (!numeric.empty()) return numeric;

  const int64_t deadline = MonotonicMilliseconds() + timeoutMs;
  auto pending = std::make_shared<PendingLookup>();
  if (pending->readyFd < 0) return {};
  try {
    std::thread([pending, host, port] {
      std::vector<SocketAddress> addresses = Lookup(host, port, AI_ADDRCONFIG | AI_IDN);
      {
        std::lock_guard lock(pending->mutex);
        pending->addresses = std::move(addresses);
      }
      const uint64_t one = 1;
      [[maybe_unused]] const ssize_t written = write(pending->readyFd, &one, sizeof one);
    }).detach();
  } catch (const std::system_error&) {
    return {};
  }
  // On a timeout or a cancel the thread keeps running, and it later writes into the PendingLookup
  // that it still holds.
  if (WaitFor(pending->readyFd, POLLIN, cancelFd, deadline) != Waited::kReady) return {};
  std::lock_guard lock(pending->mutex);
  return pending->addresses;
}

PosixConnectionCheck::PosixConnectionCheck(int32_t timeoutMs, HostResolver resolver)
    : timeoutMs_(timeoutMs),
      resolver_(std::move(resolver)),
      cancelFd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

PosixConnectionCheck::~PosixConnectionCheck() {
  std::thread thread;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    ++generation_;
    next_.reset();
    InterruptLocked();
    changed_.notify_all();
    // The thread is moved out under the lock and joined after the lock is released, because the
    // worker needs mutex_ to finish its loop.
    thread = std::move(thread_);
  }
  if (thread.joinable()) thread.join();
  if (cancelFd_ >= 0) close(cancelFd_);
}

void PosixConnectionCheck::InterruptLocked() {
  // Nothing is written when no check is running. A job that is only queued is dropped through
  // next_ instead.
  if (!checking_ || cancelFd_ < 0) return;
  const uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = write(cancelFd_, &one, sizeof one);
}

void PosixConnectionCheck::StartCheck(const std::string& url, Done done) {
  std::unique_lock lock(mutex_);
  InterruptLocked();
  // Raising the generation makes any running job skip its callback. A queued job that was not yet
  // taken is replaced.
  next_ = Job{url, std::move(done), ++generation_};
  if (!thread_.joinable()) {
    try {
      thread_ = std::thread([this] { CheckingThread(); });
    } catch (const std::system_error&) {
      // Without a thread nothing can be reached; say so at once.
      Job job = std::move(*next_);
      next_.reset();
      lock.unlock();
      // The callback is called after the lock is released, because it may call StartCheck or
      // CancelCheck again.
      if (job.done) job.done(false);
      return;
    }
  }
  changed_.notify_all();
}

void PosixConnectionCheck::CancelCheck() {
  std::unique_lock lock(mutex_);
  ++generation_;
  next_.reset();
  InterruptLocked();
  // Inside a callback checking_ is still true and only this thread can clear it, so waiting here
  // would never end.
  if (std::this_thread::get_id() == thread_.get_id()) return;  // from within a done
  changed_.wait(lock, [this] { return !checking_; });
}

void PosixConnectionCheck::CheckingThread() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return stopping_ || next_.has_value(); });
    if (stopping_) return;
    Job job = std::move(*next_);
    next_.reset();
    // An interruption meant for an earlier check is spent.
    uint64_t spent = 0;
    // A read from the non-blocking eventfd resets its counter. If there is nothing to read, the
    // read simply fails.
    [[maybe_unused]] const ssize_t drained = read(cancelFd_, &spent, sizeof spent);
    checking_ = true;
    lock.unlock();

    const bool reached = Reachable(job.url);

    lock.lock();
    if (job.generation == generation_ && job.done) {
      // The callback runs without the lock, so it may call StartCheck or CancelCheck on this
      // object.
      lock.unlock();
      job.done(reached);
      job.done = nullptr;  // whatever it holds goes before the check counts as ended
      lock.lock();
    }
    checking_ = false;
    changed_.notify_all();
  }
}

bool PosixConnectionCheck::Reachable(const std::string& url) const {
  const std::optional<TestUrl> parsed = ParseTestUrl(url);
  if (!parsed) return false;
  const int64_t deadline = MonotonicMilliseconds() + timeoutMs_;
  // The resolver receives the whole timeout, but the deadline is fixed beforehand, so lookup and
  // connects share one budget. For example, with 5000 ms, a lookup that takes 2000 ms leaves 3000
  // ms for all connect attempts together.
  const std::vector<SocketAddress> addresses =
      resolver_(parsed->host, parsed->port, timeoutMs_, cancelFd_);
  for (const SocketAddress& address : addresses) {
    if (MonotonicMilliseconds() >= deadline || Cancelled(cancelFd_)) break;
    // Addresses are tried in the order the resolver returned them, and the first successful
    // connection ends the check.
    if (ConnectBefore(address, deadline, cancelFd_)) return true;
  }
  return false;
}

}  // namespace vantrel
