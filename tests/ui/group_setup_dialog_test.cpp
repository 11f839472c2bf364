// Group Setup driven as a person would: a name typed, house and device buttons clicked,
// Save and Replace pressed; the groups the core keeps and the settings file it writes.
#include "ui/group_setup_dialog.h"

#include "app/program_core_parts.h"
#include "window_fixture.h"

namespace vantrel::ui {
namespace {

class GroupSetupDialogTest : public WindowFixture {
 protected:
  GroupSetupDialog* OpenSetup() {
    GroupSetupDialog* dialog = Open<GroupSetupDialog>(kGroupSetup);
    EXPECT_NE(dialog, nullptr);
    return dialog;
  }
  static QAbstractButton* Control(GroupSetupDialog* dialog, int id) {
    return dialog->Controls().Control(id);
  }
  static void Enter(GroupSetupDialog* dialog, char house, std::initializer_list<int> units) {
    Click(Control(dialog, kFirstHouseButton + house - 'A'));
    for (int unit : units)
      Click(Control(dialog, kFirstDeviceBox + unit - 1));
  }
  // Saves and waits for the worker to have stored it.
  void Save(GroupSetupDialog* dialog, bool replace = false) {
    Click(replace ? dialog->ReplaceButton() : dialog->SaveButton());
    ASSERT_TRUE(SpinUntilClosed());
    ASSERT_TRUE(SpinUntilIdle());
  }
};

TEST_F(GroupSetupDialogTest, SavesOneEntryAsARunAndTwoEntriesAsTwoItems) {
  Start();
  GroupSetupDialog* dialog = OpenSetup();
  ASSERT_NE(dialog, nullptr);
  // No group yet: the template without a list and without Replace.
  EXPECT_EQ(dialog->windowTitle(), "Group Setup: Create Room Groups for Housecodes and Devices");
  EXPECT_EQ(dialog->GroupList(), nullptr);
  EXPECT_EQ(dialog->ReplaceButton(), nullptr);
  EXPECT_EQ(dialog->NameBox()->text(), "Name");
  EXPECT_FALSE(dialog->SaveButton()->isEnabled());  // no device module yet

  TypeInto(dialog->NameBox(), "Front");
  Enter(dialog, 'A', {9, 10});
  EXPECT_TRUE(dialog->SaveButton()->isEnabled());
  Save(dialog);
  EXPECT_EQ(PartsOf(Core()).Groups().Groups(), Texts{"Front: A9-10"});
  EXPECT_NE(SettingsText().find("[GROUPS]\n   1. Front: A9-10\n"), std::string::npos);
  EXPECT_TRUE(window->Display()->toPlainText().contains("Front: A9-10"));

  // Now with the list; the same devices in two entries replace the group of that name.
  dialog = OpenSetup();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->windowTitle(),
            "Group Setup: Create/Edit Room Groups for Housecodes and Device Modules");
  EXPECT_EQ(Rows(dialog->GroupList()), (QStringList{"[Groups]", " 1: Front: A9-10"}));
  TypeInto(dialog->NameBox(), "Front");
  Enter(dialog, 'A', {9});
  Click(Control(dialog, kNextOrderButton));
  EXPECT_EQ(Control(dialog, kNextOrderButton)->text(), "> Order 3");
  EXPECT_TRUE(Control(dialog, kFirstOrderButton + 1)->isChecked());
  Enter(dialog, 'A', {10});
  Save(dialog);
  EXPECT_EQ(PartsOf(Core()).Groups().Groups(), Texts{"Front: A9 A10"});
  EXPECT_NE(SettingsText().find("   1. Front: A9 A10\n"), std::string::npos);
  EXPECT_TRUE(Frames().empty());
}

TEST_F(GroupSetupDialogTest, TheNameBoxDropsWhatANameCannotHold) {
  Start();
  GroupSetupDialog* dialog = OpenSetup();
  ASSERT_NE(dialog, nullptr);
  QLineEdit* name = dialog->NameBox();
  TypeInto(name, "Front-Porch!");
  EXPECT_EQ(name->text(), "FrontPorch");
  EXPECT_EQ(name->cursorPosition(), 10);
  PressKey(Qt::Key_Home);
  for (int step = 0; step < 5; ++step)
    PressKey(Qt::Key_Right);
  TypeKeys("- ");
  EXPECT_EQ(name->text(), "Front Porch");
  EXPECT_EQ(name->cursorPosition(), 6);

  // An empty name cannot be saved, however many devices.
  Enter(dialog, 'B', {1});
  EXPECT_TRUE(dialog->SaveButton()->isEnabled());
  TypeInto(name, "");
  EXPECT_FALSE(dialog->SaveButton()->isEnabled());
  Click(dialog->CancelButton());
  ASSERT_TRUE(SpinUntilClosed());
  EXPECT_TRUE(PartsOf(Core()).Groups().Groups().empty());
}

// "Name" only says what goes in the box: typing after the box took the focus replaces it.
TEST_F(GroupSetupDialogTest, TypingReplacesTheNamePlaceholder) {
  Start();
  struct Case {
    const char* what;
    std::function<void(QLineEdit*)> focus;
  } cases[] = {
      {"clicked into", [](QLineEdit* name) { ClickInto(name); }},
      {"given the focus",
       [](QLineEdit* name) {
         FocusOn(name);
         QApplication::processEvents();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GroupSetupDialog* dialog = OpenSetup();
    ASSERT_NE(dialog, nullptr);
    QLineEdit* name = dialog->NameBox();
    ASSERT_EQ(name->text(), "Name");
    c.focus(name);
    TypeKeys("Porch");
    EXPECT_EQ(name->text(), "Porch");
    // A name of the person's own is kept when the box takes the focus again.
    FocusOn(dialog->CancelButton());
    ClickInto(name);
    TypeKeys("2");
    EXPECT_TRUE(name->text().startsWith("Porch")) << name->text().toStdString();
    Click(dialog->CancelButton());
    ASSERT_TRUE(SpinUntilClosed());
  }
}

TEST_F(GroupSetupDialogTest, ChoosingAGroupLoadsItsNameAndEntries) {
  Start({"Front Porch: A9", "Lab: C2,4"});
  GroupSetupDialog* dialog = OpenSetup();
  ASSERT_NE(dialog, nullptr);
  EXPECT_FALSE(dialog->ReplaceButton()->isEnabled());
  ClickRow(dialog->GroupList(), " 1: Front Porch");
  EXPECT_EQ(dialog->NameBox()->text(), "Front Porch");
  EXPECT_TRUE(Control(dialog, kFirstHouseButton)->isChecked());     // A
  EXPECT_TRUE(Control(dialog, kFirstDeviceBox + 8)->isChecked());   // 9
  EXPECT_FALSE(Control(dialog, kFirstDeviceBox + 9)->isChecked());  // 10
  EXPECT_TRUE(dialog->ReplaceButton()->isEnabled());

  ClickRow(dialog->GroupList(), " 2: Lab");
  EXPECT_EQ(dialog->NameBox()->text(), "Lab");
  EXPECT_TRUE(Control(dialog, kFirstHouseButton + 2)->isChecked());  // C
  EXPECT_TRUE(Control(dialog, kFirstDeviceBox + 3)->isChecked());    // 4

  // The heading loads nothing and leaves no group to replace.
  ClickRow(dialog->GroupList(), "[Groups]");
  EXPECT_EQ(dialog->NameBox()->text(), "Lab");
  EXPECT_FALSE(dialog->ReplaceButton()->isEnabled());
  EXPECT_TRUE(dialog->SaveButton()->isEnabled());
}

TEST_F(GroupSetupDialogTest, ReplaceDeletesTheOldGroupOnlyForADefinitionThatParses) {
  Start({"Front Porch: A9", "Lab: C2"});
  const std::string before = SettingsText();
  GroupSetupDialog* dialog = OpenSetup();
  ASSERT_NE(dialog, nullptr);
  ClickRow(dialog->GroupList(), " 1: Front Porch");
  Click(Control(dialog, kNextOrderButton));
  Enter(dialog, 'B', {2});  // a second house: "Front Porch: A9 B2 " is refused
  Save(dialog, true);
  EXPECT_EQ(PartsOf(Core()).Groups().Groups(), (Texts{"Front Porch: A9", "Lab: C2"}));
  EXPECT_EQ(PendingError().text,
            "Group House Code Change Not Allowed: A->B: \"Front Porch: A9 B2 \"");
  ASSERT_TRUE(window->StatusBar()->Line3().right.has_value());
  EXPECT_EQ(window->StatusBar()->Line3().right->text.find("Group House Code Change"), 0u);
  EXPECT_EQ(SettingsText(), before);
  ClearError();

  // Renamed and accepted: the old one goes, the new one comes.
  dialog = OpenSetup();
  ASSERT_NE(dialog, nullptr);
  ClickRow(dialog->GroupList(), " 1: Front Porch");
  TypeInto(dialog->NameBox(), "Porch");
  Click(Control(dialog, kFirstDeviceBox + 9));  // and device 10
  Save(dialog, true);
  EXPECT_EQ(PartsOf(Core()).Groups().Groups(), (Texts{"Lab: C2", "Porch: A9-10"}));
  EXPECT_EQ(SettingsText().find("Front Porch"), std::string::npos);
  EXPECT_FALSE(PendingError().Pending()) << PendingError().text;
}

TEST_F(GroupSetupDialogTest, AHandOverWhileOpenChangesNothingShownUntilItCloses) {
  Start({"Front Porch: A9"});
  GroupSetupDialog* dialog = OpenSetup();
  ASSERT_NE(dialog, nullptr);
  ClickRow(dialog->GroupList(), " 1: Front Porch");
  const QStringList rows = Rows(dialog->GroupList());

  bool answered = false;
  shell->ReceiveHandover("Den: A6; Front Porch: B3; HD C; DB 20",
                         [&](const HandoverAnswer&) { answered = true; });
  ASSERT_TRUE(SpinUntil([&] { return answered; }));
  ASSERT_TRUE(SpinUntilIdle());
  EXPECT_EQ(PartsOf(Core()).Groups().Groups(), (Texts{"Den: A6", "Front Porch: B3"}));

  EXPECT_EQ(OpenDialog(), dialog);
  EXPECT_EQ(Rows(dialog->GroupList()), rows);
  EXPECT_EQ(dialog->NameBox()->text(), "Front Porch");
  EXPECT_TRUE(Control(dialog, kFirstHouseButton)->isChecked());
  EXPECT_TRUE(Control(dialog, kFirstDeviceBox + 8)->isChecked());
  // Choosing again reads the group as the dialog opened with it.
  ClickRow(dialog->GroupList(), "[Groups]");
  ClickRow(dialog->GroupList(), " 1: Front Porch");
  EXPECT_TRUE(Control(dialog, kFirstHouseButton)->isChecked());
  Click(dialog->CancelButton());
  ASSERT_TRUE(SpinUntilClosed());

  // Opened again, it shows the groups and the default house as they are now.
  dialog = OpenSetup();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(Rows(dialog->GroupList()),
            (QStringList{"[Groups]", " 1: Den: A6", " 2: Front Porch: B3"}));
  EXPECT_TRUE(Control(dialog, kFirstHouseButton + 2)->isChecked());  // C
}

TEST_F(GroupSetupDialogTest, HouseButtonsSetTheDefaultHouseForLater) {
  Start();
  GroupSetupDialog* dialog = OpenSetup();
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(Control(dialog, kFirstHouseButton)->isChecked());
  Click(Control(dialog, kFirstHouseButton + 4));  // E
  Click(dialog->CancelButton());
  ASSERT_TRUE(SpinUntilClosed());
  ASSERT_TRUE(SpinUntilIdle());
  EXPECT_EQ(PartsOf(Core()).Controller().defaultHouseCode, HouseCodeOfLetter('E'));
  dialog = OpenSetup();
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(Control(dialog, kFirstHouseButton + 4)->isChecked());
}

}  // namespace
}  // namespace vantrel::ui
