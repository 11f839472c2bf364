/*
 * Resets, counts and formats the order slots of an X10CommandRecord: the parser fills the slots,
 * CountActiveSlots tells how many of them would send, and FormatOrderSlot turns one slot's house
 * code and unit mask back into command text.
 */
#include "cm17a/x10_command_record.h"

#include <bit>

#include "cm17a/cm17a_controller.h"
#include "cm17a/x10_codes.h"

namespace vantrel {

void OrderTable::Reset(uint8_t houseCode, uint8_t percent) {
  houseCodes.fill(houseCode);
  unitCounts.fill(0);
  unitMasks.fill(0);
  functions.fill(kNoFunction);
  percents.fill(percent);
  slotCount = 0;
  currentOrder = 0;
  lastOrder = 0;
}

void ResetCommandRecord(X10CommandRecord& record, Cm17aController& controller) {
  record.text.clear();
  record.currentHouse = 0;
  record.executeFlag = 0;
  record.hasName = false;
  record.activeTable = 0;
  for (OrderTable& table : record.tables)
    table.Reset(0, controller.dimBrightDefault);
  controller.groupDefinition = false;
}

int32_t CountActiveSlots(const OrderTable& table) {
  int32_t active = 0;
  for (size_t slot = 0; slot < table.functions.size(); ++slot) {
    const uint8_t function = table.functions[slot];
    // House-wide functions count without units; ON through BRT count only with a bit set among
    // units 1..16.
    if (IsHouseWideFunction(function)) {
      ++active;
    } else if (function >= kOn && function <= kBright && (table.unitMasks[slot] & kAllUnitsMask)) {
      ++active;
    }
  }
  return active;
}

std::string FormatOrderSlot(uint8_t houseCode, uint32_t unitMask) {
  std::string text(1, LetterOfHouseCode(houseCode));
  auto selected = [unitMask](int unit) {
    // Tests the bit at the unit's X10 code, not at the unit number; the bound of 16 ends a run at
    // the last unit.
    return unit <= 16 && (unitMask >> kX10CodeOf[static_cast<size_t>(unit)] & 1u) != 0;
  };
  bool first = true;
  for (int unit = 1; unit <= 16; ++unit) {
    if (!selected(unit)) continue;
    int last = unit;
    while (selected(last + 1))
      ++last;
    if (!first) text += ',';
    first = false;
    text += std::to_string(unit);
    if (last > unit) text += '-' + std::to_string(last);
    // Skips past the run just written, so units 1, 2, 3 and 5 give "A1-3,5 ".
    unit = last;
  }
  // A mask with no unit selected writes unit 0, as in "B0 ".
  if (first) text += '0';
  text += ' ';
  return text;
}

int32_t CountUnits(uint32_t unitMask) {
  return std::popcount(unitMask & kAllUnitsMask);
}

}  // namespace vantrel
