#include "support/command_loop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantrel {
namespace {

// A handler with one-letter commands: T is taken, F fails after reading itself, E ends the
// handler with 1 (like EXIT), P is passed over without effect; anything else is not its own.
struct LetterHandler {
  int32_t Parse(const std::string& line, size_t position, size_t& newPosition) {
    return RunCommandLoop(line, position, newPosition, [&](size_t& at) -> int32_t {
      offered.push_back(at);
      switch (line[at]) {
        case 'T':
          ++at;
          return kHandlerTaken;
        case 'F':
          ++at;
          return kHandlerFailed;
        case 'E':
          ++at;
          return 1;
        case 'P':
          ++at;
          return kHandlerNotMine;
        default:
          return kHandlerNotMine;
      }
    });
  }
  std::vector<size_t> offered;
};

TEST(RunCommandLoopTest, SeparatorsCommentsAndWhereTheLoopStops) {
  struct Case {
    const char* line;
    size_t position;
    int32_t result;
    size_t end;
    std::vector<size_t> offered;
  };
  const Case cases[] = {
      {"", 0, kHandlerNotMine, 0, {}},
      {"   ", 0, kHandlerNotMine, 3, {}},
      {" ; ;; // T", 0, kHandlerNotMine, 10, {}},  // never offered to the step
      {"T T;T", 0, kHandlerTaken, 5, {0, 2, 4}},
      {"T//T", 0, kHandlerTaken, 4, {0}},
      {"T x T", 0, kHandlerTaken, 2, {0, 2}},  // stops in front of text not its own
      {"x T", 0, kHandlerNotMine, 0, {0}},
      {"; x", 0, kHandlerNotMine, 2, {2}},  // moved over the separator all the same
      {"/ T", 0, kHandlerNotMine, 0, {0}},  // a lone slash is no comment
      {"T F T", 0, kHandlerFailed, 3, {0, 2}},
      {"T E T", 0, 1, 3, {0, 2}},
      {"P x", 0, kHandlerNotMine, 2, {0, 2}},  // passed over: the loop goes on
      {"P T", 0, kHandlerTaken, 3, {0, 2}},
      {"x; T", 2, kHandlerTaken, 4, {3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.line + "\" from " + std::to_string(c.position));
    LetterHandler handler;
    size_t end = 12345;
    EXPECT_EQ(handler.Parse(c.line, c.position, end), c.result);
    EXPECT_EQ(end, c.end);
    EXPECT_EQ(handler.offered, c.offered);
  }
}

}  // namespace
}  // namespace vantrel
