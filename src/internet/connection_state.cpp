/*
 * Turns the monitor's state word into the texts, the toolbar image offset and the coloured status
 * segments shown for it.
 */
#include "internet/connection_state.h"

#include <array>

namespace vantrel {

std::string LanStateText(uint32_t state) {
  return (state & kLanUp) != 0 ? "Up" : "Down";
}

std::string InternetStateText(uint32_t state, int32_t respondingCount) {
  // Not-tested is checked before Up, so 0x11 shows "?"; 0x09 has no Up bit and shows "Test".
  if ((state & kInternetNotTested) != 0) return "?";
  if ((state & kInternetUp) != 0) return "Up (" + std::to_string(respondingCount) + ")";
  if ((state & kInternetTestRunning) != 0) return "Test";
  return "Down";
}

int32_t ConnectionImageOffset(uint32_t state) {
  static constexpr std::array<uint32_t, 6> kOrder = {kStateLanDownNotTested, kStateLanUpNotTested,
                                                     kStateTesting,          kStateInternetDown,
                                                     kStateInternetUp,       kStateLanDown};
  for (size_t i = 0; i < kOrder.size(); ++i) {
    if (kOrder[i] == state) return static_cast<int32_t>(i);
  }
  return 0;
}

std::vector<StatusSegment> ConnectionStatusLine(uint32_t state, int32_t respondingCount) {
  // Only 0x00 gets the joined text; 0x10 shows LAN down in red and Internet "?" in green.
  if (state == kStateLanDown) return {{"LAN & Internet: Down", kStatusRed}};
  const std::string internet = InternetStateText(state, respondingCount);
  // The Internet segment is red only when its text is "Down".
  return {{"LAN: " + LanStateText(state) + ", ", (state & kLanUp) != 0 ? kStatusGreen : kStatusRed},
          {"Internet: " + internet, internet == "Down" ? kStatusRed : kStatusGreen}};
}

}  // namespace vantrel
