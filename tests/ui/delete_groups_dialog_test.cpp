// Delete Groups driven as a person would: rows picked with Ctrl and Shift, Delete pressed;
// the groups left and the settings file written.
#include "ui/delete_groups_dialog.h"

#include "app/program_core_parts.h"
#include "window_fixture.h"

namespace vantrel::ui {
namespace {

using DeleteGroupsDialogTest = WindowFixture;

const WindowFixture::Texts kSixGroups = {"Alpha: A1", "Bravo: A2", "Charlie: A3",
                                         "Delta: A4", "Echo: A5",  "Foxtrot: A6"};

TEST_F(DeleteGroupsDialogTest, DeletesTheGroupsPickedWithCtrlAndKeepsTheRestInOrder) {
  Start(kSixGroups);
  auto* dialog = Open<DeleteGroupsDialog>(kDeleteGroups);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->windowTitle(), "Delete All Selected Timers/Macros/Groups");
  EXPECT_EQ(Rows(dialog->GroupList()),
            (QStringList{"[Groups]", " 1: Alpha: A1", " 2: Bravo: A2", " 3: Charlie: A3",
                         " 4: Delta: A4", " 5: Echo: A5", " 6: Foxtrot: A6"}));
  EXPECT_FALSE(dialog->DeleteButton()->isEnabled());
  ClickRow(dialog->GroupList(), "[Groups]");
  EXPECT_FALSE(dialog->DeleteButton()->isEnabled());  // the heading is no group
  ClickRow(dialog->GroupList(), " 2:");
  ClickRow(dialog->GroupList(), " 5:", Qt::ControlModifier);
  EXPECT_EQ(dialog->GroupList()->selectedItems().size(), 2);
  Click(dialog->DeleteButton());
  ASSERT_TRUE(SpinUntilClosed());
  ASSERT_TRUE(SpinUntilIdle());
  EXPECT_EQ(PartsOf(Core()).Groups().Groups(),
            (Texts{"Alpha: A1", "Charlie: A3", "Delta: A4", "Foxtrot: A6"}));
  EXPECT_NE(SettingsText().find("[GROUPS]\n   1. Alpha: A1\n   2. Charlie: A3\n   3. Delta: A4\n"
                                "   4. Foxtrot: A6\n\n"),
            std::string::npos)
      << SettingsText();
  EXPECT_FALSE(window->Display()->toPlainText().contains("Echo: A5"));
}

TEST_F(DeleteGroupsDialogTest, ShiftPicksARangeAndCancelDeletesNothing) {
  Start(kSixGroups);
  auto* dialog = Open<DeleteGroupsDialog>(kDeleteGroups);
  ASSERT_NE(dialog, nullptr);
  ClickRow(dialog->GroupList(), "[Groups]");
  ClickRow(dialog->GroupList(), " 3:", Qt::ShiftModifier);
  EXPECT_EQ(dialog->GroupList()->selectedItems().size(), 4);
  EXPECT_TRUE(dialog->DeleteButton()->isEnabled());
  Click(dialog->CancelButton());
  ASSERT_TRUE(SpinUntilClosed());
  EXPECT_EQ(PartsOf(Core()).Groups().Groups(), kSixGroups);

  dialog = Open<DeleteGroupsDialog>(kDeleteGroups);
  ASSERT_NE(dialog, nullptr);
  ClickRow(dialog->GroupList(), "[Groups]");
  ClickRow(dialog->GroupList(), " 3:", Qt::ShiftModifier);
  Click(dialog->DeleteButton());
  ASSERT_TRUE(SpinUntilClosed());
  ASSERT_TRUE(SpinUntilIdle());
  EXPECT_EQ(PartsOf(Core()).Groups().Groups(), (Texts{"Delta: A4", "Echo: A5", "Foxtrot: A6"}));
}

TEST_F(DeleteGroupsDialogTest, DeletesTheTimersPickedBesideTheGroups) {
  std::ofstream(SettingsPath()) << "[GROUPS]\nAlpha: A1\nBravo: A2\n\n"
                                   "[TIMERS]\nLOC=52.37, 4.90\nTM=07:00 Mo-Fr Alpha ON\n"
                                   "TM=SUNSET+15 Bravo ON\nTM=23:30 Sa,Su A3 OFF\n"
                                   "TM=07:00 Mo-Fr Alpha ON\n\n";
  Start();
  auto* dialog = Open<DeleteGroupsDialog>(kDeleteGroups);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(Rows(dialog->GroupList()),
            (QStringList{"[Groups]", " 1: Alpha: A1", " 2: Bravo: A2", "[Timers]",
                         " T1. TM=07:00 Mo-Fr Alpha ON", " T2. TM=SUNSET+15 Bravo ON",
                         " T3. TM=23:30 Sa,Su A3 OFF", " T4. TM=07:00 Mo-Fr Alpha ON"}));
  ClickRow(dialog->GroupList(), "[Timers]");
  EXPECT_FALSE(dialog->DeleteButton()->isEnabled());  // the heading is no timer
  // A timer alone may be deleted; with a group and a second timer, and the copy of T1
  // (T4) stays: each row deletes one timer.
  ClickRow(dialog->GroupList(), " T1.");
  EXPECT_TRUE(dialog->DeleteButton()->isEnabled());
  ClickRow(dialog->GroupList(), " 2:", Qt::ControlModifier);
  ClickRow(dialog->GroupList(), " T3.", Qt::ControlModifier);
  Click(dialog->DeleteButton());
  ASSERT_TRUE(SpinUntilClosed());
  ASSERT_TRUE(SpinUntilIdle());
  EXPECT_EQ(PartsOf(Core()).Groups().Groups(), Texts{"Alpha: A1"});
  Texts timers;
  for (const Timer& timer : PartsOf(Core()).Timers().Timers())
    timers.push_back(FormatTimer(timer));
  EXPECT_EQ(timers, (Texts{"SUNSET+15 Bravo ON", "07:00 Mo-Fr Alpha ON"}));
  EXPECT_NE(SettingsText().find("[TIMERS]\nLOC=52.37, 4.90\nTM=SUNSET+15 Bravo ON\n"
                                "TM=07:00 Mo-Fr Alpha ON\n\n"),
            std::string::npos)
      << SettingsText();
  EXPECT_FALSE(window->Display()->toPlainText().contains("23:30"));
}

TEST_F(DeleteGroupsDialogTest, WithoutGroupsTheListIsEmptyAndDeleteStaysOff) {
  Start();
  auto* dialog = Open<DeleteGroupsDialog>(kDeleteGroups);
  ASSERT_NE(dialog, nullptr);
  // Wide enough for its whole title in a bold title bar font, beside the window's icon and
  // its buttons (each about as wide as the title bar is high).
  EXPECT_EQ(dialog->windowTitle(), "Delete All Selected Timers/Macros/Groups");
  QFont titleFont = dialog->font();
  titleFont.setBold(true);
  const QFontMetrics title(titleFont);
  EXPECT_GE(dialog->width(),
            title.horizontalAdvance(dialog->windowTitle()) + 4 * (title.height() + 8));
  EXPECT_EQ(dialog->GroupList()->count(), 0);
  EXPECT_FALSE(dialog->DeleteButton()->isEnabled());
  Activate(dialog);
  PressKey(Qt::Key_Escape);
  ASSERT_TRUE(SpinUntilClosed());
  EXPECT_FALSE(std::filesystem::exists(SettingsPath()));
}

// Every dialog waits for the worker, opens at the place it had, and keeps that place in
// its own slot.
TEST_F(DeleteGroupsDialogTest, DialogsOpenOnlyWhenIdleAndKeepTheirPlaces) {
  Start({"Den: A6"});
  const std::pair<int, int32_t> dialogs[] = {{kGroupSetup, kSlotGroupSetup},
                                             {kImmediateCommands, kSlotImmediateCommands},
                                             {kDeleteGroups, kSlotDeleteGroups},
                                             {kTimerSetup, kSlotTimerSetup},
                                             {kInternetTestSetup, kSlotInternetTestSetup},
                                             {kInternetTestSetupButton, kSlotInternetTestSetup}};
  int shift = 0;
  for (const auto& [command, slot] : dialogs) {
    SCOPED_TRACE(command);
    HoldWorker();
    // Refused, not put off: once the worker is free and the events are handled, the
    // dialog is still not open.
    window->RunCommand(command);
    QApplication::processEvents();
    EXPECT_EQ(OpenDialog(), nullptr);
    ReleaseWorker();
    EXPECT_EQ(OpenDialog(), nullptr);

    PositionedDialog* dialog = Open<PositionedDialog>(command);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->Slot(), slot);
    shift += 10;
    // As a person drags it (by its frame), to a place where it lies on the screen (a
    // dialog wider than the screen at its left edge): it opens wholly on the screen.
    const QRect area = dialog->screen()->availableGeometry();
    const QPoint target(
        std::max(area.left(), area.right() + 1 - dialog->frameGeometry().width() - shift),
        90 + shift);
    dialog->move(target);
    ASSERT_TRUE(SpinUntil([&] { return dialog->pos() == target; }));
    const QRect moved = dialog->geometry();
    const WindowRect stored = Core().Positions().Slot(slot);
    EXPECT_EQ(stored.left, moved.left());
    EXPECT_EQ(stored.top, moved.top());
    EXPECT_EQ(stored.Width(), moved.width());
    // Only Done closes the Internet dialog; Timer Setup has Close.
    if (auto* done = dialog->findChild<QPushButton*>("doneButton")) {
      Click(done);
    } else if (auto* close = dialog->findChild<QPushButton*>("closeButton")) {
      Click(close);
    } else {
      Click(dialog->findChild<QPushButton*>("cancelButton"));
    }
    ASSERT_TRUE(SpinUntilClosed());
    ASSERT_TRUE(SpinUntil([&] { return !Core().Busy(); }));
    dialog = Open<PositionedDialog>(command);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->geometry().topLeft(), moved.topLeft());  // where it was, not a frame off
    dialog->done(0);
    ASSERT_TRUE(SpinUntilClosed());
  }
}

}  // namespace
}  // namespace vantrel::ui
