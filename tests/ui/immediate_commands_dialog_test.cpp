// Immediate Commands driven as a person would: house and device buttons, the slider, the
// function buttons; the frames the simulated CM17A decodes and the command history.
#include "ui/immediate_commands_dialog.h"

#include "app/program_core_parts.h"
#include "window_fixture.h"

namespace vantrel::ui {
namespace {

// Fixture helpers press the dialog's controls by id: house buttons are counted from
// kFirstHouseButton and device boxes from kFirstDeviceBox, so every control is reached through
// Controls() rather than by its own pointer.
class ImmediateCommandsDialogTest : public WindowFixture {
 protected:
  // Uses EXPECT_NE rather than ASSERT_NE because gtest's fatal asserts only work in functions
  // returning void; each caller asserts on the returned pointer itself.
  ImmediateCommandsDialog* OpenImmediate() {
    ImmediateCommandsDialog* dialog = Open<ImmediateCommandsDialog>(kImmediateCommands);
    EXPECT_NE(dialog, nullptr);
    return dialog;
  }
  static QAbstractButton* Control(ImmediateCommandsDialog* dialog, int id) {
    return dialog->Controls().Control(id);
  }
  // The house letter picks its button by offset from 'A' ('C' is kFirstHouseButton + 2), and unit
  // numbers count from 1 (unit 5 is kFirstDeviceBox + 4); the house is clicked before its units.
  static void Enter(ImmediateCommandsDialog* dialog, char house, std::initializer_list<int> units) {
    Click(Control(dialog, kFirstHouseButton + house - 'A'));
    for (int unit : units)
      Click(Control(dialog, kFirstDeviceBox + unit - 1));
  }
  // Presses a function button and waits for the worker to have sent its text.
  void Send(ImmediateCommandsDialog* dialog, uint8_t function) {
    Click(dialog->FunctionButton(function));
    // While it goes out, the dialog takes nothing but the order buttons.
    EXPECT_TRUE(dialog->Sending());
    EXPECT_FALSE(dialog->DoneButton()->isEnabled());
    EXPECT_FALSE(dialog->Slider()->isEnabled());
    EXPECT_FALSE(Control(dialog, kFirstDeviceBox)->isEnabled());
    EXPECT_FALSE(dialog->FunctionButton(kAllLightsOn)->isEnabled());
    // Both waits are needed: Sending() going false and the worker becoming idle, before the
    // controls are expected to be enabled again.
    ASSERT_TRUE(SpinUntil([&] { return !dialog->Sending(); }));
    ASSERT_TRUE(SpinUntilIdle());
    EXPECT_TRUE(dialog->DoneButton()->isEnabled());
    EXPECT_TRUE(dialog->Slider()->isEnabled());
  }
  std::string NewestHistoryEntry() {
    const Texts entries = PartsOf(Core()).History().Entries();
    // An empty history yields an empty string, so a comparison fails cleanly instead of calling
    // back() on an empty list.
    return entries.empty() ? std::string() : entries.back();
  }
};

TEST_F(ImmediateCommandsDialogTest, DimsTheUnitsOfOneEntryAfterSwitchingThemOn) {
  Start();
  ImmediateCommandsDialog* dialog = OpenImmediate();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->windowTitle(),
            "Immediate Commands: Send Device Modules On, Off, Dim, Bright ...");
  EXPECT_EQ(dialog->GroupList(), nullptr);  // no group stored
  Enter(dialog, 'A', {1, 2, 3});
  dialog->Slider()->setValue(40);
  // The pulse count label follows the slider at once, with no send; the other cases are checked in
  // ThePulseCountFollowsTheSlider.
  EXPECT_EQ(dialog->PulseCount()->text(), "9");
  Send(dialog, kDim);

  EXPECT_EQ(NewestHistoryEntry(), "A1-3 DIM 40");
  EXPECT_EQ(window->CommandBox()->itemText(window->CommandBox()->count() - 1), "A1-3 DIM 40");
  const Texts frames = Frames();
  // One ON frame per chosen unit, then one DIM frame per dim step of the percent, so the count is
  // 3 plus DimStepsOfPercent(40).
  ASSERT_EQ(frames.size(), 3u + DimStepsOfPercent(40));
  // The ON frames do not go out in the order the units were entered (A1, A2, A3).
  EXPECT_EQ(Texts(frames.begin(), frames.begin() + 3), (Texts{"A3 ON", "A1 ON", "A2 ON"}));
  EXPECT_EQ(Texts(frames.begin() + 3, frames.end()), Texts(DimStepsOfPercent(40), "A DIM"));
  EXPECT_FALSE(PendingError().Pending()) << PendingError().text;
  // The percent sent becomes the controller's dim/bright default.
  EXPECT_EQ(PartsOf(Core()).Controller().dimBrightDefault, 40);
}

TEST_F(ImmediateCommandsDialogTest, TwoHousesInOneSendAreRefusedAndNothingGoesOut) {
  Start();
  ImmediateCommandsDialog* dialog = OpenImmediate();
  ASSERT_NE(dialog, nullptr);
  Enter(dialog, 'A', {1, 2, 3});
  // The next order button starts a second entry in the same send, here for house C.
  Click(Control(dialog, kNextOrderButton));
  Enter(dialog, 'C', {5});
  dialog->Slider()->setValue(40);
  Send(dialog, kDim);
  EXPECT_TRUE(Frames().empty());
  EXPECT_EQ(PendingError().text, "Group House Code Change Not Allowed: A->C: \"A1-3 C5 DIM 40\"");
  // The refused text is still written to the history, and the dialog stays open after the error.
  EXPECT_EQ(NewestHistoryEntry(), "A1-3 C5 DIM 40");
  EXPECT_TRUE(dialog->isVisible());
}

// The power line monitor buttons go off with the first send or monitor choice and stay
// off through every later refresh, until the dialog is opened again.
TEST_F(ImmediateCommandsDialogTest, MonitorButtonsStayOffAfterASendUntilTheDialogReopens) {
  // Each case opens a fresh dialog, disables the monitor buttons in its own way, refreshes the
  // dialog, and reopens it to see them enabled again.
  Start();
  struct Case {
    const char* what;
    std::function<void(ImmediateCommandsDialog*)> use;
  } cases[] = {
      {"a send", [&](ImmediateCommandsDialog* dialog) { Send(dialog, kAllLightsOn); }},
      {"a monitor house chosen",
       [&](ImmediateCommandsDialog* dialog) {
         Click(dialog->MonitorHouse(2));
         ASSERT_TRUE(SpinUntil([&] { return !Core().Busy(); }));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ImmediateCommandsDialog* dialog = OpenImmediate();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->MonitorHouse(0)->isEnabled());
    c.use(dialog);
    EXPECT_FALSE(dialog->MonitorHouse(0)->isEnabled());
    // What refreshes the dialog: a house and a device chosen, the slider moved.
    Enter(dialog, 'B', {4});
    FocusOn(dialog->Slider());
    PressKey(Qt::Key_Left);
    ASSERT_TRUE(SpinUntil([&] { return !Core().Busy(); }));
    // All 16 monitor house buttons are checked, not only the first.
    for (int house = 0; house < 16; ++house)
      EXPECT_FALSE(dialog->MonitorHouse(house)->isEnabled()) << house;
    Click(dialog->DoneButton());
    ASSERT_TRUE(SpinUntilClosed());
    ASSERT_TRUE(SpinUntilIdle());

    dialog = OpenImmediate();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->MonitorHouse(0)->isEnabled());
    Click(dialog->DoneButton());
    ASSERT_TRUE(SpinUntilClosed());
    // The result is not asserted; the loop only waits for the core before the next case opens the
    // dialog.
    SpinUntil([&] { return !Core().Busy(); });
  }
}

TEST_F(ImmediateCommandsDialogTest, AllLightsOnWithoutDevicesNamesTheHouseAlone) {
  Start();
  ImmediateCommandsDialog* dialog = OpenImmediate();
  ASSERT_NE(dialog, nullptr);
  // With a house but no device chosen, the unit functions and the next order button are disabled,
  // while All Lights On stays usable.
  for (uint8_t function : {kOn, kOff, kDim, kBright})
    EXPECT_FALSE(dialog->FunctionButton(function)->isEnabled());
  EXPECT_FALSE(Control(dialog, kNextOrderButton)->isEnabled());
  Send(dialog, kAllLightsOn);
  // The history names the house with unit 0 when no device was chosen.
  EXPECT_EQ(NewestHistoryEntry(), "A0 AL");
  EXPECT_EQ(Frames(), Texts{"A AL"});
}

TEST_F(ImmediateCommandsDialogTest, ThePulseCountFollowsTheSlider) {
  Start();
  ImmediateCommandsDialog* dialog = OpenImmediate();
  ASSERT_NE(dialog, nullptr);
  // The slider starts at the controller's stored default, 50, which shows 11 pulses.
  EXPECT_EQ(dialog->Slider()->value(), 50);  // the controller's dim/bright value
  EXPECT_EQ(dialog->PulseCount()->text(), "11");
  const std::pair<int, const char*> cases[] = {
      {0, "0"}, {2, "0"}, {3, "1"}, {50, "11"}, {100, "22"}};
  for (const auto& [percent, pulses] : cases) {
    dialog->Slider()->setValue(percent);
    EXPECT_EQ(dialog->PulseCount()->text(), pulses) << percent;
  }
  // With the keys, as a person moves it.
  FocusOn(dialog->Slider());
  // Home sets the value to 0, and three Right presses bring it to 3, one per key here; that gives
  // 1 pulse.
  PressKey(Qt::Key_Home);
  for (int step = 0; step < 3; ++step)
    PressKey(Qt::Key_Right);
  EXPECT_EQ(dialog->Slider()->value(), 3);
  EXPECT_EQ(dialog->PulseCount()->text(), "1");
  PressKey(Qt::Key_End);
  EXPECT_EQ(dialog->PulseCount()->text(), "22");
  Click(dialog->DoneButton());
  ASSERT_TRUE(SpinUntilClosed());
  ASSERT_TRUE(SpinUntilIdle());
  // Closing with Done, without any send, still stores the slider's last value, 100, as the
  // default.
  EXPECT_EQ(PartsOf(Core()).Controller().dimBrightDefault, 100);
}

TEST_F(ImmediateCommandsDialogTest, AStoredGroupIsSentFromTheList) {
  Start({"Den: B4-5", "Porch: A9"});
  ImmediateCommandsDialog* dialog = OpenImmediate();
  ASSERT_NE(dialog, nullptr);
  ASSERT_NE(dialog->GroupList(), nullptr);
  // The list starts with a "[Groups]" header row, then the numbered stored groups.
  EXPECT_EQ(Rows(dialog->GroupList()), (QStringList{"[Groups]", " 1: Den: B4-5", " 2: Porch: A9"}));
  ClickRow(dialog->GroupList(), " 1: Den");
  // Choosing a group checks its house button, B, at offset 1 from the first.
  EXPECT_TRUE(Control(dialog, kFirstHouseButton + 1)->isChecked());  // B
  Send(dialog, kOff);
  EXPECT_EQ(NewestHistoryEntry(), "B4-5 OFF");
  EXPECT_EQ(Frames(), (Texts{"B5 OFF", "B4 OFF"}));  // in X10 code order
}

TEST_F(ImmediateCommandsDialogTest, AMonitorHouseLeavesTheMonitorButtonsOff) {
  Start();
  ImmediateCommandsDialog* dialog = OpenImmediate();
  ASSERT_NE(dialog, nullptr);
  // The CM17A radio button is the one checked when the dialog opens.
  EXPECT_TRUE(dialog->findChild<QRadioButton*>("cm17aButton")->isChecked());
  Click(dialog->MonitorHouse(3));
  for (int house = 0; house < 16; ++house)
    EXPECT_FALSE(dialog->MonitorHouse(house)->isEnabled());
  EXPECT_TRUE(dialog->DoneButton()->isEnabled());
  EXPECT_TRUE(Control(dialog, kFirstHouseButton)->isEnabled());
  EXPECT_TRUE(dialog->FunctionButton(kAllUnitsOff)->isEnabled());
  // Choosing a monitor house sends no frame.
  EXPECT_TRUE(Frames().empty());
}

}  // namespace
}  // namespace vantrel::ui
