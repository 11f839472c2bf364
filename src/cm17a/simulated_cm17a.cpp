/*
 * Plays the part of a CM17A receiving RF frames over the DTR and RTS lines of a serial port.
 * SimulatedCm17aOpener hands out a SimulatedCm17aPort whose SetDtr and SetRts calls go to SetLine.
 * SetLine records each call and, on a real level change, LevelsChangedLocked decides power-up,
 * power loss, bit starts and bit ends. After 40 bits, FinishFrameLocked packs them into five
 * bytes, checks header, footer, RF code and timing, prints one line and keeps the frame. All state
 * sits behind one mutex, and the methods named Locked expect it to be held already.
 */
#include "cm17a/simulated_cm17a.h"

#include <cstdio>
#include <utility>

#include "cm17a/x10_codes.h"

namespace vantrel {
namespace {

// The records serve tests and checks; a resident simulated device keeps only the newest
// ones, so a run of days does not grow without end.
constexpr size_t kMaxRecords = 100'000;

// When the vector is full, the older half is dropped in one erase, so a record list never exceeds
// 100,000 entries and trimming happens once per 50,000 new records.
template <typename T>
void Keep(std::vector<T>& records, T record) {
  if (records.size() >= kMaxRecords)
    records.erase(records.begin(), records.begin() + kMaxRecords / 2);
  records.push_back(std::move(record));
}

// The receiver's reading of the RF code. House: the high nibble of the third byte.
constexpr char kHouseOfNibble[] = "MNOPCDABEFGHKLIJ";
// Third byte, low nibble: 0x04 selects units 9..16; the other bits are never set.
constexpr uint8_t kUpperUnitsFlag = 0x04;
// Any of these bits makes the house byte unknown, before the command byte is looked at.
constexpr uint8_t kHouseByteUnusedBits = 0x0B;
// Fourth byte: with 0x80 clear it switches one unit; 0x20 means off, and the unit within
// its group of eight is 0x10 -> +1, 0x08 -> +2, 0x40 -> +4. Bits 0x07 are never set.
constexpr uint8_t kHouseCommandFlag = 0x80;
constexpr uint8_t kOffFlag = 0x20;
constexpr uint8_t kUnitCommandUnusedBits = 0x07;

struct HouseCommand {
  uint8_t code;
  uint8_t function;
};
constexpr std::array<HouseCommand, 5> kHouseCommands = {{
    {0x80, kAllUnitsOff},
    {0x90, kAllLightsOn},
    {0xA0, kAllLightsOff},
    {0x88, kBright},
    {0x98, kDim},
}};

// The range is 400 to 600 microseconds, inclusive: a 600 us pulse passes and a 601 us pulse fails.
constexpr int64_t kShortestPulse = kNominalPulseMicroseconds - kPulseToleranceMicroseconds;
constexpr int64_t kLongestPulse = kNominalPulseMicroseconds + kPulseToleranceMicroseconds;
// Only this many timing faults are described one by one; the rest are counted in a single problem.
constexpr int kTimingFaultsNamed = 3;

std::string Format(const char* format, auto... args) {
  // snprintf cuts longer texts to 95 characters.
  char text[96];
  std::snprintf(text, sizeof text, format, args...);
  return text;
}

void ReadRfCode(DecodedRfFrame& frame) {
  const uint8_t houseByte = frame.bytes[2];
  const uint8_t command = frame.bytes[3];
  // The house letter is read before the checks, so house can be set while codeKnown stays false.
  frame.house = kHouseOfNibble[houseByte >> 4];
  const bool upperUnits = (houseByte & kUpperUnitsFlag) != 0;
  if ((houseByte & kHouseByteUnusedBits) != 0) {
    frame.problems.push_back(Format("unknown house byte %02X", houseByte));
    return;
  }
  if ((command & kHouseCommandFlag) != 0) {
    const HouseCommand* found = nullptr;
    for (const HouseCommand& known : kHouseCommands) {
      if (known.code == command) found = &known;
    }
    // A house-wide command combined with the upper-units flag is refused as unknown.
    if (found == nullptr || upperUnits) {
      frame.problems.push_back(Format("unknown command %02X %02X", houseByte, command));
      return;
    }
    frame.function = found->function;
    frame.command = std::string(1, frame.house) + " " + std::string(FunctionName(frame.function));
  } else {
    if ((command & kUnitCommandUnusedBits) != 0) {
      frame.problems.push_back(Format("unknown command %02X %02X", houseByte, command));
      return;
    }
    // Example: command 0x18 with the flag clear gives 1 + 1 + 2 = unit 4. With the upper-units
    // flag set, it is unit 12.
    frame.unit = 1 + ((command & 0x10) != 0 ? 1 : 0) + ((command & 0x08) != 0 ? 2 : 0) +
                 ((command & 0x40) != 0 ? 4 : 0) + (upperUnits ? 8 : 0);
    frame.function = (command & kOffFlag) != 0 ? kOff : kOn;
    frame.command = Format("%c%d %s", frame.house, frame.unit, (command & kOffFlag) ? "OFF" : "ON");
  }
  frame.codeKnown = true;
}

void CheckTiming(DecodedRfFrame& frame) {
  int faults = 0;
  for (size_t i = 0; i < frame.pulses.size(); ++i) {
    const RfPulse& pulse = frame.pulses[i];
    const int bit = static_cast<int>(i) + 1;
    if (pulse.lowMicroseconds < kShortestPulse || pulse.lowMicroseconds > kLongestPulse) {
      if (++faults <= kTimingFaultsNamed)
        frame.problems.push_back(
            Format("bit %d low %lld us", bit, static_cast<long long>(pulse.lowMicroseconds)));
    }
    // The first bit has no gap before it (its highBeforeMicroseconds is 0), so only bits 2 to 40
    // have their gap checked.
    if (i > 0 && (pulse.highBeforeMicroseconds < kShortestPulse ||
                  pulse.highBeforeMicroseconds > kLongestPulse)) {
      if (++faults <= kTimingFaultsNamed)
        frame.problems.push_back(Format("bit %d after %lld us high", bit,
                                        static_cast<long long>(pulse.highBeforeMicroseconds)));
    }
  }
  // Example: five faults give three named problems and then "2 more timing faults".
  if (faults > kTimingFaultsNamed)
    frame.problems.push_back(Format("%d more timing faults", faults - kTimingFaultsNamed));
  frame.timingOk = faults == 0;
}

// The port a SerialPort holds while the simulated device is open.
class SimulatedCm17aPort final : public SerialDevice {
 public:
  explicit SimulatedCm17aPort(SimulatedCm17a& device) : device_(device) {}
  // A port dropped without Close still disconnects, which drops power and reports any partial
  // frame.
  ~SimulatedCm17aPort() override {
    if (open_) device_.Disconnect();
  }

  bool SetDtr(bool on) override { return open_ && device_.SetLine(SimulatedLine::kDtr, on); }
  bool SetRts(bool on) override { return open_ && device_.SetLine(SimulatedLine::kRts, on); }
  bool Close() override {
    if (!open_) return true;
    // With a close fault, the port stays open and connected, so a later Close or the destructor
    // can still release it.
    if (device_.CloseFault()) return false;
    device_.Disconnect();
    open_ = false;
    return true;
  }

 private:
  SimulatedCm17a& device_;
  bool open_ = true;
};

}  // namespace

std::string DescribeRfFrame(const DecodedRfFrame& frame) {
  std::string text;
  for (uint8_t byte : frame.bytes) {
    if (!text.empty()) text += ' ';
    text += Format("%02X", byte);
  }
  text += "  ";
  text += frame.codeKnown ? frame.command : "?";
  if (!frame.problems.empty()) {
    text += "  [";
    for (size_t i = 0; i < frame.problems.size(); ++i) {
      if (i > 0) text += "; ";
      text += frame.problems[i];
    }
    text += ']';
  }
  return text;
}

SimulatedCm17a::SimulatedCm17a(Clock& clock, std::ostream& out) : clock_(clock), out_(out) {}

bool SimulatedCm17a::Connect() {
  std::lock_guard lock(mutex_);
  if (connected_) return false;
  connected_ = true;
  // A newly opened port starts with both lines down, so power needs both lines raised.
  dtr_ = false;
  rts_ = false;
  Keep(events_, {SimulatedEventKind::kOpened, clock_.NowMicroseconds()});
  return true;
}

void SimulatedCm17a::Disconnect() {
  std::lock_guard lock(mutex_);
  if (!connected_) return;
  const int64_t now = clock_.NowMicroseconds();
  dtr_ = false;
  rts_ = false;
  // Closing while powered loses power as the dropped lines would, reporting any partial frame
  // first.
  if (powered_) LosePowerLocked(now);
  connected_ = false;
  Keep(events_, {SimulatedEventKind::kClosed, now});
}

bool SimulatedCm17a::SetLine(SimulatedLine line, bool high) {
  std::lock_guard lock(mutex_);
  if (!connected_ || lineFault_) return false;
  const int64_t now = clock_.NowMicroseconds();
  // The call is recorded before the level check, so calls that repeat the current level also
  // appear in LineChanges.
  Keep(lineChanges_, {now, line, high});
  bool& level = line == SimulatedLine::kDtr ? dtr_ : rts_;
  if (level == high) return true;
  level = high;
  LevelsChangedLocked(line, now);
  return true;
}

void SimulatedCm17a::LevelsChangedLocked(SimulatedLine line, int64_t now) {
  if (!powered_) {
    // Unpowered, only both lines being high matters; dropping a single line does nothing until
    // power is up.
    if (dtr_ && rts_) {
      powered_ = true;
      pulseOpen_ = false;
      bits_.clear();
      Keep(events_, {SimulatedEventKind::kPoweredUp, now});
    }
    return;
  }
  if (!dtr_ && !rts_) {
    LosePowerLocked(now);
    return;
  }
  if (dtr_ && rts_) {
    // The low line came back: one bit is clocked in.
    if (!pulseOpen_) return;
    pulseOpen_ = false;
    RfPulse& pulse = bits_.back();
    pulse.lowMicroseconds = now - pulse.startMicroseconds;
    lastRise_ = now;
    // The fortieth clocked bit completes the frame at once, without waiting for further line
    // changes.
    if (static_cast<int>(bits_.size()) == kFrameBits) FinishFrameLocked();
    return;
  }
  // One line dropped while both were up: a bit begins.
  RfPulse pulse;
  pulse.line = line;
  pulse.startMicroseconds = now;
  // lastRise_ is the previous bit's end, so this measures the high gap between bits. For a frame's
  // first bit the gap is 0, even though lastRise_ persists from an earlier frame.
  pulse.highBeforeMicroseconds = bits_.empty() ? 0 : now - lastRise_;
  bits_.push_back(pulse);
  pulseOpen_ = true;
}

void SimulatedCm17a::LosePowerLocked(int64_t now) {
  powered_ = false;
  // A bit still low when power goes is not a bit.
  if (pulseOpen_) bits_.pop_back();
  pulseOpen_ = false;
  if (!bits_.empty()) {
    SimulatedEvent lost{SimulatedEventKind::kIncompleteFrame, now};
    lost.bits = static_cast<int>(bits_.size());
    Keep(events_, lost);
    out_ << "CM17A RF frame: incomplete, power lost after " << bits_.size() << " of " << kFrameBits
         << " bits\n"
         << std::flush;
  }
  bits_.clear();
  Keep(events_, {SimulatedEventKind::kPoweredDown, now});
}

void SimulatedCm17a::FinishFrameLocked() {
  DecodedRfFrame frame;
  for (size_t i = 0; i < bits_.size(); ++i) {
    frame.pulses[i] = bits_[i];
    // A DTR drop carries a 1 and an RTS drop a 0. Bits enter each byte high bit first, so the
    // first of eight bits ends up in bit 7.
    const uint8_t bit = bits_[i].line == SimulatedLine::kDtr ? 1 : 0;
    uint8_t& byte = frame.bytes[i / 8];
    byte = static_cast<uint8_t>(byte << 1 | bit);
  }
  bits_.clear();
  frame.startMicroseconds = frame.pulses.front().startMicroseconds;
  frame.endMicroseconds = lastRise_;
  // Header and footer faults are recorded, but decoding still continues, as it does after timing
  // faults.
  frame.headerOk = frame.bytes[0] == 0xD5 && frame.bytes[1] == 0xAA;
  frame.footerOk = frame.bytes[4] == 0xAD;
  if (!frame.headerOk) frame.problems.push_back("bad header");
  if (!frame.footerOk) frame.problems.push_back("bad footer");
  ReadRfCode(frame);
  CheckTiming(frame);
  ++framesRead_;
  out_ << "CM17A RF frame: " << DescribeRfFrame(frame);
  // A running count, so that a sender losing its core now and then shows how often.
  if (!frame.timingOk)
    out_ << "  disturbed frames: " << ++disturbedFrames_ << " of " << framesRead_;
  out_ << '\n' << std::flush;
  SimulatedEvent event{SimulatedEventKind::kFrame, frame.startMicroseconds};
  // This is the frame's position before it is kept, for looking it up in Frames().
  event.frameIndex = frames_.size();
  event.bits = kFrameBits;
  Keep(frames_, std::move(frame));
  Keep(events_, event);
}

bool SimulatedCm17a::Connected() const {
  std::lock_guard lock(mutex_);
  return connected_;
}

bool SimulatedCm17a::Powered() const {
  std::lock_guard lock(mutex_);
  return powered_;
}

void SimulatedCm17a::SetLineFault(bool on) {
  std::lock_guard lock(mutex_);
  lineFault_ = on;
}

void SimulatedCm17a::SetCloseFault(bool on) {
  std::lock_guard lock(mutex_);
  closeFault_ = on;
}

bool SimulatedCm17a::CloseFault() const {
  std::lock_guard lock(mutex_);
  return closeFault_;
}

std::vector<DecodedRfFrame> SimulatedCm17a::Frames() const {
  std::lock_guard lock(mutex_);
  return frames_;
}

std::vector<SimulatedEvent> SimulatedCm17a::Events() const {
  std::lock_guard lock(mutex_);
  return events_;
}

std::vector<SimulatedLineChange> SimulatedCm17a::LineChanges() const {
  std::lock_guard lock(mutex_);
  return lineChanges_;
}

void SimulatedCm17a::ClearRecords() {
  std::lock_guard lock(mutex_);
  frames_.clear();
  events_.clear();
  lineChanges_.clear();
  framesRead_ = 0;
  disturbedFrames_ = 0;
}

SimulatedCm17aOpener::SimulatedCm17aOpener(SimulatedCm17a& device) : device_(device) {}

std::unique_ptr<SerialDevice> SimulatedCm17aOpener::Open(const std::string& path,
                                                         std::string& error) {
  // Only the simulated path opens; any other path fails with a message.
  if (path != kSimulatedPortPath) {
    error = path + ": no such device";
    return nullptr;
  }
  // Connect fails while another port holds the device, so a second Open fails until the first port
  // closes.
  if (!device_.Connect()) {
    error = "the simulated CM17A is already open";
    return nullptr;
  }
  return std::make_unique<SimulatedCm17aPort>(device_);
}

}  // namespace vantrel
