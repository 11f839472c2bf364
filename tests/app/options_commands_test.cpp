#include "app/options_commands.h"

#include <gtest/gtest.h>

#include <sstream>

namespace vantrel {
namespace {

class OptionsCommandsTest : public ::testing::Test {
 protected:
  int32_t Parse(const std::string& line, size_t& end) {
    return options.ParseOptionsCommand(line, 0, end);
  }
  CommandHistory history;
  OptionsCommands options{history};
};

TEST_F(OptionsCommandsTest, RunOfKeywordsIsConsumedInOneCall) {
  size_t end = 0;
  EXPECT_EQ(Parse("SDO ETO; RW // note", end), 3);
  EXPECT_EQ(end, 19u);
  EXPECT_FALSE(options.StatusBarShown());
  EXPECT_FALSE(options.EtFlag());
  EXPECT_TRUE(options.RwFlag());
  EXPECT_EQ(Parse("sd et rwo", end), 3);
  EXPECT_TRUE(options.StatusBarShown());
  EXPECT_TRUE(options.EtFlag());
  EXPECT_FALSE(options.RwFlag());
}

TEST_F(OptionsCommandsTest, StopsAtTheFirstTextThatIsNotItsOwn) {
  struct Case {
    const char* line;
    int32_t result;
    size_t end;
  } cases[] = {
      {"A1 ON", 0, 0},
      {"; A1 ON", 0, 2},  // separators are skipped without counting as taken
      {"SIMPLE A5 on", 3, 7},
      {"Sdx", 3, 2},         // a keyword needs no delimiter after it
      {"EXIT A2 ON", 1, 4},  // EXIT ends at once, after the keyword
      {"ET QUIT", 1, 7},
      {"   ", 0, 3},
  };
  for (const Case& c : cases) {
    size_t end = 99;
    EXPECT_EQ(Parse(c.line, end), c.result) << c.line;
    EXPECT_EQ(end, c.end) << c.line;
  }
}

TEST_F(OptionsCommandsTest, CmdStoresTheRestWithoutRunningIt) {
  size_t end = 0;
  const std::string line = "CMD = A5 ON; A6 OFF   ";
  EXPECT_EQ(Parse(line, end), 3);
  EXPECT_EQ(end, line.size());
  EXPECT_EQ(history.Entries(), (std::vector<std::string>{"A5 ON; A6 OFF"}));
}

TEST_F(OptionsCommandsTest, UmwAsksForARepaint) {
  int repaints = 0;
  options.repaintDisplay = [&] { ++repaints; };
  size_t end = 0;
  EXPECT_EQ(Parse("UMW", end), 3);
  EXPECT_EQ(repaints, 1);
}

TEST_F(OptionsCommandsTest, SectionReaderOnlyWorksInsideOptions) {
  size_t end = 0;
  EXPECT_EQ(options.ParseOptionsSection("SDO", 0, end), 0);
  EXPECT_TRUE(options.StatusBarShown());  // no section yet
  EXPECT_EQ(options.ParseOptionsSection("[options]", 0, end), 0);
  EXPECT_EQ(end, 9u);
  EXPECT_EQ(options.ParseOptionsSection("SDO", 0, end), 0);
  EXPECT_FALSE(options.StatusBarShown());
  EXPECT_EQ(options.ParseOptionsSection("EXIT", 0, end), 1);
  EXPECT_EQ(options.ParseOptionsSection("[COMPORTS]", 0, end), 0);
  EXPECT_EQ(end, 0u);  // a header that is not its own is left where it was
  EXPECT_EQ(options.ParseOptionsSection("SD", 0, end), 0);
  EXPECT_FALSE(options.StatusBarShown());
}

TEST_F(OptionsCommandsTest, WritesItsBlock) {
  size_t end = 0;
  Parse("SDO ET CMD A1 ON", end);
  history.AddToCommandHistory("B2 OFF", 0);
  std::ostringstream out;
  options.WriteOptionsSection(out);
  EXPECT_EQ(out.str(), "[OPTIONS]\nSDO\nET\nRWO\nCMD=A1 ON\nCMD=B2 OFF\n");
}

}  // namespace
}  // namespace vantrel
