// The program's help: the topic texts of resources/help, built into the program as string
// constants (cmake/HelpText.cmake), composed into the one text the help window shows, and
// looked up by topic for the window's Help menu and for `vantrel --help-topic`.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

// One file of resources/help: its file name and its text.
struct HelpPiece {
  std::string_view name;
  std::string_view text;
};

// The files in the order their names give (generated at build time).
std::span<const HelpPiece> HelpPieces();

// The markers the Help menu and the toolbar ask for. Timer Setup, Macro Commands and
// Events Setup have no topic in this program: asking for them finds nothing.
inline constexpr std::array<std::string_view, 18> kHelpTopicMarkers = {
    "*** Main Display ***",
    "*** Help Display ***",
    "*** File Menu ***",
    "*** Options Menu ***",
    "*** CM17A Menu ***",
    "*** COM Port Menu ***",
    "*** Group Setup ***",
    "*** Immediate Commands ***",
    "*** Timer Setup ***",
    "*** Macro Commands ***",
    "*** Events Setup ***",
    "*** Delete Commands ***",
    "*** Amazon Alexa Voice Control ***",
    "*** Internet Test Setup ***",
    "*** Command Line and File Open Commands ***",
    "*** Tagged File ***",
    "*** Tagged File Imbedded Commands ***",
    "*** Tagged File Example ***",
};

// "*** <name> ***".
std::string HelpTopicMarker(std::string_view name);

// The help window's text: the title line ("Vantrel - Vantrel Stand Alone Control 0.1.0")
// and two empty lines, then every piece followed by two empty lines. Lines end in "\n".
std::string ComposeHelpText();

std::vector<std::string> SplitHelpLines(std::string_view text);

// A topic of a text: a marker line, eight spaces, "*** ", the name and " ***" alone on its
// line.
struct HelpTopic {
  std::string name;
  size_t line = 0;  // the marker line's index
};
std::vector<HelpTopic> FindHelpTopics(const std::vector<std::string>& lines);

// The lines of the topic named `name` (compared ignoring case): from its marker line up to
// the next marker line, less the empty lines at its end. Nothing when no topic has that
// name.
std::optional<std::string> HelpTopicText(const std::vector<std::string>& lines,
                                         std::string_view name);

// `vantrel --help-topic [name]`: prints the topic's text to `out` (status 0), or with an
// empty name the topic names, one a line (status 0); an unknown name is reported on
// `errors` with the list (status 1).
int PrintHelpTopic(std::string_view name, std::ostream& out, std::ostream& errors);

// The first line that holds `text` exactly (same case), -1 when none does: the line that
// the window scrolls to the top for a topic.
int32_t FindFirstLineHolding(const std::vector<std::string>& lines, std::string_view text);

}  // namespace vantrel
