// The text of the main window's display: the program information, then the room groups
// numbered as the group listing numbers them, so that a line copied from it runs as a
// command ("  1. Front Porch: A9" defines the group again). The window shows the text and
// scrolls so that the line holding the groups' heading is the first one visible.
//
// Lines end in "\n", as in every other text of the program: the window's text widgets,
// File Save (one line feed after each line) and printing all take lines that way.
//
// The CM17A status line under the display is Cm17aController::StatusLineText().
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

inline constexpr std::string_view kGroupsHeading = "[Groups]";
inline constexpr std::string_view kTimersHeading = "[Timers]";

// The about text, an empty line, then "No Groups", or "[Groups]" and one line
// "%3d. %s" per group in list order; then, when there are timers, an empty line,
// "[Timers]" and the timer lines as given (each with its next run). No line end after the
// last line.
std::string FormatDisplayText(std::string_view aboutText, const std::vector<std::string>& groups,
                              const std::vector<std::string>& timers = {});
// Index (from 0) of the first line of `displayText` that holds "[Groups]"; -1 when none
// does, and the display stays at its top.
int32_t GroupsHeadingLine(std::string_view displayText);

}  // namespace vantrel
