/*
 * Builds the main window's text: the about text, a blank line, then either "No Groups" or the
 * groups heading with numbered groups, and a timers section only when there are timers.
 * GroupsHeadingLine finds the zero-based line that holds the groups heading.
 */
#include "cm17a/main_display.h"

#include <cstdio>

namespace vantrel {

std::string FormatDisplayText(std::string_view aboutText, const std::vector<std::string>& groups,
                              const std::vector<std::string>& timers) {
  std::string text(aboutText);
  text += "\n\n";
  if (groups.empty()) {
    text += "No Groups";
  } else {
    text += kGroupsHeading;
    text += '\n';
    for (size_t i = 0; i < groups.size(); ++i) {
      char number[32];
      // The number is right-aligned in three places, so the first group starts "  1. ".
      std::snprintf(number, sizeof number, "%3zu. ", i + 1);
      text += number;
      text += groups[i];
      // The last group gets no newline, so the text never ends with an empty line from the groups.
      if (i + 1 < groups.size()) text += '\n';
    }
  }
  if (!timers.empty()) {
    text += "\n\n";
    text += kTimersHeading;
    for (const std::string& timer : timers) {
      text += '\n';
      text += timer;
    }
  }
  return text;
}

int32_t GroupsHeadingLine(std::string_view displayText) {
  int32_t line = 0;
  size_t start = 0;
  // Using <= also checks the empty line after a trailing newline. The result is -1 when no line
  // holds the heading, as in the "No Groups" case.
  while (start <= displayText.size()) {
    size_t end = displayText.find('\n', start);
    if (end == std::string_view::npos) end = displayText.size();
    // The heading may appear anywhere within a line, not only at its start.
    if (displayText.substr(start, end - start).find(kGroupsHeading) != std::string_view::npos)
      return line;
    start = end + 1;
    ++line;
  }
  return -1;
}

}  // namespace vantrel
