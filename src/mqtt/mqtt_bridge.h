// The MQTT bridge: it keeps one client connected while the settings ask for it, turns
// messages into command texts for the worker (never frames of its own), tells each text's
// outcome, and publishes what the program did: the assumed state of each unit and group
// (the last frame sent, from any source), the Internet state, and Home Assistant's
// discovery. It runs on one thread (the program's event loop); the client's events, the
// frames and the outcomes are handed to it there.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/mqtt_settings.h"
#include "mqtt/mqtt_client.h"
#include "mqtt/mqtt_discovery.h"

namespace vantrel {

struct MqttBridgeHost {
  // Queues `text` like a text handed over by another copy; `done` hears "ok" or the error
  // message once it ran (from any thread, possibly before runCommand returns).
  std::function<void(const std::string& text, std::function<void(const std::string& outcome)> done)>
      runCommand;
  // A new connection state, one line per change ("MQTT: connected to ...").
  std::function<void(const std::string& line)> status;
};

// What the bridge shows of the Internet monitor.
struct InternetSnapshot {
  uint32_t state = 0;
  int32_t responding = 0;
  bool operator==(const InternetSnapshot&) const = default;
};

class MqttBridge {
 public:
  MqttBridge(MqttClient& client, MqttBridgeHost host);
  ~MqttBridge();
  MqttBridge(const MqttBridge&) = delete;
  MqttBridge& operator=(const MqttBridge&) = delete;

  // The settings, at the start and after every change: connects, reconnects with new
  // values, or stops. The same values again retry a connection the broker refused for its
  // user name or password.
  void Configure(const MqttConfig& config);
  // Disconnects (the broker then publishes "offline") and stays off.
  void Stop();

  void HandleClientEvent(const MqttClientEvent& event);
  // The room groups (definition texts) and the Internet state as they are now; what
  // changed is published.
  void Refresh(const std::vector<std::string>& groupDefinitions, InternetSnapshot internet);
  // A frame went out: house letter, unit (0 for none) and X10 function.
  void FrameSent(char house, int unit, uint8_t function);
  // The outcome of a text that came by MQTT, with the request's correlation data.
  void PublishResult(const std::string& outcome, const std::string& correlationData);

  bool Running() const { return running_; }
  bool Connected() const { return connected_; }
  const std::string& StatusText() const { return statusText_; }
  const MqttEntities& Entities() const { return entities_; }
  // The assumed state of a unit ("A1") or a group (its slug), if known.
  std::optional<bool> StateOf(const std::string& level) const;

 private:
  void StartClient();
  void StopClient();
  void SetStatus(const std::string& line);
  void Connected();
  void Receive(const MqttClientEvent& event);
  void PublishDiscovery(bool all);
  void ClearDiscovery();
  void PublishState(const std::string& level, bool on);
  void PublishGroupStatesOf(const std::vector<std::string>& units);
  void PublishInternet();
  std::optional<bool> GroupState(const MqttGroup& group) const;
  std::string BrokerText() const;

  MqttClient& client_;
  MqttBridgeHost host_;
  MqttConfig config_;
  bool running_ = false;
  bool connected_ = false;
  bool authRefused_ = false;
  uint64_t session_ = 0;
  std::string statusText_;

  std::vector<std::string> groupDefinitions_;
  MqttEntities entities_;
  InternetSnapshot internet_;
  bool internetKnown_ = false;
  std::map<std::string, bool> unitStates_;   // "A1" -> on
  std::map<std::string, bool> groupStates_;  // slug -> on, as last published
  // Config topic -> payload as published on this connection.
  std::map<std::string, std::string> discovery_;
};

}  // namespace vantrel
