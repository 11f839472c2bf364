/*
 * Turns each Cm17aMessage into opening and closing the serial port, powering the CM17A up and
 * down, and sending RF frames. SendCM17AMessage is the entry point; it delegates to SendOnLines
 * and SendFunctionFrames, which call the unit and house frame senders, and each frame sent updates
 * the write time and the disturbed count. Address messages only append to pendingAddresses; a
 * later ON, OFF, DIM or BRT drains that queue. currentHouse and currentUnit carry the last
 * switched address from one message to the next. For a CM11A, no frames are sent and nothing is
 * queued.
 */
#include "cm17a/cm17a_controller.h"

#include <cstdio>
#include <cstdlib>

#include "cm17a/cm17a_frame.h"
#include "cm17a/cm17a_signalling.h"
#include "support/error_record.h"
#include "support/text.h"

namespace vantrel {
namespace {

constexpr size_t kStatusLineSize = 260;
constexpr int32_t kOpenRetryMilliseconds = 100;
constexpr int64_t kAfterCloseMicroseconds = 1'000;
// DIM and BRT send one frame per 5 percent of dimBrightDefault, counting from 0.
constexpr int kDimPercentPerFrame = 5;

uint8_t FunctionOf(const Cm17aMessage& message) {
  return message.function & 0x0F;
}

bool IsDimmer(uint8_t function) {
  return function == kDim || function == kBright;
}

int ShownDimPercent(const Cm17aMessage& message) {
  return ShownPercentOfDimSteps(message.dimSteps & 0x1F);
}

std::string AddressText(char house, long unit) {
  char text[24];
  std::snprintf(text, sizeof text, "%c%ld", house, unit);
  return text;
}

// "A1" for an address message, "DIM 50" for a function message.
std::string MessageSubject(const Cm17aMessage& message) {
  if (message.type == kAddressMessage)
    return AddressText(LetterOfHouseCode(message.houseCode), UnitOfUnitCode(message.unitCode));
  std::string subject(FunctionName(FunctionOf(message)));
  if (IsDimmer(FunctionOf(message))) {
    // Appended piece by piece: GCC 12 at -O3 takes `" " + std::to_string(...)` for an
    // overlapping copy (-Wrestrict).
    subject += ' ';
    subject += std::to_string(ShownDimPercent(message));
  }
  return subject;
}

std::string FailureTextOf(const Cm17aMessage& message) {
  // Any other type gives an empty text, so a failure report for it carries no subject.
  if (message.type == kAddressMessage)
    return "Failed to Write CM17A Standard Address: " + MessageSubject(message);
  if (message.type == kFunctionMessage)
    return "Failed to Write CM17A Standard Function: " + MessageSubject(message);
  return {};
}

}  // namespace

Cm17aController::Cm17aController(SerialPort& port, Clock& clock) : port_(port), clock_(clock) {}

int32_t Cm17aController::WaitForComPort(int32_t flags) {
  // With no port chosen this returns 1 even though the port stays closed, and SendCM17AMessage
  // then reports the offline case.
  if (port_.IsOpen() || port_.PortNumber() <= 0) return 1;
  // Example: instance 1 gets (0 - 4 + 5) * 10 = 10 attempts, about a second at 100 ms each, and 20
  // in simple mode; instance 2 gets 60. An instance number of 0 or less gives no attempts and
  // returns 0 at once.
  const int32_t attempts = ((flags & 1) - 4 + 5 * instanceNumber) * 10;
  for (int32_t attempt = 0; attempt < attempts; ++attempt) {
    if (port_.OpenComPort()) {
      // A CM11A is not driven through the lines at all.
      if (deviceType == kDeviceCM17A) ResetCm17a(port_.Device());
      return 1;
    }
    if (hooks_.statusText) hooks_.statusText("Waiting for Com");
    clock_.SleepMilliseconds(kOpenRetryMilliseconds);
  }
  return 0;
}

int32_t Cm17aController::SendCM17AMessage() {
  // The message is copied at the start, so the rest of the send and the recorded last message use
  // the same fields even if `message` is refilled meanwhile.
  const Cm17aMessage sent = message;
  {
    std::lock_guard lock(lastSentMutex_);
    lastSent_ = {sent, dimBrightDefault};
  }
  const bool cm17a = deviceType == kDeviceCM17A;
  const int64_t start = cm17a ? clock_.NowMicroseconds() : 0;
  EnterBusy();
  // keepOpen stays true only when the port was already open. A port opened here for this one
  // message is closed again below.
  keepOpen = true;
  const std::string failureText = FailureTextOf(sent);
  int32_t result = 0;

  if (!port_.IsOpen()) {
    WaitForComPort(simpleFlags);
    keepOpen = false;
  }
  if (!port_.IsOpen()) {
    errorFlag = true;
    openFailed = true;
    ShowCM17AStatus();
    if (port_.PortNumber() > 0) {
      ReportError(ErrorCategory::ComPort, "Failed to Open COM %d: %s", port_.PortNumber(),
                  failureText.c_str());
    } else {
      ReportMessage("%s%s", std::string(kOfflineCommandIgnored).c_str(), failureText.c_str());
    }
    // Both failure paths give -2, and each has already reported its own text.
    result = -2;
  } else if (!SendOnLines(sent, failureText)) {
    result = -2;
  }

  if (port_.IsOpen() && !keepOpen) {
    if (!port_.ClosePort()) {
      ReportError(ErrorCategory::ComPort, "Failed to Close COM %d", port_.PortNumber());
      result = -2;
    }
    clock_.DelayMicroseconds(kAfterCloseMicroseconds);
  }
  if (cm17a && sent.type == kFunctionMessage) {
    // Power-down runs only when the port is still open, that is when it was open before this
    // message. Its failure is reported only if nothing failed earlier, so a message gets at most
    // one such report.
    if (port_.IsOpen() && !PowerDownCm17a(port_.Device(), clock_) && result == 0) {
      ReportError(ErrorCategory::ComPort, "%s", failureText.c_str());
      result = -2;
    }
    // The total time is measured only for a CM17A function message and includes opening, frames
    // and closing.
    totalTimeMs = static_cast<int32_t>((clock_.NowMicroseconds() - start) / 1000);
  }
  LeaveBusy();
  return result;
}

bool Cm17aController::SendOnLines(const Cm17aMessage& sent, const std::string& failureText) {
  const bool cm17a = deviceType == kDeviceCM17A;
  // The CM17A is powered up for both message types. A CM11A skips power-up, queueing and frames
  // entirely, so this returns true for it.
  bool lineFault = cm17a && !PowerUpCm17a(port_.Device(), clock_);
  bool sentAll = !lineFault;
  if (sent.type == kAddressMessage) {
    ShowCM17AStatus();
    // An address whose power-up failed is not queued: its command failed as a whole.
    if (cm17a && !lineFault) {
      currentHouse = LetterOfHouseCode(sent.houseCode);
      currentUnit = UnitOfUnitCode(sent.unitCode);
      pendingAddresses.push_back(AddressText(currentHouse, currentUnit));
    }
  } else if (sent.type == kFunctionMessage) {
    ShowCM17AStatus();
    if (cm17a && !lineFault)
      sentAll = SendFunctionFrames(FunctionOf(sent), LetterOfHouseCode(sent.houseCode), lineFault);
  }
  // A fault from power-up or from any frame is reported once here with the message's text. An
  // invalid house code or unit is reported where it was found, without setting lineFault.
  if (lineFault) ReportError(ErrorCategory::ComPort, "%s", failureText.c_str());
  return sentAll;
}

bool Cm17aController::SendFunctionFrames(uint8_t function, char houseWideLetter, bool& lineFault) {
  switch (function) {
    case kOn:
    case kOff: {
      const bool on = function == kOn;
      // With nothing queued, ON and OFF repeat on the last address switched.
      if (pendingAddresses.empty()) return SendUnitFrame(currentHouse, currentUnit, on, lineFault);
      return SendQueuedUnitFrames(on, lineFault);
    }
    case kAllUnitsOff:
    case kAllLightsOn:
    case kAllLightsOff:
      // The house the command named, not the house last switched: "B0 AL" lights house B.
      return SendHouseFrame(houseWideLetter, function, lineFault);
    case kDim:
    case kBright:
      // A dimmer module is selected by an ON frame for its address, and the DIM and BRT
      // frames then act on the unit the receiver last switched: "A2 DIM 60" first switches
      // A2 on. Without queued addresses they act on the current address.
      if (!pendingAddresses.empty() && !SendQueuedUnitFrames(true, lineFault)) return false;
      // Example: dimBrightDefault 50 sends frames at 0, 5, ..., 50, which is 11 frames; a value of
      // 0 still sends one.
      for (int percent = 0; percent <= dimBrightDefault; percent += kDimPercentPerFrame) {
        if (!SendHouseFrame(currentHouse, function, lineFault)) return false;
      }
      return true;
    // Other functions send no frame and count as sent.
    default:
      return true;
  }
}

bool Cm17aController::SendQueuedUnitFrames(bool on, bool& lineFault) {
  while (!pendingAddresses.empty()) {
    const std::string entry = pendingAddresses.front();
    // The entry is removed before it is sent, so a failing entry is dropped. Entries behind it
    // stay queued for the next function message.
    pendingAddresses.pop_front();
    // "A12" parses to 12. A lone house letter gives 0, which the range check then refuses.
    const long unit = entry.size() > 1 ? std::strtol(entry.c_str() + 1, nullptr, 10) : 0;
    if (unit < 1 || unit > 16) {
      ReportMessage("Invalid Module number[1-16]: %ld", unit);
      currentUnit = 1;
      return false;
    }
    if (!SendUnitFrame(entry[0], static_cast<int>(unit), on, lineFault)) return false;
  }
  return true;
}

bool Cm17aController::SendUnitFrame(char house, int unit, bool on, bool& lineFault) {
  std::optional<Cm17aFrame> frame = EncodeUnitFrame(house, unit, on);
  if (!frame) {
    ReportMessage("Invalid House Code[A-P]: %c", house);
    return false;
  }
  std::optional<SentFrame> sent =
      SendCm17aFrame(port_.Device(), clock_, *frame, PauseAfterFrameMicroseconds(on ? kOn : kOff));
  if (!sent) {
    lineFault = true;
    return false;
  }
  NoteSentFrame(*sent);
  // Stored upper-case so that later house frames and the status use 'A'..'P' whatever case the
  // queue held.
  currentHouse = static_cast<char>(house >= 'a' ? house - 'a' + 'A' : house);
  currentUnit = unit;
  if (hooks_.frameSent) hooks_.frameSent(currentHouse, unit, on ? kOn : kOff);
  return true;
}

bool Cm17aController::SendHouseFrame(char house, uint8_t function, bool& lineFault) {
  std::optional<Cm17aFrame> frame = EncodeHouseFrame(house, function);
  if (!frame) {
    ReportMessage("Invalid House Code[A-P]: %c", house);
    return false;
  }
  std::optional<SentFrame> sent =
      SendCm17aFrame(port_.Device(), clock_, *frame, PauseAfterFrameMicroseconds(function));
  if (!sent) {
    lineFault = true;
    return false;
  }
  NoteSentFrame(*sent);
  if (hooks_.frameSent) hooks_.frameSent(ToUpper(house), 0, function);
  return true;
}

void Cm17aController::NoteSentFrame(const SentFrame& sent) {
  writeTimeMs = sent.milliseconds;
  if (sent.Disturbed()) ++disturbedFrames;
}

void Cm17aController::EnterBusy() {
  int32_t count = busyCount_.load();
  int32_t next = 0;
  do {
    // compare_exchange_weak reloads `count` on failure, so the new value is recomputed from the
    // latest count. A negative count restarts at 1.
    next = count < 0 ? 1 : count + 1;
  } while (!busyCount_.compare_exchange_weak(count, next));
  // The hook fires only on the step from idle to busy, not for nested sends.
  if (next == 1 && hooks_.busyChanged) hooks_.busyChanged(true);
}

void Cm17aController::LeaveBusy() {
  int32_t count = busyCount_.load();
  int32_t next = 0;
  do {
    // The count never goes below 0. After the loop, `count` holds the value that was replaced, so
    // the hook fires only when the last of the nested sends ends.
    next = count <= 0 ? 0 : count - 1;
  } while (!busyCount_.compare_exchange_weak(count, next));
  if (count == 1 && hooks_.busyChanged) hooks_.busyChanged(false);
}

std::string Cm17aController::StatusLineText() const {
  std::string subject;
  if (message.type == kAddressMessage) {
    subject = "Address: " + MessageSubject(message);
  } else if (message.type == kFunctionMessage) {
    subject = "Function: " + MessageSubject(message);
  } else {
    subject = "None";
  }
  char text[kStatusLineSize];
  int length = std::snprintf(text, sizeof text,
                             "CM17A Command: %s: %dms, Elapsed Times: Write: %dms Read: %dms",
                             subject.c_str(), totalTimeMs, writeTimeMs, readTimeMs);
  // Only once a frame was disturbed, so that the line keeps its usual text until then.
  const int32_t disturbed = disturbedFrames.load();
  // snprintf returns the length it wanted. When the base text was cut at 260 bytes, the suffix is
  // not added, and the cut text is returned as is.
  if (disturbed > 0 && length > 0 && static_cast<size_t>(length) < sizeof text)
    std::snprintf(text + length, sizeof text - static_cast<size_t>(length),
                  ", Disturbed Frames: %d", disturbed);
  return text;
}

void Cm17aController::ShowCM17AStatus() {
  if (hooks_.statusLine) hooks_.statusLine(StatusLineText());
}

SentMessage Cm17aController::LastSentMessage() const {
  std::lock_guard lock(lastSentMutex_);
  return lastSent_;
}

}  // namespace vantrel
