/*
 * Reads, checks and writes the [MQTT] section of the settings file. ParseMqttCommand dispatches on
 * the letter after "MQ", checks the value with ParseBrokerUrl, IsMqttPrefix or ParseMqttUnits, and
 * applies it through Change. WriteMqttSection writes the same keywords back in a form the reader
 * accepts. MqttSettings keeps config_ under a mutex; Change edits a copy and calls the changed
 * callback after unlocking. FindMqttAccessCommand looks for an MQA command anywhere in a text.
 */
#include "app/mqtt_settings.h"

#include <algorithm>

#include "cm17a/unit_list.h"
#include "cm17a/x10_codes.h"
#include "support/command_loop.h"
#include "support/error_record.h"
#include "support/line_comment.h"
#include "support/quoted_text.h"
#include "support/text.h"

namespace vantrel {
namespace {

constexpr std::string_view kSectionHeader = "[MQTT]";
constexpr int32_t kPlainPort = 1883;
constexpr int32_t kTlsPort = 8883;
constexpr size_t kItemLimit = 8196;

// A keyword counts only when the text ends there or an '=' or white space follows it.
bool AtEndEqualsOrSpace(std::string_view line, size_t at) {
  return at >= line.size() || line[at] == '=' || IsSpace(line[at]);
}

// No ':' here, so a port after the host stops the name.
bool IsHostCharacter(char c) {
  return IsLetter(c) || IsDigit(c) || c == '-' || c == '.' || c == '_';
}

bool IsPrefixCharacter(char c) {
  return IsLetter(c) || IsDigit(c) || c == '-' || c == '_';
}

// A value as the section must hold it to read it back: quoted when it holds a delimiter.
std::string SavedItem(const std::string& value) {
  // An empty value is quoted too, so it reads back as an empty item.
  const bool needsQuotes =
      value.empty() || value.find_first_of(kUrlDelimiters) != std::string::npos;
  return needsQuotes && value.find('"') == std::string::npos ? "\"" + value + "\"" : value;
}

// One item up to a delimiter, or a quoted one; -1 after a report.
int32_t ReadItem(std::string_view line, size_t& at, std::string& item) {
  size_t end = 0;
  item.clear();
  const int32_t read = ParseQuotedText(line.substr(at), end, item, kUrlDelimiters, kItemLimit, 0);
  // at moves past whatever was consumed, whether or not the read succeeded.
  at += end;
  return read < 0 ? -1 : 0;
}

}  // namespace

std::optional<std::string> FindMqttAccessCommand(std::string_view text) {
  for (size_t at = 0; at + 3 <= text.size(); ++at) {
    // "1MQA=0" matches, since a digit is not a letter; "XMQA" does not, and "MQAB" fails the check
    // after the keyword.
    const bool wordStart = at == 0 || !IsLetter(text[at - 1]);
    if (wordStart && StartsWithKeyword(text, at, "MQA") && AtEndEqualsOrSpace(text, at + 3))
      return std::string("MQA");
  }
  return std::nullopt;
}

std::string BrokerUrl(const BrokerAddress& address) {
  const bool ipv6 = address.host.find(':') != std::string::npos;
  return std::string(address.tls ? "mqtts://" : "mqtt://") + (ipv6 ? "[" : "") + address.host +
         (ipv6 ? "]" : "") + ":" + std::to_string(address.port);
}

std::optional<BrokerAddress> ParseBrokerUrl(std::string_view url, std::string& error) {
  const std::string shown(Utf8Prefix(url, 100));
  const auto invalid = [&] {
    error = "Invalid MQTT Broker URL [mqtt://host:port or mqtts://host:port]: " + shown;
    return std::nullopt;
  };
  // Checked before anything else, so no later message can echo the URL.
  if (url.find('@') != std::string_view::npos) {
    // Never echoed, whatever else is wrong with it: it may hold a password.
    error = "MQTT Broker URL Holds a User Name: Use MQU= and MQP=";
    return std::nullopt;
  }
  BrokerAddress address;
  size_t at = 0;
  if (StartsWithKeyword(url, 0, "mqtts://")) {
    address.tls = true;
    at = 8;
  } else if (StartsWithKeyword(url, 0, "mqtt://")) {
    at = 7;
  } else {
    return invalid();
  }
  const std::string_view rest = url.substr(at);
  size_t hostEnd = 0;
  if (!rest.empty() && rest[0] == '[') {
    hostEnd = rest.find(']');
    // "[]" is refused, and only hex digits, ':' and '.' may stand between the brackets.
    if (hostEnd == std::string_view::npos || hostEnd == 1) return invalid();
    for (char c : rest.substr(1, hostEnd - 1)) {
      if (!IsDigit(c) && !(ToUpper(c) >= 'A' && ToUpper(c) <= 'F') && c != ':' && c != '.')
        return invalid();
    }
    address.host = std::string(rest.substr(1, hostEnd - 1));
    ++hostEnd;
  } else {
    while (hostEnd < rest.size() && IsHostCharacter(rest[hostEnd]))
      ++hostEnd;
    if (hostEnd == 0) return invalid();
    address.host = std::string(rest.substr(0, hostEnd));
  }
  std::string_view tail = rest.substr(hostEnd);
  // One trailing '/' is allowed after the host or the port.
  if (!tail.empty() && tail.back() == '/') tail.remove_suffix(1);
  address.port = address.tls ? kTlsPort : kPlainPort;
  if (!tail.empty()) {
    if (tail[0] != ':') return invalid();
    size_t digits = 1;
    int32_t port = 0;
    // The digits must run from just after ':' to the end, so ":88a" and ":" are refused.
    if (tail.size() < 2 || !IsDigit(tail[1]) || !ReadInteger(tail, digits, port, 10) ||
        digits != tail.size())
      return invalid();
    // More than five digits or a value outside 1-65535 gets the port message, e.g. ":70000".
    if (tail.size() > 6 || port < 1 || port > 65535) {
      error = "Invalid MQTT Broker Port [1-65535]: " + std::string(tail.substr(1));
      return std::nullopt;
    }
    address.port = port;
  }
  return address;
}

bool IsMqttPrefix(std::string_view prefix) {
  if (prefix.empty() || prefix.size() > kMaxMqttPrefixBytes) return false;
  // levelStart is true at the start and after each '/', so "home/x10" passes while "/home", "a//b"
  // and "home/" fail.
  bool levelStart = true;
  for (char c : prefix) {
    if (c == '/') {
      if (levelStart) return false;  // an empty level
      levelStart = true;
    } else if (IsPrefixCharacter(c)) {
      levelStart = false;
    } else {
      return false;
    }
  }
  return !levelStart;
}

// list := { item }, items apart by white space; item := units, as the commands read them,
// with units 1-16.
std::optional<std::vector<std::string>> ParseMqttUnits(std::string_view text, std::string& error) {
  std::vector<std::string> units;
  size_t at = SkipSpace(text, 0);
  while (at < text.size()) {
    size_t itemEnd = at;
    while (itemEnd < text.size() && !IsSpace(text[itemEnd]))
      ++itemEnd;
    const std::string_view item = text.substr(at, itemEnd - at);
    const auto invalidItem = [&] {
      error = "Invalid MQL= Unit: " + std::string(Utf8Prefix(item, 40));
      return std::nullopt;
    };
    // item is never empty here, since at points at a character that is not white space.
    if (IsLetter(item[0]) && !IsHouseLetter(item[0])) {
      error = std::string("Invalid House Code[A-P]: ") + item[0];
      return std::nullopt;
    }
    if (!StartsUnitList(item, 0)) return invalidItem();
    UnitSelection selection;
    SilentUnitListErrors errors;
    size_t position = 0;
    if (ReadUnitList(item, position, selection, errors, 1) < 0) {
      // Only an out-of-range unit gets its own message; every other fault reports the whole item.
      if (errors.fault != UnitListFault::kInvalidUnit) return invalidItem();
      error = "Invalid Module number[1-16]: " + std::to_string(errors.unit);
      return std::nullopt;
    }
    if (position != item.size()) return invalidItem();
    // Bits 1-16 of the selection become addresses of house letter and unit; a unit already listed
    // by an earlier item is not added again, so the first order is kept.
    for (int32_t unit = 1; unit <= 16; ++unit) {
      if ((selection.units >> unit & 1u) == 0) continue;
      std::string address = selection.house + std::to_string(unit);
      if (std::find(units.begin(), units.end(), address) == units.end())
        units.push_back(std::move(address));
    }
    at = SkipSpace(text, itemEnd);
  }
  return units;
}

std::string MqttConfig::ClientId() const {
  std::string id = prefix;
  // Example: prefix "home/x10" gives client id "home-x10".
  std::replace(id.begin(), id.end(), '/', '-');
  return id;
}

MqttConfig MqttSettings::Config() const {
  std::lock_guard lock(mutex_);
  return config_;
}

bool MqttSettings::Change(const std::function<bool(MqttConfig&)>& change) {
  MqttConfig changedConfig;
  {
    std::lock_guard lock(mutex_);
    changedConfig = config_;
    // A change returning false leaves config_ untouched and calls no callback.
    if (!change(changedConfig)) return false;
    config_ = changedConfig;
  }
  // Called after the lock is released, so the callback may call Config() without blocking on the
  // mutex.
  if (changed) changed(changedConfig);
  return true;
}

int32_t MqttSettings::ParseMqttCommand(const std::string& line, size_t position,
                                       size_t& newPosition) {
  return RunCommandLoop(line, position, newPosition, [&](size_t& at) -> int32_t {
    const auto outcome = [](bool ok) { return ok ? kHandlerTaken : kHandlerFailed; };
    // Checked before the plain "MQ" path; MQO takes no value.
    if (StartsWithKeyword(line, at, "MQO") && AtEndSemicolonOrSpace(line, at + 3)) {
      at += 3;
      Change([](MqttConfig& config) {
        config.enabled = false;
        return true;
      });
      return kHandlerTaken;
    }
    if (!StartsWithKeyword(line, at, "MQ")) return kHandlerNotMine;
    const char which = at + 2 < line.size() ? ToUpper(line[at + 2]) : '\0';
    const bool named = which == 'U' || which == 'P' || which == 'T' || which == 'L' || which == 'A';
    const size_t keywordEnd = at + (named ? 3 : 2);
    // "MQX=..." is left to other handlers, and "MQ=" or "MQ " means the broker URL.
    if (!AtEndEqualsOrSpace(line, keywordEnd)) return kHandlerNotMine;
    at = keywordEnd;
    SkipOptionalEquals(line, at);

    if (which == 'P') {
      // The password takes the rest of its line, like the reset keystrokes, and is never
      // repeated in a message.
      const std::string password(TrimRight(std::string_view(line).substr(at)));
      at = line.size();
      if (password.size() > kMaxMqttPasswordBytes) {
        ReportMessage("MQP= Password Too Long [at most %zu bytes]", kMaxMqttPasswordBytes);
        return kHandlerFailed;
      }
      Change([&](MqttConfig& config) {
        config.password = password;
        return true;
      });
      return kHandlerTaken;
    }
    if (which == 'L') {
      // The units run to the end of the line, a ';' or a comment.
      size_t end = line.find(';', at);
      end = std::min(end == std::string::npos ? line.size() : end, FindLineComment(line));
      end = std::min(end, line.size());
      const std::string_view list = std::string_view(line).substr(at, end - at);
      at = end;
      std::string error;
      const std::optional<std::vector<std::string>> units = ParseMqttUnits(list, error);
      if (!units) {
        ReportMessage("%s", error.c_str());
        return kHandlerFailed;
      }
      Change([&](MqttConfig& config) {
        config.units = *units;
        return true;
      });
      return kHandlerTaken;
    }

    std::string value;
    // The remaining keywords, MQU, MQA, MQT and the plain MQ, each read one item, which may be
    // quoted.
    if (ReadItem(line, at, value) < 0) return kHandlerFailed;
    if (which == 'U') {
      if (value.size() > kMaxMqttUserBytes) {
        ReportMessage("MQU= User Name Too Long [at most %zu bytes]", kMaxMqttUserBytes);
        return kHandlerFailed;
      }
      // outcome maps Change's result; these changes always return true, so the command is taken.
      return outcome(Change([&](MqttConfig& config) {
        config.user = value;
        return true;
      }));
    }
    if (which == 'A') {
      if (value != "0" && value != "1") {
        ReportMessage("Invalid MQA= Value [0 control only, 1 all commands]: %s",
                      std::string(Utf8Prefix(value, 40)).c_str());
        return kHandlerFailed;
      }
      return outcome(Change([&](MqttConfig& config) {
        config.wholeLanguage = value == "1";
        return true;
      }));
    }
    if (which == 'T') {
      if (!IsMqttPrefix(value)) {
        ReportMessage(
            "Invalid MQT= Topic Prefix [letters, digits, - and _, levels joined by /, "
            "at most %zu]: %s",
            kMaxMqttPrefixBytes, std::string(Utf8Prefix(value, 100)).c_str());
        return kHandlerFailed;
      }
      return outcome(Change([&](MqttConfig& config) {
        config.prefix = value;
        return true;
      }));
    }
    if (value.empty()) {
      ReportMessage("Missing MQ= Broker URL");
      return kHandlerFailed;
    }
    std::string error;
    const std::optional<BrokerAddress> broker = ParseBrokerUrl(value, error);
    if (!broker) {
      ReportMessage("%s", error.c_str());
      return kHandlerFailed;
    }
    return outcome(Change([&](MqttConfig& config) {
      config.broker = broker;
      // Setting a broker enables MQTT again after an earlier MQO.
      config.enabled = true;
      return true;
    }));
  });
}

void MqttSettings::WriteMqttSection(std::ostream& out) const {
  const MqttConfig config = Config();
  // Nothing set: a settings file of a program that never used MQTT stays as it was.
  if (config == MqttConfig{}) return;
  out << kSectionHeader << '\n';
  if (config.broker) out << "MQ=" << BrokerUrl(*config.broker) << '\n';
  if (!config.user.empty()) out << "MQU=" << SavedItem(config.user) << '\n';
  // Written unquoted, since the reader takes the rest of the line as the password.
  if (!config.password.empty()) out << "MQP=" << config.password << '\n';
  out << "MQT=" << config.prefix << '\n';
  if (!config.units.empty()) {
    out << "MQL=";
    for (size_t i = 0; i < config.units.size(); ++i)
      out << (i == 0 ? "" : " ") << config.units[i];
    out << '\n';
  }
  if (config.wholeLanguage) out << "MQA=1\n";
  // MQO comes after MQ=, because reading MQ= enables MQTT and MQO must disable it afterwards.
  if (!config.enabled) out << "MQO\n";
  out << '\n';
}

}  // namespace vantrel
