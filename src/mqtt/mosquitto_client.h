// The MQTT client on libmosquitto, the broker project's own C library, for the bridge. Each
// Start() makes a connection with a thread of its own that runs the library's network
// loop: it connects, reconnects after a drop with a growing pause (1 s doubling to 30 s),
// and tells what happens through the event sink. A refusal of the user name or password is
// not retried. Publishing and subscribing from any one other thread only queue the
// packets; the network loop writes them.
//
// Stop() never waits for that thread, which may sit in a name lookup or in its goodbye to
// the broker: the connection is told to end and is silenced at once, and its thread cleans
// up on its own. WaitForStoppedConnections() lets a program that is about to exit give
// them a bounded moment to say goodbye.
#pragma once

#include <chrono>
#include <memory>

#include "mqtt/mqtt_client.h"

namespace vantrel {

struct MosquittoCallbacks;

// The largest message the client takes from the broker, told to it when connecting: the
// broker drops larger ones for this client instead of sending them. A command text is at
// most 8195 bytes; the rest is room for the topic and properties.
inline constexpr uint32_t kMqttMaximumPacketBytes = 16 * 1024;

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

  // Waits until every stopped connection's thread has ended, at most `bound`; true when
  // all have.
  static bool WaitForStoppedConnections(std::chrono::milliseconds bound);

 private:
  struct Connection;
  friend struct MosquittoCallbacks;
  EventSink sink_;
  std::shared_ptr<Connection> connection_;
};

}  // namespace vantrel
