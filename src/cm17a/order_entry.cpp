/*
 * Edits the 16-entry order table behind the Group Setup and Immediate Commands dialogs and turns
 * it into command text. The constructor copies the group list into a GroupStore and a plain list,
 * then resets the table. The dialogs pass control ids to HandleOrderCommand, a chosen list index
 * to LoadSelectedGroup and slider values to SetDimBright, then redraw from View. House buttons,
 * device boxes and the slider also update the values the entries start from. GroupDefinitionText
 * and ImmediateCommandText read the finished table without changing it.
 */
#include "cm17a/order_entry.h"

#include <algorithm>

#include "cm17a/x10_codes.h"

namespace vantrel {
namespace {

// The function of the entry that "Clear #" frees at the end of the table.
constexpr uint8_t kVacatedFunction = 7;
// Index of the sixteenth entry: Next stops here, and Clear shifts entries up to it.
constexpr int32_t kLastOrderIndex = kOrderSlotCount - 1;

bool IsGroupNameCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ' ||
         c == '_';
}

}  // namespace

// Characters keep their order, so "Den/2!" becomes "Den2". A name made only of rejected characters
// yields an empty string.
std::string FilterGroupName(std::string_view name) {
  std::string kept;
  kept.reserve(name.size());
  for (char c : name) {
    if (IsGroupNameCharacter(c)) kept += c;
  }
  return kept;
}

OrderEntry::OrderEntry(const std::vector<std::string>& groups, OrderEntryValues values)
    : values_(values) {
  FillGroupStore(lookup_, groups);
  // groups_ is taken from the store, not from the argument, so the indices the list items carry
  // match positions in groups_.
  groups_ = lookup_.Groups();  // in list order, as the list's indices count
  ResetOrderTables();
}

void OrderEntry::ResetOrderTables() {
  table_.Reset(values_.defaultHouseCode, values_.dimBright);
  selectedGroup_ = -1;
}

std::vector<GroupListItem> OrderEntry::FillGroupList() const {
  if (groups_.empty()) return {};
  return GroupListItems(lookup_);
}

std::string OrderEntry::GroupText(int32_t index) const {
  if (index < 0 || static_cast<size_t>(index) >= groups_.size()) return {};
  return groups_[static_cast<size_t>(index)];
}

bool OrderEntry::LoadSelectedGroup(int32_t groupIndex) {
  // The choice is cleared first, so a failed load leaves no group chosen while the previous table
  // stays as it was.
  selectedGroup_ = -1;
  if (groupIndex < 0 || static_cast<size_t>(groupIndex) >= groups_.size()) return false;
  std::optional<OrderTable> loaded =
      ParseGroupOrderTable(groups_[static_cast<size_t>(groupIndex)], lookup_, values_.dimBright);
  if (!loaded) return false;
  table_ = *loaded;
  selectedGroup_ = groupIndex;
  table_.currentOrder = 0;
  // Every parsed entry becomes reachable: a group with three entries enables order buttons 1 to 3.
  // A parse with no slots still leaves entry 1.
  table_.lastOrder = std::max(table_.slotCount - 1, 0);
  return true;
}

void OrderEntry::Recount() {
  table_.lastOrder = std::max(CountActiveSlots(table_) - 1, 0);
}

bool OrderEntry::HandleOrderCommand(int32_t id) {
  const size_t current = Current();
  if (id >= kFirstOrderButton && id < kFirstOrderButton + kOrderSlotCount) {
    table_.currentOrder = id - kFirstOrderButton;
    Recount();
  } else if (id >= kFirstHouseButton && id < kFirstHouseButton + 16) {
    // The code table is indexed from 1 for the first house button, and its value goes into the
    // high nibble, the form the houseCodes fields hold.
    const auto code =
        static_cast<uint8_t>(kX10CodeOf[static_cast<size_t>(id - kFirstHouseButton + 1)] << 4);
    table_.houseCodes[current] = code;
    values_.defaultHouseCode = code;
  } else if (id >= kFirstDeviceBox && id < kFirstDeviceBox + 16) {
    // This toggles, so pressing the same box twice restores the mask. The bit is the one
    // UnitCodeOfUnit gives, not the module number itself.
    table_.unitMasks[current] ^= 1u << UnitCodeOfUnit(id - kFirstDeviceBox + 1);
    values_.lastDeviceSet = table_.unitMasks[current];
  } else if (id == kClearModulesButton) {
    table_.unitMasks[current] = 0;
    values_.lastDeviceSet = 0;
  } else if (id == kSetAllModulesButton) {
    table_.unitMasks[current] = kAllUnitsMask;
    values_.lastDeviceSet = kAllUnitsMask;
  } else if (id == kPreviousOrderButton) {
    if (table_.currentOrder >= 1) --table_.currentOrder;
    Recount();
  } else if (id == kNextOrderButton) {
    // Moving forward raises lastOrder to the new entry, so its button is enabled before the entry
    // is in use. Previous instead recounts, which can pull lastOrder back.
    if (table_.currentOrder < kLastOrderIndex) {
      ++table_.currentOrder;
      table_.lastOrder = std::max(table_.lastOrder, table_.currentOrder);
    }
  } else if (id == kClearOrderButton) {
    ClearOrder();
  } else {
    return false;
  }
  return true;
}

// The entries after the edited one move up a place; the last takes the defaults.
void OrderEntry::ClearOrder() {
  // Example with entry 2 being edited: entries 3 to 16 move to 2 to 15, and entry 16 gets the
  // defaults.
  for (size_t slot = Current(); slot < static_cast<size_t>(kLastOrderIndex); ++slot) {
    table_.houseCodes[slot] = table_.houseCodes[slot + 1];
    table_.unitMasks[slot] = table_.unitMasks[slot + 1];
    table_.functions[slot] = table_.functions[slot + 1];
    table_.percents[slot] = table_.percents[slot + 1];
  }
  const auto last = static_cast<size_t>(kLastOrderIndex);
  table_.houseCodes[last] = values_.defaultHouseCode;
  table_.unitMasks[last] = values_.lastDeviceSet;
  table_.functions[last] = kVacatedFunction;
  table_.percents[last] = values_.dimBright;
  Recount();
}

void OrderEntry::LowerCurrentOrderToLast() {
  table_.currentOrder = std::min(table_.currentOrder, table_.lastOrder);
}

void OrderEntry::SetDimBright(int32_t percent) {
  // Out-of-range slider values are pinned: 150 stores 100, and -5 stores 0.
  const auto value = static_cast<uint8_t>(std::clamp(percent, 0, 100));
  table_.percents[Current()] = value;
  values_.dimBright = value;
}

OrderControlsView OrderEntry::View(OrderDialogKind kind) const {
  OrderControlsView view;
  const int32_t current = table_.currentOrder;
  view.checkedOrder = current + 1;
  view.enabledOrders = std::clamp(table_.lastOrder + 1, 1, kOrderSlotCount);
  // Example on entry 3 (currentOrder 2): "< Order 2", "Clear 3", "> Order 4". On entry 1 this
  // still reads "< Order 1" but is disabled. On entry 16 the next label stays "> Order 16".
  view.previousLabel = "< Order " + std::to_string(std::max(current, 1));
  view.previousEnabled = current > 0;
  view.clearLabel = "Clear " + std::to_string(current + 1);
  view.nextLabel = "> Order " + std::to_string(std::min(current + 2, kOrderSlotCount));
  view.nextEnabled = kind == OrderDialogKind::kGroupSetup || CurrentEntryHasDevices();
  const uint32_t mask = CurrentMask();
  view.clearModulesEnabled = mask != 0;
  view.setAllModulesEnabled = mask != kAllUnitsMask;
  view.checkedHouse = LetterOfHouseCode(table_.houseCodes[Current()]);
  for (int unit = 1; unit <= 16; ++unit)
    view.devicesChecked[static_cast<size_t>(unit - 1)] = (mask >> UnitCodeOfUnit(unit) & 1u) != 0;
  return view;
}

std::string OrderEntry::GroupDefinitionText(std::string_view name) const {
  std::string text = std::string(name) + ": ";
  for (size_t slot = 0; slot < static_cast<size_t>(kOrderSlotCount); ++slot) {
    // Bits outside kAllUnitsMask are dropped, and entries whose mask becomes empty are skipped
    // wherever they stand.
    const uint32_t mask = table_.unitMasks[slot] & kAllUnitsMask;
    if (mask != 0) text += FormatOrderSlot(table_.houseCodes[slot], mask);
  }
  return text;
}

std::optional<std::string> OrderEntry::ImmediateCommandText(uint8_t function) const {
  std::string text;
  for (size_t slot = 0; slot < static_cast<size_t>(kOrderSlotCount); ++slot) {
    const uint32_t mask = table_.unitMasks[slot] & kAllUnitsMask;
    // Unlike the group definition, the first entry without modules ends the list, so later entries
    // are ignored.
    if (mask == 0) break;
    text += FormatOrderSlot(table_.houseCodes[slot], mask);
  }
  const std::string percent = std::to_string(values_.dimBright);
  std::string word;
  switch (function) {
    case kOn:
      word = "ON";
      break;
    case kOff:
      word = "OFF";
      break;
    case kDim:
      word = "DIM " + percent;
      break;
    case kBright:
      word = "BRT " + percent;
      break;
    case kAllLightsOn:
      word = "AL";
      break;
    case kAllLightsOff:
      word = "ALO";
      break;
    case kAllUnitsOff:
      word = "AMO";
      break;
    default:
      return std::nullopt;
  }
  if (text.empty()) {
    if (!IsHouseWideFunction(function)) return std::nullopt;
    // Only AL, ALO and AMO get here without an entry. With the first entry on house A the result
    // is "A0 AL".
    text = std::string(1, LetterOfHouseCode(table_.houseCodes[0])) + "0 ";
  }
  return text + word;
}

}  // namespace vantrel
