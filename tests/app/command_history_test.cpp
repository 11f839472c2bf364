#include "app/command_history.h"

#include <gtest/gtest.h>

#include <string>

namespace vantrel {
namespace {

TEST(CommandHistoryTest, TwentySixthEntryRemovesTheOldest) {
  CommandHistory history;
  for (int i = 1; i <= 26; ++i)
    history.AddToCommandHistory("A" + std::to_string(i) + " ON", 0);
  auto entries = history.Entries();
  ASSERT_EQ(entries.size(), 25u);
  EXPECT_EQ(entries.front(), "A2 ON");
  EXPECT_EQ(entries.back(), "A26 ON");
}

TEST(CommandHistoryTest, ExistingTextInAnyCaseMovesToNewestWithoutGrowing) {
  CommandHistory history;
  history.AddToCommandHistory("A1 ON", 0);
  history.AddToCommandHistory("A2 OFF", 0);
  history.AddToCommandHistory("  a1 on  ", 0);
  EXPECT_EQ(history.Entries(), (std::vector<std::string>{"A2 OFF", "a1 on"}));
  EXPECT_EQ(history.CurrentEntry(), "a1 on");
}

TEST(CommandHistoryTest, RefreshTellsTheCommandBoxWhatToShow) {
  CommandHistory history;
  CommandHistory::View last;
  history.SetRefreshHook([&](const CommandHistory::View& view) { last = view; });

  history.AddToCommandHistory("A1 ON", CommandHistory::kEntered);
  EXPECT_FALSE(last.appendOnly);
  EXPECT_EQ(last.editText, "A1 ON");

  history.AddToCommandHistory("A5 ON; A6 OFF", CommandHistory::kCmdCommand);
  EXPECT_TRUE(last.appendOnly);
  EXPECT_EQ(last.editText, "");

  history.AddToCommandHistory("a1 on", CommandHistory::kCmdCommand);  // replaces: full reload
  EXPECT_FALSE(last.appendOnly);
  EXPECT_EQ(last.editText, "a1 on");

  history.AddToCommandHistory("A1 ON", CommandHistory::kRemove);
  EXPECT_EQ(last.entries, (std::vector<std::string>{"A5 ON; A6 OFF"}));
  EXPECT_EQ(last.editText, "A5 ON; A6 OFF");  // the older neighbour
}

TEST(CommandHistoryTest, RemovingAnAbsentTextKeepsAFullHistory) {
  CommandHistory history;
  for (int i = 1; i <= 25; ++i)
    history.AddToCommandHistory("B" + std::to_string(i) + " ON", 0);
  history.AddToCommandHistory("not there", CommandHistory::kRemove);
  EXPECT_EQ(history.Entries().size(), 25u);
  EXPECT_EQ(history.Entries().front(), "B1 ON");
}

}  // namespace
}  // namespace vantrel
