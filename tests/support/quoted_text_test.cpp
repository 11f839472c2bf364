/*
 * Tests ParseQuotedText, which reads one item from the start of a text into `output` and returns 0
 * on success, -1 with a pending error message, or 1 when an empty text is read with delimiters and
 * flags 0. A quoted item ends at its closing quote, and an unquoted one ends at a delimiter. `end`
 * comes back as the index just past what was consumed. Each case starts and ends with the pending
 * error cleared.
 */
#include "support/quoted_text.h"

#include <gtest/gtest.h>

#include <string>

#include "support/error_record.h"

namespace vantrel {
namespace {

// Characters that end an unquoted command item. The double quote is among them, so "a\"b" yields
// "a" with end 2.
constexpr const char* kCommandDelimiters = " \";!,><|\t\n\v\f\r";

// One call and its expected results: the returned code, the copied item, the index after the item,
// and the pending error text ("" when none).
struct QuotedCase {
  std::string text;
  std::string delimiters;
  size_t maxLength;
  int32_t flags;
  int32_t result;
  std::string output;
  size_t end;
  std::string message;
};

// The error is cleared on both sides of every case because a pending message is never replaced
// (see FirstMessageStays), so one failing case would otherwise hide the next case's message.
class ParseQuotedTextTest : public ::testing::TestWithParam<QuotedCase> {
 protected:
  void SetUp() override { ClearError(); }
  void TearDown() override { ClearError(); }
};

TEST_P(ParseQuotedTextTest, ReadsOneItem) {
  const QuotedCase& c = GetParam();
  // Both outputs start at values that no case expects. A case passes only if the call replaces
  // `output` instead of appending to it, and always sets `end`.
  std::string output = "left over";
  size_t end = 999;
  EXPECT_EQ(ParseQuotedText(c.text, end, output, c.delimiters, c.maxLength, c.flags), c.result);
  EXPECT_EQ(output, c.output);
  EXPECT_EQ(end, c.end);
  const ErrorSnapshot error = PendingError();
  EXPECT_EQ(error.text, c.message);
  // Every message from this parser is expected with category 0.
  EXPECT_EQ(error.category, 0);
}

// With flags 1 an unquoted text is refused for lacking its opening quote; with flags 2 a backslash
// keeps a quote from closing the text. maxLength counts one byte beyond the text, so with 4, "abc"
// fits and "abcd" fails. For example, "x;y;;z" read with ";;" passes the single ';', stops at the
// pair, and gives "x;y" with end 4.
INSTANTIATE_TEST_SUITE_P(
    Items, ParseQuotedTextTest,
    ::testing::Values(
        // Quoted texts: the part between the quotes; the end after the closing quote.
        QuotedCase{"\"A1 ON\" A2 ON", kCommandDelimiters, 8196, 1, 0, "A1 ON", 7, ""},
        QuotedCase{"\"\"", kCommandDelimiters, 8196, 1, 0, "", 2, ""},
        QuotedCase{"\"a;b c\"", kCommandDelimiters, 8196, 0, 0, "a;b c", 7, ""},
        QuotedCase{"\"a\\\"b\" c", "", 100, 2, 0, "a\\\"b", 6, ""},
        QuotedCase{"\"a\\\"b\" c", "", 100, 0, 0, "a\\", 4, ""},
        QuotedCase{"\"abc", "", 100, 0, -1, "abc", 4, "Missing Ending \" for: \"abc"},
        QuotedCase{"\"a\\\"", "", 100, 2, -1, "a\\\"", 4, "Missing Ending \" for: \"a\\\""},
        QuotedCase{"abc", "", 100, 1, -1, "", 0, "Missing opening \" for: abc"},
        QuotedCase{"", "", 100, 1, -1, "", 0, "Missing opening \" for: "},
        // Full before the closing quote: no closing quote follows the copied part.
        QuotedCase{"\"abcdef\"", "", 4, 0, -1, "abc", 5, "Missing Ending \" for: \"abcdef\""},
        QuotedCase{"\"abcd\"", "", 4, 0, -1, "abc", 6, "String Length Exceeded: 4 Max"},
        QuotedCase{"\"abc\"", "", 4, 0, 0, "abc", 5, ""},
        // Unquoted items end after the delimiter's first character.
        QuotedCase{"abc def", kCommandDelimiters, 100, 0, 0, "abc", 4, ""},
        QuotedCase{"abc", kCommandDelimiters, 100, 0, 0, "abc", 3, ""},
        QuotedCase{"a\"b", kCommandDelimiters, 100, 0, 0, "a", 2, ""},
        QuotedCase{";abc", kCommandDelimiters, 100, 0, 0, "", 1, ""},
        QuotedCase{"", kCommandDelimiters, 100, 0, 1, "", 0, ""},
        QuotedCase{"abcdef", " ", 4, 0, -1, "abc", 4, "String Length Exceeded: 4 Max"},
        QuotedCase{"abcd", " ", 4, 0, -1, "abc", 4, "String Length Exceeded: 4 Max"},
        QuotedCase{"abc", " ", 4, 0, 0, "abc", 3, ""},
        // A doubled delimiter character stands for the pair.
        QuotedCase{"a/b//c", "//", 100, 0, 0, "a/b", 4, ""},
        QuotedCase{"a/b", "//;", 100, 0, 0, "a/b", 3, ""},
        QuotedCase{"a/b;c", "//;", 100, 0, 0, "a/b", 4, ""},
        QuotedCase{"x;;y;z", ";;", 100, 0, 0, "x", 2, ""},
        QuotedCase{"x;y;;z", ";;", 100, 0, 0, "x;y", 4, ""},
        QuotedCase{"x///y", "///", 100, 0, 0, "x", 2, ""},
        QuotedCase{"\xc3\xa9t\xc3\xa9 x", " ", 100, 0, 0, "\xc3\xa9t\xc3\xa9", 6, ""}));

// The copied item keeps all 400 characters because the limit is 8196, but the message is cut to
// the error buffer's size less one byte rather than being lost.
TEST(ParseQuotedTextMessages, LongTextsAreCutNotDropped) {
  ClearError();
  const std::string text = "\"" + std::string(400, 'x');
  std::string output;
  size_t end = 0;
  EXPECT_EQ(ParseQuotedText(text, end, output, "", 8196, 1), -1);
  EXPECT_EQ(output, std::string(400, 'x'));
  const std::string message = PendingError().text;
  EXPECT_EQ(message.size(), kErrorTextSize - 1);
  EXPECT_EQ(message.rfind("Missing Ending \" for: \"xxx", 0), 0u);
  ClearError();
}

// The earlier message stays pending, and this call's own "Missing opening" message is not recorded
// over it.
TEST(ParseQuotedTextMessages, FirstMessageStays) {
  ClearError();
  ReportMessage("earlier");
  std::string output;
  size_t end = 0;
  EXPECT_EQ(ParseQuotedText("abc", end, output, "", 10, 1), -1);
  EXPECT_EQ(PendingError().text, "earlier");
  ClearError();
}

}  // namespace
}  // namespace vantrel
