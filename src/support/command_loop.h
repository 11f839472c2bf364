// The loop every command handler runs over the rest of a line, so that the rules for
// white space, separators, comments and where a handler stops are written once.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "support/command_handler.h"

namespace vantrel {

// One command of a handler's own at `at`. It moves `at` over what it read and returns
//   kHandlerNotMine  nothing run (leaving `at` where it was ends the loop there)
//   kHandlerTaken    a command ran
//   anything else    the handler ends at once with this result and newPosition = `at`
//                    (a failure, or EXIT's 1)
using CommandStep = std::function<int32_t(size_t& at)>;

// line := { white space | ";" | "//" comment | command }
// Skips white space, ";" and a "//" comment (the rest of the line) itself and offers every
// other position to `step`. The loop ends at the end of the line or where a pass did not
// move; newPosition is set there. Returns kHandlerTaken when any step took a command,
// else kHandlerNotMine, unless a step ended the loop with a result of its own.
int32_t RunCommandLoop(std::string_view line, size_t position, size_t& newPosition,
                       const CommandStep& step);

}  // namespace vantrel
