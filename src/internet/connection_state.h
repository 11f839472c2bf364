// The LAN and Internet state of the monitor as one word of bits, and what the status bar,
// the toolbar button and the error log show for it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vantrel {

inline constexpr uint32_t kLanUp = 0x01;
inline constexpr uint32_t kInternetUp = 0x04;
inline constexpr uint32_t kInternetTestRunning = 0x08;
inline constexpr uint32_t kInternetNotTested = 0x10;

// The six values that occur.
inline constexpr uint32_t kStateLanDown = 0x00;           // no network, test on
inline constexpr uint32_t kStateLanDownNotTested = 0x10;  // no network, test off
inline constexpr uint32_t kStateLanUpNotTested = 0x11;    // test off
inline constexpr uint32_t kStateTesting = 0x09;           // a URL test is running
inline constexpr uint32_t kStateInternetDown = 0x01;      // check failed or no URL answered
inline constexpr uint32_t kStateInternetUp = 0x05;        // at least one URL answered

// "Up" or "Down".
std::string LanStateText(uint32_t state);
// "Down", "?", "Test" or "Up (n)" with the number of URLs that answered.
std::string InternetStateText(uint32_t state, int32_t respondingCount);

// The toolbar button's backgrounds are six consecutive images in the order 0x10, 0x11,
// 0x09, 0x01, 0x05, 0x00; this is the offset of the image for `state` (0 for an unknown
// value, the uncoloured image).
int32_t ConnectionImageOffset(uint32_t state);

struct Rgb {
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
  bool operator==(const Rgb&) const = default;
};
inline constexpr Rgb kStatusGreen{20, 132, 8};
inline constexpr Rgb kStatusRed{255, 0, 0};

// One coloured piece of the status bar's connection line.
struct StatusSegment {
  std::string text;
  Rgb colour;
};
// "LAN: Up, " + "Internet: Up (3)", or "LAN & Internet: Down" when both are down.
std::vector<StatusSegment> ConnectionStatusLine(uint32_t state, int32_t respondingCount);

}  // namespace vantrel
