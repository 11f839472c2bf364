/*
 * Tests for the helpers around X10CommandRecord. FormatOrderSlot turns a house code and unit mask
 * into listing text, CountUnits and CountActiveSlots count what an order table holds,
 * ParseGroupDefinition in parse-only mode fills the record's active table, ResetCommandRecord
 * empties the record again, and StripListNumber finds where a listing prefix ends.
 */
#include "cm17a/x10_command_record.h"

#include <gtest/gtest.h>

#include "cm17a/x10_codes.h"
#include "support/list_number.h"
#include "x10_command_fixture.h"

namespace vantrel {
namespace {

TEST(X10OrderSlotTest, FormatWritesRunsInUnitOrder) {
  struct Case {
    char house;
    uint32_t mask;
    const char* text;
  };
  // Masks are built from unit numbers, yet the text lists units in number order and joins
  // neighbours into runs, as in 1-3,5; an empty mask prints unit 0.
  const Case cases[] = {
      {'A', MaskOf({1, 2, 3, 5}), "A1-3,5 "},
      {'A', MaskOf({9, 10, 11, 12, 13, 14}), "A9-14 "},
      {'B', 0, "B0 "},
      {'A', MaskOf({9, 10}), "A9-10 "},
      {'P', MaskOf({16}), "P16 "},
      {'C', kAllUnitsMask, "C1-16 "},
      {'M', MaskOf({1, 3, 5, 7, 8, 16}), "M1,3,5,7-8,16 "},
      {'D', 0xFFFF0000u, "D0 "},  // bits past the 16 unit codes are no units
  };
  for (const Case& each : cases) {
    EXPECT_EQ(FormatOrderSlot(*HouseCodeOfLetter(each.house), each.mask), each.text);
  }
  EXPECT_EQ(CountUnits(MaskOf({1, 2, 3, 5})), 4);
  // All 32 bits set still counts only 16 units.
  EXPECT_EQ(CountUnits(0xFFFFFFFFu), 16);
  EXPECT_EQ(CountUnits(0), 0);
}

TEST(X10OrderSlotTest, ActiveSlotsNeedAUnitUnlessHouseWide) {
  OrderTable table;
  table.Reset(0x60, 50);
  EXPECT_EQ(CountActiveSlots(table), 0);
  // A function alone is not yet an active slot; it needs a unit mask set on the same slot.
  table.functions[0] = kOn;  // no unit yet
  EXPECT_EQ(CountActiveSlots(table), 0);
  table.unitMasks[0] = MaskOf({1});
  table.functions[3] = kAllLightsOff;
  table.functions[4] = kDim;
  table.unitMasks[4] = MaskOf({2});
  table.functions[5] = 7;  // vacated by the dialogs
  table.unitMasks[5] = MaskOf({2});
  table.functions[15] = kAllUnitsOff;
  // Slot 0 counts once its unit is set, and slots 3 and 15 count without a unit because their
  // functions are house-wide. That makes 4 of the five slots set here.
  EXPECT_EQ(CountActiveSlots(table), 4);
}

using X10RecordTest = X10CommandFixture;

// The record keeps what the parser read: slots, unit counts, percents, the house letter.
TEST_F(X10RecordTest, ParsedSlots) {
  groups.AddGroup("Lab: c1,3");
  X10CommandRecord& record = language.Record();
  size_t end = 0;
  // Lab expands from the group store to C1,3; ";a2" is not an item, so parsing stops before it.
  ASSERT_EQ(language.ParseGroupDefinition(false, record, "Porch: A9-14 Lab P0 ;a2", end,
                                          GroupTextUse::kParseOnly),
            0);
  const OrderTable& table = record.Active();
  ASSERT_EQ(table.slotCount, 3);
  EXPECT_EQ(FormatOrderSlot(table.houseCodes[0], table.unitMasks[0]), "A9-14 ");
  EXPECT_EQ(table.unitCounts[0], 6);
  EXPECT_EQ(FormatOrderSlot(table.houseCodes[1], table.unitMasks[1]), "C1,3 ");
  EXPECT_EQ(table.unitCounts[1], 2);
  EXPECT_EQ(FormatOrderSlot(table.houseCodes[2], table.unitMasks[2]), "P0 ");
  EXPECT_EQ(table.unitCounts[2], 1);
  // The current house follows the last item, P0, not the first.
  EXPECT_EQ(record.currentHouse, 'P');
  // The definition ends at the first text that is not an item.
  EXPECT_EQ(record.text, "Porch: A9-14 Lab P0");
  // The end position lies past the trailing space, one character further than the stored text.
  EXPECT_EQ(end, std::string("Porch: A9-14 Lab P0 ").size());

  // A default of 35 and a set groupDefinition flag show the reset copying the default into every
  // table's percents and clearing the flag.
  controller.dimBrightDefault = 35;
  controller.groupDefinition = true;
  ResetCommandRecord(record, controller);
  EXPECT_TRUE(record.text.empty());
  EXPECT_FALSE(record.hasName);
  EXPECT_FALSE(controller.groupDefinition);
  for (const OrderTable& each : record.tables) {
    EXPECT_EQ(each.slotCount, 0);
    EXPECT_EQ(each.functions[7], kNoFunction);
    EXPECT_EQ(each.percents[15], 35);
    EXPECT_EQ(each.unitMasks[0], 0u);
  }
}

TEST(X10ListNumberTest, StripsListingPrefixes) {
  struct Case {
    const char* line;
    size_t position;
  };
  // The position lands just past the '.' or ':' of a prefix of digits, which one uppercase letter
  // may precede; without the punctuation, or with a lowercase letter, nothing is stripped.
  const Case cases[] = {
      {"12. A1 ON", 3},
      {"G3: Kitchen", 3},
      {"T1. A2 ON", 3},
      {"M12: x", 4},
      // A listing always numbers its lines: a letter alone is a name ("G: A1").
      {"M: x", 0},
      {"G: A1", 0},
      {"T.", 0},
      {"7.", 2},
      {"A1 ON", 0},
      {"1 A5", 0},
      {"t1. A2", 0},
      {"Tom: A1", 0},
      {"12 A1", 0},
      {"", 0},
      {"G", 0},
      {"99999999999999999999: A1", 21},
  };
  for (const Case& each : cases) {
    EXPECT_EQ(StripListNumber(each.line), each.position) << each.line;
  }
}

}  // namespace
}  // namespace vantrel
