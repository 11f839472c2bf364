#include "cm17a/cm17a_signalling.h"

namespace vantrel {
namespace {

bool SetDtr(SerialDevice* device, bool on) {
  return device == nullptr || device->SetDtr(on);
}

bool SetRts(SerialDevice* device, bool on) {
  return device == nullptr || device->SetRts(on);
}

}  // namespace

bool SendCM17AByte(SerialDevice* device, Clock& clock, uint8_t byte) {
  for (unsigned mask = 0x80; mask != 0; mask >>= 1) {
    if ((byte & mask) != 0) {
      if (!SetDtr(device, false)) return false;
      clock.DelayMicroseconds(kHalfBitMicroseconds);
      if (!SetDtr(device, true)) return false;
    } else {
      if (!SetRts(device, false)) return false;
      clock.DelayMicroseconds(kHalfBitMicroseconds);
      if (!SetRts(device, true)) return false;
    }
    clock.DelayMicroseconds(kHalfBitMicroseconds);
  }
  return true;
}

std::optional<int32_t> SendCm17aFrame(SerialDevice* device, Clock& clock, const Cm17aFrame& frame,
                                      int64_t pauseMicroseconds) {
  const int64_t start = clock.NowMicroseconds();
  for (uint8_t byte : frame) {
    if (!SendCM17AByte(device, clock, byte)) return std::nullopt;
  }
  clock.DelayMicroseconds(pauseMicroseconds);
  return static_cast<int32_t>((clock.NowMicroseconds() - start) / 1000);
}

bool PowerUpCm17a(SerialDevice* device, Clock& clock) {
  if (!SetDtr(device, true) || !SetRts(device, true)) return false;
  clock.DelayMicroseconds(kPowerUpSettleMicroseconds);
  return true;
}

bool PowerDownCm17a(SerialDevice* device, Clock& clock) {
  if (!SetDtr(device, false) || !SetRts(device, false)) return false;
  clock.DelayMicroseconds(kPowerDownMicroseconds);
  return true;
}

bool ResetCm17a(SerialDevice* device) {
  return SetDtr(device, false) && SetRts(device, false);
}

}  // namespace vantrel
