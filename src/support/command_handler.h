// The shape every command handler shares. A handler is offered `line` at `position`:
//   0  the text there is not its own (it may still have moved newPosition over separators)
//  >0  it consumed one or more commands; newPosition is after them
//  <0  a command of its own failed and was reported through the error record
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace vantrel {

using CommandHandler =
    std::function<int32_t(const std::string& line, size_t position, size_t& newPosition)>;

inline constexpr int32_t kHandlerNotMine = 0;
inline constexpr int32_t kHandlerTaken = 3;
inline constexpr int32_t kHandlerFailed = -2;

}  // namespace vantrel
