// The forced connection check on Linux: a TCP connection to the first test URL's host and
// port, given up after a few seconds in all (name lookup included). Nothing is sent.
#pragma once

#include <sys/socket.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "internet/connection_check.h"

namespace vantrel {

struct SocketAddress {
  sockaddr_storage storage{};
  socklen_t length = 0;
};

// Addresses for `host` and `port`, within `timeoutMs`; empty when none.
using HostResolver = std::function<std::vector<SocketAddress>(const std::string& host,
                                                              uint16_t port, int32_t timeoutMs)>;

// A numeric address is converted at once; a name is looked up by the system's resolver
// on a thread of its own, abandoned when `timeoutMs` passes.
std::vector<SocketAddress> ResolveHost(const std::string& host, uint16_t port, int32_t timeoutMs);

class PosixConnectionCheck final : public ConnectionCheck {
 public:
  static constexpr int32_t kDefaultTimeoutMs = 4000;

  explicit PosixConnectionCheck(int32_t timeoutMs = kDefaultTimeoutMs,
                                HostResolver resolver = ResolveHost);

  // False for a text that is not an http or https URL.
  bool CheckConnection(const std::string& url) override;

 private:
  int32_t timeoutMs_;
  HostResolver resolver_;
};

}  // namespace vantrel
