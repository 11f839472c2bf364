// The MQTT client on libmosquitto, the broker project's own C library, for the bridge. One
// thread of ours runs the library's network loop: it connects, reconnects after a drop with
// a growing pause (1 s doubling to 30 s), and tells what happens through the event sink.
// A refusal of the user name or password is not retried. Publishing and subscribing from
// any one other thread only queue the packets; the network loop writes them.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "mqtt/mqtt_client.h"

struct mosquitto;

namespace vantrel {

class MosquittoClient : public MqttClient {
 public:
  explicit MosquittoClient(EventSink sink);
  ~MosquittoClient() override;
  MosquittoClient(const MosquittoClient&) = delete;
  MosquittoClient& operator=(const MosquittoClient&) = delete;

  bool Start(const MqttConnectOptions& options, uint64_t session, std::string& error) override;
  void Stop() override;
  bool Publish(const std::string& topic, const std::string& payload, bool retain,
               const std::string& correlationData = {}) override;
  bool Subscribe(const std::string& filter) override;

 private:
  void Run();
  void Tell(MqttClientEvent event);
  // Waits for the pause before the next attempt; false when Stop() ended the wait.
  bool Pause(int seconds);

  EventSink sink_;
  MqttConnectOptions options_;
  uint64_t session_ = 0;
  struct mosquitto* client_ = nullptr;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> connected_{false};
  std::atomic<bool> authRefused_{false};
  std::atomic<bool> answered_{false};  // the broker answered the current attempt
  std::mutex pauseMutex_;
  std::condition_variable pauseEnds_;

  friend struct MosquittoCallbacks;
};

}  // namespace vantrel
