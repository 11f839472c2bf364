// Topics, payloads and Home Assistant's discovery messages, checked with an independent
// JSON reader against the keys Home Assistant's MQTT discovery documents.
#include "mqtt/mqtt_discovery.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <set>

#include "internet/connection_state.h"
#include "mqtt/mqtt_topics.h"

namespace vantrel {
namespace {

// Uses EXPECT, not ASSERT, so a bad payload is reported and the test goes on. A failed parse then
// yields an empty object, whose keys read as "".
QJsonObject ParseObject(const std::string& payload) {
  QJsonParseError error{};
  const QJsonDocument document =
      QJsonDocument::fromJson(QByteArray::fromStdString(payload), &error);
  EXPECT_EQ(error.error, QJsonParseError::NoError) << payload;
  EXPECT_TRUE(document.isObject()) << payload;
  return document.object();
}

// Gives "" for a missing key or a value that is not a string, since QJsonValue::toString returns
// an empty string for those.
std::string Text(const QJsonObject& object, const char* key) {
  return object.value(QString::fromLatin1(key)).toString().toStdString();
}

// Slugs are lower-cased, and each run of other characters becomes one underscore, with none at
// either end. Bytes outside ASCII are dropped ("Caf\xc3\xa9" gives "caf"). A name that leaves
// nothing gives "group".
TEST(SlugTest, NamesBecomeSafeTopicLevels) {
  struct Case {
    const char* name;
    const char* slug;
  } cases[] = {
      {"Living Room", "living_room"},
      {"  Front  Porch 2 ", "front_porch_2"},
      {"Den_Lamp", "den_lamp"},
      {"x/y+z#", "x_y_z"},
      {"***", "group"},
      {"Caf\xc3\xa9", "caf"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Slug(c.name), c.slug) << c.name;
}

// Exactly one level must sit between the prefix and "set". A valid unit (A-P, 1-16, no leading
// zero) is upper-cased and treated as a unit. Any other level is looked up as a group, with its
// text unchanged.
TEST(RequestTopicTest, TellsCommandsUnitsAndGroupsApart) {
  using Kind = TopicRequest::Kind;
  struct Case {
    const char* topic;
    Kind kind;
    const char* level;
  } cases[] = {
      {"vantrel/command", Kind::kCommand, ""},
      {"vantrel/A1/set", Kind::kUnitSet, "A1"},
      {"vantrel/p16/set", Kind::kUnitSet, "P16"},
      {"vantrel/A17/set", Kind::kGroupSet, "A17"},  // not a unit: looked up as a group
      {"vantrel/A01/set", Kind::kGroupSet, "A01"},
      {"vantrel/den/set", Kind::kGroupSet, "den"},
      {"vantrel/den/state", Kind::kNone, ""},
      {"vantrel/a/b/set", Kind::kNone, ""},
      {"vantrel/set", Kind::kNone, ""},
      {"vantrel2/command", Kind::kNone, ""},
      {"vantrel", Kind::kNone, ""},
  };
  for (const Case& c : cases) {
    const TopicRequest request = ParseRequestTopic("vantrel", c.topic);
    EXPECT_EQ(request.kind, c.kind) << c.topic;
    EXPECT_EQ(request.level, c.level) << c.topic;
  }
  // A prefix with several levels is matched whole.
  EXPECT_EQ(ParseRequestTopic("house/den", "house/den/B2/set").level, "B2");
}

// Surrounding whitespace is trimmed and case is ignored. Anything other than on or off, including
// JSON, gives nullopt.
TEST(SwitchPayloadTest, OnAndOffInAnyCase) {
  EXPECT_EQ(ParseSwitchPayload("ON"), true);
  EXPECT_EQ(ParseSwitchPayload(" off\n"), false);
  EXPECT_EQ(ParseSwitchPayload("On"), true);
  for (const char* bad : {"", "1", "TOGGLE", "ONN", "{\"state\":\"ON\"}"})
    EXPECT_EQ(ParseSwitchPayload(bad), std::nullopt) << bad;
}

// The site count is reported only when the internet is up; otherwise it is 0. LAN down also reads
// "down", and both untested states read "off". ParseObject checks that each payload is valid JSON.
TEST(InternetPayloadTest, NamesEachMonitorState) {
  struct Case {
    uint32_t state;
    int32_t responding;
    const char* payload;
  } cases[] = {
      {kStateInternetUp, 4, R"({"state":"up","sites":4})"},
      {kStateInternetDown, 4, R"({"state":"down","sites":0})"},
      {kStateLanDown, 0, R"({"state":"down","sites":0})"},
      {kStateTesting, 1, R"({"state":"test","sites":0})"},
      {kStateLanUpNotTested, 0, R"({"state":"off","sites":0})"},
      {kStateLanDownNotTested, 0, R"({"state":"off","sites":0})"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(InternetPayload(c.state, c.responding), c.payload) << c.state;
    ParseObject(c.payload);
  }
}

// Downstairs includes the group Den, so it has Den's units plus A5, sorted by number (A2 before
// A10). "C1-3" expands to C1, C2 and C3. "living-room" has the same slug as "Living Room", so it
// gets "_2". `units` is the union of the group units and the listed units, each once, sorted by
// house and then number.
TEST(CollectEntitiesTest, GroupsGiveTheirUnitsAndSlugsStayUnique) {
  // "Mixed ON" would be refused (a second house), as would "Empty ON" (no unit) and "Bad ON":
  // no light is offered for them.
  const MqttEntities entities =
      CollectEntities({"Den: A10 A2", "Downstairs: Den A5", "Empty: A0", "Living Room: C1-3",
                       "living-room: C4", "Bad: A99", "Mixed: Den B1"},
                      {"C1", "P16", "A2"});
  ASSERT_EQ(entities.groups.size(), 4u);
  EXPECT_EQ(entities.groups[0].units, (std::vector<std::string>{"A2", "A10"}));
  EXPECT_EQ(entities.groups[1].name, "Downstairs");
  EXPECT_EQ(entities.groups[1].units, (std::vector<std::string>{"A2", "A5", "A10"}));
  EXPECT_EQ(entities.groups[2].slug, "living_room");
  EXPECT_EQ(entities.groups[3].slug, "living_room_2");
  EXPECT_EQ(entities.units,
            (std::vector<std::string>{"A2", "A5", "A10", "C1", "C2", "C3", "C4", "P16"}));
}

// No groups and no listed units give empty entities. A listed unit alone gives a unit with no
// group.
TEST(CollectEntitiesTest, NothingDefinedLeavesOnlyTheListedUnits) {
  EXPECT_EQ(CollectEntities({}, {}), MqttEntities{});
  EXPECT_EQ(CollectEntities({}, {"B2"}).units, (std::vector<std::string>{"B2"}));
}

TEST(JsonStringTest, EscapesWhatJsonRequires) {
  EXPECT_EQ(JsonString("a\"b\\c\n\x01"), R"("a\"b\\c\n\u0001")");
  const QJsonDocument document = QJsonDocument::fromJson(
      QByteArray::fromStdString("[" + JsonString("Caf\xc3\xa9 \"x\"\t") + "]"));
  EXPECT_EQ(document.array().at(0).toString().toStdString(), "Caf\xc3\xa9 \"x\"\t");
}

// The prefix "house/den" gives the node id "house-den". The messages come from a std::map, so they
// are seen in topic order: the binary_sensor comes before the lights. The group's slug drops the
// quotes in its name.
TEST(DiscoveryTest, EveryMessageCarriesWhatHomeAssistantRequires) {
  const MqttTopics topics("house/den");
  const MqttEntities entities = CollectEntities({"Reading \"Nook\": B5 B6"}, {"A1"});
  const std::map<std::string, std::string> messages =
      DiscoveryMessages(topics, "house-den", entities);
  const std::vector<std::string> expectedTopics = {
      "homeassistant/binary_sensor/house-den/internet/config",
      "homeassistant/light/house-den/a1/config",
      "homeassistant/light/house-den/b5/config",
      "homeassistant/light/house-den/b6/config",
      "homeassistant/light/house-den/group_reading_nook/config",
  };
  std::vector<std::string> topicsSeen;
  std::set<std::string> uniqueIds;
  for (const auto& [topic, payload] : messages) {
    topicsSeen.push_back(topic);
    const QJsonObject config = ParseObject(payload);
    // Shared by every entity: a name, a unique id, availability and the device block.
    EXPECT_FALSE(Text(config, "name").empty()) << topic;
    // insert returns false for a repeated unique id, so each id must differ across all messages.
    EXPECT_TRUE(uniqueIds.insert(Text(config, "unique_id")).second) << topic;
    EXPECT_EQ(Text(config, "availability_topic"), "house/den/status") << topic;
    EXPECT_EQ(Text(config, "payload_available"), "online");
    EXPECT_EQ(Text(config, "payload_not_available"), "offline");
    const QJsonObject device = config.value("device").toObject();
    ASSERT_TRUE(device.value("identifiers").isArray()) << topic;
    EXPECT_EQ(device.value("identifiers").toArray().at(0).toString().toStdString(),
              "vantrel_house-den");
    EXPECT_EQ(Text(device, "name"), "Vantrel house/den");
    EXPECT_FALSE(Text(device, "manufacturer").empty());
    EXPECT_EQ(Text(device, "model"), "CM17A");
    if (topic.find("/light/") != std::string::npos) {
      // A light needs its command topic; on/off only, nothing about brightness.
      EXPECT_FALSE(Text(config, "command_topic").empty()) << topic;
      EXPECT_EQ(Text(config, "payload_on"), "ON");
      EXPECT_EQ(Text(config, "payload_off"), "OFF");
      for (const QString& key : config.keys())
        EXPECT_FALSE(key.contains("brightness")) << topic;
    } else {
      EXPECT_EQ(Text(config, "state_topic"), "house/den/internet");
      EXPECT_EQ(Text(config, "device_class"), "connectivity");
      EXPECT_EQ(Text(config, "payload_on"), "up");
      EXPECT_EQ(Text(config, "payload_off"), "down");
    }
  }
  EXPECT_EQ(topicsSeen, expectedTopics);
  const QJsonObject group =
      ParseObject(messages.at("homeassistant/light/house-den/group_reading_nook/config"));
  // The display name keeps its quotes, which JSON escaping preserves.
  EXPECT_EQ(Text(group, "name"), "Reading \"Nook\"");
  EXPECT_EQ(Text(group, "command_topic"), "house/den/reading_nook/set");
  EXPECT_EQ(Text(group, "state_topic"), "house/den/reading_nook/state");
  const QJsonObject unit = ParseObject(messages.at("homeassistant/light/house-den/a1/config"));
  EXPECT_EQ(Text(unit, "command_topic"), "house/den/A1/set");
  EXPECT_EQ(Text(unit, "state_topic"), "house/den/A1/state");
  EXPECT_EQ(Text(unit, "unique_id"), "house-den_a1");
}

}  // namespace
}  // namespace vantrel
