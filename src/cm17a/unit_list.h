// The one reading of a house code with units ("A1", "A9-14", "A9-A14", "C1,3", "B2-4,7",
// "A0") and of an item, which is such a unit list or a group name. The command language,
// the dialogs' and Home Assistant's reading of stored groups, the MQL= list and the check of
// texts from MQTT all read unit lists here, so that the units one of them shows are the
// units another switches.
#pragma once

#include <cstdint>
#include <string_view>

#include "cm17a/group_store.h"
#include "cm17a/x10_command_record.h"

namespace vantrel {

// Told of the first fault in a unit list; reading stops there.
class UnitListErrors {
 public:
  virtual ~UnitListErrors() = default;
  // A house letter other than the item's (`from`), upper case.
  virtual void HouseChange(char from, char to) = 0;
  // No digit where a unit number must stand.
  virtual void MissingUnit() = 0;
  // A unit number outside the range the reader was given.
  virtual void InvalidUnit(int32_t unit) = 0;
};

enum class UnitListFault { kNone, kHouseChange, kMissingUnit, kInvalidUnit };

// Reports nothing: keeps the first fault for a caller that words its own message or none.
class SilentUnitListErrors final : public UnitListErrors {
 public:
  void HouseChange(char from, char to) override;
  void MissingUnit() override;
  void InvalidUnit(int32_t unit) override;

  UnitListFault fault = UnitListFault::kNone;
  int32_t unit = 0;  // the number of kInvalidUnit
};

// The units an item has named so far: its house letter (0 before its first unit list), the
// units 1-16 as bits (bit n for unit n), and the unit numbers given, a range counting the
// units it adds to the one before it ("A9-14" is 6, "A0" 1).
struct UnitSelection {
  char house = 0;
  uint32_t units = 0;
  int32_t count = 0;
};

// A house letter A-P, either case, followed by a digit: where a unit list starts.
bool StartsUnitList(std::string_view text, size_t position);

// units := letter unit { ["," | "-"] [letter] unit }, white space allowed before a ',', '-'
// or a further letter with its unit. Reads the unit list that starts at `position` into
// `selection`: every letter must be the selection's house (the first one sets it), a unit
// number is read as ReadInteger does, `lowestUnit`-16 are valid and 0 names the house
// alone; after a '-' every unit between the one before and this one is named. 1, with
// `position` past the list and the white space after it; on a fault -1 (house change) or
// -2 (missing or invalid unit), `errors` told, and `position` at the fault.
int32_t ReadUnitList(std::string_view text, size_t& position, UnitSelection& selection,
                     UnitListErrors& errors, int32_t lowestUnit = 0);

// item := group-name | units. A group name (`groups`) is expanded into its items, which
// are group names while three levels are not used up, or unit lists, up to the first text
// that is neither. 1, with `endPosition` past the item and white space; 0 when no item
// starts the text (endPosition 0); -1 or -2 on a fault, as ReadUnitList.
int32_t ReadUnitItem(std::string_view text, size_t& endPosition, const GroupStore& groups,
                     UnitSelection& selection, UnitListErrors& errors);

// An item's selection into slot `slot` of `table`: the house code (when the item named a
// house), its units added to the slot's, and the count (at most 255).
void FillOrderSlot(OrderTable& table, size_t slot, const UnitSelection& selection);

}  // namespace vantrel
