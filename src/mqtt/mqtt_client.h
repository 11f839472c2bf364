// What the bridge needs of an MQTT client, so that its logic runs without a broker: start
// connecting in the background (reconnecting on its own after a drop), publish, subscribe,
// and events told from the client's own thread. The program's client wraps libmosquitto
// (mosquitto_client.h); tests give a recording one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "app/mqtt_settings.h"

namespace vantrel {

struct MqttConnectOptions {
  BrokerAddress broker;
  std::string clientId;
  std::string user;
  std::string password;  // only with a user
  // Published by the broker when the connection drops or the client stops.
  std::string willTopic;
  std::string willPayload;
  int32_t keepAliveSeconds = 30;
};

struct MqttClientEvent {
  enum class Kind {
    kConnected,       // the broker accepted the connection
    kUnreachable,     // the first attempt could not reach the broker; the client retries
    kRefused,         // the broker refused the connection (`text` says why)
    kConnectionLost,  // an accepted connection dropped; the client reconnects
    kMessage,         // a message on a subscribed topic
  };
  Kind kind = Kind::kConnected;
  uint64_t session = 0;  // the Start() it belongs to
  // A refusal for the user name or password: the client does not retry it.
  bool authRefused = false;
  std::string text;  // why, for kUnreachable, kRefused and kConnectionLost
  std::string topic;
  std::string payload;          // empty when larger than the client takes (payloadBytes tells)
  size_t payloadBytes = 0;      // the payload's size as it came
  bool retained = false;        // a retained message, stored by the broker, not sent now
  std::string correlationData;  // MQTT 5, when the message carried it
};

class MqttClient {
 public:
  // Told on the client's thread; never after Stop() returned.
  using EventSink = std::function<void(const MqttClientEvent& event)>;

  virtual ~MqttClient() = default;
  // Begins connecting in the background; events carry `session`. False, with `error`, when
  // the client cannot even begin (its options are refused).
  virtual bool Start(const MqttConnectOptions& options, uint64_t session, std::string& error) = 0;
  // Ends the connection so that the broker publishes the will, without waiting for the
  // network; nothing more is told. Does nothing when not started.
  virtual void Stop() = 0;
  // Queues a message (QoS 1); false when not connected. Never waits for the network.
  virtual bool Publish(const std::string& topic, const std::string& payload, bool retain,
                       const std::string& correlationData = {}) = 0;
  // Subscribes for commands: a publisher's QoS 2 is delivered exactly once, the broker
  // sends none of the retained messages it holds, and a message published with retain
  // keeps its flag.
  virtual bool Subscribe(const std::string& filter) = 0;
};

}  // namespace vantrel
