// Every reader of unit lists against the same inputs: a command switching them, a stored
// group as the dialogs read it and as its name switches it (what Home Assistant offers),
// the MQL= list and the check of texts from MQTT. Where they take an input they must name
// the same units; where one refuses an input another takes, the table says why.
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/mqtt_settings.h"
#include "cm17a/group_order_parse.h"
#include "cm17a/x10_codes.h"
#include "cm17a/x10_command_fixture.h"
#include "cm17a/x10_control_subset.h"
#include "mqtt/mqtt_discovery.h"

namespace vantrel {
namespace {

using Units = std::set<std::string>;

struct Case {
  const char* text;
  Units units;  // what every use that takes the text names
  // The uses that take it: c "<text> ON", g the dialogs' reading of "Test: <text>",
  // n "Test ON" and Home Assistant's light for that group, m MQL=<text>.
  std::string takenBy;
};

class UnitListAgreementTest : public X10CommandFixture {
 protected:
  static constexpr std::array<const char*, 4> kGroups = {"Porch: A9-10", "Deep: Deeper",
                                                         "Deeper: Deepest", "Deepest: A4"};

  UnitListAgreementTest() {
    for (const char* group : kGroups)
      groups.AddGroup(group);
  }

  // A command: the units of the frames it sent, or nothing when it failed.
  std::optional<Units> Command(const std::string& line) {
    const size_t before = device.Frames().size();
    ClearError();
    if (Run(line) != 3) return std::nullopt;
    Units units;
    const std::vector<std::string> frames = FrameCommands();
    for (size_t each = before; each < frames.size(); ++each)
      units.insert(frames[each].substr(0, frames[each].find(' ')));
    return units;
  }

  std::optional<Units> DialogGroup(const std::string& definition) const {
    const std::optional<OrderTable> table = ParseGroupOrderTable(definition, groups, 50);
    if (!table) return std::nullopt;
    Units units;
    for (size_t slot = 0; slot < static_cast<size_t>(table->slotCount); ++slot) {
      for (uint8_t code = 0; code < 16; ++code) {
        if ((table->unitMasks[slot] >> code & 1u) == 0) continue;
        units.insert(LetterOfHouseCode(table->houseCodes[slot]) +
                     std::to_string(UnitOfUnitCode(code)));
      }
    }
    return units;
  }

  static std::optional<Units> HomeAssistantGroup(const std::string& definition) {
    std::vector<std::string> definitions(kGroups.begin(), kGroups.end());
    definitions.push_back(definition);
    for (const MqttGroup& group : CollectEntities(definitions, {}).groups) {
      if (group.name == "Test") return Units(group.units.begin(), group.units.end());
    }
    return std::nullopt;
  }

  static std::optional<Units> Mql(const std::string& text) {
    std::string error;
    const auto units = ParseMqttUnits(text, error);
    if (!units) {
      EXPECT_FALSE(error.empty());
      return std::nullopt;
    }
    return Units(units->begin(), units->end());
  }
};

TEST_F(UnitListAgreementTest, EveryReaderNamesTheSameUnits) {
  const Case cases[] = {
      {"A1", {"A1"}, "cgnm"},
      {"p16", {"P16"}, "cgnm"},
      {"a9-14", {"A9", "A10", "A11", "A12", "A13", "A14"}, "cgnm"},
      {"A9-A14", {"A9", "A10", "A11", "A12", "A13", "A14"}, "cgnm"},
      {"A14-9", {"A9", "A10", "A11", "A12", "A13", "A14"}, "cgnm"},
      {"C1,3", {"C1", "C3"}, "cgnm"},
      {"B2-4,7", {"B2", "B3", "B4", "B7"}, "cgnm"},
      {"B7,2-4", {"B2", "B3", "B4", "B7"}, "cgnm"},
      {"A1,A3", {"A1", "A3"}, "cgnm"},
      {"A1A3", {"A1", "A3"}, "cgnm"},
      {"A1-3-5", {"A1", "A2", "A3", "A4", "A5"}, "cgnm"},
      {"A1,1,1", {"A1"}, "cgnm"},
      // Unit numbers are read as every number of the language is: a leading 0 is octal.
      {"A010", {"A8"}, "cgnm"},
      {"A0x0b", {"A11"}, "cgnm"},
      {"A17", {}, ""},
      {"A99999999999", {}, ""},
      {"A1-", {}, ""},
      {"A1,,2", {}, ""},
      {"A1-B3", {}, ""},
      {"A1,B3", {}, ""},
      {"A3-17", {}, ""},
      // A house alone names no unit: the dialogs show the entry, ON needs a unit, MQL=
      // lists lamps (1-16 only).
      {"A0", {}, "g"},
      {"A0,3", {"A3"}, "cgn"},
      // MQL= items are apart by white space and may each have their own house; an item of
      // a command or a group is one house, white space inside it allowed.
      {"A1 B7", {"A1", "B7"}, "m"},
      {"A1 A3", {"A1", "A3"}, "cgnm"},
      {"A1 ,3", {"A1", "A3"}, "cgn"},
      {"A1 -3", {"A1", "A2", "A3"}, "cgn"},
      // Group names are items of commands and groups, not of MQL=. A command wants a
      // function after each item; a group's items switch together by its name, and must
      // share a house for that, while the dialogs send each item on its own.
      {"Porch", {"A9", "A10"}, "cgn"},
      {"Porch A11", {"A9", "A10", "A11"}, "gn"},
      {"Porch B1", {"A9", "A10", "B1"}, "g"},
      // Names nest three levels from where a name is used: "Deep ON" reaches A4, while
      // "Test ON" stops a level short of it; the dialogs read "Test"'s items as "Deep ON".
      {"Deep", {"A4"}, "cg"},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.text);
    const std::string text = each.text;
    const std::string definition = "Test: " + text;
    const std::optional<Units> command = Command(text + " ON");
    const std::optional<Units> dialogs = DialogGroup(definition);
    const std::optional<Units> homeAssistant = HomeAssistantGroup(definition);
    const std::optional<Units> mql = Mql(text);
    ASSERT_EQ(groups.AddGroup(definition), 1);
    const std::optional<Units> byName = Command("Test ON");
    ASSERT_TRUE(groups.RemoveGroupNamed("Test"));

    const auto taken = [&](char use) { return each.takenBy.find(use) != std::string::npos; };
    EXPECT_EQ(command.has_value(), taken('c')) << Error();
    EXPECT_EQ(dialogs.has_value(), taken('g'));
    EXPECT_EQ(byName.has_value(), taken('n'));
    EXPECT_EQ(homeAssistant.has_value(), taken('n'));
    EXPECT_EQ(mql.has_value(), taken('m'));
    for (const std::optional<Units>& units : {command, dialogs, byName, homeAssistant, mql}) {
      if (units) {
        EXPECT_EQ(*units, each.units);
      }
    }
    // What a command takes, MQTT may send: the word check never refuses a unit list the
    // language reads. The words it lets through that the language refuses are reported by
    // the language, which sends nothing of a command it cannot read.
    if (command) {
      EXPECT_EQ(FindOutsideControlSubset(text + " ON", groups), std::nullopt);
    }
  }
}

// The check of texts from MQTT reads a unit list as the language does, and lets it through
// also when the language will refuse it ("A17", "A1-": the language says why); a unit list
// with more of a word after it is not the language's and is refused.
TEST(UnitListWordTest, UnitListsPassTheMqttCheckWhole) {
  GroupStore groups;
  for (const char* allowed : {"A1 ON", "A9-A14 OFF", "A1A3 ON", "B7,2-4 ON", "A1 -3 ON",
                              "A1 , 3 ON", "A17 ON", "A1- ON", "A1,,2 ON", "c1,3 on"})
    EXPECT_EQ(FindOutsideControlSubset(allowed, groups), std::nullopt) << allowed;
  const struct {
    const char* text;
    const char* refused;
  } refused[] = {
      {"A1ALCM11A", "A1ALCM11A"}, {"A1-B3 ON", "A1-B3"}, {"A17IDP ON", "A17IDP"},
      {"A1x ON", "A1x"},          {"A1,x ON", "x"},      {"A1 ON Q1 ON", "Q1"},
  };
  for (const auto& each : refused)
    EXPECT_EQ(FindOutsideControlSubset(each.text, groups), each.refused) << each.text;
}

}  // namespace
}  // namespace vantrel
