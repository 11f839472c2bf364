#include "internet/posix_connection_check.h"

#include <errno.h>
#include <netdb.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "internet/test_url.h"

namespace vantrel {
namespace {

int64_t MonotonicMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

std::vector<SocketAddress> Collect(const addrinfo* list) {
  std::vector<SocketAddress> addresses;
  for (const addrinfo* entry = list; entry != nullptr; entry = entry->ai_next) {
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
  std::mutex mutex;
  std::condition_variable done;
  bool finished = false;
  std::vector<SocketAddress> addresses;
};

// True when a TCP connection to `address` is made before `deadline` (monotonic ms).
bool ConnectBefore(const SocketAddress& address, int64_t deadline) {
  const int socketFd =
      socket(address.storage.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (socketFd < 0) return false;
  bool connected = false;
  if (connect(socketFd, reinterpret_cast<const sockaddr*>(&address.storage), address.length) == 0) {
    connected = true;
  } else if (errno == EINPROGRESS) {
    for (;;) {
      const int64_t remaining = deadline - MonotonicMilliseconds();
      if (remaining <= 0) break;
      pollfd entry{socketFd, POLLOUT, 0};
      const int ready = poll(&entry, 1, static_cast<int>(remaining));
      if (ready < 0 && errno == EINTR) continue;
      if (ready > 0) {
        int error = 0;
        socklen_t length = sizeof error;
        connected = getsockopt(socketFd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
      }
      break;
    }
  }
  close(socketFd);
  return connected;
}

}  // namespace

std::vector<SocketAddress> ResolveHost(const std::string& host, uint16_t port, int32_t timeoutMs) {
  std::vector<SocketAddress> numeric = Lookup(host, port, AI_NUMERICHOST);
  if (!numeric.empty()) return numeric;

  auto pending = std::make_shared<PendingLookup>();
  try {
    std::thread([pending, host, port] {
      std::vector<SocketAddress> addresses = Lookup(host, port, AI_ADDRCONFIG | AI_IDN);
      std::lock_guard lock(pending->mutex);
      pending->addresses = std::move(addresses);
      pending->finished = true;
      pending->done.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    return {};
  }
  std::unique_lock lock(pending->mutex);
  if (!pending->done.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                              [&] { return pending->finished; })) {
    return {};
  }
  return pending->addresses;
}

PosixConnectionCheck::PosixConnectionCheck(int32_t timeoutMs, HostResolver resolver)
    : timeoutMs_(timeoutMs), resolver_(std::move(resolver)) {}

bool PosixConnectionCheck::CheckConnection(const std::string& url) {
  const std::optional<TestUrl> parsed = ParseTestUrl(url);
  if (!parsed) return false;
  const int64_t deadline = MonotonicMilliseconds() + timeoutMs_;
  const std::vector<SocketAddress> addresses = resolver_(parsed->host, parsed->port, timeoutMs_);
  for (const SocketAddress& address : addresses) {
    if (MonotonicMilliseconds() >= deadline) break;
    if (ConnectBefore(address, deadline)) return true;
  }
  return false;
}

}  // namespace vantrel
