// A CM17A made of software, for `--simulate` and as the tests' oracle. It sees only what a
// real transmitter sees: DTR and RTS going up and down, each change stamped with the time
// of the clock it is given. From that alone it decides when it is powered, reads bits the
// way the device clocks them in, assembles 40-bit frames, checks their header, footer and
// pulse timing, and reads house, unit and function from the RF code. It shares no table
// with the encoder, so an encoder fault shows up as a wrong or unknown frame here.
//
// Line rules, as the device behaves:
//   both lines up (after both were down)   power up
//   DTR drops while RTS stays up           the start of a 1; DTR rising again clocks it in
//   RTS drops while DTR stays up           the start of a 0; RTS rising again clocks it in
//   both lines down                        power lost: the device resets, a partial frame
//                                          is lost
// A port that has just been opened has both lines down; closing it drops both.
//
// Timing check: every low pulse, and every high gap between two bits of a frame, should
// last 500 us; anything outside 400..600 us (kPulseToleranceMicroseconds) is reported
// with the frame, followed by how many frames so far had such faults ("disturbed frames: 2
// of 9"). The frame is still decoded, as a forgiving receiver would.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "cm17a/cm17a_frame.h"
#include "serial/com_port_list.h"
#include "serial/serial_device.h"
#include "support/clock.h"

namespace vantrel {

inline constexpr int64_t kNominalPulseMicroseconds = 500;
inline constexpr int64_t kPulseToleranceMicroseconds = 100;
inline constexpr int kFrameBits = 40;

enum class SimulatedLine : uint8_t { kDtr, kRts };

// One call that set or cleared a line, whether or not it changed the level.
struct SimulatedLineChange {
  int64_t timeMicroseconds = 0;
  SimulatedLine line = SimulatedLine::kDtr;
  bool high = false;
  bool operator==(const SimulatedLineChange&) const = default;
};

// One bit as it arrived: the line that dropped, when, for how long, and how long both
// lines had been up before it (0 for the first bit of a frame).
struct RfPulse {
  SimulatedLine line = SimulatedLine::kDtr;
  int64_t startMicroseconds = 0;
  int64_t lowMicroseconds = 0;
  int64_t highBeforeMicroseconds = 0;
};

struct DecodedRfFrame {
  int64_t startMicroseconds = 0;  // the first bit's line drop
  int64_t endMicroseconds = 0;    // the last bit's line rise
  Cm17aFrame bytes{};
  std::array<RfPulse, kFrameBits> pulses{};
  bool headerOk = false;
  bool footerOk = false;
  bool timingOk = false;
  bool codeKnown = false;  // house, unit and function were read from a known RF code
  char house = 0;          // 'A'..'P'
  int unit = 0;            // 1..16 for ON and OFF, 0 for house-wide and dimmer frames
  uint8_t function = 0;    // X10 function code (kOn, kDim, ...)
  std::string command;     // "A1 ON", "B DIM"; empty when the code is unknown
  std::vector<std::string> problems;

  bool Valid() const { return headerOk && footerOk && timingOk && codeKnown; }
};

enum class SimulatedEventKind : uint8_t {
  kOpened,
  kClosed,
  kPoweredUp,
  kPoweredDown,      // both lines down while powered: power lost, device reset
  kFrame,            // `frameIndex` into Frames()
  kIncompleteFrame,  // power lost after `bits` bits of a frame
};

struct SimulatedEvent {
  SimulatedEventKind kind = SimulatedEventKind::kOpened;
  int64_t timeMicroseconds = 0;
  size_t frameIndex = 0;
  int bits = 0;
};

class SimulatedCm17a {
 public:
  // Each decoded frame is printed to `out` as one line, e.g.
  // "CM17A RF frame: D5 AA 60 00 AD  A1 ON".
  SimulatedCm17a(Clock& clock, std::ostream& out);
  SimulatedCm17a(const SimulatedCm17a&) = delete;
  SimulatedCm17a& operator=(const SimulatedCm17a&) = delete;

  // The port side. False from Connect when it is already connected (ports are exclusive),
  // from SetLine when a line fault is set.
  bool Connect();
  void Disconnect();
  bool SetLine(SimulatedLine line, bool high);
  bool Connected() const;
  bool Powered() const;

  // Faults of the port in front of the device: line changes refused (an unplugged adapter),
  // or a close the system refuses.
  void SetLineFault(bool on);
  void SetCloseFault(bool on);
  bool CloseFault() const;

  // What the device saw, oldest first.
  std::vector<DecodedRfFrame> Frames() const;
  std::vector<SimulatedEvent> Events() const;
  std::vector<SimulatedLineChange> LineChanges() const;
  void ClearRecords();

 private:
  void LevelsChangedLocked(SimulatedLine line, int64_t now);
  void LosePowerLocked(int64_t now);
  void FinishFrameLocked();

  Clock& clock_;
  std::ostream& out_;
  mutable std::mutex mutex_;
  bool connected_ = false;
  bool dtr_ = false;
  bool rts_ = false;
  bool powered_ = false;
  bool lineFault_ = false;
  bool closeFault_ = false;
  bool pulseOpen_ = false;
  int64_t lastRise_ = 0;
  std::vector<RfPulse> bits_;
  int64_t framesRead_ = 0;  // since the device was made or its records cleared
  int64_t disturbedFrames_ = 0;
  std::vector<DecodedRfFrame> frames_;
  std::vector<SimulatedEvent> events_;
  std::vector<SimulatedLineChange> lineChanges_;
};

// Hands out the simulated CM17A for kSimulatedPortPath, to one holder at a time; other
// paths fail (RoutingDeviceOpener sends them elsewhere). The device must outlive the opener
// and every port it handed out.
class SimulatedCm17aOpener final : public DeviceOpener {
 public:
  explicit SimulatedCm17aOpener(SimulatedCm17a& device);
  std::unique_ptr<SerialDevice> Open(const std::string& path, std::string& error) override;

 private:
  SimulatedCm17a& device_;
};

// "D5 AA 60 00 AD  A1 ON", as the simulated device prints a frame after its prefix.
std::string DescribeRfFrame(const DecodedRfFrame& frame);

}  // namespace vantrel
