/*
 * Builds what Home Assistant is told. CollectEntities turns the group definitions and the listed
 * units into groups with unique slugs and one sorted, duplicate-free unit list. DiscoveryMessages
 * turns those entities into a map from config topic to JSON payload. The JSON is assembled by hand
 * through JsonObject and JsonString, keys in insertion order, and every entity embeds the same
 * device object.
 */
#include "mqtt/mqtt_discovery.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "cm17a/group_order_parse.h"
#include "cm17a/group_store.h"
#include "cm17a/x10_codes.h"
#include "support/text.h"

namespace vantrel {
namespace {

// "A1" < "A2" < "A10" < "B1".
bool UnitBefore(const std::string& a, const std::string& b) {
  // Within a house the text after the letter is compared as a number, so A10 follows A2; it must
  // start with digits or std::stoi throws.
  if (a[0] != b[0]) return a[0] < b[0];
  return std::stoi(a.substr(1)) < std::stoi(b.substr(1));
}

// Lower-cases ASCII letters only, for object ids: "A1" becomes "a1".
std::string Lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// One JSON object, keys in the order given.
class JsonObject {
 public:
  JsonObject& Text(std::string_view key, std::string_view value) {
    return Raw(key, JsonString(value));
  }
  // Raw inserts `json` unchanged, while Text quotes and escapes the value; a comma precedes every
  // key but the first.
  JsonObject& Raw(std::string_view key, std::string_view json) {
    body_ += (body_.empty() ? "" : ",") + JsonString(key) + ":" + std::string(json);
    return *this;
  }
  std::string Json() const { return "{" + body_ + "}"; }

 private:
  std::string body_;
};

std::string DeviceJson(const MqttTopics& topics, const std::string& nodeId) {
  // The default prefix gives the plain name; any other prefix is appended, so devices under two
  // prefixes get different names.
  const bool usual = topics.Prefix() == "vantrel";
  return JsonObject()
      .Raw("identifiers", "[" + JsonString("vantrel_" + nodeId) + "]")
      .Text("name", usual ? "Vantrel" : "Vantrel " + topics.Prefix())
      .Text("manufacturer", "Vantrel")
      .Text("model", "CM17A")
      .Json();
}

std::string LightJson(const MqttTopics& topics, const std::string& device,
                      const std::string& uniqueId, const std::string& name,
                      const std::string& level) {
  // Command and state topics use `level`, the slug for a group or the address for a unit.
  // Availability follows the status topic, so the will marks the entity unavailable.
  return JsonObject()
      .Text("name", name)
      .Text("unique_id", uniqueId)
      .Text("command_topic", topics.Set(level))
      .Text("state_topic", topics.State(level))
      .Text("payload_on", "ON")
      .Text("payload_off", "OFF")
      .Text("availability_topic", topics.Status())
      .Text("payload_available", "online")
      .Text("payload_not_available", "offline")
      .Raw("device", device)
      .Json();
}

}  // namespace

MqttEntities CollectEntities(const std::vector<std::string>& groupDefinitions,
                             const std::vector<std::string>& listedUnits) {
  MqttEntities entities;
  GroupStore store;
  // The store holds every definition before any group name is resolved against it.
  FillGroupStore(store, groupDefinitions);
  std::set<std::string> slugs;
  std::vector<std::string> units = listedUnits;
  for (const std::string& definition : groupDefinitions) {
    // A group is offered with the units its name switches, and only when it switches some:
    // "Den ON" is what its light sends.
    MqttGroup group;
    group.name = std::string(Trim(GroupNameOf(definition)));
    const std::optional<UnitSelection> switched = GroupSwitchedUnits(group.name, store);
    if (!switched) continue;
    const std::string base = Slug(group.name);
    group.slug = base;
    // Example: "Den" and "den!" both slug to den, so the second becomes den_2, and a third becomes
    // den_3.
    for (int suffix = 2; slugs.count(group.slug) > 0; ++suffix)
      group.slug = base + "_" + std::to_string(suffix);
    slugs.insert(group.slug);
    // Bit n of the mask is unit n, and bit 0 is skipped; bits 6 and 7 on house A give A6 and A7.
    for (int unit = 1; unit <= 16; ++unit) {
      if ((switched->units >> unit & 1u) != 0)
        group.units.push_back(switched->house + std::to_string(unit));
    }
    units.insert(units.end(), group.units.begin(), group.units.end());
    entities.groups.push_back(std::move(group));
  }
  // Sorting before std::unique removes units that are both listed and in a group.
  std::sort(units.begin(), units.end(), UnitBefore);
  units.erase(std::unique(units.begin(), units.end()), units.end());
  entities.units = std::move(units);
  return entities;
}

std::string JsonString(std::string_view text) {
  std::string json = "\"";
  for (char c : text) {
    switch (c) {
      case '"':
        json += "\\\"";
        break;
      case '\\':
        json += "\\\\";
        break;
      case '\n':
        json += "\\n";
        break;
      case '\r':
        json += "\\r";
        break;
      case '\t':
        json += "\\t";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
          json += escaped;
        } else {
          json += c;
        }
    }
  }
  return json + "\"";
}

std::map<std::string, std::string> DiscoveryMessages(const MqttTopics& topics,
                                                     const std::string& nodeId,
                                                     const MqttEntities& entities) {
  std::map<std::string, std::string> messages;
  const std::string device = DeviceJson(topics, nodeId);
  const std::string base = std::string(kDiscoveryPrefix) + "/";
  for (const MqttGroup& group : entities.groups) {
    // The group_ prefix keeps a group slug such as a1 from colliding with unit A1's object id a1.
    const std::string object = "group_" + group.slug;
    messages[base + "light/" + nodeId + "/" + object + "/config"] =
        LightJson(topics, device, nodeId + "_" + object, group.name, group.slug);
  }
  for (const std::string& unit : entities.units) {
    const std::string object = Lower(unit);
    messages[base + "light/" + nodeId + "/" + object + "/config"] =
        LightJson(topics, device, nodeId + "_" + object, unit, unit);
  }
  // The sensor reads `state` from the Internet JSON through the template and takes the whole
  // object, sites included, as attributes.
  messages[base + "binary_sensor/" + nodeId + "/internet/config"] =
      JsonObject()
          .Text("name", "Internet")
          .Text("unique_id", nodeId + "_internet")
          .Text("device_class", "connectivity")
          .Text("state_topic", topics.Internet())
          .Text("value_template", "{{ value_json.state }}")
          .Text("payload_on", "up")
          .Text("payload_off", "down")
          .Text("json_attributes_topic", topics.Internet())
          .Text("availability_topic", topics.Status())
          .Text("payload_available", "online")
          .Text("payload_not_available", "offline")
          .Raw("device", device)
          .Json();
  return messages;
}

}  // namespace vantrel
