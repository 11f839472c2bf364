// The bridge's logic against a recording client: what it subscribes and publishes, which
// texts it queues, how it follows the settings and the connection.
#include "mqtt/mqtt_bridge.h"

#include <gtest/gtest.h>

#include <functional>

#include "cm17a/x10_codes.h"
#include "internet/connection_state.h"
#include "mqtt/fake_mqtt_client.h"

namespace vantrel {
namespace {

using testing::FakeMqttClient;
using Kind = MqttClientEvent::Kind;

// Discovery topics use lower-case slugs: the unit "A1" becomes "a1", and the group Den becomes
// "group_den".
constexpr const char* kLightA1 = "homeassistant/light/vantrel/a1/config";
constexpr const char* kLightDen = "homeassistant/light/vantrel/group_den/config";

// Replaces the bridge's host with recorders. `client` is declared before `bridge`, so the bridge
// is destroyed first and the client outlives it.
class MqttBridgeTest : public ::testing::Test {
 protected:
  MqttBridgeTest() {
    MqttBridgeHost host;
    // Each queued request appends to both `texts` and `dones`. Tests clear `texts` between cases
    // but never `dones`, so dones[i] is the i-th request since construction, and a test calls it
    // later, in any order, to finish that request.
    host.runCommand = [this](const std::string& text,
                             std::function<void(const std::string&)> done) {
      texts.push_back(text);
      dones.push_back(std::move(done));
    };
    host.status = [this](const std::string& line) { statuses.push_back(line); };
    bridge = std::make_unique<MqttBridge>(client, std::move(host));
  }

  static MqttConfig Config() {
    MqttConfig config;
    config.enabled = true;
    config.broker = BrokerAddress{false, "127.0.0.1", 1883};
    return config;
  }

  // `connected` is set before the event because the fake refuses Publish and Subscribe otherwise,
  // which would drop everything the bridge does on kConnected.
  void Connect() {
    client.connected = true;
    bridge->HandleClientEvent(client.Event(Kind::kConnected));
  }

  // Built from Event, so the message carries the current session and the bridge accepts it.
  void Message(const std::string& topic, const std::string& payload,
               const std::string& correlation = {}) {
    MqttClientEvent event = client.Event(Kind::kMessage);
    event.topic = topic;
    event.payload = payload;
    event.correlationData = correlation;
    bridge->HandleClientEvent(event);
  }

  FakeMqttClient client;
  std::unique_ptr<MqttBridge> bridge;
  std::vector<std::string> texts;
  std::vector<std::function<void(const std::string&)>> dones;
  std::vector<std::string> statuses;
};

TEST_F(MqttBridgeTest, ConnectsWithTheWillThenSubscribesAndAnnouncesItself) {
  MqttConfig config = Config();
  // A password without a user is not passed on: options.password is checked to be empty below.
  config.password = "unused without a user";
  // Refresh comes before Configure, so groups and the internet state are known at connect. Nothing
  // is sent until Connect because the fake is still disconnected.
  bridge->Refresh({"Den: A1 A2"}, {kStateInternetUp, 3});
  bridge->Configure(config);
  ASSERT_TRUE(client.started);
  EXPECT_EQ(client.options.clientId, "vantrel");
  EXPECT_EQ(client.options.willTopic, "vantrel/status");
  EXPECT_EQ(client.options.willPayload, "offline");
  EXPECT_EQ(client.options.password, "");
  EXPECT_EQ(statuses,
            (std::vector<std::string>{"MQTT: connecting to mqtt://127.0.0.1:1883 as vantrel"}));
  EXPECT_TRUE(client.sent.empty());

  Connect();
  EXPECT_EQ(statuses.back(), "MQTT: connected to mqtt://127.0.0.1:1883");
  EXPECT_EQ(client.subscriptions, (std::vector<std::string>{"vantrel/command", "vantrel/+/set"}));
  // Discovery first, then the availability it points at.
  size_t online = 0;
  size_t lastConfig = 0;
  // Remembers the index of the last availability message and of the last discovery config, and
  // checks that every discovery config is retained.
  for (size_t i = 0; i < client.sent.size(); ++i) {
    if (client.sent[i].topic == "vantrel/status") online = i;
    if (client.sent[i].topic.rfind("homeassistant/", 0) == 0) {
      lastConfig = i;
      EXPECT_TRUE(client.sent[i].retain) << client.sent[i].topic;
    }
  }
  // The availability message comes after every config.
  EXPECT_GT(online, lastConfig);
  EXPECT_EQ(client.PayloadsOf("vantrel/status"), (std::vector<std::string>{"online"}));
  EXPECT_EQ(client.PayloadsOf(kLightDen).size(), 1u);
  EXPECT_EQ(client.PayloadsOf("homeassistant/light/vantrel/a2/config").size(), 1u);
  EXPECT_EQ(client.PayloadsOf("vantrel/internet"),
            (std::vector<std::string>{R"({"state":"up","sites":3})"}));
}

TEST_F(MqttBridgeTest, UserAndPasswordGoTogether) {
  MqttConfig config = Config();
  config.user = "bob";
  config.password = "pw";
  // The prefix "house/den" gives the client id "house-den" ('/' becomes '-') and puts the will
  // topic under the prefix.
  config.prefix = "house/den";
  bridge->Configure(config);
  EXPECT_EQ(client.options.user, "bob");
  EXPECT_EQ(client.options.password, "pw");
  EXPECT_EQ(client.options.clientId, "house-den");
  EXPECT_EQ(client.options.willTopic, "house/den/status");
}

TEST_F(MqttBridgeTest, MessagesBecomeTextsAndOutcomesGoToResult) {
  bridge->Refresh({"Living Room: B1 B2"}, {});
  bridge->Configure(Config());
  Connect();
  client.sent.clear();
  // Unit levels are trimmed and upper-cased ("a7", " on " gives "A7 ON"). A group slug such as
  // living_room is sent as the group's name. Invalid payloads and unknown groups are answered on
  // the result topic at once, with the request's correlation data. State topics and other prefixes
  // are ignored without an answer.
  struct Case {
    const char* topic;
    const char* payload;
    const char* text;    // queued, or empty
    const char* result;  // published at once, or empty
  } cases[] = {
      {"vantrel/command", "A1 ON; A2 DIM 40", "A1 ON; A2 DIM 40", ""},
      {"vantrel/a7/set", " on ", "A7 ON", ""},
      {"vantrel/P16/set", "OFF", "P16 OFF", ""},
      {"vantrel/living_room/set", "off", "Living Room OFF", ""},
      {"vantrel/A1/set", "toggle", "", "Invalid Payload for vantrel/A1/set: Use ON or OFF"},
      {"vantrel/attic/set", "ON", "", "Unknown Room Group for vantrel/attic/set"},
      {"vantrel/A1/state", "ON", "", ""},
      {"other/command", "A1 ON", "", ""},
  };
  // `texts` and `sent` start empty for each case; `dones` keeps growing, holding one entry for
  // each queued text.
  for (const Case& c : cases) {
    texts.clear();
    client.sent.clear();
    Message(c.topic, c.payload, "id-1");
    if (*c.text) {
      EXPECT_EQ(texts, (std::vector<std::string>{c.text})) << c.topic;
    } else {
      EXPECT_TRUE(texts.empty()) << c.topic;
    }
    if (*c.result) {
      ASSERT_EQ(client.sent.size(), 1u) << c.topic;
      EXPECT_EQ(client.sent[0].topic, "vantrel/result");
      EXPECT_EQ(client.sent[0].payload, c.result);
      EXPECT_EQ(client.sent[0].correlationData, "id-1");
      EXPECT_FALSE(client.sent[0].retain);
    } else {
      EXPECT_TRUE(client.sent.empty()) << c.topic;
    }
  }
  // Outcomes are published as they come, each with its own request's data.
  client.sent.clear();
  // dones[0] belongs to the first case ("vantrel/command") and dones[1] to the second
  // ("vantrel/a7/set"). Finishing them in reverse order shows that results go out in completion
  // order, not request order.
  ASSERT_GE(dones.size(), 2u);
  dones[1]("Invalid Module number[1-16]: 17");
  dones[0]("ok");
  ASSERT_EQ(client.sent.size(), 2u);
  EXPECT_EQ(client.sent[0].payload, "Invalid Module number[1-16]: 17");
  EXPECT_EQ(client.sent[1].payload, "ok");
  EXPECT_EQ(client.sent[1].correlationData, "id-1");
}

TEST_F(MqttBridgeTest, StateIsWhatWasLastSentFromAnySource) {
  bridge->Refresh({"Den: A1 A2", "Porch: C5"}, {});
  bridge->Configure(Config());
  Connect();
  client.sent.clear();

  // An ON frame for A1 publishes A1's retained state and also Den's state, because Den contains
  // A1. Porch does not contain A1, so it gets nothing.
  bridge->FrameSent('A', 1, kOn);
  EXPECT_EQ(client.PayloadsOf("vantrel/A1/state"), (std::vector<std::string>{"ON"}));
  EXPECT_TRUE(client.Last("vantrel/A1/state")->retain);
  EXPECT_EQ(client.PayloadsOf("vantrel/den/state"), (std::vector<std::string>{"ON"}));
  EXPECT_TRUE(client.PayloadsOf("vantrel/porch/state").empty());

  // A group is on while any of its units is.
  bridge->FrameSent('A', 2, kOff);
  // A1 is still on, so Den stays ON. Turning A1 off too makes Den OFF.
  EXPECT_EQ(client.Last("vantrel/den/state")->payload, "ON");
  bridge->FrameSent('A', 1, kOff);
  EXPECT_EQ(client.Last("vantrel/den/state")->payload, "OFF");

  // Dimming frames name no unit and change no state.
  client.sent.clear();
  bridge->FrameSent('A', 0, kDim);
  EXPECT_TRUE(client.sent.empty());

  // House-wide functions reach every unit of the house that is known.
  bridge->FrameSent('A', 9, kOn);  // known from a frame alone
  bridge->FrameSent('A', 0, kAllLightsOn);
  EXPECT_EQ(bridge->StateOf("A1"), true);
  EXPECT_EQ(bridge->StateOf("A2"), true);
  EXPECT_EQ(bridge->StateOf("C5"), std::nullopt);
  bridge->FrameSent('A', 0, kAllUnitsOff);
  for (const char* unit : {"A1", "A2", "A9"}) {
    EXPECT_EQ(bridge->StateOf(unit), false) << unit;
    EXPECT_EQ(client.Last(std::string("vantrel/") + unit + "/state")->payload, "OFF") << unit;
  }
  EXPECT_EQ(bridge->StateOf("den"), false);
}

TEST_F(MqttBridgeTest, StatesSentWhileDisconnectedArePublishedOnConnect) {
  bridge->Configure(Config());
  // The fake is disconnected, so nothing is recorded. The state is kept and published when Connect
  // runs.
  bridge->FrameSent('B', 3, kOn);
  EXPECT_TRUE(client.sent.empty());
  Connect();
  EXPECT_EQ(client.PayloadsOf("vantrel/B3/state"), (std::vector<std::string>{"ON"}));
}

TEST_F(MqttBridgeTest, DeletedGroupIsRemovedFromDiscovery) {
  MqttConfig config = Config();
  // A2 is listed in `units`, so it keeps its light when Den is removed. A1 was only in Den, so its
  // config is emptied. An empty retained payload removes an entity from discovery.
  config.units = {"A2"};
  bridge->Refresh({"Den: A1 A2", "Porch: C5"}, {});
  bridge->Configure(config);
  Connect();
  bridge->FrameSent('A', 1, kOn);
  client.sent.clear();

  bridge->Refresh({"Porch: C5"}, {});
  const std::vector<std::string> emptied = {""};
  EXPECT_EQ(client.PayloadsOf(kLightDen), emptied);
  EXPECT_EQ(client.PayloadsOf(kLightA1), emptied);  // in no group and not listed
  EXPECT_TRUE(client.PayloadsOf("homeassistant/light/vantrel/a2/config").empty());  // listed
  EXPECT_EQ(client.PayloadsOf("vantrel/den/state"), emptied);
  EXPECT_TRUE(client.Last(kLightDen)->retain);
  // Unchanged entities are not published again.
  EXPECT_TRUE(client.PayloadsOf("homeassistant/light/vantrel/group_porch/config").empty());

  client.sent.clear();
  // The same group list again changes no entity, so nothing is published.
  bridge->Refresh({"Porch: C5"}, {});
  EXPECT_TRUE(client.sent.empty());
}

TEST_F(MqttBridgeTest, InternetStateIsPublishedWhenItChanges) {
  bridge->Configure(Config());
  Connect();
  client.sent.clear();
  // The repeated testing state is published once. kStateLanUpNotTested is reported as "off".
  bridge->Refresh({}, {kStateTesting, 0});
  bridge->Refresh({}, {kStateTesting, 0});
  bridge->Refresh({}, {kStateInternetUp, 2});
  bridge->Refresh({}, {kStateInternetDown, 0});
  bridge->Refresh({}, {kStateLanUpNotTested, 0});
  EXPECT_EQ(
      client.PayloadsOf("vantrel/internet"),
      (std::vector<std::string>{R"({"state":"test","sites":0})", R"({"state":"up","sites":2})",
                                R"({"state":"down","sites":0})", R"({"state":"off","sites":0})"}));
}

TEST_F(MqttBridgeTest, ConnectionChangesAreToldOnceEach) {
  bridge->Configure(Config());
  Connect();
  // Each event is delivered twice, but the expected statuses list each change once.
  MqttClientEvent lost = client.Event(Kind::kConnectionLost);
  lost.text = "connection lost";
  client.connected = false;
  bridge->HandleClientEvent(lost);
  bridge->HandleClientEvent(lost);
  MqttClientEvent unreachable = client.Event(Kind::kUnreachable);
  unreachable.text = "Connection refused";
  bridge->HandleClientEvent(unreachable);
  bridge->HandleClientEvent(unreachable);
  Connect();
  EXPECT_EQ(statuses, (std::vector<std::string>{
                          "MQTT: connecting to mqtt://127.0.0.1:1883 as vantrel",
                          "MQTT: connected to mqtt://127.0.0.1:1883",
                          "MQTT: lost the connection to mqtt://127.0.0.1:1883 (connection lost); "
                          "reconnecting",
                          "MQTT: cannot reach mqtt://127.0.0.1:1883 (Connection refused); retrying",
                          "MQTT: connected to mqtt://127.0.0.1:1883",
                      }));
  // Everything is announced again on the new connection.
  EXPECT_EQ(client.PayloadsOf("vantrel/status"), (std::vector<std::string>{"online", "online"}));
  // The internet sensor's config is sent once for each of the two connections.
  EXPECT_EQ(client.PayloadsOf("homeassistant/binary_sensor/vantrel/internet/config").size(), 2u);
}

TEST_F(MqttBridgeTest, WrongPasswordStopsTheClientUntilTheSettingsAreGivenAgain) {
  MqttConfig config = Config();
  config.user = "bob";
  config.password = "wrong";
  bridge->Configure(config);
  // authRefused makes the bridge stop the client instead of retrying. The status names the user
  // but never the password.
  MqttClientEvent refused = client.Event(Kind::kRefused);
  refused.authRefused = true;
  refused.text = "Bad user name or password";
  bridge->HandleClientEvent(refused);
  EXPECT_FALSE(client.started);
  EXPECT_FALSE(bridge->Running());
  EXPECT_EQ(statuses.back(),
            "MQTT: mqtt://127.0.0.1:1883 refused user \"bob\" (Bad user name or password); not "
            "retrying until MQ, MQU or MQP is given again");
  EXPECT_EQ(statuses.back().find("wrong"), std::string::npos);
  EXPECT_EQ(client.starts, 1);

  // Configure with unchanged values still starts one more attempt after a refusal.
  bridge->Configure(config);  // the same values again: one more try
  EXPECT_EQ(client.starts, 2);
  EXPECT_TRUE(client.started);
}

TEST_F(MqttBridgeTest, SettingsChangesRestartOnlyWhenTheConnectionChanges) {
  MqttConfig config = Config();
  bridge->Refresh({"Den: A1"}, {});
  bridge->Configure(config);
  Connect();
  // Saved so that an event from this session can be replayed after the restart below.
  const uint64_t firstSession = client.session;

  // A listed unit joins without a new connection.
  config.units = {"B4"};
  client.sent.clear();
  bridge->Configure(config);
  EXPECT_EQ(client.starts, 1);
  EXPECT_EQ(client.PayloadsOf("homeassistant/light/vantrel/b4/config").size(), 1u);

  // A new prefix takes the old entities away first, then connects under its own id.
  client.sent.clear();
  // The new prefix first empties the configs published under the old node id "vantrel", including
  // the internet sensor, and then starts again with the client id "den".
  config.prefix = "den";
  bridge->Configure(config);
  EXPECT_EQ(client.PayloadsOf(kLightA1), (std::vector<std::string>{""}));
  EXPECT_EQ(client.PayloadsOf("homeassistant/binary_sensor/vantrel/internet/config"),
            (std::vector<std::string>{""}));
  EXPECT_EQ(client.starts, 2);
  EXPECT_EQ(client.options.clientId, "den");
  // Events of the ended connection are ignored.
  MqttClientEvent old = client.Event(Kind::kMessage);
  // The previous session's id marks this message as stale, so no text is queued.
  old.session = firstSession;
  old.topic = "vantrel/command";
  old.payload = "A1 ON";
  bridge->HandleClientEvent(old);
  EXPECT_TRUE(texts.empty());

  // Disabling stops the client and reports "MQTT: off".
  config.enabled = false;
  bridge->Configure(config);
  EXPECT_FALSE(client.started);
  EXPECT_EQ(statuses.back(), "MQTT: off");
}

TEST_F(MqttBridgeTest, AClientThatCannotStartSaysWhy) {
  // Makes the fake's Start fail with this text. The bridge reports it and is not Running.
  client.startError = "Invalid arguments provided.";
  bridge->Configure(Config());
  EXPECT_FALSE(bridge->Running());
  EXPECT_EQ(statuses.back(),
            "MQTT: cannot connect to mqtt://127.0.0.1:1883: Invalid arguments provided.");
}

}  // namespace
}  // namespace vantrel
