// Timer Setup driven as a person would: a timer typed in with the keyboard and added, one
// chosen from the list, changed and replaced, one deleted; the list with each timer's next
// run, the timers in the core and in the settings file, and the dialog's place.
#include "ui/timer_setup_dialog.h"

#include <QComboBox>
#include <QSpinBox>
#include <QTimeEdit>

#include "app/program_core_parts.h"
#include "window_fixture.h"

namespace vantrel::ui {
namespace {

class TimerSetupDialogTest : public WindowFixture {
 protected:
  // The program started with this settings file.
  void StartWith(const std::string& settings) {
    std::ofstream(SettingsPath()) << settings;
    Start();
  }

  // Until the dialog has the worker's answer and lists the timers again.
  bool SpinUntilListed(TimerSetupDialog* dialog) {
    const bool listed = SpinUntil([&] { return !dialog->Waiting() && !Core().Busy(); });
    QApplication::processEvents();
    return listed;
  }

  Texts TimerTexts() {
    Texts texts;
    for (const Timer& timer : PartsOf(Core()).Timers().Timers())
      texts.push_back(FormatTimer(timer));
    return texts;
  }

  // The rows as TML prints the timers at the program's present moment.
  static QStringList Listing(ProgramCore& core) {
    QStringList lines;
    for (const std::string& line : PartsOf(core).Timers().ListingLines())
      lines.append(QString::fromStdString(line));
    return lines;
  }
};

constexpr const char* kThreeTimers =
    "[TIMERS]\nLOC=52.37, 4.90\nTM=07:00 Mo-Fr A1 ON\nTM=SUNSET+15 Mo-Su A2 ON\n"
    "TM=23:30 Sa,Su A3 OFF\n\n";

TEST_F(TimerSetupDialogTest, AddsATimerTypedWithTheKeyboardAndListsItsNextRun) {
  Start();
  auto* dialog = Open<TimerSetupDialog>(kTimerSetup);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(Rows(dialog->TimerList()), QStringList{"No Timers"});
  EXPECT_FALSE(dialog->AddButton()->isEnabled());  // no command text yet

  // 07:30, Monday to Friday, ~5 minutes, "A1 ON", then Enter.
  ClickInto(dialog->TimeBox());
  PressKey(Qt::Key_Home);
  TypeKeys("07:30");
  for (QCheckBox* day : {dialog->DayBox(5), dialog->DayBox(6)}) {
    FocusOn(day);
    PressKey(Qt::Key_Space);
  }
  ClickInto(dialog->SpreadBox());
  TypeOver("5");
  ClickInto(dialog->CommandBox());
  TypeOver("A1 ON");
  EXPECT_EQ(dialog->Preview()->text(), "TM=07:30~5 Mo-Fr A1 ON");
  PressKey(Qt::Key_Return);
  ASSERT_TRUE(SpinUntilListed(dialog));

  EXPECT_EQ(TimerTexts(), Texts{"07:30~5 Mo-Fr A1 ON"});
  EXPECT_NE(SettingsText().find("[TIMERS]\nTM=07:30~5 Mo-Fr A1 ON\n"), std::string::npos)
      << SettingsText();
  // The dialog stays open and lists the timer with its next run, as TML shows it.
  EXPECT_TRUE(dialog->isVisible());
  const QStringList rows = Rows(dialog->TimerList());
  EXPECT_EQ(rows, Listing(Core()));
  ASSERT_EQ(rows.size(), 1);
  EXPECT_TRUE(rows[0].startsWith("T1. TM=07:30~5 Mo-Fr A1 ON  // next: ")) << rows[0].toStdString();
  // The same timer again is a second timer.
  Click(dialog->AddButton());
  ASSERT_TRUE(SpinUntilListed(dialog));
  EXPECT_EQ(TimerTexts(), (Texts{"07:30~5 Mo-Fr A1 ON", "07:30~5 Mo-Fr A1 ON"}));
  EXPECT_EQ(Rows(dialog->TimerList()), Listing(Core()));
}

TEST_F(TimerSetupDialogTest, ReplacesAndDeletesTheTimerChosenInTheList) {
  StartWith(kThreeTimers);
  auto* dialog = Open<TimerSetupDialog>(kTimerSetup);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(Rows(dialog->TimerList()), Listing(Core()));
  EXPECT_FALSE(dialog->ReplaceButton()->isEnabled());
  EXPECT_FALSE(dialog->DeleteButton()->isEnabled());

  // The chosen timer fills the fields.
  ClickRow(dialog->TimerList(), "T2.");
  EXPECT_EQ(dialog->MomentBox()->currentText(), "SUNSET");
  EXPECT_EQ(dialog->OffsetBox()->value(), 15);
  EXPECT_FALSE(dialog->TimeBox()->isEnabled());
  for (int day = 0; day < 7; ++day)
    EXPECT_TRUE(dialog->DayBox(day)->isChecked()) << day;
  EXPECT_EQ(dialog->CommandBox()->text(), "A2 ON");

  // Ten minutes before sunset, on weekdays: the new timer is taken, the old one goes.
  ClickInto(dialog->OffsetBox());
  TypeOver("-10");
  for (QCheckBox* day : {dialog->DayBox(5), dialog->DayBox(6)}) {
    FocusOn(day);
    PressKey(Qt::Key_Space);
  }
  EXPECT_EQ(dialog->Preview()->text(), "TM=SUNSET-10 Mo-Fr A2 ON");
  Click(dialog->ReplaceButton());
  ASSERT_TRUE(SpinUntilListed(dialog));
  EXPECT_EQ(TimerTexts(),
            (Texts{"07:00 Mo-Fr A1 ON", "23:30 Sa,Su A3 OFF", "SUNSET-10 Mo-Fr A2 ON"}));
  EXPECT_EQ(Rows(dialog->TimerList()), Listing(Core()));

  ClickRow(dialog->TimerList(), "T1.");
  FocusOn(dialog->TimerList());
  PressKey(Qt::Key_D, Qt::AltModifier);  // &Delete: the button clicks once it was seen down
  ASSERT_TRUE(SpinUntil([&] { return PartsOf(Core()).Timers().Timers().size() == 2; }));
  ASSERT_TRUE(SpinUntilListed(dialog));
  EXPECT_EQ(TimerTexts(), (Texts{"23:30 Sa,Su A3 OFF", "SUNSET-10 Mo-Fr A2 ON"}));
  EXPECT_NE(SettingsText().find("[TIMERS]\nLOC=52.37, 4.90\nTM=23:30 Sa,Su A3 OFF\n"
                                "TM=SUNSET-10 Mo-Fr A2 ON\n\n"),
            std::string::npos)
      << SettingsText();
  EXPECT_FALSE(dialog->DeleteButton()->isEnabled());  // nothing chosen in the new list
  Click(dialog->CloseButton());
  ASSERT_TRUE(SpinUntilClosed());
}

TEST_F(TimerSetupDialogTest, ASunTimerWaitsForThePlaceAndADayAndACommandAreNeeded) {
  Start();
  auto* dialog = Open<TimerSetupDialog>(kTimerSetup);
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->findChild<QLabel*>("placeNote")->isVisible());
  ClickInto(dialog->CommandBox());
  TypeOver("A2 ON");
  EXPECT_TRUE(dialog->AddButton()->isEnabled());
  FocusOn(dialog->MomentBox());
  PressKey(Qt::Key_Down);  // SUNRISE
  EXPECT_EQ(dialog->MomentBox()->currentText(), "SUNRISE");
  EXPECT_FALSE(dialog->TimeBox()->isEnabled());
  EXPECT_TRUE(dialog->OffsetBox()->isEnabled());
  EXPECT_FALSE(dialog->AddButton()->isEnabled());  // refused without LOC=
  PressKey(Qt::Key_Up);                            // back to a time of day
  EXPECT_TRUE(dialog->AddButton()->isEnabled());
  for (int day = 0; day < 7; ++day) {
    FocusOn(dialog->DayBox(day));
    PressKey(Qt::Key_Space);
  }
  EXPECT_FALSE(dialog->AddButton()->isEnabled());
  EXPECT_FALSE(dialog->EnteredTimer().has_value());
  FocusOn(dialog->DayBox(2));
  PressKey(Qt::Key_Space);
  ClickInto(dialog->CommandBox());
  TypeOver("   ");
  EXPECT_FALSE(dialog->AddButton()->isEnabled());
  PressKey(Qt::Key_Return);  // Enter with nothing to add
  QApplication::processEvents();
  EXPECT_TRUE(PartsOf(Core()).Timers().Timers().empty());
  EXPECT_FALSE(dialog->Waiting());
  PressKey(Qt::Key_Escape);
  ASSERT_TRUE(SpinUntilClosed());
  EXPECT_FALSE(std::filesystem::exists(SettingsPath()));
}

// The place is read from the settings file and written back to it under its own number.
TEST_F(TimerSetupDialogTest, OpensWhereTheSettingsFilePutItAndSavesWhereItWasMoved) {
  StartWith("[DISPLAY_POSITIONS]\nPos1=10, 20, 500, 400\nPos3=40, 60, 800, 600\n\n");
  auto* dialog = Open<TimerSetupDialog>(kTimerSetup);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->Slot(), kSlotTimerSetup);
  EXPECT_EQ(dialog->geometry().topLeft(), QPoint(40, 60));
  dialog->move(70, 90);
  ASSERT_TRUE(SpinUntil([&] { return dialog->pos() == QPoint(70, 90); }));
  const QRect moved = dialog->geometry();
  Click(dialog->CloseButton());
  ASSERT_TRUE(SpinUntilClosed());
  window->RunCommand(kSaveSettingsNow);
  ASSERT_TRUE(SpinUntilIdle());
  const std::string written = "Pos3=" + std::to_string(moved.left()) + ", " +
                              std::to_string(moved.top()) + ", " +
                              std::to_string(moved.left() + moved.width()) + ", ";
  EXPECT_NE(SettingsText().find(written), std::string::npos) << SettingsText();
  // The slot beside it (Group Setup's) is kept as it was read.
  EXPECT_NE(SettingsText().find("Pos1=10, 20, 500, 400\n"), std::string::npos);
}

}  // namespace
}  // namespace vantrel::ui
