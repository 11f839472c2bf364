// The forced connection check on Linux: a TCP connection to the first test URL's host and
// port, given up after a few seconds in all (name lookup included). Nothing is sent. The
// check runs on a thread of the checker's own; a cancelled check ends at once, whatever it
// was waiting for.
#pragma once

#include <sys/socket.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "internet/connection_check.h"

namespace vantrel {

struct SocketAddress {
  sockaddr_storage storage{};
  socklen_t length = 0;
};

// Addresses for `host` and `port`, within `timeoutMs`; empty when none. The lookup is given
// up early (empty) as soon as `cancelFd` is readable; -1 means it cannot be cut short.
using HostResolver = std::function<std::vector<SocketAddress>(
    const std::string& host, uint16_t port, int32_t timeoutMs, int cancelFd)>;

// A numeric address is converted at once; a name is looked up by the system's resolver
// on a thread of its own, abandoned when `timeoutMs` passes or `cancelFd` becomes readable.
std::vector<SocketAddress> ResolveHost(const std::string& host, uint16_t port, int32_t timeoutMs,
                                       int cancelFd = -1);

class PosixConnectionCheck final : public ConnectionCheck {
 public:
  static constexpr int32_t kDefaultTimeoutMs = 4000;

  explicit PosixConnectionCheck(int32_t timeoutMs = kDefaultTimeoutMs,
                                HostResolver resolver = ResolveHost);
  // Cancels a running check and ends the checking thread.
  ~PosixConnectionCheck() override;
  PosixConnectionCheck(const PosixConnectionCheck&) = delete;
  PosixConnectionCheck& operator=(const PosixConnectionCheck&) = delete;

  // A text that is not an http or https URL is reported unreachable (on the thread).
  void StartCheck(const std::string& url, Done done) override;
  // Returns once the running check (cut short) and its `done` have ended; from within a
  // `done` it only cancels.
  void CancelCheck() override;

 private:
  struct Job {
    std::string url;
    Done done;
    uint64_t generation = 0;
  };

  void CheckingThread();
  // The check itself, on the checking thread.
  bool Reachable(const std::string& url) const;
  // Makes a running check end at its next wait; called with mutex_ held.
  void InterruptLocked();

  const int32_t timeoutMs_;
  const HostResolver resolver_;
  int cancelFd_ = -1;  // an eventfd, readable while the running check is to end

  std::mutex mutex_;  // everything below
  std::condition_variable changed_;
  std::optional<Job> next_;
  uint64_t generation_ = 0;  // every start and cancel makes the checks before it stale
  bool checking_ = false;    // the thread runs a check or its done
  bool stopping_ = false;
  std::thread thread_;  // started with the first check
};

}  // namespace vantrel
