#include "cm17a/cm17a_signalling.h"

#include <algorithm>
#include <memory>

#include "support/realtime_thread.h"

namespace vantrel {
namespace {

// An edge this much later than the usual cost of a line change moves the rest of the frame.
constexpr int64_t kLateEdgeMicroseconds = kHalfBitToleranceMicroseconds / 2;

VANTREL_SEND_PATH bool SetDtr(SerialDevice* device, bool on) {
  return device == nullptr || device->SetDtr(on);
}

VANTREL_SEND_PATH bool SetRts(SerialDevice* device, bool on) {
  return device == nullptr || device->SetRts(on);
}

// The edges of one byte or frame: edge n is due n half-bits after the first.
class EdgeTimer {
 public:
  explicit EdgeTimer(Clock& clock) : clock_(clock), origin_(clock.NowMicroseconds()) {}

  VANTREL_SEND_PATH void WaitForEdge(int64_t edge) {
    clock_.WaitUntilMicroseconds(origin_ + edge * kHalfBitMicroseconds);
  }

  // After edge `edge` went out: measures the half-bit it ended, and when it came late, moves
  // the later edges by as much, so that the next half-bit keeps its length.
  VANTREL_SEND_PATH void EdgeDone(int64_t edge) {
    const int64_t now = clock_.NowMicroseconds();
    const int64_t lateness = now - (origin_ + edge * kHalfBitMicroseconds);
    // The least lateness seen is what a line change costs on this port.
    if (edge == 0 || lateness < usualLateness_) usualLateness_ = lateness;
    if (edge > 0) {
      const int64_t halfBit = now - lastEdge_;
      if (halfBit < kHalfBitMicroseconds - kHalfBitToleranceMicroseconds ||
          halfBit > kHalfBitMicroseconds + kHalfBitToleranceMicroseconds)
        ++sent_.disturbedHalfBits;
      sent_.longestHalfBitMicroseconds = std::max(sent_.longestHalfBitMicroseconds, halfBit);
    }
    if (lateness - usualLateness_ > kLateEdgeMicroseconds) origin_ += lateness - usualLateness_;
    lastEdge_ = now;
  }

  const SentFrame& Measured() const { return sent_; }

 private:
  Clock& clock_;
  int64_t origin_;
  int64_t usualLateness_ = 0;
  int64_t lastEdge_ = 0;
  SentFrame sent_;
};

// Clocks out the eight bits of `byte` as edges `edge` onwards (two per bit).
VANTREL_SEND_PATH bool ClockByte(SerialDevice* device, EdgeTimer& timer, uint8_t byte,
                                 int64_t& edge) {
  for (unsigned mask = 0x80; mask != 0; mask >>= 1) {
    const bool one = (byte & mask) != 0;
    timer.WaitForEdge(edge);
    if (!(one ? SetDtr(device, false) : SetRts(device, false))) return false;
    timer.EdgeDone(edge++);
    timer.WaitForEdge(edge);
    if (!(one ? SetDtr(device, true) : SetRts(device, true))) return false;
    timer.EdgeDone(edge++);
  }
  return true;
}

}  // namespace

VANTREL_SEND_PATH bool SendCM17AByte(SerialDevice* device, Clock& clock, uint8_t byte) {
  const std::unique_ptr<ClockStretch> stretch = clock.BeginPreciseStretch();
  EdgeTimer timer(clock);
  int64_t edge = 0;
  if (!ClockByte(device, timer, byte, edge)) return false;
  timer.WaitForEdge(edge);  // the last bit's high half
  return true;
}

VANTREL_SEND_PATH std::optional<SentFrame> SendCm17aFrame(SerialDevice* device, Clock& clock,
                                                          const Cm17aFrame& frame,
                                                          int64_t pauseMicroseconds) {
  const int64_t start = clock.NowMicroseconds();
  SentFrame sent;
  {
    const std::unique_ptr<ClockStretch> stretch = clock.BeginPreciseStretch();
    EdgeTimer timer(clock);
    int64_t edge = 0;
    for (uint8_t byte : frame) {
      if (!ClockByte(device, timer, byte, edge)) return std::nullopt;
    }
    timer.WaitForEdge(edge);
    sent = timer.Measured();
  }
  clock.DelayMicroseconds(pauseMicroseconds);
  sent.milliseconds = static_cast<int32_t>((clock.NowMicroseconds() - start) / 1000);
  return sent;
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
