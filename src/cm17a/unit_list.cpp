/*
 * Parses unit lists such as "A1-3,5" and group names into a UnitSelection (one house, a bit set of
 * units and a count), and copies a selection into an order table entry. ReadUnitItem reads one
 * item at the start of a text. ReadItemAt tries a stored group name first and expands its
 * definition through ReadGroupItems, which calls back into ReadItemAt one level deeper. Faults go
 * to a UnitListErrors object and come back as negative results that stop every level of the
 * reading.
 */
#include "cm17a/unit_list.h"

#include <algorithm>
#include <string>

#include "cm17a/x10_codes.h"
#include "support/text.h"

namespace vantrel {
namespace {

// Group items nest three levels: a group's items may name groups whose items may name
// groups once more.
constexpr int kGroupLevels = 3;
// Far above what any text can name; keeps the count from overflowing.
constexpr int64_t kMaxUnitCount = 1'000'000;

void AddCount(UnitSelection& selection, int64_t count) {
  // The sum is formed in 64 bits and then capped, so it always fits the int32 count.
  selection.count = static_cast<int32_t>(std::min(selection.count + count, kMaxUnitCount));
}

int32_t ReadGroupItems(std::string_view text, int depth, const GroupStore& groups,
                       UnitSelection& selection, UnitListErrors& errors);

// item := group-name | units at `position`, a group name expanded while `depth` is below
// the levels. 1 with `position` past the item, 0 when none stands there, or the fault's
// result.
int32_t ReadItemAt(std::string_view text, size_t& position, int depth, const GroupStore& groups,
                   UnitSelection& selection, UnitListErrors& errors) {
  size_t nameEnd = 0;
  std::string items;
  // Names are tried before unit lists. At depth 3 a name is no longer looked up, and since it is
  // not a unit list either, it reads as nothing and ends that group's items.
  if (depth < kGroupLevels && groups.LookUpGroup(text.substr(position), nameEnd, &items)) {
    const int32_t result = ReadGroupItems(items, depth + 1, groups, selection, errors);
    if (result < 0) return result;
    // position only moves past the name once the group's items have been read without a fault.
    position += nameEnd;
    return 1;
  }
  if (!StartsUnitList(text, position)) return 0;
  return ReadUnitList(text, position, selection, errors);
}

// The items of a group into one selection, up to the first text that is not an item. 0, or
// the fault's result.
int32_t ReadGroupItems(std::string_view text, int depth, const GroupStore& groups,
                       UnitSelection& selection, UnitListErrors& errors) {
  size_t position = SkipSpace(text, 0);
  while (position < text.size()) {
    const int32_t result = ReadItemAt(text, position, depth, groups, selection, errors);
    if (result < 0) return result;
    // The first text that is neither a group name nor a unit list ends the group quietly; whatever
    // follows it is ignored.
    if (result == 0) break;
    position = SkipSpace(text, position);
  }
  return 0;
}

}  // namespace

void SilentUnitListErrors::HouseChange(char, char) {
  fault = UnitListFault::kHouseChange;
}

void SilentUnitListErrors::MissingUnit() {
  fault = UnitListFault::kMissingUnit;
}

void SilentUnitListErrors::InvalidUnit(int32_t number) {
  fault = UnitListFault::kInvalidUnit;
  unit = number;
}

bool StartsUnitList(std::string_view text, size_t position) {
  // A letter must be followed by a digit, so a lone trailing "A" does not start a list.
  return position + 1 < text.size() && IsHouseLetter(text[position]) && IsDigit(text[position + 1]);
}

int32_t ReadUnitList(std::string_view text, size_t& position, UnitSelection& selection,
                     UnitListErrors& errors, int32_t lowestUnit) {
  const char letter = ToUpper(text[position]);
  // house 0 means no house has been read yet. The first list decides it, and every later letter
  // must match, even across group expansions.
  if (selection.house == 0) {
    selection.house = letter;
  } else if (letter != selection.house) {
    errors.HouseChange(selection.house, letter);
    return -1;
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
    // A repeated letter of the same house, as in "A1-A3", is allowed between numbers.
    if (position < text.size() && IsHouseLetter(text[position])) {
      if (ToUpper(text[position]) != selection.house) {
        errors.HouseChange(selection.house, ToUpper(text[position]));
        return -1;
      }
      ++position;
    }
    if (position >= text.size() || !IsDigit(text[position])) {
      errors.MissingUnit();
      return -2;
    }
    int32_t unit = 0;
    ReadInteger(text, position, unit);
    // Example: with lowestUnit 1, "A0" and "A17" are refused. Unit 0 passes only when lowestUnit
    // allows it, and then it sets no bit.
    if (unit < lowestUnit || unit > 16) {
      errors.InvalidUnit(unit);
      return -2;
    }
    if (range && previous >= 0) {
      const int32_t low = std::min(previous, unit);
      const int32_t high = std::max(previous, unit);
      for (int32_t each = std::max(low, 1); each <= high; ++each)
        selection.units |= 1u << each;
      // Example: "A1-3" adds 1 for unit 1, then high - low = 2 for the range, giving count 3 and
      // bits 1 to 3.
      AddCount(selection, high - low);
    } else {
      if (unit >= 1) selection.units |= 1u << unit;
      AddCount(selection, 1);
    }
    previous = unit;

    position = SkipSpace(text, position);
    if (position >= text.size()) break;
    const char next = text[position];
    // Another list of the same house, as in "A1 A4", continues this one. A different house letter
    // here leads to a house-change fault at the top of the loop.
    if (next != ',' && next != '-' && !StartsUnitList(text, position)) break;
  }
  return 1;
}

int32_t ReadUnitItem(std::string_view text, size_t& endPosition, const GroupStore& groups,
                     UnitSelection& selection, UnitListErrors& errors) {
  endPosition = 0;
  size_t position = SkipSpace(text, 0);
  const int32_t result = ReadItemAt(text, position, 0, groups, selection, errors);
  if (result <= 0) return result;
  // endPosition also skips trailing space. It stays 0 when nothing was read or a fault occurred.
  endPosition = SkipSpace(text, position);
  return 1;
}

void FillOrderSlot(OrderTable& table, size_t slot, const UnitSelection& selection) {
  // Counts above 255 are pinned so they fit the byte.
  table.unitCounts[slot] = static_cast<uint8_t>(std::min(selection.count, 255));
  // The slot's house code is kept when the selection named none; a letter HouseCodeOfLetter
  // rejects writes 0.
  if (selection.house != 0) table.houseCodes[slot] = HouseCodeOfLetter(selection.house).value_or(0);
  for (int32_t unit = 1; unit <= 16; ++unit) {
    // Bits are ORed into the mask, so bits already in the slot stay. Module numbers are mapped to
    // unit-code bits.
    if ((selection.units >> unit & 1u) != 0) table.unitMasks[slot] |= 1u << UnitCodeOfUnit(unit);
  }
}

}  // namespace vantrel
