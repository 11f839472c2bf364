// TCP sockets on 127.0.0.1 at ports the system picks: the only address the network tests
// and benches ever talk to. Free of GoogleTest, so the benches use them too.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

namespace vantrel {

inline sockaddr_in LoopbackAddress(uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

// A socket bound to 127.0.0.1 at a port the system picks (-1 on failure); `port` receives
// the port.
inline int BindOnLoopback(uint16_t& port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address = LoopbackAddress(0);
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  port = ntohs(address.sin_port);
  return fd;
}

// The listening descriptor (-1 on failure); `port` receives the chosen port.
inline int ListenOnLoopback(int backlog, uint16_t& port) {
  const int fd = BindOnLoopback(port);
  listen(fd, backlog);
  return fd;
}

// A port that was free a moment ago, for a server another program starts.
inline int FreeLoopbackPort() {
  uint16_t port = 0;
  close(BindOnLoopback(port));
  return port;
}

// Whether something accepts connections at `port`.
inline bool PortAnswers(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_in address = LoopbackAddress(static_cast<uint16_t>(port));
  const bool answered =
      connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return answered;
}

}  // namespace vantrel
