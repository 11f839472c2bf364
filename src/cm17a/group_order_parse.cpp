#include "cm17a/group_order_parse.h"

#include <algorithm>

#include "cm17a/x10_codes.h"
#include "support/text.h"

namespace vantrel {
namespace {

// Group items nest three levels, as in commands.
constexpr int kGroupLevels = 3;

// A house letter A-P followed by a digit: the start of a house code with units.
bool StartsUnitList(std::string_view text, size_t position) {
  return position + 1 < text.size() && IsHouseLetter(text[position]) && IsDigit(text[position + 1]);
}

class DefinitionReader {
 public:
  DefinitionReader(const GroupStore& groups, OrderTable& table) : groups_(groups), table_(table) {}

  // item := group-name | units. 1 read, 0 no item here, -1 bad.
  int ReadItem(std::string_view text, size_t& endPosition) {
    endPosition = 0;
    if (table_.slotCount < 0 || table_.slotCount >= kOrderSlotCount) return 0;
    Slot slot{static_cast<size_t>(table_.slotCount), false};
    size_t position = SkipSpace(text, 0);
    size_t nameEnd = 0;
    std::string items;
    if (groups_.LookUpGroup(text.substr(position), nameEnd, &items)) {
      table_.unitCounts[slot.index] = 0;
      if (!ReadGroupItems(slot, items, 1)) return -1;
      position += nameEnd;
    } else if (StartsUnitList(text, position)) {
      table_.unitCounts[slot.index] = 0;
      if (!ReadUnits(slot, text, position)) return -1;
    } else {
      return 0;
    }
    endPosition = SkipSpace(text, position);
    return 1;
  }

 private:
  struct Slot {
    size_t index = 0;
    bool houseSet = false;
  };

  // The items of a group, into one entry, until the first text that is neither a group
  // name (while levels remain) nor units.
  bool ReadGroupItems(Slot& slot, const std::string& items, int depth) {
    const std::string_view text = items;
    size_t position = SkipSpace(text, 0);
    while (position < text.size()) {
      size_t nameEnd = 0;
      std::string inner;
      if (depth < kGroupLevels && groups_.LookUpGroup(text.substr(position), nameEnd, &inner)) {
        if (!ReadGroupItems(slot, inner, depth + 1)) return false;
        position += nameEnd;
      } else if (StartsUnitList(text, position)) {
        if (!ReadUnits(slot, text, position)) return false;
      } else {
        break;
      }
      position = SkipSpace(text, position);
    }
    return true;
  }

  // units := letter unit { ["," | "-"] [letter] unit }: one house, units 0-16.
  bool ReadUnits(Slot& slot, std::string_view text, size_t& position) {
    const char letter = ToUpper(text[position]);
    if (!slot.houseSet) {
      house_ = letter;
      table_.houseCodes[slot.index] = HouseCodeOfLetter(letter).value_or(0);
      slot.houseSet = true;
    } else if (letter != house_) {
      return false;
    }
    ++position;
    int32_t previous = -1;
    while (true) {
      bool range = false;
      if (position < text.size() && text[position] == ',') {
        ++position;
      } else if (position < text.size() && text[position] == '-') {
        range = true;
        ++position;
      }
      if (position < text.size() && IsHouseLetter(text[position])) {
        if (ToUpper(text[position]) != house_) return false;
        ++position;
      }
      if (position >= text.size() || !IsDigit(text[position])) return false;
      int32_t unit = 0;
      ReadInteger(text, position, unit);
      if (unit < 0 || unit > 16) return false;
      uint32_t& mask = table_.unitMasks[slot.index];
      if (range && previous >= 0) {
        const int32_t low = std::min(previous, unit);
        const int32_t high = std::max(previous, unit);
        for (int32_t each = std::max(low, 1); each <= high; ++each)
          mask |= 1u << UnitCodeOfUnit(each);
        AddUnitCount(slot.index, high - low);
      } else {
        if (unit >= 1) mask |= 1u << UnitCodeOfUnit(unit);
        AddUnitCount(slot.index, 1);
      }
      previous = unit;
      position = SkipSpace(text, position);
      if (position >= text.size()) break;
      const char next = text[position];
      if (next != ',' && next != '-' && !StartsUnitList(text, position)) break;
    }
    return true;
  }

  void AddUnitCount(size_t slot, int32_t count) {
    table_.unitCounts[slot] =
        static_cast<uint8_t>(std::min<int32_t>(table_.unitCounts[slot] + count, 255));
  }

  const GroupStore& groups_;
  OrderTable& table_;
  char house_ = 0;  // the house of the item being read
};

}  // namespace

// definition := name ":" { item }
std::optional<OrderTable> ParseGroupOrderTable(std::string_view definition,
                                               const GroupStore& groups, uint8_t percent) {
  const size_t start = SkipSpace(definition, 0);
  const size_t colon = definition.find(':', start);
  size_t position = colon == std::string_view::npos ? start : SkipSpace(definition, colon + 1);

  OrderTable table;
  table.Reset(0, percent);
  DefinitionReader reader(groups, table);
  while (table.slotCount < kOrderSlotCount) {
    size_t used = 0;
    const int found = reader.ReadItem(definition.substr(position), used);
    if (found < 0) return std::nullopt;
    if (found == 0) break;
    position += used;
    ++table.slotCount;
  }
  // What would be stored: the text up to where the items ended, which must have a name.
  std::string_view kept = definition.substr(start, position - start);
  if (kept.size() >= kMaxCommandTextLength) kept = {};
  kept = TrimRight(kept);
  if (kept.empty() || Trim(GroupNameOf(kept)).empty()) return std::nullopt;
  return table;
}

std::vector<GroupListItem> GroupListItems(const GroupStore& groups) {
  std::vector<GroupListItem> items{{"[Groups]", -1}};
  const std::vector<std::string> texts = groups.Groups();
  int32_t listed = 0;
  for (size_t index = 0; index < texts.size(); ++index) {
    if (!ParseGroupOrderTable(texts[index], groups, 0)) continue;
    items.push_back(
        {" " + std::to_string(++listed) + ": " + texts[index], static_cast<int32_t>(index)});
  }
  return items;
}

void FillGroupStore(GroupStore& store, const std::vector<std::string>& groups) {
  store.ClearGroups();
  for (const std::string& group : groups)
    store.AddGroup(group);
}

}  // namespace vantrel
