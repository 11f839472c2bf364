// What Home Assistant is told through MQTT discovery: a light for each room group and for
// each unit that is in a group or in the MQL list, and a binary sensor for the Internet
// state, all of one device (this program under its prefix). Lights are on/off only: X10
// RF dims relative to where a lamp stands, which an absolute brightness cannot show.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "mqtt/mqtt_topics.h"

namespace vantrel {

inline constexpr std::string_view kDiscoveryPrefix = "homeassistant";

struct MqttGroup {
  std::string name;                // as defined ("Living Room")
  std::string slug;                // its topic level, unique among the groups
  std::vector<std::string> units;  // "A1", in unit order
  bool operator==(const MqttGroup&) const = default;
};

// The things the bridge shows: the groups in list order and every unit, sorted by house
// and unit.
struct MqttEntities {
  std::vector<MqttGroup> groups;
  std::vector<std::string> units;
  bool operator==(const MqttEntities&) const = default;
};

// From the group definitions ("Den: A6 A7") and the listed units. A group has the units its
// name switches as a command ("Den ON"); one that switches none, or that the command would
// refuse, is left out. Slugs that two groups share get "_2", "_3", ... in list order.
MqttEntities CollectEntities(const std::vector<std::string>& groupDefinitions,
                             const std::vector<std::string>& listedUnits);

// A JSON string literal.
std::string JsonString(std::string_view text);

// Config topic -> payload for every entity.
std::map<std::string, std::string> DiscoveryMessages(const MqttTopics& topics,
                                                     const std::string& nodeId,
                                                     const MqttEntities& entities);

}  // namespace vantrel
