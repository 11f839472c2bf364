/*
 * Walks the rest of a command line, stepping over white space, ';' and a trailing '//' comment
 * itself, and offers every other position to the handler's step, remembering whether any step took
 * a command.
 */
#include "support/command_loop.h"

#include "support/text.h"

namespace vantrel {

int32_t RunCommandLoop(std::string_view line, size_t position, size_t& newPosition,
                       const CommandStep& step) {
  int32_t result = kHandlerNotMine;
  size_t at = SkipSpace(line, position);
  while (at < line.size()) {
    const size_t passStart = at;
    if (line.substr(at, 2) == "//") {
      at = line.size();
    } else if (line[at] == ';') {
      ++at;
    } else {
      const int32_t stepResult = step(at);
      if (stepResult == kHandlerTaken) {
        result = kHandlerTaken;
      } else if (stepResult != kHandlerNotMine) {
        newPosition = at;
        return stepResult;
      }
    }
    // A step that returns kHandlerNotMine without moving would be offered the same position
    // forever, so the loop ends there and newPosition points at it.
    if (at == passStart) break;
    at = SkipSpace(line, at);
  }
  newPosition = at;
  return result;
}

}  // namespace vantrel
