#include "support/line_comment.h"

#include <gtest/gtest.h>

#include <string>

namespace vantrel {
namespace {

TEST(FindLineCommentTest, UrlsKeepTheirSlashesAndTheRestIsCut) {
  constexpr size_t kNone = std::string_view::npos;
  struct Case {
    const char* line;
    size_t comment;
  };
  const Case cases[] = {
      {"", kNone},
      {"A1 ON", kNone},
      {"// all comment", 0},
      {"A1 ON // lamp", 6},
      {"A1 ON//lamp", 5},
      {"EU1=http://example.org/", kNone},
      {"EU2=http://example.com/path//x", kNone},
      {"EU2=http://example.com/path//x // second site", 31},
      {"EU2 = https://example.com//a//b;A1 ON // lamp", 38},
      {"EU1=http://a.example/b;x//y", 24},              // the URL ends at its delimiter
      {"EU1=\"http://a.example/b c//d\" // note", 30},  // quoted: to the closing quote
      {"EU1=\"http://a.example/b c//d", 25},            // no closing quote: as unquoted
      {"12://x", 3},                                    // a scheme begins with a letter
      {"://x", 1},
      {"A1 ON // see http://example.org/", 6},
      {"svn+ssh://host//repo", kNone},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FindLineComment(c.line), c.comment) << c.line;
}

}  // namespace
}  // namespace vantrel
