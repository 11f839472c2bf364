#include "cm17a/x10_command_language.h"

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdio>

#include "cm17a/unit_list.h"
#include "cm17a/x10_codes.h"
#include "support/error_record.h"
#include "support/interruptible_delay.h"
#include "support/list_number.h"
#include "support/text.h"

namespace vantrel {
namespace {

// DELAY and DLY wait at most this many milliseconds.
constexpr int64_t kMaxDelayMilliseconds = 59'999;
constexpr int64_t kPortCloseSettleMicroseconds = 10'000;
constexpr int32_t kCm17aBaudRate = 4800;
// Room of the error record's text, less its terminator: a longer message would be dropped.
constexpr size_t kMessageRoom = kErrorTextSize - 2;

constexpr const char* kInvalidDeviceCode = "Invalid Device Code [1-16]: %ld: \"%s\"";

struct FunctionWord {
  std::string_view word;
  uint8_t function;
};

// A plain message that quotes command text. Cut to what the error record can hold, so that
// a long command still leaves its reason behind instead of nothing.
void ReportCommandError(const char* format, ...) __attribute__((format(printf, 1, 2)));
void ReportCommandError(const char* format, ...) {
  std::array<char, kMaxCommandTextLength + 256> buffer{};
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer.data(), buffer.size(), format, args);
  va_end(args);
  std::string message(buffer.data());
  if (message.size() > kMessageRoom) {
    size_t cut = kMessageRoom;
    // Never leave half of a UTF-8 sequence at the end.
    while (cut > 0 && (static_cast<unsigned char>(message[cut]) & 0xC0) == 0x80)
      --cut;
    message.resize(cut);
  }
  ReportMessage("%s", message.c_str());
}

// The keywords that do not need the port: the Auto-mode port is not opened for them.
bool NeedsNoPort(std::string_view text, size_t position) {
  for (std::string_view keyword : {"BAUD", "DELAY", "DLY", "DB", "HD", "WAIT"}) {
    if (StartsWithKeyword(text, position, keyword)) return true;
  }
  return false;
}

// ON and OFF switch units: a slot that names a house alone ("B0") or a group without units
// has none, and sending the function anyway would switch the unit last used instead.
bool SwitchesNoUnit(const OrderTable& table, size_t slot) {
  const uint8_t function = table.functions[slot];
  return (function == kOn || function == kOff) && (table.unitMasks[slot] & kAllUnitsMask) == 0;
}

}  // namespace

// The language's messages for a fault in a unit list; each also sets errorFlag.
class X10CommandLanguage::ReportedUnitErrors final : public UnitListErrors {
 public:
  ReportedUnitErrors(X10CommandLanguage& language, const X10CommandRecord& record)
      : language_(language), record_(record) {}

  void HouseChange(char from, char to) override { language_.RefuseHouseChange(record_, from, to); }
  void MissingUnit() override {
    ReportCommandError("Missing Device Code: \"%s\"", record_.text.c_str());
    language_.Fail();
  }
  void InvalidUnit(int32_t unit) override {
    ReportCommandError(kInvalidDeviceCode, static_cast<long>(unit), record_.text.c_str());
    language_.Fail();
  }

 private:
  X10CommandLanguage& language_;
  const X10CommandRecord& record_;
};

X10CommandLanguage::X10CommandLanguage(Cm17aController& controller, GroupStore& groups)
    : controller_(controller), groups_(groups) {
  ResetCommandRecord(record_, controller_);
}

CommandHandler X10CommandLanguage::Handler() {
  return [this](const std::string& line, size_t position, size_t& newPosition) {
    return ParseCM17ACommand(line, position, newPosition);
  };
}

void X10CommandLanguage::Fail() {
  controller_.errorFlag = true;
}

void X10CommandLanguage::SetStopQuery(StopQuery stopRequested) {
  stopRequested_ = std::move(stopRequested);
}

int32_t X10CommandLanguage::RefuseHouseOnly(const X10CommandRecord& record) {
  ReportCommandError(kInvalidDeviceCode, 0L, record.text.c_str());
  Fail();
  return -2;
}

int32_t X10CommandLanguage::RefuseHouseChange(const X10CommandRecord& record, char from, char to) {
  if (controller_.groupDefinition) {
    ReportCommandError("Group House Code Change Not Allowed: %c->%c: \"%s\"", from, to,
                       record.text.c_str());
  } else {
    ReportCommandError("House Code Change Requires a Function in between: %c->%c: \"%s\"", from, to,
                       record.text.c_str());
  }
  Fail();
  return -1;
}

// command-line := { "//" comment | ";" | group-definition | address-command | keyword }
int32_t X10CommandLanguage::ParseCM17ACommand(const std::string& line, size_t position,
                                              size_t& newPosition) {
  position = SkipSpace(line, position);
  if (position >= line.size()) {
    newPosition = position;
    return 0;
  }
  SerialPort& port = controller_.Port();
  bool openedHere = false;
  if (!NeedsNoPort(line, position) && !port.IsOpen()) {
    // Auto mode: one open for the whole line rather than one per message.
    controller_.WaitForComPort(controller_.simpleFlags);
    openedHere = port.IsOpen();
  }

  int32_t result = 0;
  size_t passStart = std::string::npos;
  while (position < line.size() && position != passStart) {
    passStart = position;
    const std::string_view rest = std::string_view(line).substr(position);
    if (StartsWithKeyword(rest, 0, "//")) {
      position = line.size();
      continue;
    }
    // "Name: items", also after a list number ("12. Den: A6"): only where the text before
    // the first colon is a group name, so that the commands of later handlers
    // (EU1=http://...) are left to them.
    const size_t number = ListNumberBeforeDefinition(rest);
    const std::string_view definition = rest.substr(number);
    if (definition.find(':') != std::string_view::npos && IsGroupName(GroupNameOf(definition))) {
      size_t end = 0;
      if (ParseGroupDefinition(true, record_, definition, end) == 0 && record_.hasName) {
        if (groups_.AddGroup(record_.text) == 0) ReportMessage("Failed to Save Group Data");
      }
      position = SkipSpace(line, position + number + end);
      continue;
    }
    size_t nameEnd = 0;
    int32_t step = 0;
    if (groups_.LookUpGroup(rest, nameEnd) || StartsUnitList(rest, 0)) {
      size_t end = 0;
      step = RunX10Command(record_, rest, end) < 0 ? -2 : kHandlerTaken;
      position += end;
    } else {
      step = ParseKeyword(line, position);
    }
    if (step < 0) {
      Fail();
      result = kHandlerFailed;
      break;
    }
    if (step == kHandlerTaken) result = kHandlerTaken;
    position = SkipSpace(line, position);
  }

  if (openedHere && port.IsOpen()) {
    controller_.keepOpen = false;
    if (!port.ClosePort()) {
      ReportError(ErrorCategory::ComPort, "Failed to Close COM %d", port.PortNumber());
      result = kHandlerFailed;
    }
    controller_.GetClock().DelayMicroseconds(kPortCloseSettleMicroseconds);
  }
  newPosition = position;
  return result;
}

// keyword := "//" | ";" | ("0" | "1") address-command | "ALO" | "AL" | "AMO"
//          | "BAUD" [=] n | "BRT" [=] [n[%]] | "CM11A" | "CM17A" | ("DELAY" | "DLY") [=] n
//          | "DIM" [=] [n [%]] | "DB" [=] n[%] | "HD" [=] letter | "OFF" | "ON" | "WAIT" [=] n
int32_t X10CommandLanguage::ParseKeyword(const std::string& line, size_t& position) {
  const std::string_view text = line;
  auto takes = [&](std::string_view keyword) {
    if (!StartsWithKeyword(text, position, keyword)) return false;
    position += keyword.size();
    return true;
  };
  switch (ToUpper(text[position])) {
    case '/':
      if (!takes("//")) return 0;
      position = text.size();
      return 1;
    case ';':
      ++position;
      return 1;
    case '0':
    case '1': {
      size_t end = 0;
      const int32_t result = RunX10Command(record_, text.substr(position), end);
      position += end;
      return result < 0 ? -2 : kHandlerTaken;
    }
    case 'A':
      if (takes("ALO")) return SendStandaloneFunction(kAllLightsOff, 0);
      if (takes("AL")) return SendStandaloneFunction(kAllLightsOn, 0);
      if (takes("AMO")) return SendStandaloneFunction(kAllUnitsOff, 0);
      return 0;
    case 'B':
      if (takes("BAUD")) {
        SkipOptionalEquals(text, position);
        int32_t rate = 0;
        ReadInteger(text, position, rate);
        if (rate != kCm17aBaudRate) {
          ReportCommandError("Invalid BAUD Rate: %ld", static_cast<long>(rate));
          return -2;
        }
        controller_.Port().SetBaudRate(rate);
        return kHandlerTaken;
      }
      if (takes("BRT")) {
        if (ReadDimBright(text, position, false) < 0) return -2;
        return SendStandaloneFunction(kBright, DimStepsOfPercent(controller_.dimBrightDefault));
      }
      return 0;
    case 'C':
      if (takes("CM11A")) {
        controller_.deviceType = kDeviceCM11A;
        return kHandlerTaken;
      }
      if (takes("CM17A")) {
        controller_.deviceType = kDeviceCM17A;
        return kHandlerTaken;
      }
      return 0;
    case 'D':
      if (takes("DELAY") || takes("DLY")) {
        SkipOptionalEquals(text, position);
        int32_t milliseconds = 0;
        ReadInteger(text, position, milliseconds);
        DelayMilliseconds(milliseconds);
        return kHandlerTaken;
      }
      if (takes("DIM")) {
        if (ReadDimBright(text, position, true) < 0) return -2;
        return SendStandaloneFunction(kDim, DimStepsOfPercent(controller_.dimBrightDefault));
      }
      if (takes("DB")) {
        SkipOptionalEquals(text, position);
        if (position >= text.size()) {
          ReportCommandError("Missing Dim/Bright Value");
          return -2;
        }
        int32_t percent = 0;
        ReadInteger(text, position, percent);
        if (percent < 0 || percent > 100) {
          ReportCommandError("Invalid Dim/Bright[0-100]: %ld", static_cast<long>(percent));
          return -2;
        }
        controller_.dimBrightDefault = static_cast<uint8_t>(percent);
        if (position < text.size() && text[position] == '%') ++position;
        return kHandlerTaken;
      }
      return 0;
    case 'H':
      if (takes("HD")) {
        SkipOptionalEquals(text, position);
        if (position >= text.size()) {
          ReportCommandError("Missing House Code");
          return -2;
        }
        const std::optional<uint8_t> houseCode = HouseCodeOfLetter(text[position]);
        if (!houseCode) {
          ReportCommandError("Invalid House Code[A-P]: %c", text[position]);
          return -2;
        }
        controller_.defaultHouseCode = *houseCode;
        ++position;
        return kHandlerTaken;
      }
      return 0;
    case 'O':
      if (takes("OFF")) return SendStandaloneFunction(kOff, 0);
      if (takes("ON")) return SendStandaloneFunction(kOn, 0);
      return 0;
    case 'W':
      if (takes("WAIT")) {
        SkipOptionalEquals(text, position);
        int32_t microseconds = 0;
        ReadInteger(text, position, microseconds);
        DelayUnlessStopped(controller_.GetClock(), microseconds, stopRequested_);
        return kHandlerTaken;
      }
      return 0;
    default:
      return 0;
  }
}

// [=] [number [%]] after DIM or BRT; the number becomes dimBrightDefault.
int32_t X10CommandLanguage::ReadDimBright(std::string_view text, size_t& position,
                                          bool skipSpaceBeforePercent) {
  SkipOptionalEquals(text, position);
  if (position >= text.size() || !IsDigit(text[position])) return 0;
  int32_t percent = 0;
  ReadInteger(text, position, percent);
  if (percent < 0 || percent > 100) {
    ReportCommandError("Invalid Dim/Bright[0-100]: %ld", static_cast<long>(percent));
    return -2;
  }
  controller_.dimBrightDefault = static_cast<uint8_t>(percent);
  const size_t at = skipSpaceBeforePercent ? SkipSpace(text, position) : position;
  if (at < text.size() && text[at] == '%') position = at + 1;
  return 0;
}

// A function for the current address: the addresses waiting for ON or OFF, else the
// address last switched; AL, ALO and AMO for the current address's house.
int32_t X10CommandLanguage::SendStandaloneFunction(uint8_t function, uint8_t dimSteps) {
  Cm17aMessage& message = controller_.message;
  message.type = kFunctionMessage;
  message.function = function;
  message.dimSteps = dimSteps;
  if (std::optional<uint8_t> house = HouseCodeOfLetter(controller_.currentHouse)) {
    message.houseCode = *house;
  }
  return SendMessage() < 0 ? -2 : kHandlerTaken;
}

int32_t X10CommandLanguage::SendMessage() {
  // A close request ends a line of commands before its next frame, not after all of them:
  // a copy asked to stop (SIGTERM during a long start-up) stops at once.
  if (stopRequested_ && stopRequested_()) {
    ReportError(ErrorCategory::None, "Execution Terminated");
    Fail();
    return -2;
  }
  if (controller_.SendCM17AMessage() != 0) {
    Fail();
    return -2;
  }
  return 0;
}

// n >= 0: from the next millisecond edge, n ms; n < 0: -n ms from the current millisecond.
// At most 59999 ms either way. The clock sleeps through the long part of the wait; a close
// request ends it early.
void X10CommandLanguage::DelayMilliseconds(int32_t milliseconds) {
  Clock& clock = controller_.GetClock();
  const int64_t now = clock.NowMicroseconds();
  int64_t startMillisecond = now / 1000;
  int64_t length = milliseconds;
  if (length >= 0) {
    ++startMillisecond;
  } else {
    length = -length;
  }
  length = std::min(length, kMaxDelayMilliseconds);
  DelayUnlessStopped(clock, (startMillisecond + length) * 1000 - now, stopRequested_);
}

// address-command := [("0" | "1" | "OFF" | "ON")] item [function] { item function }
int32_t X10CommandLanguage::RunX10Command(X10CommandRecord& record, std::string_view text,
                                          size_t& endPosition) {
  ResetCommandRecord(record, controller_);
  endPosition = 0;
  if (text.empty()) return 0;
  const size_t offset = StripListNumber(text);
  const std::string_view body = text.substr(offset);
  record.text = std::string(body);
  OrderTable& table = record.Active();
  auto failed = [&]() {
    endPosition = text.size();
    return -2;
  };

  size_t position = 0;
  if (!body.empty()) {
    if (body[0] == '0' || StartsWithKeyword(body, 0, "OFF")) {
      table.functions[0] = kOff;
      position = body[0] == '0' ? 1 : 3;
    } else if (body[0] == '1' || StartsWithKeyword(body, 0, "ON")) {
      table.functions[0] = kOn;
      position = body[0] == '1' ? 1 : 2;
    }
    position = SkipSpace(body, position);
  }

  size_t used = 0;
  int32_t found = ParseUnitList(record, body.substr(position), used);
  while (true) {
    if (found < 0) return failed();
    position += used;
    const size_t slot = static_cast<size_t>(table.slotCount);
    if (table.functions[slot] == kNoFunction) {
      size_t end = 0;
      const int32_t function = ParseX10Function(record, body.substr(position), end);
      if (function == 0) {
        ReportCommandError("Missing X10 Function: \"%s\"", record.text.c_str());
        Fail();
        return failed();
      }
      if (function < 0) return failed();
      position += end;
      ++table.slotCount;
    } else if (table.slotCount == 0) {
      table.slotCount = 1;
    }
    // "1" or "ON" alone names no item and acts on the current address; an item must name
    // a unit for them.
    if (found > 0 && SwitchesNoUnit(table, slot)) {
      RefuseHouseOnly(record);
      return failed();
    }
    if (table.slotCount >= kOrderSlotCount) break;
    found = ParseUnitList(record, body.substr(position), used);
    if (found == 0) break;
  }

  if (SendSlots(record) < 0) return failed();
  endPosition = offset + position;
  return 0;
}

int32_t X10CommandLanguage::SendSlots(X10CommandRecord& record) {
  const OrderTable& table = record.Active();
  Cm17aMessage& message = controller_.message;
  for (size_t slot = 0; slot < static_cast<size_t>(table.slotCount); ++slot) {
    const uint8_t function = table.functions[slot];
    message.houseCode = table.houseCodes[slot];
    const uint32_t units = table.unitMasks[slot] & kAllUnitsMask;
    if (units != 0 && !IsHouseWideFunction(function)) {
      // X10-code order: 13, 5, 3, 11, 15, 7, 1, 9, 14, 6, 4, 12, 16, 8, 2, 10.
      for (uint8_t code = 0; code < 16; ++code) {
        if ((units >> code & 1u) == 0) continue;
        message.houseCode = table.houseCodes[slot];
        message.type = kAddressMessage;
        message.unitCode = code;
        if (SendMessage() < 0) return -2;
      }
    }
    if (function != kNoFunction) {
      message.houseCode = table.houseCodes[slot];
      message.type = kFunctionMessage;
      message.function = function;
      message.dimSteps = DimStepsOfPercent(table.percents[slot]);
      if (SendMessage() < 0) return -2;
    }
  }
  return 0;
}

// item := group-name | units
int32_t X10CommandLanguage::ParseUnitList(X10CommandRecord& record, std::string_view text,
                                          size_t& endPosition) {
  endPosition = 0;
  OrderTable& table = record.Active();
  if (table.slotCount < 0 || table.slotCount >= kOrderSlotCount) return 0;
  const auto slot = static_cast<size_t>(table.slotCount);
  UnitSelection selection;
  ReportedUnitErrors errors(*this, record);
  const int32_t result = ReadUnitItem(text, endPosition, groups_, selection, errors);
  if (result == 0) return 0;
  // What was read stays in the slot also when the item failed further on.
  FillOrderSlot(table, slot, selection);
  if (selection.house != 0) record.currentHouse = selection.house;
  return result;
}

int32_t X10CommandLanguage::ParseX10Function(X10CommandRecord& record, std::string_view text,
                                             size_t& endPosition) {
  const int32_t slot = std::clamp(record.Active().slotCount, 0, kOrderSlotCount - 1);
  return ParseFunctionInto(record, static_cast<size_t>(slot), text, endPosition);
}

// function := "OFF" | "ON" | "ALO" | "AL" | "AMO" | ("BRT" | "BRIGHT" | "DIM") [=] [n[%]]
int32_t X10CommandLanguage::ParseFunctionInto(X10CommandRecord& record, size_t slot,
                                              std::string_view text, size_t& endPosition) {
  static constexpr std::array<FunctionWord, 5> kSwitches = {{{"OFF", kOff},
                                                             {"ON", kOn},
                                                             {"ALO", kAllLightsOff},
                                                             {"AL", kAllLightsOn},
                                                             {"AMO", kAllUnitsOff}}};
  static constexpr std::array<FunctionWord, 3> kDimmers = {
      {{"BRT", kBright}, {"BRIGHT", kBright}, {"DIM", kDim}}};
  OrderTable& table = record.Active();
  endPosition = 0;
  size_t position = SkipSpace(text, 0);
  for (const FunctionWord& each : kSwitches) {
    if (!StartsWithKeyword(text, position, each.word)) continue;
    table.functions[slot] = each.function;
    endPosition = SkipSpace(text, position + each.word.size());
    return 1;
  }
  for (const FunctionWord& each : kDimmers) {
    if (!StartsWithKeyword(text, position, each.word)) continue;
    position += each.word.size();
    const bool equals = SkipOptionalEquals(text, position);
    if (!equals && (position >= text.size() || !IsDigit(text[position]))) {
      table.percents[slot] = controller_.dimBrightDefault;
    } else {
      int32_t percent = 0;
      if (!ReadInteger(text, position, percent)) {
        ReportCommandError("Missing Dim/Bright[0-100]: \"%s\"", record.text.c_str());
        Fail();
        return -1;
      }
      if (percent < 0 || percent > 100) {
        ReportCommandError("Invalid Dim/Bright[0-100]: %ld: \"%s\"", static_cast<long>(percent),
                           record.text.c_str());
        Fail();
        return -1;
      }
      table.percents[slot] = static_cast<uint8_t>(percent);
      controller_.dimBrightDefault = static_cast<uint8_t>(percent);
      if (position < text.size() && text[position] == '%') ++position;
    }
    table.functions[slot] = each.function;
    endPosition = SkipSpace(text, position);
    return 1;
  }
  return 0;
}

// The items of a definition, one slot each, must share one house. Slots that named no unit
// number at all (a group without items) have no house.
int32_t X10CommandLanguage::RefuseHousesOfDefinition(const X10CommandRecord& record) {
  const OrderTable& table = record.Active();
  std::optional<char> house;
  for (size_t slot = 0; slot < static_cast<size_t>(table.slotCount); ++slot) {
    if (table.unitCounts[slot] == 0) continue;
    const char letter = LetterOfHouseCode(table.houseCodes[slot]);
    if (!house) {
      house = letter;
    } else if (letter != *house) {
      return RefuseHouseChange(record, *house, letter);
    }
  }
  return 0;
}

// definition := name ":" { item } [function]
int32_t X10CommandLanguage::ParseGroupDefinition(bool replace, X10CommandRecord& record,
                                                 std::string_view text, size_t& endPosition,
                                                 GroupTextUse use) {
  record.hasName = false;
  record.text.clear();
  OrderTable& table = record.Active();
  table.slotCount = 0;
  endPosition = 0;
  if (text.empty()) return 0;

  const size_t start = SkipSpace(text, 0);
  record.text = std::string(text.substr(start));
  const size_t colon = text.find(':', start);
  size_t position = colon == std::string_view::npos ? start : SkipSpace(text, colon + 1);

  controller_.groupDefinition = true;
  record.executeFlag = 0;
  for (size_t slot = 0; slot < static_cast<size_t>(kOrderSlotCount); ++slot) {
    table.houseCodes[slot] = 0;
    table.unitCounts[slot] = 0;
    table.unitMasks[slot] = 0;
    table.functions[slot] = kNoFunction;
    table.percents[slot] = controller_.dimBrightDefault;
  }
  auto failed = [&]() {
    controller_.groupDefinition = false;
    endPosition = text.size();
    return -2;
  };

  while (table.slotCount < kOrderSlotCount) {
    size_t used = 0;
    const int32_t found = ParseUnitList(record, text.substr(position), used);
    if (found < 0) return failed();
    if (found == 0) break;
    position += used;
    ++table.slotCount;
  }

  int32_t function = 0;
  size_t functionEnd = 0;
  if (use == GroupTextUse::kDefineOrExecute) {
    function = ParseFunctionInto(record, 0, text.substr(position), functionEnd);
    if (function < 0) return failed();
    // A group is switched as one item of one house: items of two houses ("Yard: Porch
    // Lab" with Porch on A and Lab on C) would make every later use fail. Stored groups
    // are written as they are, so saving never drops one.
    if (function == 0 && RefuseHousesOfDefinition(record) < 0) return failed();
  } else if (use == GroupTextUse::kCheck && RefuseHousesOfDefinition(record) < 0) {
    return failed();
  }
  controller_.groupDefinition = false;

  if (function > 0) {
    position += functionEnd;
    record.executeFlag = 'E';
    for (size_t slot = 1; slot < static_cast<size_t>(table.slotCount); ++slot) {
      table.functions[slot] = table.functions[0];
    }
    for (size_t slot = 0; slot < static_cast<size_t>(table.slotCount); ++slot) {
      if (SwitchesNoUnit(table, slot)) {
        RefuseHouseOnly(record);
        return failed();
      }
    }
    if (SendSlots(record) < 0) return failed();
    endPosition = position;
    return 0;
  }

  std::string_view definition = text.substr(start, position - start);
  if (definition.size() >= kMaxCommandTextLength) definition = {};
  record.text = std::string(TrimRight(definition));
  // A definition needs a name: a blank one before the colon would be a prefix of every
  // command and take them all over.
  record.hasName = !record.text.empty() && !Trim(GroupNameOf(record.text)).empty();
  if (replace && record.hasName && use == GroupTextUse::kDefineOrExecute) {
    // Only the group of this very name: lookups by prefix would take "Front Porch" for
    // "Front Porch Light".
    groups_.RemoveGroupNamed(GroupNameOf(record.text));
  }
  endPosition = position;
  return 0;
}

}  // namespace vantrel
