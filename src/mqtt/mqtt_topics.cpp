/*
 * Parses and formats the bridge's topic levels and payloads. Slug and UnitAddressOfLevel give a
 * level its form, ParseRequestTopic sorts an incoming topic into a request kind, and
 * InternetPayload renders the monitor's state as JSON.
 */
#include "mqtt/mqtt_topics.h"

#include "internet/connection_state.h"
#include "support/text.h"

namespace vantrel {

// Example: "Living Room!" gives "living_room"; "--" gives "group".
std::string Slug(std::string_view name) {
  std::string slug;
  bool gap = false;
  for (char c : name) {
    if (IsLetter(c) || IsDigit(c)) {
      if (gap && !slug.empty()) slug += '_';
      gap = false;
      slug += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    } else {
      gap = true;
    }
  }
  return slug.empty() ? "group" : slug;
}

std::optional<std::string> UnitAddressOfLevel(std::string_view level) {
  // Two or three characters. A leading zero is refused, so "A01" is not A1; "b16" gives "B16" and
  // "A17" nothing.
  if (level.size() < 2 || level.size() > 3) return std::nullopt;
  const char house = ToUpper(level[0]);
  if (house < 'A' || house > 'P') return std::nullopt;
  int unit = 0;
  for (char c : level.substr(1)) {
    if (!IsDigit(c)) return std::nullopt;
    unit = unit * 10 + (c - '0');
  }
  if (level[1] == '0' || unit < 1 || unit > 16) return std::nullopt;
  return std::string(1, house) + std::to_string(unit);
}

std::optional<bool> ParseSwitchPayload(std::string_view payload) {
  const std::string_view word = Trim(payload);
  if (EqualsIgnoringCase(word, "ON")) return true;
  if (EqualsIgnoringCase(word, "OFF")) return false;
  return std::nullopt;
}

// The level must be one topic level. One that is not an address is taken as a group slug
// unchecked, and Receive looks it up. Example: vantrel/a1/set gives unit A1, vantrel/den/set gives
// group den, and vantrel/x/y/set gives kNone.
TopicRequest ParseRequestTopic(std::string_view prefix, std::string_view topic) {
  TopicRequest request;
  if (topic.size() <= prefix.size() + 1 || topic.substr(0, prefix.size()) != prefix ||
      topic[prefix.size()] != '/')
    return request;
  const std::string_view rest = topic.substr(prefix.size() + 1);
  if (rest == "command") {
    request.kind = TopicRequest::Kind::kCommand;
    return request;
  }
  constexpr std::string_view kSet = "/set";
  if (rest.size() <= kSet.size() || rest.substr(rest.size() - kSet.size()) != kSet) return request;
  const std::string_view level = rest.substr(0, rest.size() - kSet.size());
  if (level.find('/') != std::string_view::npos) return request;
  if (std::optional<std::string> address = UnitAddressOfLevel(level)) {
    request.kind = TopicRequest::Kind::kUnitSet;
    request.level = *address;
  } else {
    request.kind = TopicRequest::Kind::kGroupSet;
    request.level = std::string(level);
  }
  return request;
}

std::string InternetStateName(uint32_t connectionState) {
  // Bits are tested in priority order: not tested beats up, and up beats a running test.
  if ((connectionState & kInternetNotTested) != 0) return "off";
  if ((connectionState & kInternetUp) != 0) return "up";
  if ((connectionState & kInternetTestRunning) != 0) return "test";
  return "down";
}

std::string InternetPayload(uint32_t connectionState, int32_t respondingCount) {
  const std::string state = InternetStateName(connectionState);
  // The count of responding sites is shown only while up and is 0 otherwise.
  return "{\"state\":\"" + state +
         "\",\"sites\":" + std::to_string(state == "up" ? respondingCount : 0) + "}";
}

}  // namespace vantrel
