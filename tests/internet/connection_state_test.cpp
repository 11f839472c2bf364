/*
 * Checks that each connection state value maps to its LAN and Internet texts, an image offset and
 * a coloured status line, with 3 passed as the count shown after "Up".
 */
#include "internet/connection_state.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

TEST(ConnectionStateTest, EachStateHasItsTextsImageAndColours) {
  struct Case {
    uint32_t state;
    const char* lan;
    const char* internet;
    int32_t image;
    std::vector<StatusSegment> line;
  };
  // With both down, the line is one red segment. Otherwise LAN and Internet each get a segment,
  // red only when that one is down, and the count 3 shows as "Up (3)".
  const Case cases[] = {
      {0x00, "Down", "Down", 5, {{"LAN & Internet: Down", kStatusRed}}},
      {0x10, "Down", "?", 0, {{"LAN: Down, ", kStatusRed}, {"Internet: ?", kStatusGreen}}},
      {0x11, "Up", "?", 1, {{"LAN: Up, ", kStatusGreen}, {"Internet: ?", kStatusGreen}}},
      {0x09, "Up", "Test", 2, {{"LAN: Up, ", kStatusGreen}, {"Internet: Test", kStatusGreen}}},
      {0x01, "Up", "Down", 3, {{"LAN: Up, ", kStatusGreen}, {"Internet: Down", kStatusRed}}},
      {0x05, "Up", "Up (3)", 4, {{"LAN: Up, ", kStatusGreen}, {"Internet: Up (3)", kStatusGreen}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LanStateText(c.state), c.lan) << c.state;
    EXPECT_EQ(InternetStateText(c.state, 3), c.internet) << c.state;
    EXPECT_EQ(ConnectionImageOffset(c.state), c.image) << c.state;
    const std::vector<StatusSegment> line = ConnectionStatusLine(c.state, 3);
    ASSERT_EQ(line.size(), c.line.size()) << c.state;
    for (size_t i = 0; i < line.size(); ++i) {
      EXPECT_EQ(line[i].text, c.line[i].text);
      EXPECT_EQ(line[i].colour, c.line[i].colour) << line[i].text;
    }
  }
  // The two status colours are fixed RGB values.
  EXPECT_EQ(kStatusGreen, (Rgb{20, 132, 8}));
  EXPECT_EQ(kStatusRed, (Rgb{255, 0, 0}));
}

}  // namespace
}  // namespace vantrel
