/*
 * Converts house letters, unit numbers and house code bytes to and from X10 4-bit codes through
 * the header's two tables, and names function codes.
 */
#include "cm17a/x10_codes.h"

namespace vantrel {

bool IsHouseLetter(char c) {
  return (c >= 'A' && c <= 'P') || (c >= 'a' && c <= 'p');
}

std::optional<uint8_t> HouseCodeOfLetter(char letter) {
  if (!IsHouseLetter(letter)) return std::nullopt;
  // 'A' or 'a' is index 1; e.g. 'B' gives index 2, code 14, byte 0xE0.
  const int index = (letter >= 'a' ? letter - 'a' : letter - 'A') + 1;
  return static_cast<uint8_t>(kX10CodeOf[static_cast<size_t>(index)] << 4);
}

char LetterOfHouseCode(uint8_t houseCode) {
  // 0xE0 >> 4 is 14, kNumberOfX10Code[14] is 2, giving 'B'.
  return static_cast<char>('A' + kNumberOfX10Code[houseCode >> 4] - 1);
}

uint8_t UnitCodeOfUnit(int unit) {
  // Units outside 1-16 yield 0.
  return unit >= 1 && unit <= 16 ? kX10CodeOf[static_cast<size_t>(unit)] : 0;
}

int UnitOfUnitCode(uint8_t unitCode) {
  return kNumberOfX10Code[unitCode & 0x0F];
}

std::string_view FunctionName(uint8_t function) {
  static constexpr std::array<std::string_view, 16> kNames = {
      "AMO",      "AL",       "ON",       "OFF",      "DIM",     "BRT", "ALO", "EC",
      "HAIL_REQ", "HAIL_ACK", "PSETDIM1", "PSETDIM2", "ED_XFER", "S",   "SO",  "SR"};
  // Function codes 16 and above get an empty name.
  return function < kNames.size() ? kNames[function] : std::string_view{};
}

bool IsHouseWideFunction(uint8_t function) {
  return function == kAllUnitsOff || function == kAllLightsOn || function == kAllLightsOff;
}

}  // namespace vantrel
