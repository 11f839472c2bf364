// The LAN state and the forced connection check on this machine. Every connection goes to
// 127.0.0.1; names are resolved by a stand-in so no query leaves the machine.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "internet/posix_connection_check.h"
#include "internet/posix_network_status.h"
#include "loopback_socket.h"

namespace vantrel {
namespace {

// A getifaddrs() list built by hand.
class InterfaceList {
 public:
  void AddV4(const char* name, unsigned flags, const char* address) {
    auto* storage = new sockaddr_in{};
    storage->sin_family = AF_INET;
    inet_pton(AF_INET, address, &storage->sin_addr);
    Add(name, flags, reinterpret_cast<sockaddr*>(storage));
  }
  void AddV6(const char* name, unsigned flags, const char* address) {
    auto* storage = new sockaddr_in6{};
    storage->sin6_family = AF_INET6;
    inet_pton(AF_INET6, address, &storage->sin6_addr);
    Add(name, flags, reinterpret_cast<sockaddr*>(storage));
  }
  void AddWithoutAddress(const char* name, unsigned flags) { Add(name, flags, nullptr); }
  const ifaddrs* Head() const { return entries_.empty() ? nullptr : entries_.front().get(); }
  ~InterfaceList() {
    for (auto& entry : entries_) {
      if (entry->ifa_addr == nullptr) continue;
      if (entry->ifa_addr->sa_family == AF_INET) {
        delete reinterpret_cast<sockaddr_in*>(entry->ifa_addr);
      } else {
        delete reinterpret_cast<sockaddr_in6*>(entry->ifa_addr);
      }
    }
  }

 private:
  void Add(const char* name, unsigned flags, sockaddr* address) {
    auto entry = std::make_unique<ifaddrs>();
    std::memset(entry.get(), 0, sizeof(ifaddrs));
    entry->ifa_name = const_cast<char*>(name);
    entry->ifa_flags = flags;
    entry->ifa_addr = address;
    if (!entries_.empty()) entries_.back()->ifa_next = entry.get();
    entries_.push_back(std::move(entry));
  }
  std::vector<std::unique_ptr<ifaddrs>> entries_;
};

constexpr unsigned kUpRunning = IFF_UP | IFF_RUNNING;

TEST(PosixNetworkStatusTest, AnInterfaceCountsWhenUpWithCarrierAndARoutableAddress) {
  struct Case {
    const char* what;
    std::function<void(InterfaceList&)> build;
    bool connected;
  };
  const Case cases[] = {
      {"nothing", [](InterfaceList&) {}, false},
      {"loopback only",
       [](InterfaceList& l) {
         l.AddV4("lo", kUpRunning | IFF_LOOPBACK, "127.0.0.1");
         l.AddV6("lo", kUpRunning | IFF_LOOPBACK, "::1");
       },
       false},
      {"cable pulled (up, no carrier)",
       [](InterfaceList& l) { l.AddV4("eth0", IFF_UP, "192.0.2.2"); }, false},
      {"down", [](InterfaceList& l) { l.AddV4("eth0", IFF_RUNNING, "192.0.2.2"); }, false},
      {"link-local only",
       [](InterfaceList& l) {
         l.AddV4("eth0", kUpRunning, "169.254.3.4");
         l.AddV6("eth0", kUpRunning, "fe80::1");
         l.AddWithoutAddress("eth0", kUpRunning);
       },
       false},
      {"IPv4 address",
       [](InterfaceList& l) {
         l.AddV4("lo", kUpRunning | IFF_LOOPBACK, "127.0.0.1");
         l.AddV4("eth0", kUpRunning, "192.0.2.2");
       },
       true},
      {"IPv6 address only", [](InterfaceList& l) { l.AddV6("wlan0", kUpRunning, "fd00::2"); },
       true},
  };
  for (const Case& c : cases) {
    InterfaceList list;
    c.build(list);
    EXPECT_EQ(HasConnectedInterface(list.Head()), c.connected) << c.what;
  }
  PosixNetworkStatus status;
  EXPECT_FALSE(status.IsOffline());
  status.IsConnected();  // whatever this machine has; it must simply answer
}

// A TCP socket listening on 127.0.0.1 at a free port; closed, the port refuses.
class LoopbackListener {
 public:
  explicit LoopbackListener(int backlog = 8) { fd_ = ListenOnLoopback(backlog, port_); }
  ~LoopbackListener() { Close(); }
  void Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }
  uint16_t Port() const { return port_; }
  std::string Url(const char* path = "/") const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
};

TEST(PosixConnectionCheckTest, AListeningPortPassesAndAClosedOneFails) {
  LoopbackListener listener;
  PosixConnectionCheck check(2000);
  EXPECT_TRUE(check.CheckConnection(listener.Url()));
  const std::string url = listener.Url();
  listener.Close();
  EXPECT_FALSE(check.CheckConnection(url));
}

TEST(PosixConnectionCheckTest, NamesGoThroughTheResolverWithTheUrlsPort) {
  LoopbackListener listener;
  std::vector<std::pair<std::string, uint16_t>> asked;
  PosixConnectionCheck check(2000, [&](const std::string& host, uint16_t port, int32_t) {
    asked.emplace_back(host, port);
    if (host != "gateway.test") return std::vector<SocketAddress>{};
    return ResolveHost("127.0.0.1", port, 100);
  });
  const std::string port = std::to_string(listener.Port());
  EXPECT_TRUE(check.CheckConnection("http://admin@gateway.test:" + port + "/status"));
  EXPECT_FALSE(check.CheckConnection("https://nowhere.invalid/"));
  EXPECT_FALSE(check.CheckConnection("not a url"));
  EXPECT_FALSE(check.CheckConnection("ftp://gateway.test/"));
  ASSERT_EQ(asked.size(), 2u);  // text that is no URL is never looked up
  EXPECT_EQ(asked[0], (std::pair<std::string, uint16_t>("gateway.test", listener.Port())));
  EXPECT_EQ(asked[1], (std::pair<std::string, uint16_t>("nowhere.invalid", 443)));
}

TEST(PosixConnectionCheckTest, NumericAddressesResolveWithoutTheResolverThread) {
  const std::vector<SocketAddress> v4 = ResolveHost("127.0.0.1", 8080, 0);
  ASSERT_EQ(v4.size(), 1u);
  EXPECT_EQ(v4[0].storage.ss_family, AF_INET);
  EXPECT_EQ(ntohs(reinterpret_cast<const sockaddr_in*>(&v4[0].storage)->sin_port), 8080);
  const std::vector<SocketAddress> v6 = ResolveHost("::1", 9, 0);
  ASSERT_EQ(v6.size(), 1u);
  EXPECT_EQ(v6[0].storage.ss_family, AF_INET6);
}

TEST(PosixConnectionCheckTest, AServerThatNeverAcceptsIsGivenUpAfterTheTimeout) {
  // A backlog of one that is already taken: further connection attempts are not answered.
  LoopbackListener listener(0);
  std::vector<int> held;
  for (int i = 0; i < 4; ++i) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(listener.Port());
    connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    held.push_back(fd);
  }
  PosixConnectionCheck check(300);
  EXPECT_FALSE(check.CheckConnection(listener.Url()));
  for (int fd : held)
    close(fd);
}

}  // namespace
}  // namespace vantrel
