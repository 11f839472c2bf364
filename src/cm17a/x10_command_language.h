// The X10 command language: "A1 ON; A2 DIM 50; Lab Light on", the keywords around it
// (BAUD, BRT, CM11A, CM17A, DELAY, DIM, DB, HD, OFF, ON, WAIT, AL, ALO, AMO) and room group
// definitions ("Front Porch: A9"). Commands are parsed into order slots and executed as
// address and function messages through the controller; a command is parsed completely
// before its first message goes out.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "cm17a/cm17a_controller.h"
#include "cm17a/group_store.h"
#include "cm17a/x10_command_record.h"
#include "support/command_handler.h"
#include "support/interruptible_delay.h"

namespace vantrel {

// What ParseGroupDefinition may do with a text.
enum class GroupTextUse {
  kDefineOrExecute,  // a definition is returned for storing; a text with a function is sent
  kParseOnly,        // items only: nothing is sent and the group list is not touched
  // As kParseOnly, and the items must share one house, as a new definition's must (the
  // refusal is reported).
  kCheck,
};

class X10CommandLanguage {
 public:
  X10CommandLanguage(Cm17aController& controller, GroupStore& groups);

  // Asked during DELAY, DLY and WAIT: true (a close request) ends the wait early, and the
  // command goes on from there. Without one, waits always run to their end.
  void SetStopQuery(StopQuery stopRequested);

  // The command handler: consumes the commands of this language that follow one another
  // from `position` and executes them. 0 nothing executed, 3 something executed, -2 a
  // command failed (reported). In Auto mode the port is opened around the line.
  int32_t ParseCM17ACommand(const std::string& line, size_t position, size_t& newPosition);
  CommandHandler Handler();

  // An address command: one or more items each followed by a function, at most 16 slots.
  // 0 on success, -2 on failure (reported); `endPosition` is where parsing stopped, or the
  // end of `text` on failure.
  int32_t RunX10Command(X10CommandRecord& record, std::string_view text, size_t& endPosition);

  // One item into the active slot: a house code with units ("A1", "A9-14", "C1,3", "A0")
  // or a group name, expanded three levels deep. 1 parsed, 0 not an item (endPosition 0),
  // -1 house-code change, -2 bad or missing unit (both reported).
  int32_t ParseUnitList(X10CommandRecord& record, std::string_view text, size_t& endPosition);

  // A function word into the active slot: OFF, ON, ALO, AL, AMO, BRT, BRIGHT, DIM with an
  // optional percent. 1 parsed, 0 not a function, -1 bad dim/bright value (reported).
  int32_t ParseX10Function(X10CommandRecord& record, std::string_view text, size_t& endPosition);

  // "Name: items" or "Name: items function". Without a function the record's text becomes
  // the normalised definition and hasName is set when it is storable; with `replace` the
  // stored group of the same name is removed first. With a function the items are sent
  // and nothing is defined (executeFlag 'E'). 0, or -2 on failure (reported; endPosition
  // is then the end of the text).
  int32_t ParseGroupDefinition(bool replace, X10CommandRecord& record, std::string_view text,
                               size_t& endPosition,
                               GroupTextUse use = GroupTextUse::kDefineOrExecute);

  // The shared record, owned here for the command language, the group store and the
  // order-entry dialogs.
  X10CommandRecord& Record() { return record_; }
  Cm17aController& Controller() { return controller_; }
  GroupStore& Groups() { return groups_; }

 private:
  class ReportedUnitErrors;

  int32_t ParseFunctionInto(X10CommandRecord& record, size_t slot, std::string_view text,
                            size_t& endPosition);
  // Address messages for the units of every slot, then its function message.
  int32_t SendSlots(X10CommandRecord& record);
  int32_t SendMessage();
  // One command of the keyword table at `position`: <0 failed, 0 none here, >0 executed
  // (3) or skipped (1); `position` moves past what was taken.
  int32_t ParseKeyword(const std::string& line, size_t& position);
  int32_t SendStandaloneFunction(uint8_t function, uint8_t dimSteps);
  int32_t ReadDimBright(std::string_view line, size_t& position, bool skipSpaceBeforePercent);
  void DelayMilliseconds(int32_t milliseconds);
  void Fail();
  // Report, set errorFlag and return the parse result (-2, -1, -1).
  int32_t RefuseHouseOnly(const X10CommandRecord& record);
  int32_t RefuseHouseChange(const X10CommandRecord& record, char from, char to);
  int32_t RefuseHousesOfDefinition(const X10CommandRecord& record);

  Cm17aController& controller_;
  GroupStore& groups_;
  X10CommandRecord record_;
  StopQuery stopRequested_;
};

}  // namespace vantrel
