// Any bytes as a prefix and a topic (split at the first newline): a request is only read
// from a topic under the prefix, a unit's level is a unit address that names the topic
// back, and a group's level names the topic back as it came. Slugs stay within their
// alphabet and are stable.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "mqtt/mqtt_topics.h"
#include "support/text.h"

namespace {

using namespace vantrel;

void CheckSlug(std::string_view name) {
  const std::string slug = Slug(name);
  if (slug.empty() || slug.front() == '_' || slug.back() == '_') __builtin_trap();
  if (slug.find("__") != std::string::npos) __builtin_trap();
  for (char c : slug) {
    if (!((c >= 'a' && c <= 'z') || IsDigit(c) || c == '_')) __builtin_trap();
  }
  if (Slug(slug) != slug) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const size_t newline = bytes.find('\n');
  const std::string prefix = newline == std::string::npos ? "vantrel" : bytes.substr(0, newline);
  const std::string topic = newline == std::string::npos ? bytes : bytes.substr(newline + 1);

  CheckSlug(bytes);
  const TopicRequest request = ParseRequestTopic(prefix, topic);
  const MqttTopics topics(prefix);
  switch (request.kind) {
    case TopicRequest::Kind::kNone:
      break;
    case TopicRequest::Kind::kCommand:
      if (topic != topics.Command()) __builtin_trap();
      break;
    case TopicRequest::Kind::kUnitSet: {
      const std::optional<std::string> again = UnitAddressOfLevel(request.level);
      if (!again || *again != request.level) __builtin_trap();
      if (!EqualsIgnoringCase(topics.Set(request.level), topic)) __builtin_trap();
      break;
    }
    case TopicRequest::Kind::kGroupSet:
      if (request.level.empty() || request.level.find('/') != std::string::npos) __builtin_trap();
      if (topics.Set(request.level) != topic) __builtin_trap();
      break;
  }
  if (const std::optional<bool> on = ParseSwitchPayload(bytes)) {
    if (!EqualsIgnoringCase(Trim(bytes), *on ? "ON" : "OFF")) __builtin_trap();
  }
  return 0;
}
