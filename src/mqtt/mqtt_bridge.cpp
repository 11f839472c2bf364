/*
 * Drives one MqttClient from the program's event loop. Configure decides whether to start, restart
 * or keep the client, and HandleClientEvent drops events from older sessions and reacts to the
 * rest. Receive turns command and set topics into command texts for the host and answers each one
 * on the result topic. FrameSent keeps an assumed on/off state per unit, and group states are
 * derived from those. States, discovery and the Internet state are published again on each
 * accepted connection. running_ means a client was started for the current session; connected_
 * means the broker accepted it, and publishing waits for it.
 */
#include "mqtt/mqtt_bridge.h"

#include <algorithm>
#include <set>

#include "app/command_worker.h"
#include "cm17a/x10_codes.h"

namespace vantrel {
namespace {

// Retained payloads of the status topic: kOffline is the will, so the broker sets it when the
// connection ends, and kOnline replaces it after each acceptance.
constexpr const char* kOnline = "online";
constexpr const char* kOffline = "offline";

bool HasUnit(const MqttGroup& group, const std::string& unit) {
  return std::find(group.units.begin(), group.units.end(), unit) != group.units.end();
}

}  // namespace

MqttBridge::MqttBridge(MqttClient& client, MqttBridgeHost host)
    : client_(client), host_(std::move(host)) {}

// Only the client is stopped here, which makes the broker publish the will; no status line goes to
// the host.
MqttBridge::~MqttBridge() {
  if (running_) client_.Stop();
}

std::string MqttBridge::BrokerText() const {
  return config_.broker ? BrokerUrl(*config_.broker) : std::string("no broker");
}

// Only changes reach the host, so a repeated line, such as the same retry message, is reported
// once.
void MqttBridge::SetStatus(const std::string& line) {
  if (line == statusText_) return;
  statusText_ = line;
  if (host_.status) host_.status(line);
}

// Entities are recomputed in every branch so that a changed unit list shows. The client restarts
// when broker, user, password or prefix differ, or when it is not running. A refusal for user name
// or password cleared running_, so the same values start a new attempt.
void MqttBridge::Configure(const MqttConfig& config) {
  const MqttConfig old = config_;
  config_ = config;
  const bool wanted = config.enabled && config.broker.has_value();
  if (!wanted) {
    Stop();
    entities_ = CollectEntities(groupDefinitions_, config_.units);
    return;
  }
  const bool sameConnection = old.broker == config.broker && old.user == config.user &&
                              old.password == config.password && old.prefix == config.prefix;
  entities_ = CollectEntities(groupDefinitions_, config_.units);
  // Same connection: only new or changed discovery configs go out, configs of vanished entities
  // are cleared, and group states are recomputed.
  if (running_ && sameConnection) {
    if (connected_) {
      PublishDiscovery(false);
      PublishGroupStatesOf(entities_.units);
    }
    return;
  }
  if (running_) {
    // Under a new prefix the old entities would stay in Home Assistant for good.
    if (connected_ && old.prefix != config.prefix) ClearDiscovery();
    // The old client stops before it is started again; the ++session_ in StartClient then makes
    // its late events stale.
    StopClient();
  }
  StartClient();
}

void MqttBridge::Stop() {
  if (!running_) return;
  StopClient();
  SetStatus("MQTT: off");
}

// Each start takes a new session number, which HandleClientEvent compares. The password goes out
// only with a user name, and the will marks the status topic offline.
void MqttBridge::StartClient() {
  ++session_;
  authRefused_ = false;
  connected_ = false;
  const MqttTopics topics(config_.prefix);
  MqttConnectOptions options;
  options.broker = *config_.broker;
  options.clientId = config_.ClientId();
  options.user = config_.user;
  if (!config_.user.empty()) options.password = config_.password;
  options.willTopic = topics.Status();
  options.willPayload = kOffline;
  std::string error;
  // A failed start leaves running_ false, so the next Configure tries again, even with the same
  // values.
  if (!client_.Start(options, session_, error)) {
    SetStatus("MQTT: cannot connect to " + BrokerText() + ": " + error);
    return;
  }
  running_ = true;
  SetStatus("MQTT: connecting to " + BrokerText() + " as " + options.clientId);
}

// connected_ is cleared here because a stopped client tells no more events, so no kConnectionLost
// would arrive to clear it.
void MqttBridge::StopClient() {
  client_.Stop();
  running_ = false;
  connected_ = false;
}

// Example: a broker change moves session_ from 3 to 4, and a kConnectionLost tagged 3 that is
// still queued is ignored.
void MqttBridge::HandleClientEvent(const MqttClientEvent& event) {
  if (!running_ || event.session != session_) return;  // from a connection since ended
  switch (event.kind) {
    case MqttClientEvent::Kind::kConnected:
      connected_ = true;
      SetStatus("MQTT: connected to " + BrokerText());
      Connected();
      break;
    case MqttClientEvent::Kind::kUnreachable:
      SetStatus("MQTT: cannot reach " + BrokerText() + " (" + event.text + "); retrying");
      break;
    case MqttClientEvent::Kind::kRefused:
      connected_ = false;
      if (event.authRefused) {
        // Trying the same password again only fills the broker's log: wait for new values.
        StopClient();
        authRefused_ = true;
        const std::string who = config_.user.empty() ? std::string("a client without user name")
                                                     : "user \"" + config_.user + "\"";
        SetStatus("MQTT: " + BrokerText() + " refused " + who + " (" + event.text +
                  "); not retrying until MQ, MQU or MQP is given again");
      } else {
        SetStatus("MQTT: " + BrokerText() + " refused the connection (" + event.text +
                  "); retrying");
      }
      break;
    // A drop is reported only after an accepted connection, so a failed attempt keeps its own
    // status line.
    case MqttClientEvent::Kind::kConnectionLost:
      if (!connected_) break;
      connected_ = false;
      SetStatus("MQTT: lost the connection to " + BrokerText() + " (" + event.text +
                "); reconnecting");
      break;
    case MqttClientEvent::Kind::kMessage:
      Receive(event);
      break;
  }
}

// Runs on every acceptance, reconnections included. It subscribes again, republishes every
// discovery config (all = true) and sets status online. It clears groupStates_ and rebuilds it, so
// every known unit and group state is published again.
void MqttBridge::Connected() {
  const MqttTopics topics(config_.prefix);
  client_.Subscribe(topics.Command());
  client_.Subscribe(topics.SetFilter());
  PublishDiscovery(true);
  client_.Publish(topics.Status(), kOnline, true);
  for (const auto& [unit, on] : unitStates_)
    client_.Publish(topics.State(unit), on ? "ON" : "OFF", true);
  groupStates_.clear();
  PublishGroupStatesOf(entities_.units);
  // internetKnown_ stays false until the first Refresh, so the default snapshot is never
  // published.
  if (internetKnown_) PublishInternet();
}

// Example: with prefix vantrel, topic vantrel/living_room/set with payload "off" becomes "Living
// Room OFF" when a group has that slug. Every refusal is answered on the result topic with the
// request's correlation data.
void MqttBridge::Receive(const MqttClientEvent& event) {
  const TopicRequest request = ParseRequestTopic(config_.prefix, event.topic);
  if (request.kind == TopicRequest::Kind::kNone) return;
  // A retained command would run again at every start and every reconnection. The broker
  // sends us none it holds; one published while we listen is refused too.
  if (event.retained) {
    PublishResult("Retained Command Not Run: Publish Commands without Retain",
                  event.correlationData);
    return;
  }
  // An oversized payload arrives empty, so the size that came is checked through payloadBytes.
  if (event.payloadBytes > CommandWorker::kMaxTextBytes) {
    PublishResult(CommandWorker::TooLongMessage(event.payloadBytes), event.correlationData);
    return;
  }
  std::string text;
  switch (request.kind) {
    case TopicRequest::Kind::kNone:
      return;
    case TopicRequest::Kind::kCommand:
      text = event.payload;
      break;
    case TopicRequest::Kind::kUnitSet:
    case TopicRequest::Kind::kGroupSet: {
      const std::optional<bool> on = ParseSwitchPayload(event.payload);
      if (!on) {
        PublishResult("Invalid Payload for " + event.topic + ": Use ON or OFF",
                      event.correlationData);
        return;
      }
      // For a unit, level is already the upper-case address from ParseRequestTopic.
      std::string target = request.level;
      if (request.kind == TopicRequest::Kind::kGroupSet) {
        const auto group =
            std::find_if(entities_.groups.begin(), entities_.groups.end(),
                         [&](const MqttGroup& each) { return each.slug == request.level; });
        if (group == entities_.groups.end()) {
          PublishResult("Unknown Room Group for " + event.topic, event.correlationData);
          return;
        }
        target = group->name;
      }
      text = target + (*on ? " ON" : " OFF");
      break;
    }
  }
  if (!host_.runCommand) return;
  // The correlation data is copied into the callback, so the outcome answers its own request after
  // event is gone.
  host_.runCommand(text, [this, correlation = event.correlationData](const std::string& outcome) {
    PublishResult(outcome, correlation);
  });
}

// Results are not retained and are dropped while disconnected, so only clients listening at the
// time see them.
void MqttBridge::PublishResult(const std::string& outcome, const std::string& correlationData) {
  if (!connected_) return;
  client_.Publish(MqttTopics(config_.prefix).Result(), outcome, false, correlationData);
}

// Groups whose slug disappears get their retained state cleared with an empty payload, and their
// cached state removed. Example: renaming Den to Study clears vantrel/den/state and publishes
// study's state.
void MqttBridge::Refresh(const std::vector<std::string>& groupDefinitions,
                         InternetSnapshot internet) {
  if (groupDefinitions != groupDefinitions_) {
    groupDefinitions_ = groupDefinitions;
    MqttEntities fresh = CollectEntities(groupDefinitions_, config_.units);
    if (fresh != entities_) {
      std::vector<std::string> gone;
      for (const MqttGroup& group : entities_.groups) {
        const bool kept =
            std::any_of(fresh.groups.begin(), fresh.groups.end(),
                        [&](const MqttGroup& each) { return each.slug == group.slug; });
        if (!kept) gone.push_back(group.slug);
      }
      entities_ = std::move(fresh);
      if (connected_) {
        PublishDiscovery(false);
        const MqttTopics topics(config_.prefix);
        for (const std::string& slug : gone) {
          client_.Publish(topics.State(slug), "", true);
          groupStates_.erase(slug);
        }
        PublishGroupStatesOf(entities_.units);
      }
    }
  }
  // The first call stores the snapshot even when it equals the default one.
  if (!internetKnown_ || internet != internet_) {
    internet_ = internet;
    internetKnown_ = true;
    if (connected_) PublishInternet();
  }
}

// Diffs against the configs published on this connection. A topic that is no longer produced gets
// an empty retained payload, which removes that entity in Home Assistant. With all false, only new
// or changed payloads are sent.
void MqttBridge::PublishDiscovery(bool all) {
  const std::string nodeId = config_.ClientId();
  std::map<std::string, std::string> messages =
      DiscoveryMessages(MqttTopics(config_.prefix), nodeId, entities_);
  for (const auto& [topic, payload] : discovery_) {
    if (messages.count(topic) == 0) client_.Publish(topic, "", true);
  }
  for (const auto& [topic, payload] : messages) {
    const auto published = discovery_.find(topic);
    if (all || published == discovery_.end() || published->second != payload)
      client_.Publish(topic, payload, true);
  }
  discovery_ = std::move(messages);
}

// Clears every config published on this connection and forgets them.
void MqttBridge::ClearDiscovery() {
  for (const auto& [topic, payload] : discovery_)
    client_.Publish(topic, "", true);
  discovery_.clear();
}

void MqttBridge::PublishState(const std::string& level, bool on) {
  client_.Publish(MqttTopics(config_.prefix).State(level), on ? "ON" : "OFF", true);
}

// True when any unit is known on; false when some units are known and all of them are off; nothing
// when no unit is known. Example: A6 off and A7 unknown give false; A7 on gives true.
std::optional<bool> MqttBridge::GroupState(const MqttGroup& group) const {
  std::optional<bool> state;
  for (const std::string& unit : group.units) {
    const auto known = unitStates_.find(unit);
    if (known == unitStates_.end()) continue;
    if (known->second) return true;  // a group is on while any of its units is
    state = false;
  }
  return state;
}

// Only groups that contain one of `units` are recomputed. groupStates_ is updated even while
// disconnected, because StateOf reads it.
void MqttBridge::PublishGroupStatesOf(const std::vector<std::string>& units) {
  for (const MqttGroup& group : entities_.groups) {
    if (std::none_of(units.begin(), units.end(),
                     [&](const std::string& unit) { return HasUnit(group, unit); }))
      continue;
    const std::optional<bool> state = GroupState(group);
    if (!state) continue;
    groupStates_[group.slug] = *state;
    if (connected_) PublishState(group.slug, *state);
  }
}

void MqttBridge::PublishInternet() {
  client_.Publish(MqttTopics(config_.prefix).Internet(),
                  InternetPayload(internet_.state, internet_.responding), true);
}

// A unit ON or OFF sets that unit. All Lights On sets every known unit of the house on, and the
// other two house-wide functions set them off. Any other function, or ON/OFF with unit 0, changes
// nothing.
void MqttBridge::FrameSent(char house, int unit, uint8_t function) {
  std::vector<std::string> affected;
  if (unit > 0 && (function == kOn || function == kOff)) {
    // char plus string concatenates, e.g. 'B' and 3 give "B3".
    const std::string address = house + std::to_string(unit);
    unitStates_[address] = function == kOn;
    affected.push_back(address);
  } else if (function == kAllUnitsOff || function == kAllLightsOff || function == kAllLightsOn) {
    // The house-wide functions reach every unit of the house that the bridge knows of.
    std::set<std::string> units;
    // Example: house A with entities A1 and A6 and an earlier frame for A3 gives A1, A3 and A6.
    for (const std::string& each : entities_.units)
      if (each[0] == house) units.insert(each);
    for (const auto& [each, on] : unitStates_)
      if (each[0] == house) units.insert(each);
    for (const std::string& each : units) {
      unitStates_[each] = function == kAllLightsOn;
      affected.push_back(each);
    }
  }
  if (affected.empty()) return;
  if (connected_) {
    for (const std::string& each : affected)
      PublishState(each, unitStates_[each]);
  }
  PublishGroupStatesOf(affected);
}

// Unit addresses are looked up before group slugs; group states are those last computed by
// PublishGroupStatesOf.
std::optional<bool> MqttBridge::StateOf(const std::string& level) const {
  if (const auto unit = unitStates_.find(level); unit != unitStates_.end()) return unit->second;
  if (const auto group = groupStates_.find(level); group != groupStates_.end())
    return group->second;
  return std::nullopt;
}

}  // namespace vantrel
