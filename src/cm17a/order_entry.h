// The order entries the Group Setup and Immediate Commands dialogs edit: up to 16 entries,
// each a house code with a set of device modules, the entry being edited, and the group
// chosen from the list. The dialogs hand control ids in and draw what View() says; the
// texts they hand to the command worker are built here. Everything works on the dialog's
// own copies (the group list and the controller's values as they were when it opened), so
// the window never reads the worker's state.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cm17a/group_order_parse.h"
#include "cm17a/group_store.h"
#include "cm17a/x10_command_record.h"

namespace vantrel {

// The shared controls' ids, which the dialogs' widgets carry.
enum OrderControlId : int32_t {
  kClearModulesButton = 32757,
  kSetAllModulesButton = 32758,
  kPreviousOrderButton = 1069,  // "< Order %d"
  kClearOrderButton = 1071,     // "Clear %d"
  kNextOrderButton = 1072,      // "> Order %d"
  kFirstHouseButton = 32778,    // house codes A-P: 32778-32793
  kFirstDeviceBox = 32812,      // device modules 1-16: 32812-32827
  kFirstOrderButton = 32878,    // order numbers 1-16: 32878-32893
};

// Which dialog draws the controls: "> Order" is always enabled in Group Setup, only for an
// entry with device modules in Immediate Commands.
enum class OrderDialogKind { kGroupSetup, kImmediate };

// What the shared controls show for the entry being edited.
struct OrderControlsView {
  int32_t checkedOrder = 1;   // order button 1-16
  int32_t enabledOrders = 1;  // order buttons 1 to this one are enabled
  std::string previousLabel;  // "< Order %d"
  bool previousEnabled = false;
  std::string clearLabel;  // "Clear %d"
  std::string nextLabel;   // "> Order %d"
  bool nextEnabled = false;
  bool clearModulesEnabled = false;
  bool setAllModulesEnabled = false;
  char checkedHouse = 'A';
  std::array<bool, 16> devicesChecked{};  // device module 1 first
};

// The controller's values the controls start from and change: the default house code, the
// last device set and the dim/bright percent.
struct OrderEntryValues {
  uint8_t defaultHouseCode = 0x60;   // A
  uint32_t lastDeviceSet = 1u << 6;  // device module 1
  uint8_t dimBright = 50;
};

// Keeps the characters a group name may have (letters, digits, spaces and "_"; ASCII only)
// and drops the rest.
std::string FilterGroupName(std::string_view name);

class OrderEntry {
 public:
  // `groups`: the group list as it was when the dialog opened.
  OrderEntry(const std::vector<std::string>& groups, OrderEntryValues values);
  OrderEntry(const OrderEntry&) = delete;
  OrderEntry& operator=(const OrderEntry&) = delete;

  // Every entry to the default house code, no device modules, no function and the
  // dim/bright percent; the first entry is edited; no group is chosen.
  void ResetOrderTables();
  // The dialog's group list: empty when no group is stored.
  std::vector<GroupListItem> FillGroupList() const;
  // The list item carrying `groupIndex` was chosen: the group is read into the entries
  // (the first one edited). False for the heading (-1) or a group that does not parse.
  bool LoadSelectedGroup(int32_t groupIndex);
  // A shared control was pressed; false when `id` is not one of them.
  bool HandleOrderCommand(int32_t id);
  // Immediate Commands, after every command: the entry edited is never past lastOrder.
  void LowerCurrentOrderToLast();
  // The slider: the edited entry's percent and the dim/bright value.
  void SetDimBright(int32_t percent);

  OrderControlsView View(OrderDialogKind kind) const;

  // "Name: A9-10 B2 ": the entries with device modules, in order, each as the controller
  // writes an entry; entries without any are skipped.
  std::string GroupDefinitionText(std::string_view name) const;
  // "A1-3 DIM 40", "A0 AL": the entries from the first up to the first one without device
  // modules, then the function (DIM and BRT with the dim/bright value); AL, ALO and AMO
  // name the first entry's house with unit 0 when no entry was taken. Nothing for ON, OFF,
  // DIM or BRT without a device module, or for an unknown function.
  std::optional<std::string> ImmediateCommandText(uint8_t function) const;

  const OrderTable& Table() const { return table_; }
  const OrderEntryValues& Values() const { return values_; }
  int32_t SelectedGroup() const { return selectedGroup_; }
  bool HasGroups() const { return !groups_.empty(); }
  // The definition text of group `index` as the dialog opened with it; empty outside.
  std::string GroupText(int32_t index) const;
  bool CurrentEntryHasDevices() const { return CurrentMask() != 0; }
  bool FirstEntryHasDevices() const { return (table_.unitMasks[0] & kAllUnitsMask) != 0; }

 private:
  size_t Current() const { return static_cast<size_t>(table_.currentOrder); }
  uint32_t CurrentMask() const { return table_.unitMasks[Current()] & kAllUnitsMask; }
  // lastOrder from the entries in use (with a function), at least 0.
  void Recount();
  void ClearOrder();

  std::vector<std::string> groups_;
  GroupStore lookup_;  // the same groups, for names inside definitions
  OrderEntryValues values_;
  OrderTable table_;
  int32_t selectedGroup_ = -1;
};

}  // namespace vantrel
