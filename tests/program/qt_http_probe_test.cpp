// The Internet monitor with its real probe and connection check against HTTP servers that
// the test runs on 127.0.0.1: servers that answer, answer late, never answer, stream
// without end, and a closed port. Nothing is sent anywhere else (no name is looked up).
#include "program/qt_http_probe.h"

#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "internet/internet_monitor.h"
#include "internet/loopback_socket.h"
#include "internet/monitor_fakes.h"
#include "internet/posix_connection_check.h"

namespace vantrel {
namespace {

using ::testing::IsEmpty;

enum class Behaviour { kAnswer, kSlow, kNeverAnswer, kEndless };

constexpr std::string_view kOkAnswer =
    "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
constexpr std::string_view kStreamHeader =
    "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n\r\n";

// One HTTP server on 127.0.0.1 with one behaviour; each connection has its own thread.
// `response` replaces the answer (kAnswer, kSlow) or what comes before the endless data
// (kEndless).
class LoopbackHttpServer {
 public:
  // The server listens and starts accepting on construction, so Url() is usable at once; an empty
  // `response` is replaced by the default for the behaviour.
  explicit LoopbackHttpServer(Behaviour behaviour, std::string response = {})
      : behaviour_(behaviour), response_(std::move(response)) {
    // kEndless gets headers with no Content-Length, so the body that follows has no end; the other
    // behaviours get a complete 200 answer with a two-byte body.
    if (response_.empty()) response_ = behaviour == Behaviour::kEndless ? kStreamHeader : kOkAnswer;
    // Url() reads port_ after this call, so the listening port comes back through it.
    listenFd_ = ListenOnLoopback(16, port_);
    // The acceptor starts last because it reads listenFd_, which must already be open.
    acceptor_ = std::thread([this] { AcceptLoop(); });
  }
  // Every loop polls for at most 20 ms and checks stop_ in between, so each thread notices stop_
  // within that time and the joins below end.
  ~LoopbackHttpServer() {
    stop_ = true;
    // The acceptor is joined first: it is the only thread that appends to connections_, so the
    // vector stays unchanged while the connection threads are joined.
    acceptor_.join();
    for (std::thread& connection : connections_)
      connection.join();
    // The listening socket is closed only after the acceptor, which polls it, has ended.
    close(listenFd_);
  }

  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/index.html"; }
  int Connections() const { return accepted_.load(); }
  // A connection whose client went away while the server still had data for it.
  bool ClientLeft() const { return clientLeft_.load(); }
  std::string FirstRequest() {
    std::lock_guard lock(mutex_);
    return firstRequest_;
  }

 private:
  void AcceptLoop() {
    while (!stop_.load()) {
      pollfd entry{listenFd_, POLLIN, 0};
      // A timeout or poll error just loops again, so stop_ is seen at least every 20 ms.
      if (poll(&entry, 1, 20) <= 0) continue;
      const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      // Counted before any request is read, so a client that only connects and closes still
      // counts; the closing test relies on this, expecting 2 for the check and then the request.
      ++accepted_;
      connections_.emplace_back([this, fd] {
        Serve(fd);
        close(fd);
      });
    }
  }

  // False when the client left before the request was complete.
  bool ReadRequest(int fd) {
    std::string request;
    // Reads only until the blank line that ends the headers; any request body is ignored.
    while (!stop_.load() && request.find("\r\n\r\n") == std::string::npos) {
      pollfd entry{fd, POLLIN, 0};
      if (poll(&entry, 1, 20) <= 0) continue;
      char buffer[2048];
      const ssize_t count = read(fd, buffer, sizeof buffer);
      // A read of 0 means the client closed the connection; below 0 is an error. Either way
      // nothing is answered.
      if (count <= 0) return false;
      request.append(buffer, static_cast<size_t>(count));
    }
    std::lock_guard lock(mutex_);
    // Only the first request that reaches here is kept, so later connections do not overwrite what
    // the header checks look at.
    if (firstRequest_.empty()) firstRequest_ = request;
    // A stop during the read also returns false, so Serve sends nothing.
    return !stop_.load();
  }

  bool SendAll(int fd, std::string_view bytes) {
    while (!bytes.empty() && !stop_.load()) {
      pollfd entry{fd, POLLOUT, 0};
      if (poll(&entry, 1, 20) <= 0) continue;
      // MSG_NOSIGNAL makes a send to a closed client fail with an error instead of raising SIGPIPE
      // in the test process.
      const ssize_t sent = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (sent < 0) return false;
      bytes.remove_prefix(static_cast<size_t>(sent));
    }
    // True only when every byte went out; a stop partway through returns false.
    return bytes.empty();
  }

  void Serve(int fd) {
    if (!ReadRequest(fd)) return;
    switch (behaviour_) {
      case Behaviour::kAnswer:
        SendAll(fd, response_);
        break;
      case Behaviour::kSlow:
        // 15 waits of 20 ms delay the answer by about 300 ms, cut short by stop_.
        for (int i = 0; i < 15 && !stop_.load(); ++i)
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
        SendAll(fd, response_);
        break;
      case Behaviour::kNeverAnswer:
        while (!stop_.load()) {
          pollfd entry{fd, POLLIN, 0};
          char buffer[256];
          // Whatever the client sends is drained; a readable socket whose read returns 0 or less
          // means the client closed it, which is how a probe giving up on the server shows.
          if (poll(&entry, 1, 20) > 0 && read(fd, buffer, sizeof buffer) <= 0) {
            clientLeft_ = true;
            return;
          }
        }
        break;
      case Behaviour::kEndless: {
        if (!SendAll(fd, response_)) {
          clientLeft_ = true;
          return;
        }
        const std::string chunk(16 * 1024, 'x');
        // At most 1 GiB (1 << 30 bytes) in 16 KiB chunks, so a client that keeps reading still
        // ends eventually.
        for (int64_t sent = 0; sent < (int64_t{1} << 30) && !stop_.load(); sent += chunk.size()) {
          if (!SendAll(fd, chunk)) {
            // SendAll also fails when stop_ is set, so a failure during shutdown is not counted as
            // the client leaving.
            clientLeft_ = !stop_.load();
            return;
          }
        }
        break;
      }
    }
  }

  const Behaviour behaviour_;
  std::string response_;
  int listenFd_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> accepted_{0};
  std::atomic<bool> clientLeft_{false};
  std::thread acceptor_;
  std::vector<std::thread> connections_;  // the acceptor's only, joined after it
  // Guards firstRequest_ only, which connection threads write and the test thread reads.
  std::mutex mutex_;
  std::string firstRequest_;
};

// A port on 127.0.0.1 that nobody listens on: connections are refused.
std::string ClosedPortUrl() {
  uint16_t port = 0;
  // The port was just bound and is closed again at once, so no one is listening on it when the URL
  // is used.
  close(ListenOnLoopback(1, port));
  return "http://127.0.0.1:" + std::to_string(port) + "/";
}

// Runs the event loop until `done` holds; the limit only guards against a hang.
bool PumpUntil(const std::function<bool()>& done, int limitMs = 20'000) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > limitMs) return false;
    // Each pass handles events for at most 10 ms, so `done` and the limit are checked often.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

// What Qt reports through its message handler (warnings and worse), from any thread.
class QtMessages {
 public:
  static void Install() {
    Clear();
    // The previous handler is kept so that Remove() restores it.
    previous_ = qInstallMessageHandler(&Handle);
  }
  static void Remove() { qInstallMessageHandler(previous_); }
  static std::vector<std::string> Take() {
    std::lock_guard lock(mutex_);
    std::vector<std::string> messages;
    // Swapping under the lock hands back everything gathered so far and leaves the list empty for
    // the next check.
    messages.swap(messages_);
    return messages;
  }
  static void Clear() { Take(); }

 private:
  static void Handle(QtMsgType type, const QMessageLogContext&, const QString& message) {
    // Debug and info messages are dropped, so only warnings and worse reach the check in TearDown.
    if (type == QtDebugMsg || type == QtInfoMsg) return;
    std::lock_guard lock(mutex_);
    messages_.push_back(message.toStdString());
  }

  static inline std::mutex mutex_;
  static inline std::vector<std::string> messages_;
  static inline QtMessageHandler previous_ = nullptr;
};

class HttpProbeThreadTest : public ::testing::Test {
 protected:
  void SetUp() override { QtMessages::Install(); }
  // No test may make Qt complain: a warning is how a misuse of a reply shows.
  void TearDown() override {
    EXPECT_THAT(QtMessages::Take(), IsEmpty());
    QtMessages::Remove();
  }

  HttpProbeThreadTest() {
    // The test servers are on this machine: no proxy may stand in between.
    for (const char* name :
         {"http_proxy", "https_proxy", "all_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY"}) {
      // The constructor body runs after the monitor is built but before any test starts a request,
      // so no request sees these variables.
      unsetenv(name);
    }
    setenv("no_proxy", "127.0.0.1,localhost", 1);
    monitor.SetInternetDefaults();
  }

  void UseUrls(const TestUrls& urls) {
    for (int32_t i = 0; i < kTestUrlCount; ++i)
      monitor.SetUrl(i, urls[static_cast<size_t>(i)]);
  }
  // Starts a test and runs the event loop until its last request has completed.
  bool RunTest() {
    monitor.StartInternetTest();
    // All three conditions must hold: the state can leave testing while requests are still
    // running, and a reply arriving later would land after the test's checks.
    return PumpUntil([this] {
      return monitor.ConnectionState() != kStateTesting && monitor.PendingRequests() == 0 &&
             probe.RunningRequests() == 0;
    });
  }

  VirtualClock clock;
  FakeNetworkStatus network;
  PosixConnectionCheck check{2000};
  QtHttpProbe probe{4000};  // a server that never answers is given up after this
  // Declared last because it holds the clock, network, check and probe, which are therefore built
  // before it and destroyed after it.
  InternetMonitor monitor{clock, network, check, probe};
};

TEST_F(HttpProbeThreadTest, ThreeOfFiveAnsweringIsUpThreeAndStaysUpWhenTheOthersFail) {
  LoopbackHttpServer first(Behaviour::kAnswer);
  LoopbackHttpServer second(Behaviour::kAnswer);
  LoopbackHttpServer late(Behaviour::kSlow);
  LoopbackHttpServer silent(Behaviour::kNeverAnswer);
  // Five URLs, three of which answer (one about 300 ms late); the closed port and the silent
  // server fail, so the state is "Up (3)".
  UseUrls({first.Url(), ClosedPortUrl(), second.Url(), silent.Url(), late.Url()});
  ASSERT_TRUE(RunTest());
  EXPECT_EQ(monitor.ConnectionState(), kStateInternetUp);
  EXPECT_EQ(monitor.InternetStateText(), "Up (3)");
  EXPECT_EQ(monitor.LanText(), "Up");

  const std::string request = first.FirstRequest();
  EXPECT_EQ(request.rfind("GET /index.html HTTP/1.1\r\n", 0), 0u) << request;
  EXPECT_NE(request.find("User-Agent: Internet Up Test\r\n"), std::string::npos) << request;
  EXPECT_NE(request.find("Cache-Control: no-cache\r\n"), std::string::npos) << request;
  EXPECT_NE(request.find("Pragma: no-cache\r\n"), std::string::npos) << request;
}

// When the first URL's port is refused, the test ends as down before any HTTP request is made, so
// the second server sees no connection at all.
TEST_F(HttpProbeThreadTest, ADeadFirstPortIsDownWithoutAnyRequest) {
  LoopbackHttpServer other(Behaviour::kAnswer);
  UseUrls({ClosedPortUrl(), other.Url(), "", "", ""});
  monitor.StartInternetTest();
  ASSERT_TRUE(PumpUntil([this] { return monitor.ConnectionState() != kStateTesting; }));
  EXPECT_EQ(monitor.ConnectionState(), kStateInternetDown);
  EXPECT_EQ(monitor.InternetStateText(), "Down");
  EXPECT_EQ(probe.RunningRequests(), 0u);
  EXPECT_EQ(other.Connections(), 0);
}

TEST_F(HttpProbeThreadTest, NoAnswerFromAnyUrlIsDown) {
  LoopbackHttpServer silent(Behaviour::kNeverAnswer);  // passes the check, never answers
  // Each URL fails differently: silence, a refused port, text that is not a URL, another scheme
  // and a missing host.
  UseUrls({silent.Url(), ClosedPortUrl(), "not a url", "ftp://127.0.0.1/", "http://:80/"});
  ASSERT_TRUE(RunTest());
  EXPECT_EQ(monitor.InternetStateText(), "Down");
  // The silent server only sees the client leave when the probe's transfer time runs out and it
  // closes the connection.
  EXPECT_TRUE(PumpUntil([&] { return silent.ClientLeft(); }));  // the transfer timed out
}

TEST_F(HttpProbeThreadTest, AllUrlsEmptyKeepsTest) {
  UseUrls({"", "", "", "", ""});
  monitor.StartInternetTest();
  QElapsedTimer timer;
  timer.start();
  // Events are pumped for 200 ms with no stop condition, to show that nothing changes in that
  // time.
  PumpUntil([&] { return timer.elapsed() > 200; });
  EXPECT_EQ(monitor.InternetStateText(), "Test");
  EXPECT_EQ(monitor.PendingRequests(), 0);
}

TEST_F(HttpProbeThreadTest, EndlessDataIsNotReadAfterTheAnswer) {
  LoopbackHttpServer endless(Behaviour::kEndless);
  UseUrls({endless.Url(), "not a url", "", "", ""});
  ASSERT_TRUE(RunTest());
  EXPECT_EQ(monitor.InternetStateText(), "Up (1)");
  // The answer counts as soon as its headers arrive; the client leaving shows the rest of the
  // stream was not read to its end.
  EXPECT_TRUE(PumpUntil([&] { return endless.ClientLeft(); }));
}

TEST_F(HttpProbeThreadTest, AnHttpErrorIsAnAnswerAndEndsWithoutAQtWarning) {
  struct Case {
    const char* what;
    Behaviour behaviour;
    std::string response;
  };
  const Case cases[] = {
      {"404 with a body", Behaviour::kAnswer,
       "HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n\r\nnot found"},
      {"500, closed", Behaviour::kAnswer,
       "HTTP/1.1 500 Oops\r\nContent-Length: 4\r\nConnection: close\r\n\r\noops"},
      {"401 asking for a password", Behaviour::kAnswer,
       "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"modem\"\r\n"
       "Content-Length: 0\r\n\r\n"},
      {"407 from a proxy", Behaviour::kAnswer,
       "HTTP/1.1 407 Proxy Authentication Required\r\nContent-Length: 0\r\n\r\n"},
      {"body cut off", Behaviour::kAnswer, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nab"},
      {"404 without end", Behaviour::kEndless,
       "HTTP/1.1 404 Not Found\r\nContent-Type: text/html\r\n\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new server for each case, so the answers and the requests of one case cannot reach
    // another.
    LoopbackHttpServer server(c.behaviour, c.response);
    UseUrls({server.Url(), "", "", "", ""});
    ASSERT_TRUE(RunTest());
    EXPECT_EQ(monitor.InternetStateText(), "Up (1)");
    // Taken after each case so that a warning is traced to the case that caused it.
    EXPECT_THAT(QtMessages::Take(), IsEmpty());
    if (c.behaviour == Behaviour::kEndless) {
      EXPECT_TRUE(PumpUntil([&] { return server.ClientLeft(); }));
    }
  }
}

TEST_F(HttpProbeThreadTest, ClosingATestAbortsItsRequestsAndIgnoresThem) {
  LoopbackHttpServer silent(Behaviour::kNeverAnswer);
  UseUrls({silent.Url(), "", "", "", ""});
  monitor.StartInternetTest();
  ASSERT_TRUE(PumpUntil([&] { return !silent.FirstRequest().empty(); }));
  EXPECT_EQ(silent.Connections(), 2);  // the check, then the request
  EXPECT_EQ(monitor.PendingRequests(), 1);
  monitor.CloseInternetTest();
  EXPECT_EQ(probe.RunningRequests(), 0u);
  EXPECT_TRUE(PumpUntil([&] { return silent.ClientLeft(); }));
  // Closing ends the test without a verdict, so the text stays "Test".
  EXPECT_EQ(monitor.InternetStateText(), "Test");  // until the next test
  EXPECT_EQ(monitor.PendingRequests(), 0);
}

TEST_F(HttpProbeThreadTest, CallsFromOtherThreadsAreCarriedOutOnTheProbesThread) {
  LoopbackHttpServer server(Behaviour::kAnswer);
  LoopbackHttpServer silent(Behaviour::kNeverAnswer);
  UseUrls({server.Url(), "", "", "", ""});
  // The call is made on another thread, which is joined before any event is pumped, so the work
  // must reach the probe's thread through its event loop.
  std::thread tick([this] { monitor.StartInternetTest(); });
  tick.join();
  ASSERT_TRUE(PumpUntil([&] { return monitor.ConnectionState() == kStateInternetUp; }));
  EXPECT_EQ(monitor.InternetStateText(), "Up (1)");

  // ITO on the command worker closes a running test.
  UseUrls({silent.Url(), "", "", "", ""});
  monitor.StartInternetTest();
  ASSERT_TRUE(PumpUntil([&] { return !silent.FirstRequest().empty(); }));
  // TurnTestOff on another thread closes the running request, and the text becomes "?".
  std::thread worker([this] { monitor.TurnTestOff(); });
  worker.join();
  ASSERT_TRUE(PumpUntil([&] { return probe.RunningRequests() == 0; }));
  EXPECT_TRUE(PumpUntil([&] { return silent.ClientLeft(); }));
  EXPECT_EQ(monitor.InternetStateText(), "?");
}

}  // namespace
}  // namespace vantrel
