// The dialogs' order entries: a group's text read into entries (checked against the command
// language's own parse-only reading), the group list, the shared controls' commands, what
// the controls show, and the command and definition texts built from the entries.
#include "cm17a/order_entry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cm17a/x10_codes.h"
#include "x10_command_fixture.h"

namespace vantrel {
namespace {

uint8_t House(char letter) {
  return *HouseCodeOfLetter(letter);
}

int32_t HouseButton(char letter) {
  return kFirstHouseButton + (letter - 'A');
}
int32_t DeviceBox(int unit) {
  return kFirstDeviceBox + unit - 1;
}
int32_t OrderButton(int order) {
  return kFirstOrderButton + order - 1;
}

// Presses the buttons of one entry: its house, then its device modules.
void Enter(OrderEntry& entry, char house, std::initializer_list<int> units) {
  entry.HandleOrderCommand(HouseButton(house));
  for (int unit : units)
    entry.HandleOrderCommand(DeviceBox(unit));
}

using GroupOrderParseTest = X10CommandFixture;

// The window's reading of a definition must be the language's: for each text, the same
// entries, or a refusal where the language refuses (or finds no name).
TEST_F(GroupOrderParseTest, ReadsDefinitionsAsTheLanguageParsesThem) {
  const std::vector<std::string> stored = {
      "Deep: Middle A5", "Front Porch: A9", "Lab: C2,4", "Middle: Inner A4",
      "Inner: Deep A3",  "Wide: A1-16",     "Z: B0",
  };
  for (const std::string& group : stored)
    groups.AddGroup(group);
  const char* texts[] = {
      "Front Porch: A9",
      "Front: A9 A10",  // one item: both units in one entry
      "Front: A9-10",
      "Outside: Front Porch Lab",  // two groups, two entries of two houses
      "Porch: A1,3-5",
      "Range: A9-A14 a2",
      "Reverse: B14-9",
      "Deep nest: Deep",  // three levels: Inner's "Deep" is not expanded again
      "Mixed: Lab C9 Front Porch A1",
      "Zero: B0 B1",
      "Trailing: A1 junk after",
      "NoItems:",
      "   Spaced   :   A7   ",
      "Kitchen: A1 B2",  // a second house inside one item
      "Bad: A17",
      "Missing: A1,",
      "Range bad: A1-B3",
      ": A1",  // no name
      "   ",
      "A6",  // no colon: items from the start
      "Den",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    X10CommandRecord record;
    ResetCommandRecord(record, controller);
    size_t end = 0;
    const bool parsed =
        language.ParseGroupDefinition(false, record, text, end, GroupTextUse::kParseOnly) == 0 &&
        record.hasName;
    ClearError();
    const std::optional<OrderTable> ours =
        ParseGroupOrderTable(text, groups, controller.dimBrightDefault);
    ASSERT_EQ(ours.has_value(), parsed);
    if (!parsed) continue;
    const OrderTable& theirs = record.Active();
    EXPECT_EQ(ours->slotCount, theirs.slotCount);
    EXPECT_EQ(ours->houseCodes, theirs.houseCodes);
    EXPECT_EQ(ours->unitMasks, theirs.unitMasks);
    EXPECT_EQ(ours->unitCounts, theirs.unitCounts);
    EXPECT_EQ(ours->functions, theirs.functions);
    EXPECT_EQ(ours->percents, theirs.percents);
  }
  // The reading itself reports nothing, whatever it refuses.
  EXPECT_FALSE(ParseGroupOrderTable("Kitchen: A1 B2", groups, 50));
  EXPECT_FALSE(PendingError().Pending());
}

TEST(GroupListTest, ListsTheGroupsThatParseNumberedWithoutGaps) {
  const std::vector<std::string> stored = {"Attic: A17", "Den: A6", "Hall: B2 C3", "Yard: Den"};
  OrderEntry entry(stored, {});
  EXPECT_EQ(
      entry.FillGroupList(),
      (std::vector<GroupListItem>{{"[Groups]", -1}, {" 1: Den: A6", 1}, {" 2: Yard: Den", 3}}));
  // Without groups the list is not filled at all.
  OrderEntry empty({}, {});
  EXPECT_FALSE(empty.HasGroups());
  EXPECT_TRUE(empty.FillGroupList().empty());
}

TEST(OrderEntryTest, LoadingAGroupFillsTheEntriesFromTheFirst) {
  const std::vector<std::string> stored = {"Both: Porch Lab", "Front Porch: A9", "Lab: C2,4",
                                           "Porch: A9-10"};
  OrderEntry entry(stored, {.defaultHouseCode = House('D'), .dimBright = 30});
  EXPECT_EQ(entry.View(OrderDialogKind::kGroupSetup).checkedHouse, 'D');

  ASSERT_TRUE(entry.LoadSelectedGroup(1));
  EXPECT_EQ(entry.SelectedGroup(), 1);
  OrderControlsView view = entry.View(OrderDialogKind::kGroupSetup);
  EXPECT_EQ(view.checkedHouse, 'A');
  EXPECT_EQ(view.devicesChecked,
            (std::array<bool, 16>{false, false, false, false, false, false, false, false, true}));
  EXPECT_EQ(view.enabledOrders, 1);

  // Two items give two entries, and both order buttons.
  ASSERT_TRUE(entry.LoadSelectedGroup(0));
  EXPECT_EQ(entry.Table().slotCount, 2);
  EXPECT_EQ(entry.Table().houseCodes[1], House('C'));
  EXPECT_EQ(entry.Table().unitMasks[1], MaskOf({2, 4}));
  EXPECT_EQ(entry.View(OrderDialogKind::kGroupSetup).enabledOrders, 2);
  EXPECT_EQ(entry.GroupDefinitionText("Both"), "Both: A9-10 C2,4 ");

  // The heading loads nothing and leaves no group chosen.
  EXPECT_FALSE(entry.LoadSelectedGroup(-1));
  EXPECT_EQ(entry.SelectedGroup(), -1);
  EXPECT_EQ(entry.Table().slotCount, 2);
  EXPECT_FALSE(entry.LoadSelectedGroup(4));

  entry.ResetOrderTables();
  EXPECT_EQ(entry.Table().unitMasks[0], 0u);
  EXPECT_EQ(entry.Table().houseCodes[15], House('D'));
  EXPECT_EQ(entry.Table().percents[15], 30);
}

TEST(OrderEntryTest, SharedControlsChangeTheEditedEntry) {
  OrderEntry entry({}, {});
  EXPECT_FALSE(entry.HandleOrderCommand(1073));  // not a shared control

  // Device module 1 is bit 6 of the mask; the last device set follows the mask.
  EXPECT_TRUE(entry.HandleOrderCommand(DeviceBox(1)));
  EXPECT_EQ(entry.Table().unitMasks[0], 1u << 6);
  entry.HandleOrderCommand(DeviceBox(16));
  EXPECT_EQ(entry.Values().lastDeviceSet, (1u << 6) | (1u << 12));
  entry.HandleOrderCommand(DeviceBox(1));
  EXPECT_EQ(entry.Table().unitMasks[0], 1u << 12);

  entry.HandleOrderCommand(kSetAllModulesButton);
  EXPECT_EQ(entry.Table().unitMasks[0], 0xFFFFu);
  EXPECT_FALSE(entry.View(OrderDialogKind::kGroupSetup).setAllModulesEnabled);
  EXPECT_TRUE(entry.View(OrderDialogKind::kGroupSetup).clearModulesEnabled);
  entry.HandleOrderCommand(kClearModulesButton);
  EXPECT_EQ(entry.Table().unitMasks[0], 0u);
  EXPECT_EQ(entry.Values().lastDeviceSet, 0u);
  EXPECT_FALSE(entry.View(OrderDialogKind::kGroupSetup).clearModulesEnabled);

  // A house button sets the entry's house and the default house code.
  entry.HandleOrderCommand(HouseButton('P'));
  EXPECT_EQ(entry.Table().houseCodes[0], House('P'));
  EXPECT_EQ(entry.Values().defaultHouseCode, House('P'));
}

TEST(OrderEntryTest, OrderButtonsFollowTheEditedAndLastOrder) {
  OrderEntry entry({}, {});
  // "< Order" at order 1 only recounts.
  entry.HandleOrderCommand(kPreviousOrderButton);
  EXPECT_EQ(entry.Table().currentOrder, 0);
  OrderControlsView view = entry.View(OrderDialogKind::kGroupSetup);
  EXPECT_EQ(view.previousLabel, "< Order 1");
  EXPECT_FALSE(view.previousEnabled);
  EXPECT_EQ(view.nextLabel, "> Order 2");
  EXPECT_TRUE(view.nextEnabled);                                      // always in Group Setup
  EXPECT_FALSE(entry.View(OrderDialogKind::kImmediate).nextEnabled);  // no device module

  for (int step = 0; step < 20; ++step)
    entry.HandleOrderCommand(kNextOrderButton);
  view = entry.View(OrderDialogKind::kGroupSetup);
  EXPECT_EQ(view.checkedOrder, 16);
  EXPECT_EQ(view.enabledOrders, 16);  // order button 16 once "> Order" reached it
  EXPECT_EQ(view.nextLabel, "> Order 16");
  EXPECT_EQ(view.previousLabel, "< Order 15");
  EXPECT_EQ(view.clearLabel, "Clear 16");

  entry.HandleOrderCommand(kPreviousOrderButton);
  view = entry.View(OrderDialogKind::kGroupSetup);
  EXPECT_EQ(view.checkedOrder, 15);
  // No entry has a function, so the recount leaves only order button 1.
  EXPECT_EQ(view.enabledOrders, 1);
  entry.LowerCurrentOrderToLast();
  EXPECT_EQ(entry.View(OrderDialogKind::kImmediate).checkedOrder, 1);

  entry.HandleOrderCommand(OrderButton(4));
  EXPECT_EQ(entry.View(OrderDialogKind::kGroupSetup).checkedOrder, 4);
}

TEST(OrderEntryTest, ClearOrderMovesTheLaterEntriesUp) {
  OrderEntry entry({}, {.defaultHouseCode = House('A'), .dimBright = 50});
  const char houses[] = {'A', 'B', 'C', 'D', 'E'};
  for (int order = 1; order <= 5; ++order) {
    Enter(entry, houses[order - 1], {order});
    entry.HandleOrderCommand(kNextOrderButton);
  }
  entry.HandleOrderCommand(HouseButton('G'));  // entry 6: house only, the new default
  entry.HandleOrderCommand(DeviceBox(7));      // and the last device set
  entry.HandleOrderCommand(DeviceBox(7));
  entry.HandleOrderCommand(DeviceBox(8));
  entry.HandleOrderCommand(OrderButton(3));
  entry.HandleOrderCommand(kClearOrderButton);

  const OrderTable& table = entry.Table();
  EXPECT_EQ(table.houseCodes[2], House('D'));
  EXPECT_EQ(table.unitMasks[2], MaskOf({4}));
  EXPECT_EQ(table.houseCodes[3], House('E'));
  EXPECT_EQ(table.unitMasks[3], MaskOf({5}));
  EXPECT_EQ(table.unitMasks[4], MaskOf({8}));
  EXPECT_EQ(table.houseCodes[15], House('G'));
  EXPECT_EQ(table.unitMasks[15], MaskOf({8}));
  EXPECT_EQ(table.functions[15], 7);
  EXPECT_EQ(entry.View(OrderDialogKind::kGroupSetup).checkedOrder, 3);
  EXPECT_EQ(entry.GroupDefinitionText("Row"), "Row: A1 B2 D4 E5 G8 G8 ");
}

TEST(OrderEntryTest, DefinitionTextTakesEveryEntryWithDevices) {
  struct Case {
    const char* name;
    std::vector<std::pair<char, std::vector<int>>> entries;  // an empty one is skipped
    const char* text;
  };
  const Case cases[] = {
      {"Front", {{'A', {9, 10}}}, "Front: A9-10 "},
      {"Front", {{'A', {9}}, {'A', {10}}}, "Front: A9 A10 "},
      {"Gap", {{'A', {1}}, {'B', {}}, {'A', {3}}}, "Gap: A1 A3 "},
      {"Porch", {{'A', {1, 3, 4, 5}}, {'B', {2}}}, "Porch: A1,3-5 B2 "},
      {"Empty", {}, "Empty: "},
  };
  for (const Case& each : cases) {
    OrderEntry entry({}, {});
    for (const auto& [house, units] : each.entries) {
      entry.HandleOrderCommand(HouseButton(house));
      for (int unit : units)
        entry.HandleOrderCommand(DeviceBox(unit));
      entry.HandleOrderCommand(kNextOrderButton);
    }
    EXPECT_EQ(entry.GroupDefinitionText(each.name), each.text);
  }
}

TEST(OrderEntryTest, ImmediateTextStopsAtTheFirstEntryWithoutDevices) {
  OrderEntry entry({}, {.defaultHouseCode = House('C'), .dimBright = 50});
  // No device module: only the three All functions, for the first entry's house.
  EXPECT_EQ(entry.ImmediateCommandText(kAllLightsOn), "C0 AL");
  EXPECT_EQ(entry.ImmediateCommandText(kAllLightsOff), "C0 ALO");
  EXPECT_EQ(entry.ImmediateCommandText(kAllUnitsOff), "C0 AMO");
  for (uint8_t function : {kOn, kOff, kDim, kBright})
    EXPECT_FALSE(entry.ImmediateCommandText(function));
  EXPECT_FALSE(entry.ImmediateCommandText(kNoFunction));

  Enter(entry, 'A', {1, 2, 3});
  entry.SetDimBright(40);
  EXPECT_EQ(entry.ImmediateCommandText(kDim), "A1-3 DIM 40");
  EXPECT_EQ(entry.ImmediateCommandText(kBright), "A1-3 BRT 40");
  EXPECT_EQ(entry.ImmediateCommandText(kOn), "A1-3 ON");
  EXPECT_EQ(entry.ImmediateCommandText(kAllLightsOn), "A1-3 AL");
  EXPECT_EQ(entry.Table().percents[0], 40);

  entry.HandleOrderCommand(kNextOrderButton);
  Enter(entry, 'C', {5});
  EXPECT_EQ(entry.ImmediateCommandText(kDim), "A1-3 C5 DIM 40");

  // Entry 2 emptied: entry 3 is no longer taken.
  entry.HandleOrderCommand(kNextOrderButton);
  Enter(entry, 'A', {7});
  entry.HandleOrderCommand(kPreviousOrderButton);
  entry.HandleOrderCommand(kClearModulesButton);
  EXPECT_EQ(entry.ImmediateCommandText(kOff), "A1-3 OFF");
}

TEST(OrderEntryTest, GroupNamesKeepLettersDigitsSpacesAndUnderscores) {
  const std::pair<const char*, const char*> cases[] = {
      {"Front Porch", "Front Porch"}, {"Front-Porch!", "FrontPorch"}, {"a_b 9", "a_b 9"},
      {"Caf\xc3\xa9", "Caf"},         {"tab\there", "tabhere"},       {"", ""},
  };
  for (const auto& [typed, kept] : cases)
    EXPECT_EQ(FilterGroupName(typed), kept) << typed;
}

}  // namespace
}  // namespace vantrel
