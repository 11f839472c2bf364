// Finding text in the help, the search history with its [HELP] section, and the print-out's
// page arithmetic and the Save As writer.
#include "app/help_search.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/help_output.h"
#include "app/isolated_program_core.h"
#include "app/program_core_parts.h"
#include "support/error_record.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using Texts = std::vector<std::string>;
using Direction = HelpFindDirection;

const Texts kLines = {
    "Tagged files and tags",        // 0
    "no match here",                // 1
    "a TAGGED line, tagged twice",  // 2
    "last line",                    // 3
};

TEST(HelpFindTest, FindsLineByLineIgnoringCaseAndWraps) {
  struct Case {
    const char* text;
    HelpCaret caret;
    int32_t foundFlag;
    Direction direction;
    std::optional<HelpMatch> expected;
  };
  const Case cases[] = {
      // A new search may find the match the caret stands on; a repeated one moves on.
      {"tagged", {0, 0}, 0, Direction::kForward, HelpMatch{0, 0, 6}},
      {"tagged", {0, 0}, 1, Direction::kForward, HelpMatch{2, 2, 6}},
      {"tagged", {2, 2}, 1, Direction::kForward, HelpMatch{2, 15, 6}},
      // After the last match the search goes on from the top, and backward from the bottom.
      {"tagged", {2, 15}, 1, Direction::kForward, HelpMatch{0, 0, 6}},
      {"tagged", {0, 0}, 1, Direction::kBackward, HelpMatch{2, 15, 6}},
      {"tagged", {2, 15}, 1, Direction::kBackward, HelpMatch{2, 2, 6}},
      {"tagged", {2, 15}, 0, Direction::kBackward, HelpMatch{2, 15, 6}},
      {"TAGS", {1, 0}, 0, Direction::kForward, HelpMatch{0, 17, 4}},
      {"ged fi", {3, 0}, 0, Direction::kForward, HelpMatch{0, 3, 6}},
      // Never across a line break; nothing for an empty text.
      {"here a", {0, 0}, 0, Direction::kForward, std::nullopt},
      {"", {0, 0}, 0, Direction::kForward, std::nullopt},
      // Each line is examined once: the caret's line before the caret is not searched again.
      {"a TAGGED", {2, 3}, 0, Direction::kForward, std::nullopt},
      {"line", {3, 0}, 1, Direction::kBackward, HelpMatch{2, 9, 4}},
      // A caret past the last line starts on the last line.
      {"last", {40, 0}, 0, Direction::kForward, HelpMatch{3, 0, 4}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FindInHelpLines(kLines, c.text, c.caret, c.foundFlag, c.direction), c.expected)
        << c.text << " from " << c.caret.line << ":" << c.caret.column << " flag " << c.foundFlag;
  }
  EXPECT_EQ(FindInHelpLines({}, "x", {0, 0}, 0, Direction::kForward), std::nullopt);
}

TEST(HelpSearchHistoryTest, KeepsTheLast25TextsOnceEachNewestLast) {
  HelpSearchHistory history;
  history.Add("Tagged");
  history.Add("dim");
  history.Add("");
  history.Add("TAGGED");  // the same text in another case moves to the newest place
  EXPECT_EQ(history.Entries(), (Texts{"dim", "TAGGED"}));
  EXPECT_EQ(history.Current(), "TAGGED");

  history.Clear();
  for (int i = 1; i <= 26; ++i)
    history.Add("text " + std::to_string(i));
  const Texts entries = history.Entries();
  ASSERT_EQ(entries.size(), HelpSearchHistory::kMaxEntries);
  EXPECT_EQ(entries.front(), "text 2");
  EXPECT_EQ(entries.back(), "text 26");
}

TEST(HelpSearchHistoryTest, UpAndDownStepThroughItAndStopAtTheEnds) {
  HelpSearchHistory history;
  EXPECT_EQ(history.StepOlder(), std::nullopt);  // Up in an empty history does nothing
  EXPECT_EQ(history.StepNewer(), std::nullopt);
  EXPECT_EQ(history.Current(), "");
  for (const char* text : {"one", "two", "three"})
    history.Add(text);
  EXPECT_EQ(history.StepNewer(), std::nullopt);
  EXPECT_EQ(history.StepOlder(), "two");
  EXPECT_EQ(history.StepOlder(), "one");
  EXPECT_EQ(history.StepOlder(), std::nullopt);
  EXPECT_EQ(history.Current(), "one");
  EXPECT_EQ(history.StepNewer(), "two");
  history.MakeNewestCurrent();
  EXPECT_EQ(history.Current(), "three");
}

TEST(HelpSearchHistoryTest, DeletesChosenEntriesAndTheNewestBecomesCurrent) {
  HelpSearchHistory history;
  for (const char* text : {"a", "b", "c", "d"})
    history.Add(text);
  history.StepOlder();
  history.Remove({2, 0, 9});  // any order; an index past the end is nothing
  EXPECT_EQ(history.Entries(), (Texts{"b", "d"}));
  EXPECT_EQ(history.Current(), "d");
  history.Remove({0, 1});
  EXPECT_EQ(history.Entries(), Texts{});
  EXPECT_EQ(history.StepOlder(), std::nullopt);
}

TEST(HelpSearchHistoryTest, ReadsSearchLines) {
  struct Case {
    const char* line;
    int32_t result;
    Texts entries;
  };
  const Case cases[] = {
      {"SRCH=tagged", 3, {"tagged"}},
      {"  srch  =  dim 40 ", 3, {"dim 40 "}},
      {"SRCH \"quoted text\"", 3, {"\"quoted text\""}},  // quotes stay part of the text
      {"SRCH=http://host//x", 3, {"http://host//x"}},    // the rest of the line is the text
      {"SRCH=", 3, {}},                                  // nothing to add
      {"; SRCH=after separator", 3, {"after separator"}},
      {"// SRCH=in a comment", 0, {}},
      {"DIM 40", 0, {}},
  };
  for (const Case& c : cases) {
    HelpSearchHistory history;
    size_t next = 0;
    EXPECT_EQ(history.ReadHelpCommand(c.line, 0, next), c.result) << c.line;
    EXPECT_EQ(history.Entries(), c.entries) << c.line;
  }
}

class HelpSectionTest : public ::testing::Test {
 protected:
  HelpSectionTest() {
    directory = fs::temp_directory_path() / ("vantrel-help-section-" + std::to_string(getpid()));
    fs::remove_all(directory);
    fs::create_directories(directory);
    ClearError();
  }
  ~HelpSectionTest() override {
    core.reset();
    ClearError();
    std::error_code ignored;
    fs::remove_all(directory, ignored);
  }

  VirtualClock clock;
  std::ostringstream frames;
  RefusingDeviceOpener refusing;
  fs::path directory;
  std::unique_ptr<ProgramCore> core;
};

TEST_F(HelpSectionTest, ThirtySearchLinesLeaveTheLast25WrittenBackInOrderLast) {
  const fs::path settings = directory / "saved.ini";
  {
    std::ofstream out(settings);
    out << "[OPTIONS]\nSD\n\n[HELP]\n";
    for (int i = 1; i <= 30; ++i)
      out << "SRCH=search " << i << "\n";
    out << "SRCH=\nSRCH=SEARCH 30\n";
  }
  core = MakeIsolatedProgramCore(directory.string(), clock, frames, refusing);
  EXPECT_EQ(PartsOf(*core).Settings().ReadControlFile(settings.string()), 0) << PendingError().text;

  Texts expected;
  for (int i = 6; i <= 29; ++i)
    expected.push_back("search " + std::to_string(i));
  expected.push_back("SEARCH 30");
  EXPECT_EQ(core->HelpHistory().Entries(), expected);

  std::string section = "[HELP]\n";
  for (const std::string& entry : expected)
    section += "SRCH=" + entry + "\n";
  const std::string written = PartsOf(*core).Settings().ComposeControlFile();
  EXPECT_TRUE(written.ends_with("\n\n" + section + "\n")) << written;
}

TEST(HelpPrintLayoutTest, FitsTheLongestLineAcrossThePage) {
  const PrintFontMeasures font{17, 8, 3, 0};
  const PrinterPage page{600, 600, 4800, 6300};  // 8 x 10.5 inches printable at 600 dpi

  // 40 characters need 480 window pixels: the page stays 700 x 550.
  PrintLayout layout = LayoutPrintedText(40, font, page);
  EXPECT_EQ(layout.windowWidth, 700);
  EXPECT_EQ(layout.windowHeight, 550);
  EXPECT_EQ(layout.text, (PrintBox{43, 26, 4757, 6248}));
  EXPECT_EQ(layout.viewportWidth, 4757);
  EXPECT_EQ(layout.viewportHeight, 6248);
  EXPECT_EQ(layout.lineStep, 203);
  EXPECT_EQ(layout.linesPerPage, 30);

  // 78 characters need 936: the page grows to 936 x 735 and holds more, smaller lines.
  layout = LayoutPrintedText(78, font, page);
  EXPECT_EQ(layout.windowWidth, 936);
  EXPECT_EQ(layout.windowHeight, 735);
  EXPECT_EQ(layout.text, (PrintBox{58, 35, 4742, 6230}));
  EXPECT_EQ(layout.lineStep, 151);
  EXPECT_EQ(layout.linesPerPage, 41);

  // A printer that reports nothing still gives pages of at least one line.
  layout = LayoutPrintedText(78, font, PrinterPage{});
  EXPECT_GE(layout.lineStep, 1);
  EXPECT_GE(layout.linesPerPage, 1);
}

TEST(HelpPrintLayoutTest, SplitsTheLinesIntoPages) {
  EXPECT_EQ(PrintedPages({"a", "b", "c", "d", "e"}, 2), (Texts{"a\nb\n", "c\nd\n", "e\n"}));
  EXPECT_EQ(PrintedPages({"a", "b"}, 0), (Texts{"a\n", "b\n"}));
  EXPECT_EQ(PrintedPages({}, 30), Texts{});
}

TEST(HelpSaveTest, WritesEveryLineOrSaysWhyNot) {
  ClearError();
  const fs::path path =
      fs::temp_directory_path() / ("vantrel-help-save-" + std::to_string(getpid()) + ".txt");
  ASSERT_TRUE(SaveTextLines(path.string(), {"one", "", "three"}));
  std::ifstream in(path);
  const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(written, "one\n\nthree\n");
  fs::remove(path);
  EXPECT_FALSE(PendingError().Pending());

  const std::string missing =
      (fs::temp_directory_path() / "no-such-dir-vantrel" / "x.txt").string();
  EXPECT_FALSE(SaveTextLines(missing, {"one"}));
  EXPECT_EQ(PendingError().text, "Failed File Save: " + missing);
  ClearError();

  if (fs::exists("/dev/full")) {
    // Every write to /dev/full fails: the file opens, the lines do not go.
    EXPECT_FALSE(SaveTextLines("/dev/full", {std::string(10000, 'x')}));
    EXPECT_EQ(PendingError().text, "Failed to Write Save File: /dev/full");
    ClearError();
  }
}

}  // namespace
}  // namespace vantrel
