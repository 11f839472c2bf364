// A client that records what the bridge asks of it, for tests without a broker.
#pragma once

#include <string>
#include <vector>

#include "mqtt/mqtt_client.h"

namespace vantrel::testing {

// Records instead of connecting: every Publish and Subscribe made while `connected` is set is
// appended to `sent` or `subscriptions`, and tests read those vectors back with PayloadsOf and
// Last.
class FakeMqttClient : public MqttClient {
 public:
  struct Sent {
    std::string topic;
    std::string payload;
    bool retain = false;
    std::string correlationData;
  };

  // Counts every attempt, failed ones too. A set `startError` fails the call and leaves `started`,
  // `options` and `session` as they were. A success always clears `connected`, so the test has to
  // deliver kConnected before anything is recorded.
  bool Start(const MqttConnectOptions& options, uint64_t session, std::string& error) override {
    ++starts;
    if (!startError.empty()) {
      error = startError;
      return false;
    }
    started = true;
    connected = false;
    this->options = options;
    this->session = session;
    return true;
  }
  // Counts only a stop of a started client, so calling Stop again adds nothing to `stops`.
  void Stop() override {
    if (started) ++stops;
    started = false;
    connected = false;
  }
  // Drops the message and returns false while disconnected, so anything published before the test
  // connects is never recorded.
  bool Publish(const std::string& topic, const std::string& payload, bool retain,
               const std::string& correlationData) override {
    if (!connected) return false;
    sent.push_back({topic, payload, retain, correlationData});
    return true;
  }
  bool Subscribe(const std::string& filter) override {
    if (!connected) return false;
    subscriptions.push_back(filter);
    return true;
  }

  // An event of the current session.
  MqttClientEvent Event(MqttClientEvent::Kind kind) const {
    MqttClientEvent event;
    event.kind = kind;
    event.session = session;
    return event;
  }

  // The payloads published to `topic`, oldest first.
  std::vector<std::string> PayloadsOf(const std::string& topic) const {
    std::vector<std::string> payloads;
    for (const Sent& each : sent)
      if (each.topic == topic) payloads.push_back(each.payload);
    return payloads;
  }
  // Searches from the newest message. The returned pointer points into `sent` and is invalidated
  // by a later push_back or clear.
  const Sent* Last(const std::string& topic) const {
    for (auto each = sent.rbegin(); each != sent.rend(); ++each)
      if (each->topic == topic) return &*each;
    return nullptr;
  }

  std::string startError;
  bool started = false;
  bool connected = false;  // set by the test when it tells kConnected
  int starts = 0;
  int stops = 0;
  MqttConnectOptions options;
  // Copied into every event built by Event. A test overwrites it on an event to make that event
  // look like it comes from an ended connection.
  uint64_t session = 0;
  std::vector<Sent> sent;
  std::vector<std::string> subscriptions;
};

}  // namespace vantrel::testing
