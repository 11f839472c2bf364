// The CM17A controller: the one object through which every X10 message reaches the device.
// Address messages are queued; ON and OFF send one RF frame per queued address; DIM and
// BRT switch the queued addresses on (that selects a dimmer) and then send their series. It opens
// the port per message in Auto mode, refuses messages when Offline, counts nested sends as "busy"
// and measures their times.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "cm17a/x10_codes.h"
#include "serial/serial_port.h"
#include "support/clock.h"

namespace vantrel {

// Begins what a command is told when no port is chosen.
inline constexpr std::string_view kOfflineCommandIgnored = "Offline: Command Ignored: ";

struct SentFrame;

enum MessageType : uint8_t {
  kAddressMessage = 4,
  kFunctionMessage = 6,
};

enum DeviceType : int32_t {
  kDeviceCM11A = 1,
  kDeviceCM17A = 2,
};

// The message handed to SendCM17AMessage, in the power-line interface's terms.
struct Cm17aMessage {
  uint8_t type = 0;          // kAddressMessage or kFunctionMessage
  uint8_t function = 0;      // X10Function (low four bits used)
  uint8_t dimSteps = 0;      // 0..22
  uint8_t houseCode = 0x60;  // X10 code in the high four bits
  uint8_t unitCode = 6;      // X10 unit code, low four bits
};

// The last message handed to SendCM17AMessage and the dim/bright percent at that moment,
// for readers on other threads (the error log).
struct SentMessage {
  Cm17aMessage message;
  uint8_t dimBrightDefault = 50;
};

// What the window does when the controller changes; headless these stay empty.
struct ControllerHooks {
  std::function<void(bool busy)> busyChanged;          // toolbars off and Busy menu, or back
  std::function<void(const std::string&)> statusLine;  // the CM17A status line
  std::function<void(const std::string&)> statusText;  // status bar operation ("Waiting for Com")
  // A frame went out (on the sending thread, after its pause): the house letter, the unit
  // (0 for a frame that addresses no unit: DIM, BRT and the house-wide functions) and the
  // X10 function. Set before any send.
  std::function<void(char house, int unit, uint8_t function)> frameSent;
};

class Cm17aController {
 public:
  Cm17aController(SerialPort& port, Clock& clock);

  SerialPort& Port() { return port_; }
  Clock& GetClock() { return clock_; }
  ControllerHooks& Hooks() { return hooks_; }

  // Sends `message`. 0 on success, -2 on failure (reported through the error record).
  int32_t SendCM17AMessage();
  // 1 when the port is open afterwards or no port is selected, 0 when every attempt failed.
  // flags bit 0: simple mode (ten more attempts).
  int32_t WaitForComPort(int32_t flags);
  // "CM17A Command: Function: DIM 50: 4741ms, Elapsed Times: Write: 390ms Read: 0ms".
  std::string StatusLineText() const;
  void ShowCM17AStatus();

  int32_t BusyCount() const { return busyCount_.load(); }
  SentMessage LastSentMessage() const;

  // Message fields filled by the command language before each SendCM17AMessage.
  Cm17aMessage message;

  // Settings and state of the command language.
  uint8_t dimBrightDefault = 50;
  uint8_t defaultHouseCode = 0x60;  // 'A'
  int32_t deviceType = kDeviceCM17A;
  std::atomic<bool> errorFlag{false};
  std::atomic<bool> openFailed{false};  // set with errorFlag when the port cannot be opened
  bool groupDefinition = false;         // a group definition is being parsed
  int32_t simpleFlags = 0;              // bit 0: started in simple mode
  int32_t instanceNumber = 1;           // this copy's number, 1 for the first

  // The address last switched, and addresses waiting for the next ON, OFF, DIM or BRT.
  char currentHouse = 'A';
  int32_t currentUnit = 1;
  std::deque<std::string> pendingAddresses;  // "A12"

  // Times in milliseconds: last frame, last function message; nothing is ever read back.
  int32_t writeTimeMs = 0;
  int32_t totalTimeMs = 0;
  int32_t readTimeMs = 0;
  // Frames since the start whose sender saw a half-bit out of bounds (the thread lost its
  // core mid-frame); the status line shows the count once it is not 0. Never resent.
  std::atomic<int32_t> disturbedFrames{0};
  bool keepOpen = false;

 private:
  void EnterBusy();
  void LeaveBusy();
  // Power, queue and frames of one message on an open port; false when it failed (reported).
  bool SendOnLines(const Cm17aMessage& sent, const std::string& failureText);
  bool SendFunctionFrames(uint8_t function, char houseWideLetter, bool& lineFault);
  // An ON or OFF frame for each queued address, emptying the queue; false at the first
  // that failed (reported) or a queued unit outside 1-16.
  bool SendQueuedUnitFrames(bool on, bool& lineFault);
  // One ON or OFF frame; stores its time as the write time and the address as current.
  bool SendUnitFrame(char house, int unit, bool on, bool& lineFault);
  bool SendHouseFrame(char house, uint8_t function, bool& lineFault);
  void NoteSentFrame(const SentFrame& sent);

  SerialPort& port_;
  Clock& clock_;
  ControllerHooks hooks_;
  std::atomic<int32_t> busyCount_{0};
  mutable std::mutex lastSentMutex_;
  SentMessage lastSent_;
};

}  // namespace vantrel
