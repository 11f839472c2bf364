#include "support/text.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

TEST(ReadIntegerTest, FollowsTheBaseZeroRuleAndClampsTo32Bits) {
  struct Case {
    const char* text;
    bool read;
    int32_t value;
    size_t end;
  } cases[] = {
      {"42x", true, 42, 2},
      {"  -500 ", true, -500, 6},
      {"010", true, 8, 3},
      {"0x0A;", true, 10, 4},
      {"0x", true, 0, 1},  // like strtol: the 0 is read, the x is not
      {"09", true, 0, 1},
      {"+7", true, 7, 2},
      {"99999999999", true, 2147483647, 11},
      {"-99999999999", true, -2147483647 - 1, 12},
      {"x1", false, -1, 0},
      {"-", false, -1, 0},
      {"", false, -1, 0},
      {"\xC3\xA9", false, -1, 0},
  };
  for (const Case& c : cases) {
    size_t position = 0;
    int32_t value = -1;
    EXPECT_EQ(ReadInteger(c.text, position, value), c.read) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
    EXPECT_EQ(position, c.end) << c.text;
  }
}

TEST(TextTest, ClassesAreAsciiOnly) {
  EXPECT_FALSE(IsSpace('\xA0'));
  EXPECT_FALSE(IsLetter('\xC3'));
  EXPECT_TRUE(IsSpace('\v'));
  EXPECT_EQ(Trim("  a b \r\n"), "a b");
  EXPECT_TRUE(StartsWithKeyword("xdelay=5", 1, "DELAY"));
  EXPECT_FALSE(StartsWithKeyword("DEL", 0, "DELAY"));
  EXPECT_LT(CompareIgnoringCase("front", "Front Porch"), 0);
  EXPECT_EQ(CompareIgnoringCase("LAB", "lab"), 0);
}

}  // namespace
}  // namespace vantrel
