// The libmosquitto client against a peer that accepts the connection and then goes silent,
// the way a broker that hangs or a network that drops packets looks from here.
#include "mqtt/mosquitto_client.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "internet/loopback_socket.h"

namespace vantrel {
namespace {

// Liveness bound, not a measurement.
constexpr auto kBound = std::chrono::seconds(30);

// Accepts one connection, answers its CONNECT with a CONNACK (MQTT 5, success, no
// properties) and then reads nothing more until it is closed.
class SilentBroker {
 public:
  SilentBroker() : listener_(ListenOnLoopback(1, port_)) {
    thread_ = std::thread([this] {
      const int connection = accept(listener_, nullptr, nullptr);
      if (connection < 0) return;
      char buffer[256];
      (void)!recv(connection, buffer, sizeof buffer, 0);
      const unsigned char connack[] = {0x20, 0x03, 0x00, 0x00, 0x00};
      (void)!send(connection, connack, sizeof connack, MSG_NOSIGNAL);
      std::unique_lock lock(mutex_);
      released_.wait(lock, [this] { return release_; });
      close(connection);
    });
  }
  ~SilentBroker() {
    Release();
    shutdown(listener_, SHUT_RDWR);
    thread_.join();
    close(listener_);
  }
  uint16_t Port() const { return port_; }
  // Closes the connection, which lets the client's goodbye end.
  void Release() {
    std::lock_guard lock(mutex_);
    release_ = true;
    released_.notify_all();
  }

 private:
  uint16_t port_ = 0;
  int listener_ = -1;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable released_;
  bool release_ = false;
};

TEST(MosquittoClientTest, StopNeverWaitsForAConnectionThatHangsInItsGoodbye) {
  SilentBroker broker;
  std::mutex mutex;
  std::condition_variable told;
  std::vector<MqttClientEvent::Kind> events;
  MosquittoClient client([&](const MqttClientEvent& event) {
    std::lock_guard lock(mutex);
    events.push_back(event.kind);
    told.notify_all();
  });
  MqttConnectOptions options;
  options.broker = BrokerAddress{false, "127.0.0.1", broker.Port()};
  options.clientId = "stop-test";
  std::string error;
  ASSERT_TRUE(client.Start(options, 1, error)) << error;
  {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(told.wait_for(lock, kBound, [&] { return !events.empty(); }));
    ASSERT_EQ(events[0], MqttClientEvent::Kind::kConnected);
  }

  // More than the socket's buffers hold, which the silent peer never reads: the goodbye
  // queued behind it cannot go out. Stop returns anyway, with the connection's thread still
  // trying, and nothing is told after it.
  ASSERT_TRUE(client.Publish("vantrel/big", std::string(16 << 20, 'x'), false));
  client.Stop();
  EXPECT_FALSE(MosquittoClient::WaitForStoppedConnections(std::chrono::milliseconds(0)));
  const size_t toldBefore = events.size();
  broker.Release();
  EXPECT_TRUE(MosquittoClient::WaitForStoppedConnections(kBound));
  std::lock_guard lock(mutex);
  EXPECT_EQ(events.size(), toldBefore);
}

}  // namespace
}  // namespace vantrel
