/*
 * Reads group definitions with the command language's item reader and works on a GroupStore the
 * caller supplies. ParseGroupOrderTable calls ReadItem repeatedly, and each item fills the next
 * slot of a local OrderTable. The parse stops at the first place with no item and then checks that
 * the text carries a name. GroupSwitchedUnits reads a group's name as a single item, which expands
 * the group into one selection. GroupListItems uses ParseGroupOrderTable only as a test, so that
 * the dialogs list only groups that parse.
 */
#include "cm17a/group_order_parse.h"

#include <algorithm>

#include "cm17a/unit_list.h"
#include "cm17a/x10_codes.h"
#include "support/text.h"

namespace vantrel {
namespace {

// One item into the next slot of `table`. 1 read, 0 no item here, <0 bad.
int32_t ReadItem(std::string_view text, size_t& endPosition, const GroupStore& groups,
                 OrderTable& table) {
  endPosition = 0;
  // Once the table is full, or the count is negative, this reports "no item" so the caller's loop
  // stops instead of writing past the last slot.
  if (table.slotCount < 0 || table.slotCount >= kOrderSlotCount) return 0;
  const auto slot = static_cast<size_t>(table.slotCount);
  UnitSelection selection;
  SilentUnitListErrors errors;
  const int32_t result = ReadUnitItem(text, endPosition, groups, selection, errors);
  // Zero and negative results pass through with endPosition as ReadUnitItem left it, and no slot
  // is filled.
  if (result <= 0) return result;
  FillOrderSlot(table, slot, selection);
  return 1;
}

}  // namespace

// definition := name ":" { item }
std::optional<OrderTable> ParseGroupOrderTable(std::string_view definition,
                                               const GroupStore& groups, uint8_t percent) {
  const size_t start = SkipSpace(definition, 0);
  const size_t colon = definition.find(':', start);
  // Without a colon, items are read from the first non-space character, which is the name itself.
  size_t position = colon == std::string_view::npos ? start : SkipSpace(definition, colon + 1);

  OrderTable table;
  table.Reset(0, percent);
  // The loop ends at the first position with no item, or after kOrderSlotCount items. Any text
  // after that point is not read, so it can neither fail the parse nor be kept.
  while (table.slotCount < kOrderSlotCount) {
    size_t used = 0;
    const int32_t found = ReadItem(definition.substr(position), used, groups, table);
    if (found < 0) return std::nullopt;
    if (found == 0) break;
    position += used;
    ++table.slotCount;
  }
  // What would be stored: the text up to where the items ended, which must have a name.
  std::string_view kept = definition.substr(start, position - start);
  // A kept text of kMaxCommandTextLength characters or more becomes empty, so the check below
  // rejects it.
  if (kept.size() >= kMaxCommandTextLength) kept = {};
  kept = TrimRight(kept);
  if (kept.empty() || Trim(GroupNameOf(kept)).empty()) return std::nullopt;
  return table;
}

std::optional<UnitSelection> GroupSwitchedUnits(std::string_view name, const GroupStore& groups) {
  size_t nameEnd = 0;
  if (!groups.LookUpGroup(name, nameEnd)) return std::nullopt;
  UnitSelection selection;
  SilentUnitListErrors errors;
  size_t end = 0;
  // A group that yields no units is refused in the same way as a bad one.
  if (ReadUnitItem(name, end, groups, selection, errors) <= 0 || selection.units == 0)
    return std::nullopt;
  return selection;
}

std::vector<GroupListItem> GroupListItems(const GroupStore& groups) {
  std::vector<GroupListItem> items{{"[Groups]", -1}};
  const std::vector<std::string> texts = groups.Groups();
  int32_t listed = 0;
  for (size_t index = 0; index < texts.size(); ++index) {
    // Percent 0 is used because the table is only a validity test. Numbering counts listed groups
    // only: if the second of three groups fails, the third is labelled 2 but keeps group index 2.
    if (!ParseGroupOrderTable(texts[index], groups, 0)) continue;
    items.push_back(
        {" " + std::to_string(++listed) + ": " + texts[index], static_cast<int32_t>(index)});
  }
  return items;
}

void FillGroupStore(GroupStore& store, const std::vector<std::string>& groups) {
  // Clearing first makes the store hold exactly `groups`, with none left from an earlier fill.
  store.ClearGroups();
  for (const std::string& group : groups)
    store.AddGroup(group);
}

}  // namespace vantrel
