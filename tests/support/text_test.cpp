/*
 * Tests the text helpers: reading a 32-bit integer by strtol's rules, skipping an optional '=',
 * finding the end of a keyword, ASCII-only character classes, trimming, keyword and case-blind
 * comparison, and cutting UTF-8 text to a byte budget without splitting a character.
 */
#include "support/text.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

// Base 0 and base 10 as strtol reads them, clamped to 32 bits.
TEST(ReadIntegerTest, FollowsStrtolAndClampsTo32Bits) {
  // `end` is the index after the last character read. `base` defaults to 0, so rows without it
  // read octal and hex prefixes: "010" is 8 but "09" reads only the 0.
  struct Case {
    const char* text;
    bool read;
    int32_t value;
    size_t end;
    int base = 0;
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
      // Base 10: no octal, no hex.
      {"010", true, 10, 3, 10},
      {"09;", true, 9, 2, 10},
      {"0x0A", true, 0, 1, 10},
      {" -42 ", true, -42, 4, 10},
      {"99999999999", true, 2147483647, 11, 10},
      {"+", false, -1, 0, 10},
  };
  for (const Case& c : cases) {
    size_t position = 0;
    // Every failing row expects value -1 and position 0, so a failed read must leave both
    // untouched.
    int32_t value = -1;
    EXPECT_EQ(ReadInteger(c.text, position, value, c.base), c.read) << c.text << " " << c.base;
    EXPECT_EQ(value, c.value) << c.text << " " << c.base;
    EXPECT_EQ(position, c.end) << c.text << " " << c.base;
  }
}

// SkipOptionalEquals skips spaces, at most one '=', and the spaces after it. For " ==" it stops at
// index 2, on the second '='.
TEST(KeywordTextTest, OptionalEqualsAndKeywordEnds) {
  struct Case {
    const char* text;
    bool equals;
    size_t end;
  } cases[] = {
      {" = 5", true, 3}, {"=5", true, 1}, {"  5", false, 2}, {" ==", true, 2}, {"", false, 0}};
  for (const Case& c : cases) {
    size_t position = 0;
    EXPECT_EQ(SkipOptionalEquals(c.text, position), c.equals) << c.text;
    EXPECT_EQ(position, c.end) << c.text;
  }
  // A keyword ends at the text's end, at ';', or at any whitespace such as a tab; a following
  // letter means a longer word.
  EXPECT_TRUE(AtEndSemicolonOrSpace("MQO", 3));
  EXPECT_TRUE(AtEndSemicolonOrSpace("MQO;MQ", 3));
  EXPECT_TRUE(AtEndSemicolonOrSpace("MQO\tx", 3));
  EXPECT_FALSE(AtEndSemicolonOrSpace("MQOx", 3));
}

// Bytes above 0x7F, such as 0xA0 or a UTF-8 lead byte, fall in no class. StartsWithKeyword matches
// case-blind from the given index, and a text shorter than the keyword does not match.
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

// Utf8Prefix keeps the longest prefix of at most `room` bytes that ends on a character boundary.
TEST(Utf8PrefixTest, NeverEndsInsideACharacter) {
  const std::string e = "\xC3\xA9";         // two bytes
  const std::string euro = "\xE2\x82\xAC";  // three bytes
  struct Case {
    std::string text;
    size_t room;
    std::string prefix;
  };
  // For example, "a€b" with room 3 would end after two of the euro's three bytes, so only "a" is
  // kept.
  const Case cases[] = {
      {"abc", 5, "abc"},
      {"abc", 3, "abc"},
      {"abc", 2, "ab"},
      {"abc", 0, ""},
      {"a" + e, 2, "a"},  // the cut would fall between the two bytes of the e
      {"a" + e, 3, "a" + e},
      {"a" + euro + "b", 2, "a"},
      {"a" + euro + "b", 3, "a"},
      {"a" + euro + "b", 4, "a" + euro},
      {e + e, 1, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Utf8Prefix(c.text, c.room), c.prefix) << c.text << " in " << c.room;
}

}  // namespace
}  // namespace vantrel
