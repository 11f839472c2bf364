// A stored group's text read into the order entries the dialogs show ("Front Porch: A9" is
// one entry: house A with device 9), and the dialogs' list of groups. Items are read by the
// command language's reader (unit_list.h) with a silent error sink, on the caller's copy of
// the group list and a table of its own: nothing is sent, reported or shared, so the window
// can read groups while the command worker runs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cm17a/group_store.h"
#include "cm17a/unit_list.h"
#include "cm17a/x10_command_record.h"

namespace vantrel {

// A group list's line and the index of its group in the list (-1 for the heading).
struct GroupListItem {
  std::string label;
  int32_t groupIndex = -1;
  bool operator==(const GroupListItem&) const = default;
};

// The table a definition fills: one entry per item (a house code with units, or a group
// name expanded three levels deep), entries not filled at house code 0 with no units, every
// percent `percent`, no functions; slotCount is the number of items. Nothing when an item
// is bad (a unit outside 0-16, a missing unit, a second house inside one item) or when the
// text has no name before its colon. Group names are looked up in `groups`.
std::optional<OrderTable> ParseGroupOrderTable(std::string_view definition,
                                               const GroupStore& groups, uint8_t percent);

// The units a command switches by the group's name ("Den ON"): the items of the group
// `name` finds, read into one item of one house, nested groups two levels further. Nothing
// when the command would be refused: a bad or missing unit, a second house, no unit at all,
// or no group of that name.
std::optional<UnitSelection> GroupSwitchedUnits(std::string_view name, const GroupStore& groups);

// "[Groups]", then " %d: %s" for each group that parses, numbered from 1 among those
// listed; a group that does not parse is left out.
std::vector<GroupListItem> GroupListItems(const GroupStore& groups);

// A copy of `groups` to look names up in (the order stays: the texts are sorted already).
void FillGroupStore(GroupStore& store, const std::vector<std::string>& groups);

}  // namespace vantrel
