// The MQTT bridge's settings: the [MQTT] section of the settings file and its commands (MQ=,
// MQU=, MQP=, MQT=, MQL=, MQA=, MQO). They live in the core so that every mode reads and writes
// them, also the copies that never connect; the bridge itself hears each change. The
// password is kept here and in the owner-only settings file, nowhere else.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

inline constexpr std::string_view kDefaultMqttPrefix = "vantrel";
inline constexpr size_t kMaxMqttPrefixBytes = 64;
inline constexpr size_t kMaxMqttUserBytes = 256;
inline constexpr size_t kMaxMqttPasswordBytes = 256;

// Where the broker is: mqtt://host[:port] (1883) or mqtts://host[:port] (8883, TLS with
// the system's CA store). The host may be a name, an IPv4 address or [IPv6].
struct BrokerAddress {
  bool tls = false;
  std::string host;
  int32_t port = 0;
  bool operator==(const BrokerAddress&) const = default;
};

// "mqtt://host:port", as the section writes it back.
std::string BrokerUrl(const BrokerAddress& address);

// Reads a broker URL. Nothing, with `error` set to a message that never repeats a user or
// password given inside the URL, when it is not one.
std::optional<BrokerAddress> ParseBrokerUrl(std::string_view url, std::string& error);

// True for a topic prefix of one or more levels of letters, digits, '-' and '_' joined by
// '/', at most kMaxMqttPrefixBytes.
bool IsMqttPrefix(std::string_view prefix);

// "A1-3,5 B7" -> A1 A2 A3 A5 B7: white space separates items, an item is a house letter
// with units 1-16 as a command reads them ("A1", "A9-14", "C1,3", "A1,A3"). Each address
// once, items in the order named, the units of one item in unit order. Nothing, with
// `error` set, for a bad item.
std::optional<std::vector<std::string>> ParseMqttUnits(std::string_view text, std::string& error);

struct MqttConfig {
  bool enabled = false;  // MQ= turns the bridge on, MQO off
  std::optional<BrokerAddress> broker;
  std::string user;
  std::string password;
  std::string prefix{kDefaultMqttPrefix};
  std::vector<std::string> units;  // "A1", upper case, besides the units of the groups
  // MQA=1: texts from MQTT may use the whole language, not only the switching part of it.
  bool wholeLanguage = false;
  bool operator==(const MqttConfig&) const = default;

  // The client's id on the broker: the prefix with its '/' turned into '-'.
  std::string ClientId() const;
};

// What a text from MQTT is told when it uses a command it may not, before the word.
inline constexpr std::string_view kNotAllowedFromMqtt = "Not allowed from MQTT: ";

// With MQA=1, the first MQA command in `text` (MQTT may not change its own rights); nothing
// when there is none.
std::optional<std::string> FindMqttAccessCommand(std::string_view text);

class MqttSettings {
 public:
  // Handler (command_handler.h): 3 when commands were taken, -2 when one failed (reported,
  // and the settings stay as they were), 0 when the text is not an MQTT command.
  //   { "MQO" | "MQ" [=] url | "MQU" [=] user | "MQP" [=] rest | "MQT" [=] prefix
  //     | "MQL" [=] units | "MQA" [=] ("0" | "1") }
  int32_t ParseMqttCommand(const std::string& line, size_t position, size_t& newPosition);
  // "[MQTT]", the lines that are set, "MQO" when the bridge is off, an empty line; nothing
  // while every setting has its default.
  void WriteMqttSection(std::ostream& out) const;

  MqttConfig Config() const;
  // Told the new settings after every command that changed them, on the thread that ran
  // it (mostly the command worker's). Set it before any command runs.
  std::function<void(const MqttConfig& config)> changed;

 private:
  // Applies `change` to a copy and stores it when `change` returns true.
  bool Change(const std::function<bool(MqttConfig&)>& change);

  mutable std::mutex mutex_;
  MqttConfig config_;
};

}  // namespace vantrel
