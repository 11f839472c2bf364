// The MQTT settings: their commands in the interpreter's chain, the [MQTT] section, and how
// a bad value is refused whole.
#include "app/mqtt_settings.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/program_core_parts.h"
#include "isolated_core_test.h"
#include "support/error_record.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;

TEST(BrokerUrlTest, ReadsHostAndPortOrSaysWhatIsWrong) {
  struct Case {
    const char* url;
    bool ok;
    BrokerAddress address;
    const char* error;  // a part of the message
  } cases[] = {
      {"mqtt://127.0.0.1:1884", true, {false, "127.0.0.1", 1884}, ""},
      {"mqtt://broker.lan", true, {false, "broker.lan", 1883}, ""},
      {"MQTTS://broker.lan/", true, {true, "broker.lan", 8883}, ""},
      {"mqtts://broker.lan:443", true, {true, "broker.lan", 443}, ""},
      {"mqtt://[::1]:1883", true, {false, "::1", 1883}, ""},
      {"http://broker.lan", false, {}, "Invalid MQTT Broker URL"},
      {"mqtt://", false, {}, "Invalid MQTT Broker URL"},
      {"mqtt://host:", false, {}, "Invalid MQTT Broker URL"},
      {"mqtt://host:0", false, {}, "Invalid MQTT Broker Port [1-65535]: 0"},
      {"mqtt://host:65536", false, {}, "Invalid MQTT Broker Port [1-65535]: 65536"},
      {"mqtt://host:12ab", false, {}, "Invalid MQTT Broker URL"},
      {"mqtt://host/path", false, {}, "Invalid MQTT Broker URL"},
      {"mqtt://[zz]:1", false, {}, "Invalid MQTT Broker URL"},
      {"mqtt://bob:hunter2@host", false, {}, "Use MQU= and MQP="},
  };
  for (const Case& c : cases) {
    std::string error;
    const std::optional<BrokerAddress> address = ParseBrokerUrl(c.url, error);
    EXPECT_EQ(address.has_value(), c.ok) << c.url;
    if (c.ok && address) {
      EXPECT_EQ(*address, c.address) << c.url;
    } else {
      EXPECT_NE(error.find(c.error), std::string::npos) << c.url << ": " << error;
      EXPECT_EQ(error.find("hunter2"), std::string::npos) << error;
    }
  }
  EXPECT_EQ(BrokerUrl({true, "::1", 8883}), "mqtts://[::1]:8883");
}

TEST(MqttUnitsTest, ListsEachAddressOnceInTheOrderNamed) {
  struct Case {
    const char* text;
    std::vector<std::string> units;
    const char* error;
  } cases[] = {
      {"A1-3,5 b7", {"A1", "A2", "A3", "A5", "B7"}, ""},
      {"  C16 c16 C3-1 ", {"C16", "C1", "C2", "C3"}, ""},
      {"", {}, ""},
      {"A0", {}, "Invalid Module number[1-16]: 0"},
      {"A17", {}, "Invalid Module number[1-16]: 17"},
      {"Q1", {}, "Invalid House Code[A-P]: Q"},
      {"A", {}, "Invalid MQL= Unit: A"},
      {"A1;B2", {}, "Invalid MQL= Unit: A1;B2"},
      {"A1-", {}, "Invalid MQL= Unit: A1-"},
      {"lamp", {}, "Invalid MQL= Unit: lamp"},
  };
  for (const Case& c : cases) {
    std::string error;
    const auto units = ParseMqttUnits(c.text, error);
    if (*c.error == '\0') {
      ASSERT_TRUE(units.has_value()) << c.text << ": " << error;
      EXPECT_EQ(*units, c.units) << c.text;
    } else {
      EXPECT_FALSE(units.has_value()) << c.text;
      EXPECT_EQ(error, c.error) << c.text;
    }
  }
}

TEST(MqttPrefixTest, LevelsOfSafeCharacters) {
  for (const char* good : {"vantrel", "house/den", "a-b_c/2"})
    EXPECT_TRUE(IsMqttPrefix(good)) << good;
  for (const char* bad :
       {"", "/vantrel", "vantrel/", "a//b", "a/+/b", "a#", "$SYS", "sp ace", "\xc3\xa9t\xc3\xa9"})
    EXPECT_FALSE(IsMqttPrefix(bad)) << bad;
  EXPECT_FALSE(IsMqttPrefix(std::string(kMaxMqttPrefixBytes + 1, 'a')));
  EXPECT_TRUE(IsMqttPrefix(std::string(kMaxMqttPrefixBytes, 'a')));
}

class MqttSettingsTest : public IsolatedCoreTest {};

TEST_F(MqttSettingsTest, CommandsSetTheirValueAndMqOTurnsTheBridgeOff) {
  EXPECT_EQ(PartsOf(Core()).Mqtt().Config(), MqttConfig{});
  std::vector<MqttConfig> told;
  PartsOf(Core()).Mqtt().changed = [&](const MqttConfig& config) { told.push_back(config); };
  ASSERT_EQ(Run("MQ=mqtt://127.0.0.1:1884; mqu bob; MQT=house/den; MQL=A1-2 B5"), 0)
      << PendingError().text;
  MqttConfig config = PartsOf(Core()).Mqtt().Config();
  EXPECT_TRUE(config.enabled);
  EXPECT_EQ(config.broker, (BrokerAddress{false, "127.0.0.1", 1884}));
  EXPECT_EQ(config.user, "bob");
  EXPECT_EQ(config.prefix, "house/den");
  EXPECT_EQ(config.ClientId(), "house-den");
  EXPECT_EQ(config.units, (std::vector<std::string>{"A1", "A2", "B5"}));
  ASSERT_EQ(told.size(), 4u);
  EXPECT_EQ(told.back(), config);

  // The password takes the rest of its line.
  ASSERT_EQ(Run("MQP = pass word; A1 ON"), 0);
  EXPECT_EQ(PartsOf(Core()).Mqtt().Config().password, "pass word; A1 ON");
  EXPECT_TRUE(PartsOf(Core()).Simulated()->Frames().empty());

  ASSERT_EQ(Run("MQO"), 0);
  EXPECT_FALSE(PartsOf(Core()).Mqtt().Config().enabled);
  EXPECT_TRUE(PartsOf(Core()).Mqtt().Config().broker.has_value());
  ASSERT_EQ(Run("MQL="), 0);
  EXPECT_TRUE(PartsOf(Core()).Mqtt().Config().units.empty());
}

TEST_F(MqttSettingsTest, BadValuesAreRefusedWholeWithAMessage) {
  ASSERT_EQ(Run("MQ=mqtt://good:1883; MQT=home"), 0);
  const MqttConfig before = PartsOf(Core()).Mqtt().Config();
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"MQ=ftp://x", "Invalid MQTT Broker URL [mqtt://host:port or mqtts://host:port]: ftp://x"},
      {"MQ", "Missing MQ= Broker URL"},
      {"MQ=mqtt://u:secret@h", "MQTT Broker URL Holds a User Name: Use MQU= and MQP="},
      {"MQA=2", "Invalid MQA= Value [0 control only, 1 all commands]: 2"},
      {"MQA", "Invalid MQA= Value"},
      {"MQT=a/+", "Invalid MQT= Topic Prefix"},
      {"MQT=", "Invalid MQT= Topic Prefix"},
      {"MQL=A1 A99", "Invalid Module number[1-16]: 99"},
      {"MQU=\"unterminated", "Missing"},
      {"MQQ=1", "Invalid command"},
  };
  for (const Case& c : cases) {
    ClearError();
    EXPECT_LT(Run(c.text), 0) << c.text;
    EXPECT_NE(PendingError().text.find(c.message), std::string::npos)
        << c.text << ": " << PendingError().text;
    EXPECT_EQ(PendingError().text.find("secret"), std::string::npos);
    EXPECT_EQ(PartsOf(Core()).Mqtt().Config(), before) << c.text;
  }
  ClearError();
  EXPECT_LT(Run("MQP=" + std::string(kMaxMqttPasswordBytes + 1, 'p')), 0);
  EXPECT_NE(PendingError().text.find("MQP= Password Too Long"), std::string::npos);
  EXPECT_EQ(PendingError().text.find("ppp"), std::string::npos);
  ClearError();
  EXPECT_LT(Run("MQU=" + std::string(kMaxMqttUserBytes + 1, 'u')), 0);
  EXPECT_NE(PendingError().text.find("MQU= User Name Too Long"), std::string::npos);
  EXPECT_EQ(PartsOf(Core()).Mqtt().Config(), before);
}

TEST_F(MqttSettingsTest, SectionReadsBackToTheSameSettings) {
  EXPECT_EQ(PartsOf(Core()).Settings().ComposeControlFile().find("[MQTT]"), std::string::npos);
  ASSERT_EQ(Run("MQ=mqtts://broker.lan; MQU=\"the user\"; MQT=den; MQA=1; MQL=C3 A1"), 0)
      << PendingError().text;
  ASSERT_EQ(Run("MQP=s3cret with spaces"), 0);
  ASSERT_EQ(Run("MQO"), 0);
  const MqttConfig saved = PartsOf(Core()).Mqtt().Config();
  const std::string first = PartsOf(Core()).Settings().ComposeControlFile();
  EXPECT_NE(first.find("[MQTT]\nMQ=mqtts://broker.lan:8883\nMQU=\"the user\"\n"
                       "MQP=s3cret with spaces\nMQT=den\nMQL=C3 A1\nMQA=1\nMQO\n\n"),
            std::string::npos)
      << first;
  ASSERT_EQ(PartsOf(Core()).Settings().WriteControlFile(), 1);
  EXPECT_EQ(fs::status(directory / "Vantrel.ini").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  core.reset();
  const StartUpOutcome outcome = Core().RunStartUp("", [] {});
  EXPECT_FALSE(outcome.failed) << PendingError().text;
  EXPECT_EQ(PartsOf(Core()).Mqtt().Config(), saved);
  EXPECT_EQ(PartsOf(Core()).Settings().ComposeControlFile(), first);
}

TEST_F(MqttSettingsTest, PasswordNeverReachesTheTrackingFile) {
  const fs::path script = directory / "broker.txt";
  std::ofstream(script) << "f_file=n\nMQP=hunter2\nMQU=bob\nf_file=f\n";
  ASSERT_EQ(Run("<" + script.string()), 0) << PendingError().text;
  EXPECT_EQ(PartsOf(Core()).Mqtt().Config().password, "hunter2");
  std::ifstream in(Core().Files().TrackingPath());
  std::stringstream tracking;
  tracking << in.rdbuf();
  EXPECT_NE(tracking.str().find("MQP=(password not shown)"), std::string::npos) << tracking.str();
  EXPECT_EQ(tracking.str().find("hunter2"), std::string::npos);
}

}  // namespace
}  // namespace vantrel
