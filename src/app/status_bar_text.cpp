#include "app/status_bar_text.h"

#include <cstdio>

#include "internet/connection_state.h"
#include "support/clock.h"

namespace vantrel {

bool BusyDots::Step(int32_t tick) {
  int64_t now = tick % kTickModulus;
  // A tick below the last step has wrapped, so a full modulus is added: last step kTickModulus -
  // 400 and tick 700 give 1100 ms elapsed, enough to advance.
  if (now < lastStep_) now += kTickModulus;
  if (now - lastStep_ < kStepMilliseconds) return false;
  // The folded tick is stored, not the wrapped sum, so the next comparison starts inside the range
  // again.
  lastStep_ = tick % kTickModulus;
  // The count runs 1 to kMaxDots and then starts over at 1.
  count_ = count_ >= kMaxDots ? 1 : count_ + 1;
  return true;
}

StatusPiece OperationLine(std::string_view operationText, int32_t dots) {
  StatusPiece line{std::string(operationText), StatusColour::kGreen};
  if (!operationText.empty() && operationText.front() == 'O') line.colour = StatusColour::kRed;
  // A count of zero or below still shows one dot.
  line.text.append(static_cast<size_t>(dots < 1 ? 1 : dots), '.');
  return line;
}

std::string PortIdleText(std::string portStatus, const std::optional<RealtimeSupport>& realtime) {
  // With no real-time information, or with the port offline, the status is shown as given.
  if (!realtime || portStatus == "Offline") return portStatus;
  return portStatus + " (" + RealtimeStatusWord(*realtime) + ")";
}

std::string RunTimeText(int64_t seconds) {
  if (seconds < 0) seconds = 0;
  char text[64];
  // Days are not capped: 90061 seconds gives "Run Time: 1:01:01:01".
  std::snprintf(
      text, sizeof text, "Run Time: %lu:%02lu:%02lu:%02lu",
      static_cast<unsigned long>(seconds / 86400), static_cast<unsigned long>(seconds / 3600 % 24),
      static_cast<unsigned long>(seconds / 60 % 60), static_cast<unsigned long>(seconds % 60));
  return text;
}

std::vector<StatusPiece> StatusLine2(int64_t runSeconds, uint32_t connectionState,
                                     int32_t respondingCount) {
  // At 7 seconds, 7 % 6 is 1 and the connection pieces show; at 9 it is 3 and the run time shows.
  // Negative run time always shows the connection pieces.
  if (runSeconds >= 0 && runSeconds % 6 >= 3) return {{RunTimeText(runSeconds)}};
  std::vector<StatusPiece> pieces;
  for (StatusSegment& segment : ConnectionStatusLine(connectionState, respondingCount)) {
    pieces.push_back({std::move(segment.text),
                      segment.colour == kStatusRed ? StatusColour::kRed : StatusColour::kGreen});
  }
  return pieces;
}

StatusLine3 ComposeStatusLine3(std::string dateTimeText, std::string_view pendingError,
                               bool statusBarShown, std::string_view saveTarget) {
  StatusLine3 line;
  line.dateTime = {std::move(dateTimeText), StatusColour::kGreen};
  // A pending error takes the right part ahead of the output file; with the bar hidden, right
  // stays empty and the flag hands the error on.
  if (!pendingError.empty()) {
    if (statusBarShown)
      line.right = StatusPiece{std::string(pendingError), StatusColour::kRed};
    else
      line.errorToMessageBox = true;
  } else if (!saveTarget.empty()) {
    line.right =
        StatusPiece{"Output File: \"" + std::string(saveTarget) + "\"", StatusColour::kWindowText};
  }
  return line;
}

int32_t InternetButtonImage(uint32_t connectionState) {
  return kInternetButtonFirstImage + ConnectionImageOffset(connectionState);
}

}  // namespace vantrel
