// What the status bar's three lines say and in which colour, for the widget that draws
// them: line 1 the operation text with its busy dots, line 2 the LAN and Internet state
// or the run time (three seconds each), line 3 the clock with the pending error or the
// output file beside it; and the image of the Internet Test Setup toolbar button.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/realtime_thread.h"

namespace vantrel {

// Green and red are kStatusGreen and kStatusRed (internet/connection_state.h); the window
// text colour is the system's.
enum class StatusColour { kGreen, kRed, kWindowText };

struct StatusPiece {
  std::string text;
  StatusColour colour = StatusColour::kGreen;
  bool operator==(const StatusPiece&) const = default;
};

// The dots after the operation text count 1, 2, 3, 4, 5, 1, ... and advance at most once a
// second, however often the status bar is drawn. Ticks are the millisecond tick modulo
// ten days (Clock::TickNow); a tick below the last one has wrapped.
class BusyDots {
 public:
  static constexpr int32_t kMaxDots = 5;
  static constexpr int32_t kStepMilliseconds = 1000;

  explicit BusyDots(int32_t startTick = 0) : lastStep_(startTick) {}
  // Advances the count when at least a second has passed since it last advanced; true
  // when it did (the window then redraws line 1).
  bool Step(int32_t tick);
  int32_t Count() const { return count_; }

 private:
  int32_t count_ = 1;
  int32_t lastStep_;
};

// Line 1: the operation text followed by `dots` dots, red when the text begins with "O"
// ("Offline"), green otherwise ("Working").
StatusPiece OperationLine(std::string_view operationText, int32_t dots);

// The port's text while nothing is sent ("COM3 Open @4800"), with what the CM17A frames get
// of real-time scheduling once a resident program found it and a port is chosen:
// "COM3 Open @4800 (no real-time)".
std::string PortIdleText(std::string portStatus, const std::optional<RealtimeSupport>& realtime);

// "Run Time: 1:02:03:04" for 1 day, 2 hours, 3 minutes and 4 seconds.
std::string RunTimeText(int64_t seconds);
// Line 2 after `runSeconds` seconds of run time: the run time in green when the seconds
// modulo 6 are 3 to 5, otherwise the LAN and Internet pieces of the Internet state word
// ("LAN: Up, " and "Internet: ?", or "LAN & Internet: Down"), each in its colour.
std::vector<StatusPiece> StatusLine2(int64_t runSeconds, uint32_t connectionState,
                                     int32_t respondingCount);

// Line 3's right part starts this many pixels from the left.
inline constexpr int32_t kStatusLine3RightX = 140;
struct StatusLine3 {
  StatusPiece dateTime;              // at the left, green
  std::optional<StatusPiece> right;  // the pending error in red, or the output file
  // The status bar is off (SDO) and an error is pending: the window takes the error
  // (clearing it) and shows it in a message box captioned "Error".
  bool errorToMessageBox = false;
};
// Line 3 for the date and time text (DateTimeText), the pending error message (empty when
// none) and the save target (empty when none: "Output File: \"%s\"" otherwise). Handing a
// pending error to the error log first is the caller's part.
StatusLine3 ComposeStatusLine3(std::string dateTimeText, std::string_view pendingError,
                               bool statusBarShown, std::string_view saveTarget);

// The Internet Test Setup button's image, 13 to 18, for the Internet state word: LAN and
// Internet shown as up, down, testing or not tested.
inline constexpr int32_t kInternetButtonFirstImage = 13;
int32_t InternetButtonImage(uint32_t connectionState);

}  // namespace vantrel
