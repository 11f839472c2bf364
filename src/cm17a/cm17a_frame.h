// The CM17A's RF frame: five bytes, sent most significant bit first. Two header bytes, a
// house byte, a command byte and a footer; after each frame the transmitter needs a pause
// whose length depends on the function before it can take the next one.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace vantrel {

inline constexpr uint8_t kFrameHeaderFirst = 0xD5;
inline constexpr uint8_t kFrameHeaderSecond = 0xAA;
inline constexpr uint8_t kFrameFooter = 0xAD;
inline constexpr size_t kFrameBytes = 5;

using Cm17aFrame = std::array<uint8_t, kFrameBytes>;

// The RF house byte of a house letter 'A'..'P' (either case); nothing for other letters.
std::optional<uint8_t> Cm17aHouseByte(char houseLetter);

// ON or OFF for one unit 1..16 of a house. Nothing for a bad letter or unit.
std::optional<Cm17aFrame> EncodeUnitFrame(char houseLetter, int unit, bool on);
// A house-wide or dimmer frame: AMO, AL, ALO, DIM, BRT. Nothing for other functions.
std::optional<Cm17aFrame> EncodeHouseFrame(char houseLetter, uint8_t function);

// Microseconds the transmitter needs after a frame of `function`; 0 for functions that
// have no frame.
int64_t PauseAfterFrameMicroseconds(uint8_t function);

}  // namespace vantrel
