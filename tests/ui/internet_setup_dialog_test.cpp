// Internet Test Setup driven as a person would: the example button, the switches and the
// up-downs, the URL and reset texts, Test Reset and Done; the monitor's settings after each.
#include "ui/internet_setup_dialog.h"

#include <cstdlib>

#include "app/program_core_parts.h"
#include "window_fixture.h"

namespace vantrel::ui {
namespace {

class InternetSetupDialogTest : public WindowFixture {
 protected:
  InternetSetupDialog* OpenSetup() {
    InternetSetupDialog* dialog = Open<InternetSetupDialog>(kInternetTestSetup);
    EXPECT_NE(dialog, nullptr);
    return dialog;
  }
  InternetSettings Settings() { return PartsOf(Core()).Monitor().Settings(); }
  // Until the changes handed to the worker so far have been made.
  void SpinUntilApplied() {
    ASSERT_TRUE(SpinUntil([&] { return !Core().Busy(); }));
  }
};

TEST_F(InternetSetupDialogTest, TheExampleButtonLoadsBothExamplesInTurn) {
  Start();
  InternetSetupDialog* dialog = OpenSetup();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->windowTitle(),
            "Internet Test Setup: Set URLs, Enables, Times and Reset Internet Connection Protocol");
  const char* path = std::getenv("PATH");
  const auto examples = ResetExamples(Core().Files().ExecutablePath(), path ? path : "");
  EXPECT_EQ(dialog->ExampleButton()->text(), "Reset Protocol Example: 1");

  Click(dialog->ExampleButton());
  EXPECT_EQ(dialog->ProgramEdit()->text().toStdString(), examples[0].program);
  EXPECT_EQ(dialog->CommandEdit()->text().toStdString(), examples[0].command);
  EXPECT_EQ(dialog->KeysEdit()->text(), "gkndb fwfwq hmjbdj");
  EXPECT_EQ(dialog->ExampleButton()->text(), "Reset Protocol Example: 2");
  SpinUntilApplied();
  EXPECT_EQ(Settings().reset.program, examples[0].program);

  Click(dialog->ExampleButton());
  EXPECT_EQ(dialog->ProgramEdit()->text().toStdString(), Core().Files().ExecutablePath());
  EXPECT_EQ(dialog->CommandEdit()->text(), "B1 Off Delay 3000 B1 On");
  EXPECT_EQ(dialog->KeysEdit()->text(), "");
  EXPECT_EQ(dialog->ExampleButton()->text(), "Reset Protocol Example: 1");
  SpinUntilApplied();
  EXPECT_EQ(Settings().reset.program, Core().Files().ExecutablePath());
  EXPECT_EQ(Settings().reset.command, "B1 Off Delay 3000 B1 On");
  EXPECT_EQ(Settings().reset.keys, "");

  // The button's state is the program's: the next dialog goes on with example 1.
  Click(dialog->DoneButton());
  ASSERT_TRUE(SpinUntilClosed());
  dialog = OpenSetup();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->ExampleButton()->text(), "Reset Protocol Example: 1");
}

TEST_F(InternetSetupDialogTest, SwitchesTimesAndTextsTakeEffectAtOnce) {
  Start();
  InternetSetupDialog* dialog = OpenSetup();
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->TestBox()->isChecked());
  EXPECT_FALSE(dialog->DownTestBox()->isChecked());
  EXPECT_EQ(dialog->IntervalBox()->minimum(), 30);
  EXPECT_EQ(dialog->IntervalBox()->maximum(), 120);
  EXPECT_EQ(dialog->DownTimeBox()->minimum(), 5);
  EXPECT_EQ(dialog->DownTimeBox()->maximum(), 60);
  EXPECT_EQ(dialog->UrlEdit(0)->text().toStdString(), DefaultTestUrls()[0]);

  // The down test takes the test with it; the test off takes the down test with it.
  Click(dialog->TestBox());
  Click(dialog->DownTestBox());
  EXPECT_TRUE(dialog->TestBox()->isChecked());
  EXPECT_TRUE(dialog->DownTestBox()->isChecked());
  SpinUntilApplied();
  EXPECT_TRUE(Settings().testEnabled);
  EXPECT_TRUE(Settings().downTestEnabled);
  Click(dialog->TestBox());
  EXPECT_FALSE(dialog->DownTestBox()->isChecked());
  SpinUntilApplied();
  EXPECT_FALSE(Settings().testEnabled);
  EXPECT_FALSE(Settings().downTestEnabled);

  TypeInto(dialog->IntervalBox()->findChild<QLineEdit*>(), "45");
  TypeInto(dialog->DownTimeBox()->findChild<QLineEdit*>(), "15");
  TypeInto(dialog->UrlEdit(0), "");  // erased: the test skips it
  TypeInto(dialog->UrlEdit(4), "http://127.0.0.1:8/");
  TypeInto(dialog->KeysEdit(), "admin secret reboot");
  SpinUntilApplied();
  InternetSettings settings = Settings();
  EXPECT_EQ(settings.testIntervalMs, 45'000);
  EXPECT_FALSE(settings.testEnabled);  // the up-down sets the time alone
  EXPECT_EQ(settings.downTimeMs, 15 * 60'000);
  EXPECT_EQ(settings.urls[0], "");
  EXPECT_EQ(settings.urls[4], "http://127.0.0.1:8/");
  EXPECT_EQ(settings.reset.keys, "admin secret reboot");

  // Defaults: everything but the reset texts.
  Click(dialog->DefaultsButton());
  EXPECT_EQ(dialog->IntervalBox()->value(), 60);
  EXPECT_EQ(dialog->UrlEdit(0)->text().toStdString(), DefaultTestUrls()[0]);
  SpinUntilApplied();
  settings = Settings();
  EXPECT_TRUE(settings.testEnabled);
  EXPECT_EQ(settings.urls, DefaultTestUrls());
  EXPECT_EQ(settings.testIntervalMs, kDefaultTestIntervalMs);
  EXPECT_EQ(settings.reset.keys, "admin secret reboot");
  EXPECT_EQ(settings.urls, dialog->Shown().urls);
  EXPECT_EQ(settings.downTimeMs, dialog->Shown().downTimeMs);
}

TEST_F(InternetSetupDialogTest, OnlyDoneCloses) {
  Start();
  InternetSetupDialog* dialog = OpenSetup();
  ASSERT_NE(dialog, nullptr);
  Activate(dialog);
  PressKey(Qt::Key_Escape);
  dialog->close();
  QApplication::processEvents();
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(OpenDialog(), dialog);
  Click(dialog->DoneButton());
  ASSERT_TRUE(SpinUntilClosed());
}

TEST_F(InternetSetupDialogTest, TestResetRunsOffTheWindowThreadAndShowsItRuns) {
  Start();
  InternetSetupDialog* dialog = OpenSetup();
  ASSERT_NE(dialog, nullptr);
  // This program itself as the reset program: its command text switches the modem's module.
  TypeInto(dialog->ProgramEdit(), QString::fromStdString(Core().Files().ExecutablePath()));
  TypeInto(dialog->CommandEdit(), "B1 OFF B1 ON");
  Click(dialog->TestResetButton());
  EXPECT_TRUE(dialog->ResetRunning());
  EXPECT_FALSE(dialog->TestResetButton()->isEnabled());
  EXPECT_TRUE(dialog->ResetState()->text().contains("running"));
  ASSERT_TRUE(SpinUntil([&] { return !dialog->ResetRunning(); }));
  EXPECT_EQ(dialog->ResetState()->text(), "Test Reset: done");
  EXPECT_TRUE(dialog->TestResetButton()->isEnabled());
  EXPECT_EQ(Frames(), (Texts{"B1 OFF", "B1 ON"}));
  EXPECT_FALSE(PartsOf(Core()).Monitor().ResetRequested());

  // A program that cannot be started: the reset fails and says why.
  TypeInto(dialog->ProgramEdit(), "/nonexistent/modem-reset");
  Click(dialog->TestResetButton());
  ASSERT_TRUE(SpinUntil([&] { return !dialog->ResetRunning(); }));
  EXPECT_EQ(dialog->ResetState()->text(), "Test Reset: failed");
  EXPECT_TRUE(PendingError().Pending());
}

}  // namespace
}  // namespace vantrel::ui
