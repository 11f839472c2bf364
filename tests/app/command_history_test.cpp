#include "app/command_history.h"

#include <gtest/gtest.h>

#include <iterator>
#include <optional>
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

// Up and Down in the command box, one key at a time, with what the box shows after each.
TEST(CommandHistoryTest, UpAndDownStepThroughTheEntries) {
  enum Key { kUpWithText, kUpOnEmptyField, kDown };
  struct Step {
    Key key;
    std::optional<std::string> shown;  // nothing: the key changes nothing
  };
  CommandHistory history;
  for (const char* text : {"A1 ON", "A2 ON", "A3 ON"})
    history.AddToCommandHistory(text, CommandHistory::kEntered);
  const Step steps[] = {
      {kDown, std::nullopt},       // already at the newest
      {kUpOnEmptyField, "A3 ON"},  // shown without moving
      {kUpWithText, "A2 ON"},      // one older
      {kUpWithText, "A1 ON"},      // the oldest
      {kUpWithText, "A1 ON"},      // stays at the oldest
      {kUpOnEmptyField, "A1 ON"},  // shown without moving
      {kDown, "A2 ON"},            // one newer
      {kDown, "A3 ON"},            // the newest
      {kDown, std::nullopt},       // stays at the newest, the field unchanged
      {kUpWithText, "A2 ON"},      // one older
  };
  for (size_t i = 0; i < std::size(steps); ++i) {
    const Step& step = steps[i];
    const std::optional<std::string> shown =
        step.key == kDown ? history.StepNewer() : history.StepOlder(step.key == kUpOnEmptyField);
    EXPECT_EQ(shown, step.shown) << "step " << i;
  }
  EXPECT_EQ(history.CurrentEntry(), "A2 ON");

  // A new entry is the current one again.
  history.AddToCommandHistory("A4 ON", CommandHistory::kEntered);
  EXPECT_EQ(history.StepOlder(false), "A3 ON");
}

TEST(CommandHistoryTest, StepsWithoutACurrentEntry) {
  CommandHistory history;
  EXPECT_EQ(history.StepOlder(false), std::nullopt);
  EXPECT_EQ(history.StepOlder(true), std::nullopt);
  EXPECT_EQ(history.StepNewer(), std::nullopt);

  // Removing the oldest entry leaves no current entry: Down starts at the oldest left.
  history.AddToCommandHistory("A1 ON", CommandHistory::kEntered);
  history.AddToCommandHistory("A2 ON", CommandHistory::kEntered);
  history.AddToCommandHistory("A1 ON", CommandHistory::kRemove);
  EXPECT_EQ(history.StepOlder(false), std::nullopt);
  EXPECT_EQ(history.StepNewer(), "A2 ON");
}

}  // namespace
}  // namespace vantrel
