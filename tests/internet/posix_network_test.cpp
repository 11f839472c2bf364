// The LAN state and the forced connection check on this machine. Every connection goes to
// 127.0.0.1; names are resolved by a stand-in, or from the hosts file ("localhost"), so no
// query leaves the machine.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <future>
#include <thread>

#include "internet/internet_monitor.h"
#include "internet/posix_connection_check.h"
#include "internet/posix_network_status.h"
#include "loopback_socket.h"
#include "monitor_fakes.h"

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

// A listener whose backlog is full: further connection attempts are never answered, as
// with a gateway that drops every packet.
class UnansweringListener {
 public:
  UnansweringListener() : listener_(0) {
    for (int i = 0; i < 4; ++i) {
      const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      address.sin_port = htons(listener_.Port());
      connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
      held_.push_back(fd);
    }
  }
  ~UnansweringListener() {
    for (int fd : held_)
      close(fd);
  }
  std::string Url() const { return listener_.Url(); }

 private:
  LoopbackListener listener_;
  std::vector<int> held_;
};

// The outcome of one check, waited for.
bool CheckNow(ConnectionCheck& check, const std::string& url) {
  std::promise<bool> outcome;
  check.StartCheck(url, [&outcome](bool reached) { outcome.set_value(reached); });
  return outcome.get_future().get();
}

// A check whose outcome is collected for later inspection.
struct Outcome {
  std::promise<bool> promise;
  std::future<bool> future = promise.get_future();
  ConnectionCheck::Done Done() {
    return [this](bool reached) { promise.set_value(reached); };
  }
  bool Arrived() { return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }
};

// A name lookup that never ends by itself: it waits (up to a minute) for the check to cut
// it short, and records whether it was.
class StuckResolver {
 public:
  HostResolver Resolver() {
    return [this](const std::string&, uint16_t, int32_t, int cancelFd) {
      entered_.set_value();
      pollfd entry{cancelFd, POLLIN, 0};
      cutShort_ = cancelFd >= 0 && poll(&entry, 1, 60'000) > 0;
      return std::vector<SocketAddress>{};
    };
  }
  // Returns once the lookup has begun.
  void AwaitLookup() { entered_.get_future().wait(); }
  bool CutShort() const { return cutShort_.load(); }

 private:
  std::promise<void> entered_;
  std::atomic<bool> cutShort_{false};
};

TEST(PosixConnectionCheckTest, AListeningPortPassesAndAClosedOneFails) {
  LoopbackListener listener;
  PosixConnectionCheck check(2000);
  EXPECT_TRUE(CheckNow(check, listener.Url()));
  const std::string url = listener.Url();
  listener.Close();
  EXPECT_FALSE(CheckNow(check, url));
}

TEST(PosixConnectionCheckTest, NamesGoThroughTheResolverWithTheUrlsPort) {
  LoopbackListener listener;
  std::vector<std::pair<std::string, uint16_t>> asked;
  PosixConnectionCheck check(2000, [&](const std::string& host, uint16_t port, int32_t, int) {
    asked.emplace_back(host, port);
    if (host != "gateway.test") return std::vector<SocketAddress>{};
    return ResolveHost("127.0.0.1", port, 100);
  });
  const std::string port = std::to_string(listener.Port());
  EXPECT_TRUE(CheckNow(check, "http://admin@gateway.test:" + port + "/status"));
  EXPECT_FALSE(CheckNow(check, "https://nowhere.invalid/"));
  EXPECT_FALSE(CheckNow(check, "not a url"));
  EXPECT_FALSE(CheckNow(check, "ftp://gateway.test/"));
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

TEST(PosixConnectionCheckTest, ANameLookupEndsEarlyWhenCancelled) {
  // "localhost" comes from the hosts file: nothing leaves the machine.
  EXPECT_FALSE(ResolveHost("localhost", 80, 60'000).empty());
  const int cancelFd = eventfd(1, EFD_CLOEXEC);  // readable from the start
  ASSERT_GE(cancelFd, 0);
  EXPECT_TRUE(ResolveHost("localhost", 80, 60'000, cancelFd).empty());
  // A numeric address needs no waiting, so there is nothing to cut short.
  EXPECT_EQ(ResolveHost("127.0.0.1", 80, 60'000, cancelFd).size(), 1u);
  close(cancelFd);
}

TEST(PosixConnectionCheckTest, AServerThatNeverAcceptsIsGivenUpAfterTheTimeout) {
  UnansweringListener listener;
  PosixConnectionCheck check(300);
  EXPECT_FALSE(CheckNow(check, listener.Url()));
}

TEST(PosixConnectionCheckTest, StartReturnsBeforeTheOutcomeAndCancelDropsIt) {
  UnansweringListener listener;
  PosixConnectionCheck check(60'000);
  Outcome outcome;
  check.StartCheck(listener.Url(), outcome.Done());
  EXPECT_FALSE(outcome.Arrived());  // a blocking start would have waited for the timeout
  check.CancelCheck();
  EXPECT_FALSE(outcome.Arrived());

  // The checker carries on with the next check.
  LoopbackListener answering;
  EXPECT_TRUE(CheckNow(check, answering.Url()));
  EXPECT_FALSE(outcome.Arrived());
}

TEST(PosixConnectionCheckTest, CancellingCutsAWaitingLookupShort) {
  StuckResolver stuck;
  Outcome outcome;
  {
    PosixConnectionCheck check(60'000, stuck.Resolver());
    check.StartCheck("http://gateway.test/", outcome.Done());
    stuck.AwaitLookup();
    check.CancelCheck();
    // CancelCheck returned: the lookup has ended, and ended because it was told to.
    EXPECT_TRUE(stuck.CutShort());
  }
  EXPECT_FALSE(outcome.Arrived());
}

TEST(PosixConnectionCheckTest, ANewCheckReplacesOneStillRunning) {
  StuckResolver stuck;
  LoopbackListener listener;
  int lookups = 0;
  PosixConnectionCheck check(
      60'000, [&](const std::string& host, uint16_t port, int32_t timeout, int cancelFd) {
        if (++lookups == 1) return stuck.Resolver()(host, port, timeout, cancelFd);
        return ResolveHost("127.0.0.1", port, timeout, cancelFd);
      });
  Outcome first;
  check.StartCheck("http://gateway.test/", first.Done());
  stuck.AwaitLookup();
  const std::string port = std::to_string(listener.Port());
  EXPECT_TRUE(CheckNow(check, "http://gateway.test:" + port + "/"));
  EXPECT_TRUE(stuck.CutShort());
  EXPECT_FALSE(first.Arrived());
}

TEST(PosixConnectionCheckTest, DestroyingTheCheckerEndsARunningCheck) {
  StuckResolver stuck;
  Outcome outcome;
  {
    PosixConnectionCheck check(60'000, stuck.Resolver());
    check.StartCheck("http://gateway.test/", outcome.Done());
    stuck.AwaitLookup();
  }
  EXPECT_TRUE(stuck.CutShort());
  EXPECT_FALSE(outcome.Arrived());
}

// The monitor on the real check: the tick that starts a test against a gateway that never
// answers returns at once and shows the test running.
TEST(PosixConnectionCheckTest, TheMonitorsTickNeverWaitsForTheCheck) {
  UnansweringListener unanswering;
  LoopbackListener answering;
  VirtualClock clock;
  FakeNetworkStatus network;
  FakeHttpProbe probe;
  PosixConnectionCheck check(60'000);
  InternetMonitor monitor(clock, network, check, probe);
  monitor.SetInternetDefaults();
  monitor.SetUrl(0, unanswering.Url());

  monitor.StartInternetTest();
  EXPECT_EQ(monitor.ConnectionState(), kStateTesting);
  EXPECT_EQ(monitor.InternetStateText(), "Test");
  EXPECT_EQ(probe.StartCount(), 0u);
  monitor.CloseInternetTest();  // cuts the check short; its outcome never arrives
  EXPECT_EQ(monitor.ConnectionState(), kStateTesting);
  EXPECT_EQ(probe.StartCount(), 0u);

  // A server that accepts: the requests start from the checker's thread.
  monitor.SetUrl(0, answering.Url());
  monitor.StartInternetTest();
  while (probe.StartCount() == 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(probe.starts.back().testId, monitor.CurrentTestId());
  EXPECT_EQ(probe.starts.back().urls[0], answering.Url());

  // A refused port: Down, without requests.
  const std::string refused = answering.Url();
  answering.Close();
  monitor.StartInternetTest();
  while (monitor.ConnectionState() == kStateTesting)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(monitor.InternetStateText(), "Down");
  EXPECT_EQ(probe.StartCount(), 1u);
}

}  // namespace
}  // namespace vantrel
