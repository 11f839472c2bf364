// The help text as built into the program: its topics in their order, found by their marker
// lines, and the rules that keep it usable in the window and on a terminal.
#include "app/help_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "support/text.h"

namespace vantrel {
namespace {

using Texts = std::vector<std::string>;

// The topics the help holds, in the order the Help menu's text must have them.
const Texts kTopicOrder = {
    "Main Display",
    "Help Display",
    "File Menu",
    "Options Menu",
    "Internet Test Setup",
    "CM17A Menu",
    "COM Port Menu",
    "Group Setup",
    "Immediate Commands",
    "Timer Setup",
    "Delete Commands",
    "Amazon Alexa Voice Control",
    "Command Line and File Open Commands",
    "Tagged File",
    "Tagged File Imbedded Commands",
    "Tagged File Example",
};

// Upper-cases both copies and restarts the search one character past each hit, so overlapping
// matches all count: "AA" in "AAA" counts 2.
size_t CountIgnoringCase(const std::string& text, const std::string& wanted) {
  const std::string upper = ToUpperCopy(text);
  const std::string needle = ToUpperCopy(wanted);
  size_t count = 0;
  for (size_t at = upper.find(needle); at != std::string::npos; at = upper.find(needle, at + 1))
    ++count;
  return count;
}

// The topic names found from the marker lines must equal kTopicOrder exactly, in order and without
// repeats.
TEST(HelpTextTest, HoldsEveryTopicOnceInItsOrderEachFoundByItsMarker) {
  const std::string text = ComposeHelpText();
  const Texts lines = SplitHelpLines(text);
  Texts names;
  for (const HelpTopic& topic : FindHelpTopics(lines))
    names.push_back(topic.name);
  EXPECT_EQ(names, kTopicOrder);

  for (std::string_view marker : kHelpTopicMarkers) {
    const std::string wanted(marker);
    // These two markers have no topic in the composed text, so they must appear nowhere and
    // FindFirstLineHolding must give -1.
    const bool absent = wanted == "*** Macro Commands ***" || wanted == "*** Events Setup ***";
    // The window finds a topic by the first line holding its marker and then selects the
    // first match from the caret on, ignoring case: the marker must stand nowhere else.
    EXPECT_EQ(CountIgnoringCase(text, wanted), absent ? 0u : 1u) << wanted;
    const int32_t line = FindFirstLineHolding(lines, wanted);
    if (absent) {
      EXPECT_EQ(line, -1) << wanted;
    } else {
      ASSERT_GE(line, 0) << wanted;
      // A present marker's line is exactly eight spaces and the marker, with nothing else on it.
      EXPECT_EQ(lines[static_cast<size_t>(line)], "        " + wanted);
    }
  }
}

// The help is joined from pieces in order of their names, which must strictly ascend. Each piece
// starts with an indented marker, or with one of three section lists that carry on the topic
// before it. Each piece ends in a newline, so no line runs into the next piece.
TEST(HelpTextTest, EveryFileIsATopicOrContinuesOneAsTheWindowJoinsThem) {
  const auto pieces = HelpPieces();
  ASSERT_FALSE(pieces.empty());
  for (size_t index = 0; index < pieces.size(); ++index) {
    const HelpPiece& piece = pieces[index];
    const bool commandList = piece.text.starts_with("[INTERNET]") ||
                             piece.text.starts_with("[LOG_ERRORS]") ||
                             piece.text.starts_with("[MQTT]");
    EXPECT_TRUE(commandList || piece.text.starts_with("        *** ")) << piece.name;
    EXPECT_TRUE(piece.text.ends_with("\n")) << piece.name;
    if (index > 0) {
      EXPECT_LT(pieces[index - 1].name, piece.name);
    }
  }
  const std::string text = ComposeHelpText();
  EXPECT_TRUE(text.starts_with("Vantrel - Vantrel Stand Alone Control "));
  // At least one marker line is followed by a blank line.
  EXPECT_NE(text.find(" ***\n\n"), std::string::npos);
  EXPECT_TRUE(text.ends_with("\n\n\n"));
}

// Every line must be at most 78 characters and hold only printable ASCII from space to tilde, so
// no tabs. No line may end in a space.
TEST(HelpTextTest, PlainAsciiLinesThatFitTheNarrowestWindow) {
  const Texts lines = SplitHelpLines(ComposeHelpText());
  for (size_t index = 0; index < lines.size(); ++index) {
    const std::string& line = lines[index];
    EXPECT_LE(line.size(), 78u) << "line " << index + 1 << ": " << line;
    EXPECT_TRUE(std::all_of(line.begin(), line.end(), [](char c) { return c >= ' ' && c <= '~'; }))
        << "line " << index + 1 << ": " << line;
    EXPECT_FALSE(line.ends_with(" ")) << "line " << index + 1 << ": " << line;
  }
}

// A topic runs from its marker line up to the next marker line, and its trailing blank lines are
// dropped. A line lacking the closing " ***" does not end it. The name is matched ignoring case,
// but it must be the whole text between "*** " and " ***", so "First ***" finds nothing.
TEST(HelpTextTest, ATopicRunsToTheNextMarkerAndIsNamedInAnyCase) {
  const Texts lines = {"Title",
                       "",
                       "        *** First ***",
                       "one",
                       "        *** Not a marker",
                       "[INTERNET]",
                       "",
                       "",
                       "        *** Second ***",
                       "two",
                       ""};
  EXPECT_EQ(HelpTopicText(lines, "first"),
            "        *** First ***\none\n        *** Not a marker\n[INTERNET]\n");
  EXPECT_EQ(HelpTopicText(lines, "SECOND"), "        *** Second ***\ntwo\n");
  EXPECT_EQ(HelpTopicText(lines, "Third"), std::nullopt);
  EXPECT_EQ(HelpTopicText(lines, "First ***"), std::nullopt);

  // The window looks for the marker as it is written.
  EXPECT_EQ(FindFirstLineHolding(lines, "*** Second ***"), 8);
  // Unlike topic names, this lookup is case sensitive, and an empty text matches no line.
  EXPECT_EQ(FindFirstLineHolding(lines, "*** SECOND ***"), -1);
  EXPECT_EQ(FindFirstLineHolding(lines, ""), -1);
}

// The [INTERNET] and [LOG_ERRORS] lists do not start with a marker, so they fall inside this
// topic. The topic still stops at the next marker.
TEST(HelpTextTest, TheCommandLineTopicCarriesTheSectionListsThatFollowIt) {
  const std::optional<std::string> topic =
      HelpTopicText(SplitHelpLines(ComposeHelpText()), "Command Line and File Open Commands");
  ASSERT_TRUE(topic);
  EXPECT_NE(topic->find("\n[INTERNET]\n"), std::string::npos);
  EXPECT_NE(topic->find("\n[LOG_ERRORS]\n"), std::string::npos);
  EXPECT_EQ(topic->find("*** Tagged File ***"), std::string::npos);
}

// A known name, in any case, gives status 0 and its text on out, and an empty name gives the topic
// list. An unknown name gives status 1 and writes a message and then the list to errors, leaving
// out empty.
TEST(HelpTextTest, HelpTopicOptionPrintsATopicOrTheList) {
  struct Case {
    std::string name;
    int status;
    std::string outStart;  // empty: nothing on standard output
    std::string errorStart;
  };
  const Case cases[] = {
      {"", 0, "Help topics (vantrel --help-topic \"<topic>\" prints one):\n  Main Display\n", ""},
      {"tagged FILE", 0, "        *** Tagged File ***\n\nA command file", ""},
      {"timer setup", 0, "        *** Timer Setup ***\n", ""},
      {"Events Setup", 1, "", "vantrel: no help topic \"Events Setup\"\nHelp topics"},
  };
  for (const Case& c : cases) {
    std::ostringstream out;
    std::ostringstream errors;
    EXPECT_EQ(PrintHelpTopic(c.name, out, errors), c.status) << c.name;
    EXPECT_TRUE(out.str().starts_with(c.outStart)) << c.name << ": " << out.str();
    if (c.outStart.empty()) {
      EXPECT_EQ(out.str(), "") << c.name;
    }
    EXPECT_TRUE(errors.str().starts_with(c.errorStart)) << c.name << ": " << errors.str();
    if (c.errorStart.empty()) {
      EXPECT_EQ(errors.str(), "") << c.name;
    }
  }
  // One topic ends before the next one's marker.
  std::ostringstream out;
  std::ostringstream errors;
  // "Tagged File" is a prefix of "Tagged File Imbedded Commands", so this checks that whole names
  // are matched. Dropping trailing blank lines leaves exactly one final newline.
  PrintHelpTopic("Tagged File", out, errors);
  EXPECT_EQ(out.str().find("Imbedded"), std::string::npos);
  EXPECT_TRUE(out.str().ends_with("\n"));
  EXPECT_FALSE(out.str().ends_with("\n\n"));
}

}  // namespace
}  // namespace vantrel
