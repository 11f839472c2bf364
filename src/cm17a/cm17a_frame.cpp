/*
 * Builds the five-byte CM17A frames for one unit's ON or OFF and for the house-wide and dimmer
 * functions, and gives the pause the transmitter needs after each. A house letter picks a house
 * byte from a table. Unit frames may add a bit to that house byte and take their command byte from
 * a second table. House frames use a fixed command byte per function. Every encoder returns
 * nothing for input it cannot encode, and Frame puts the fixed header and footer around the two
 * bytes that vary.
 */
#include "cm17a/cm17a_frame.h"

#include "cm17a/x10_codes.h"

namespace vantrel {
namespace {

// Indexed by letter 'a'..'p'.
constexpr std::array<uint8_t, 16> kHouseBytes = {0x60, 0x70, 0x40, 0x50, 0x80, 0x90, 0xA0, 0xB0,
                                                 0xE0, 0xF0, 0xC0, 0xD0, 0x00, 0x10, 0x20, 0x30};
// Indexed by (unit - 1) % 8; units 9..16 add kUpperUnitsBit to the house byte instead.
constexpr std::array<uint8_t, 8> kUnitBytes = {0x00, 0x10, 0x08, 0x18, 0x40, 0x50, 0x48, 0x58};
constexpr uint8_t kUpperUnitsBit = 0x04;
constexpr uint8_t kOffBit = 0x20;

constexpr int64_t kUnitPause = 650'000;
constexpr int64_t kHouseWidePause = 500'000;
constexpr int64_t kDimmerPause = 350'000;

Cm17aFrame Frame(uint8_t houseByte, uint8_t commandByte) {
  return {kFrameHeaderFirst, kFrameHeaderSecond, houseByte, commandByte, kFrameFooter};
}

}  // namespace

std::optional<uint8_t> Cm17aHouseByte(char houseLetter) {
  if (!IsHouseLetter(houseLetter)) return std::nullopt;
  // Lower-case letters count from 'a' and upper-case from 'A', so 'c' and 'C' both give index 2.
  // Indexing the 16-entry table relies on the IsHouseLetter check above.
  const int index = houseLetter >= 'a' ? houseLetter - 'a' : houseLetter - 'A';
  return kHouseBytes[static_cast<size_t>(index)];
}

std::optional<Cm17aFrame> EncodeUnitFrame(char houseLetter, int unit, bool on) {
  std::optional<uint8_t> houseByte = Cm17aHouseByte(houseLetter);
  if (!houseByte || unit < 1 || unit > 16) return std::nullopt;
  // Units 9..16 reuse the command bytes of units 1..8 and are told apart by this bit in the house
  // byte. For unit 10, the bit is set and the command byte is table entry (10-1)%8 = 1.
  if (unit > 8) *houseByte |= kUpperUnitsBit;
  uint8_t commandByte = kUnitBytes[static_cast<size_t>((unit - 1) % 8)];
  // OFF is the unit's ON command byte with kOffBit added.
  if (!on) commandByte |= kOffBit;
  return Frame(*houseByte, commandByte);
}

std::optional<Cm17aFrame> EncodeHouseFrame(char houseLetter, uint8_t function) {
  std::optional<uint8_t> houseByte = Cm17aHouseByte(houseLetter);
  if (!houseByte) return std::nullopt;
  switch (function) {
    case kAllUnitsOff:
      return Frame(*houseByte, 0x80);
    case kAllLightsOn:
      return Frame(*houseByte, 0x90);
    case kAllLightsOff:
      return Frame(*houseByte, 0xA0);
    case kBright:
      return Frame(*houseByte, 0x88);
    case kDim:
      return Frame(*houseByte, 0x98);
    // kOn and kOff also end here, because they need a unit and go through EncodeUnitFrame.
    default:
      return std::nullopt;
  }
}

int64_t PauseAfterFrameMicroseconds(uint8_t function) {
  switch (function) {
    case kOn:
    case kOff:
      return kUnitPause;
    case kAllUnitsOff:
    case kAllLightsOn:
    case kAllLightsOff:
      return kHouseWidePause;
    case kDim:
    case kBright:
      return kDimmerPause;
    // Functions without a frame get 0, so the caller's pause is no wait at all.
    default:
      return 0;
  }
}

}  // namespace vantrel
