// The bridge's topics and payloads under its prefix ("vantrel" shown):
//   vantrel/command        a command text, run as if typed
//   vantrel/result         "ok" or the error message of each text that came by MQTT
//   vantrel/A1/set, state  ON or OFF for a unit (house letter upper case)
//   vantrel/<slug>/set, state  the same for a room group, its name slugged
//   vantrel/status         online, or offline (the will)
//   vantrel/internet       {"state":"up","sites":3}
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

// A group name as a topic level and an object id: lower case letters and digits, every
// other run of characters one '_', none at either end; "group" when nothing is left.
std::string Slug(std::string_view name);

// "A1".."P16" in either case, as a unit's topic level; the address upper case.
std::optional<std::string> UnitAddressOfLevel(std::string_view level);

// ON or OFF in any case, white space around allowed.
std::optional<bool> ParseSwitchPayload(std::string_view payload);

// What a topic under the prefix asks for.
struct TopicRequest {
  enum class Kind { kNone, kCommand, kUnitSet, kGroupSet };
  Kind kind = Kind::kNone;
  std::string level;  // the unit's address (upper case) or the group's slug
};
TopicRequest ParseRequestTopic(std::string_view prefix, std::string_view topic);

// The Internet monitor's state as the bridge names it: "up", "down", "test" or "off".
std::string InternetStateName(uint32_t connectionState);
std::string InternetPayload(uint32_t connectionState, int32_t respondingCount);

class MqttTopics {
 public:
  explicit MqttTopics(std::string prefix) : prefix_(std::move(prefix)) {}
  const std::string& Prefix() const { return prefix_; }

  std::string Command() const { return prefix_ + "/command"; }
  std::string Result() const { return prefix_ + "/result"; }
  std::string Status() const { return prefix_ + "/status"; }
  std::string Internet() const { return prefix_ + "/internet"; }
  std::string SetFilter() const { return prefix_ + "/+/set"; }
  // `level` is a unit's address or a group's slug.
  std::string Set(std::string_view level) const {
    return prefix_ + "/" + std::string(level) + "/set";
  }
  std::string State(std::string_view level) const {
    return prefix_ + "/" + std::string(level) + "/state";
  }

 private:
  std::string prefix_;
};

}  // namespace vantrel
