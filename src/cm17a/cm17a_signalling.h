// What goes on the CM17A's two lines. The device has no data connection: it is powered by
// DTR and RTS together and clocked by dropping one of them for half a bit. A 1 drops DTR,
// a 0 drops RTS; both lines down removes its power and resets it.
//
// Every function takes the open device, or null to make the same waits without touching
// any line (so a frame takes the same time whatever the port), and returns false when the
// port refused a line change; it then stops at once.
//
// The edges of a byte or frame fall on deadlines counted from its start, so the small
// lateness of each wait does not add up along 40 bits, and the whole run is one precise
// stretch of the clock. The sender reads the clock after each line change: an edge that came
// late (the thread lost its core) moves the rest of the frame by as much, so that no later
// half-bit is cut short, and a low pulse or gap outside what a receiver takes
// (kHalfBitMicroseconds +- kHalfBitToleranceMicroseconds) is counted. A frame is never sent
// again: DIM and BRT would act twice.
#pragma once

#include <cstdint>
#include <optional>

#include "cm17a/cm17a_frame.h"
#include "serial/serial_device.h"
#include "support/clock.h"

namespace vantrel {

// One line low, then both lines high: each half of a bit.
inline constexpr int64_t kHalfBitMicroseconds = 500;
inline constexpr int64_t kPowerUpSettleMicroseconds = 25'000;
inline constexpr int64_t kPowerDownMicroseconds = 500;
// A receiver takes a low pulse or a gap between bits of 400-600 us.
inline constexpr int64_t kHalfBitToleranceMicroseconds = 100;

// A frame that went out, as its sender saw it.
struct SentFrame {
  // From before the first byte to after the pause.
  int32_t milliseconds = 0;
  // Low pulses and gaps between bits that lasted too long or too short, as the sender
  // measured its own edges.
  int32_t disturbedHalfBits = 0;
  int64_t longestHalfBitMicroseconds = 0;

  bool Disturbed() const { return disturbedHalfBits > 0; }
};

// Clocks one byte out, most significant bit first: 8 ms.
bool SendCM17AByte(SerialDevice* device, Clock& clock, uint8_t byte);

// Sends the five bytes, then waits `pauseMicroseconds`. Nothing when a line change failed.
std::optional<SentFrame> SendCm17aFrame(SerialDevice* device, Clock& clock, const Cm17aFrame& frame,
                                        int64_t pauseMicroseconds);

// DTR up, RTS up, then 25 ms for the transmitter to wake.
bool PowerUpCm17a(SerialDevice* device, Clock& clock);
// DTR down, RTS down, then 0.5 ms.
bool PowerDownCm17a(SerialDevice* device, Clock& clock);
// DTR down, RTS down without waiting: the state right after the port is opened.
bool ResetCm17a(SerialDevice* device);

}  // namespace vantrel
