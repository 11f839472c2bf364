// The one record through which commands, group definitions and the order-entry dialogs
// pass: the text being parsed and two tables of 16 order slots (house code, units,
// function, dim/bright percent). The command language fills the first table; the second
// is the dialogs' working copy.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace vantrel {

class Cm17aController;

inline constexpr int32_t kOrderSlotCount = 16;
// Longest command or definition text, as the line buffers hold it without a terminator.
inline constexpr size_t kMaxCommandTextLength = 8195;
// Units 1..16 of a mask, indexed by X10 unit code.
inline constexpr uint32_t kAllUnitsMask = 0xFFFF;

// Parallel arrays, one entry per OrderSlot.
struct OrderTable {
  std::array<uint8_t, kOrderSlotCount> houseCodes{};  // X10 code in the high four bits
  std::array<uint8_t, kOrderSlotCount> unitCounts{};  // unit numbers read into the slot
  std::array<uint32_t, kOrderSlotCount> unitMasks{};  // bit (X10 code of unit) per unit
  std::array<uint8_t, kOrderSlotCount> functions{};   // X10Function or kNoFunction
  std::array<uint8_t, kOrderSlotCount> percents{};    // dim/bright percent 0..100
  int32_t slotCount = 0;
  // Kept for the dialogs: the order being edited and the last one that may be selected.
  int32_t currentOrder = 0;
  int32_t lastOrder = 0;

  // Every slot to house code `houseCode`, no units, no function, `percent`; counts to 0.
  void Reset(uint8_t houseCode, uint8_t percent);
};

struct X10CommandRecord {
  std::string text;         // the command or definition text being parsed (error messages quote it)
  char currentHouse = 0;    // 'A'..'P' of the item being parsed
  char executeFlag = 0;     // 'E' when a definition text carried a function and was executed
  bool hasName = false;     // the text is a storable group definition
  int32_t activeTable = 0;  // index into tables
  std::array<OrderTable, 2> tables;

  OrderTable& Active() { return tables[static_cast<size_t>(activeTable)]; }
  const OrderTable& Active() const { return tables[static_cast<size_t>(activeTable)]; }
};

// Empties the record, resets both tables (house code 0, percent = the controller's
// dimBrightDefault), makes the first table active and clears the controller's
// group-definition flag.
void ResetCommandRecord(X10CommandRecord& record, Cm17aController& controller);

// Slots, of all 16, that would send something: AMO, AL or ALO, or ON, OFF, DIM or BRT with
// at least one unit.
int32_t CountActiveSlots(const OrderTable& table);

// "A1-3,5 ", "A9-14 ", "B0 ": the house letter, the units in unit-number order with runs
// written first-last, items joined by ",", and a trailing space.
std::string FormatOrderSlot(uint8_t houseCode, uint32_t unitMask);

// Units 1..16 set in a mask.
int32_t CountUnits(uint32_t unitMask);

}  // namespace vantrel
