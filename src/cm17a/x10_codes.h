// X10 house letters, unit numbers and functions with their 4-bit codes and display names.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace vantrel {

// X10 function codes.
enum X10Function : uint8_t {
  kAllUnitsOff = 0,  // "AMO"
  kAllLightsOn = 1,  // "AL"
  kOn = 2,
  kOff = 3,
  kDim = 4,
  kBright = 5,
  kAllLightsOff = 6,  // "ALO"
  kNoFunction = 255,
};

// X10 code of house letter index / unit number 1..16 (A/1 = 6, B/2 = 14, ...).
inline constexpr std::array<uint8_t, 17> kX10CodeOf = {0, 6,  14, 2,  10, 1, 9, 5, 13,
                                                       7, 15, 3,  11, 0,  8, 4, 12};
// Letter index / unit number of X10 code 0..15.
inline constexpr std::array<uint8_t, 16> kNumberOfX10Code = {13, 5, 3, 11, 15, 7, 1, 9,
                                                             14, 6, 4, 12, 16, 8, 2, 10};

// 'A'..'P' in either case -> the house code byte (X10 code in the high four bits).
std::optional<uint8_t> HouseCodeOfLetter(char letter);
// House code byte -> 'A'..'P' (from the high four bits).
char LetterOfHouseCode(uint8_t houseCode);
// Unit 1..16 -> X10 unit code; X10 unit code -> unit 1..16.
uint8_t UnitCodeOfUnit(int unit);
int UnitOfUnitCode(uint8_t unitCode);
bool IsHouseLetter(char c);  // A-P, either case

// "AMO", "AL", "ON", ... "SR"; empty for codes without a name.
std::string_view FunctionName(uint8_t function);
bool IsHouseWideFunction(uint8_t function);  // AMO, AL, ALO

// Dim percent 0..100 -> dim steps 0..22, and the percent shown for a number of steps.
inline constexpr uint8_t DimStepsOfPercent(int percent) {
  return static_cast<uint8_t>((percent * 22 + 50) / 100);
}
inline constexpr int ShownPercentOfDimSteps(int steps) {
  return steps * 100 / 22;
}

}  // namespace vantrel
