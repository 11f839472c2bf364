// The help window driven as a person would: a word typed in the search box and found
// forward, again and around; topics asked for from the Help menu of the real main window;
// the search history kept in the settings file; the Search History dialog; Save As and
// Print.
#include "ui/help_window.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPrinter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/help_text.h"
#include "app/program_core_parts.h"
#include "support/error_record.h"
#include "support/text.h"
#include "ui/command_ids.h"
#include "ui/main_window.h"
#include "ui/search_history_dialog.h"
#include "window_fixture.h"

namespace vantrel::ui {
namespace {

namespace fs = std::filesystem;
using Texts = std::vector<std::string>;

struct Place {
  int line;
  int column;
  bool operator==(const Place&) const = default;
};

// Where the selection starts.
Place Selected(const HelpWindow& help) {
  const QTextCursor cursor = help.Text()->textCursor();
  const QTextBlock block = help.Text()->document()->findBlock(cursor.selectionStart());
  return {block.blockNumber(), cursor.selectionStart() - block.position()};
}

// Every place where `word` stands in the help text, in any case, top to bottom.
std::vector<Place> Occurrences(const std::string& word) {
  std::vector<Place> places;
  const Texts lines = SplitHelpLines(ComposeHelpText());
  const std::string wanted = ToUpperCopy(word);
  for (size_t line = 0; line < lines.size(); ++line) {
    const std::string upper = ToUpperCopy(lines[line]);
    for (size_t at = upper.find(wanted); at != std::string::npos; at = upper.find(wanted, at + 1))
      places.push_back({static_cast<int>(line), static_cast<int>(at)});
  }
  return places;
}

class HelpWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearError();
    positions.SetScreenSize(ScreenSize{1600, 1200});
  }
  void TearDown() override { ClearError(); }

  // A help window of its own, shown, as ShowHelp opens it.
  HelpWindow& Open() {
    help = new HelpWindow(history, positions, 1, nullptr);
    owned.reset(help);
    help->setAttribute(Qt::WA_DeleteOnClose, false);
    help->ShowHelp("");
    Activate(help);
    return *help;
  }
  // Clicks into the search box and types `text` over what it holds.
  void Type(const QString& text) {
    ClickInto(help->SearchBox()->lineEdit());
    TypeOver(text);
  }
  void Press(Qt::Key key) { PressKey(key); }
  QStringList SearchItems() const {
    QStringList items;
    for (int i = 0; i < help->SearchBox()->count(); ++i)
      items.append(help->SearchBox()->itemText(i));
    return items;
  }

  HelpSearchHistory history;
  WindowPositions positions;
  HelpWindow* help = nullptr;
  std::unique_ptr<HelpWindow> owned;
};

TEST_F(HelpWindowTest, FindsTaggedForwardAgainAroundAndBackward) {
  Open();
  const std::vector<Place> tagged = Occurrences("tagged");
  ASSERT_GE(tagged.size(), 3u);
  QSignalSpy beeps(help, &HelpWindow::beeped);

  Type("tagged");
  Press(Qt::Key_Return);
  EXPECT_EQ(Selected(*help), tagged.front());
  EXPECT_EQ(help->Text()->textCursor().selectedText().toUpper(), "TAGGED");
  // Find > again moves on to each next occurrence, then around to the first.
  for (size_t i = 1; i < tagged.size(); ++i) {
    QTest::mouseClick(help->FindForwardButton(), Qt::LeftButton);
    ASSERT_EQ(Selected(*help), tagged[i]) << i;
  }
  QTest::mouseClick(help->FindForwardButton(), Qt::LeftButton);
  EXPECT_EQ(Selected(*help), tagged.front());
  // Find < on the first occurrence goes around to the last.
  QTest::mouseClick(help->FindBackwardButton(), Qt::LeftButton);
  EXPECT_EQ(Selected(*help), tagged.back());
  QTest::mouseClick(help->FindBackwardButton(), Qt::LeftButton);
  EXPECT_EQ(Selected(*help), tagged[tagged.size() - 2]);
  EXPECT_EQ(beeps.count(), 0);
  // One search text, however often it was searched.
  EXPECT_EQ(history.Entries(), Texts{"tagged"});
  EXPECT_EQ(SearchItems(), QStringList{"tagged"});
}

TEST_F(HelpWindowTest, ChangingTheTextStartsTheNextSearchAtTheSelection) {
  Open();
  const std::vector<Place> tagged = Occurrences("tagged");
  Type("tagged");
  Press(Qt::Key_Return);
  QTest::mouseClick(help->FindForwardButton(), Qt::LeftButton);
  ASSERT_EQ(Selected(*help), tagged[1]);
  EXPECT_EQ(help->FoundFlag(), 1);
  // "Tagged" in another case: a change of the text, so the selection itself is found, and
  // the history keeps one entry in the new case.
  Type("TAGGED");
  EXPECT_EQ(help->FoundFlag(), 0);
  Press(Qt::Key_Enter);
  EXPECT_EQ(Selected(*help), tagged[1]);
  EXPECT_EQ(history.Entries(), Texts{"TAGGED"});

  QSignalSpy beeps(help, &HelpWindow::beeped);
  Type("no such words anywhere");
  Press(Qt::Key_Return);
  EXPECT_EQ(beeps.count(), 1);
  EXPECT_EQ(Selected(*help), tagged[1]);  // nothing found: the selection stays
  help->SearchBox()->lineEdit()->clear();
  QTest::mouseClick(help->FindBackwardButton(), Qt::LeftButton);
  EXPECT_EQ(beeps.count(), 2);  // an empty search text only beeps
  EXPECT_EQ(history.Entries(), (Texts{"TAGGED", "no such words anywhere"}));
}

TEST_F(HelpWindowTest, UpAndDownRecallSearchTexts) {
  Open();
  Press(Qt::Key_Up);  // nothing in the history: nothing happens
  EXPECT_EQ(help->SearchBox()->currentText(), "");
  owned.reset();

  for (const char* text : {"one", "two", "three"})
    history.Add(text);
  Open();
  QLineEdit* edit = help->SearchBox()->lineEdit();
  EXPECT_EQ(edit->text(), "three");  // the window opens with the current entry
  EXPECT_EQ(SearchItems(), (QStringList{"one", "two", "three"}));
  Press(Qt::Key_Up);
  EXPECT_EQ(edit->text(), "two");
  Press(Qt::Key_Up);
  Press(Qt::Key_Up);
  EXPECT_EQ(edit->text(), "one");
  Press(Qt::Key_Down);
  EXPECT_EQ(edit->text(), "two");
  EXPECT_EQ(edit->cursorPosition(), 3);
  // Escape closes the window, as Done does.
  Press(Qt::Key_Escape);
  EXPECT_FALSE(help->isVisible());
}

TEST_F(HelpWindowTest, SearchHistoryDialogCopiesAndDeletes) {
  for (const char* text : {"one", "two", "three", "four"})
    history.Add(text);
  Open();
  bool checked = false;
  QTimer::singleShot(0, [&] {
    auto* dialog = help->findChild<SearchHistoryDialog*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "Search History");
    EXPECT_GE(dialog->width(), SearchHistoryDialog::kMinimumWidth);
    EXPECT_FALSE(dialog->DeleteButton()->isEnabled());
    EXPECT_FALSE(dialog->CopyButton()->isEnabled());
    dialog->List()->item(1)->setSelected(true);
    EXPECT_TRUE(dialog->CopyButton()->isEnabled());
    QTest::mouseClick(dialog->CopyButton(), Qt::LeftButton);
    dialog->List()->item(3)->setSelected(true);
    EXPECT_FALSE(dialog->CopyButton()->isEnabled());  // only with exactly one selected
    EXPECT_TRUE(dialog->DeleteButton()->isEnabled());
    QTest::mouseClick(dialog->DeleteButton(), Qt::LeftButton);
    EXPECT_EQ(dialog->List()->count(), 2);
    EXPECT_FALSE(dialog->DeleteButton()->isEnabled());
    checked = true;
    QTest::mouseClick(dialog->DoneButton(), Qt::LeftButton);
  });
  help->ViewSearchHistory();
  ASSERT_TRUE(checked);
  EXPECT_EQ(history.Entries(), (Texts{"one", "three"}));
  EXPECT_EQ(history.Current(), "three");               // the newest is current again
  EXPECT_EQ(help->SearchBox()->currentText(), "two");  // copied before it was deleted
  EXPECT_EQ(SearchItems(), (QStringList{"one", "three"}));
  // The dialog's place is kept for the next time.
  EXPECT_TRUE(IsStored(positions.Slot(kSlotSecondHelpWindow)));
}

TEST_F(HelpWindowTest, KeepsItsSizeAndPlace) {
  // Nothing stored: beside the owner, 85 pixels below its top.
  QWidget owner;
  owner.setGeometry(10, 50, 80, 500);
  HelpWindow beside(history, positions, 1, &owner);
  EXPECT_EQ(beside.geometry().topLeft(), QPoint(90, 135));
  EXPECT_EQ(beside.windowTitle(), "Help - Vantrel");
  beside.resize(100, 100);
  EXPECT_EQ(beside.size(), QSize(HelpWindow::kMinimumWidth, HelpWindow::kMinimumHeight));

  positions.SetSlot(kSlotHelpWindow, WindowRect{30, 100, 730, 700});
  Open();
  EXPECT_EQ(help->geometry(), QRect(30, 100, 700, 600));
  help->setGeometry(320, 210, 700, 500);
  QTest::mouseClick(help->DoneButton(), Qt::LeftButton);
  EXPECT_FALSE(help->isVisible());
  EXPECT_EQ(positions.Slot(kSlotHelpWindow), (WindowRect{320, 210, 1020, 710}));
}

TEST_F(HelpWindowTest, SavesAndPrintsTheText) {
  Open();
  const fs::path directory =
      fs::temp_directory_path() / ("vt-help-out-" + std::to_string(getpid()));
  fs::create_directories(directory);
  const fs::path saved = directory / "help.txt";
  ASSERT_TRUE(help->SaveTo(QString::fromStdString(saved.string())));
  std::ifstream in(saved);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, ComposeHelpText());

  QSignalSpy errors(help, &HelpWindow::errorReported);
  EXPECT_FALSE(help->SaveTo(QString::fromStdString((directory / "none" / "x.txt").string())));
  EXPECT_EQ(errors.count(), 1);
  EXPECT_TRUE(PendingError().text.starts_with("Failed File Save: "));
  ClearError();

  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  const fs::path pdf = directory / "help.pdf";
  printer.setOutputFileName(QString::fromStdString(pdf.string()));
  const int pages = help->PrintTo(printer);
  EXPECT_GE(pages, 10);
  std::ifstream printed(pdf, std::ios::binary);
  std::string start(5, '\0');
  printed.read(start.data(), 5);
  EXPECT_EQ(start, "%PDF-");
  fs::remove_all(directory);
}

// The help through the real main window: each Help menu item, one window for all of them,
// and the search history read from and written to the settings file.
class HelpMenuTest : public WindowFixture {
 protected:
  static std::vector<HelpWindow*> HelpWindows() {
    std::vector<HelpWindow*> found;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (auto* help = qobject_cast<HelpWindow*>(widget)) found.push_back(help);
    }
    return found;
  }
};

TEST_F(HelpMenuTest, EachHelpItemSelectsItsTopicInTheOneHelpWindow) {
  Start();
  const Texts lines = SplitHelpLines(ComposeHelpText());
  struct Case {
    int command;
    const char* marker;
  };
  const Case cases[] = {
      {kHelpMainDisplay, "*** Main Display ***"},
      {kHelpHelpDisplay, "*** Help Display ***"},
      {kHelpFileMenu, "*** File Menu ***"},
      {kHelpOptionsMenu, "*** Options Menu ***"},
      {kHelpCm17aMenu, "*** CM17A Menu ***"},
      {kHelpComPortMenu, "*** COM Port Menu ***"},
      {kHelpGroupSetup, "*** Group Setup ***"},
      {kHelpImmediateCommands, "*** Immediate Commands ***"},
      {kHelpDeleteCommands, "*** Delete Commands ***"},
      {kHelpVoiceControl, "*** Amazon Alexa Voice Control ***"},
      {kHelpInternetTestSetup, "*** Internet Test Setup ***"},
      {kHelpCommandLine, "*** Command Line and File Open Commands ***"},
      {kHelpTaggedFile, "*** Tagged File ***"},
      {kHelpTaggedFileCommands, "*** Tagged File Imbedded Commands ***"},
      {kHelpTaggedFileExample, "*** Tagged File Example ***"},
      // The same topic twice in a row, and one topic again after others.
      {kHelpTaggedFileExample, "*** Tagged File Example ***"},
      {kHelpMainDisplay, "*** Main Display ***"},
  };
  HelpWindow* first = nullptr;
  std::unique_ptr<QSignalSpy> beepsWhileFound;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.marker);
    ASSERT_NE(window->Action(c.command), nullptr);
    window->Action(c.command)->trigger();
    const std::vector<HelpWindow*> helps = HelpWindows();
    ASSERT_EQ(helps.size(), 1u);
    if (first == nullptr) {
      first = helps.front();
      beepsWhileFound = std::make_unique<QSignalSpy>(first, &HelpWindow::beeped);
    }
    EXPECT_EQ(helps.front(), first);  // shown again, not made twice
    HelpWindow& help = *helps.front();
    EXPECT_TRUE(help.isVisible());
    const int line = FindFirstLineHolding(lines, c.marker);
    ASSERT_GE(line, 0);
    EXPECT_EQ(Selected(help), (Place{line, 8}));
    EXPECT_EQ(help.Text()->textCursor().selectedText().toStdString(), c.marker);
    // The marker line is the first one shown, unless the text ends before it could be.
    const QScrollBar* bar = help.Text()->verticalScrollBar();
    EXPECT_EQ(bar->value(), std::min(line, bar->maximum()));
    EXPECT_EQ(beepsWhileFound->count(), 0);
  }

  // The topics the help does not have: the window stays as it was and beeps.
  QSignalSpy beeps(first, &HelpWindow::beeped);
  const Place before = Selected(*first);
  for (int command : {kHelpMacroSetup, kHelpEventsSetup})
    window->Action(command)->trigger();
  EXPECT_EQ(beeps.count(), 2);
  EXPECT_EQ(Selected(*first), before);
  EXPECT_EQ(HelpWindows().size(), 1u);

  // Done closes it; the next topic opens a new one.
  QTest::mouseClick(first->DoneButton(), Qt::LeftButton);
  QApplication::processEvents();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(HelpWindows().empty());
  window->Action(kHelpFileMenu)->trigger();
  ASSERT_EQ(HelpWindows().size(), 1u);
  EXPECT_EQ(HelpWindows().front()->Text()->textCursor().selectedText(), "*** File Menu ***");
  // The help goes with the main window.
  window.reset();
  EXPECT_TRUE(HelpWindows().empty());
}

TEST_F(HelpMenuTest, ThirtySearchLinesLeaveTheLast25AndAreWrittenBackInOrder) {
  {
    std::ofstream settings(home / "Vantrel.ini");
    settings << "[OPTIONS]\nSD\n\n[HELP]\n";
    for (int i = 1; i <= 30; ++i)
      settings << "SRCH=find " << i << "\n";
  }
  Start();
  window->Action(kHelpHelpDisplay)->trigger();
  ASSERT_EQ(HelpWindows().size(), 1u);
  HelpWindow& help = *HelpWindows().front();
  QStringList items;
  for (int i = 0; i < help.SearchBox()->count(); ++i)
    items.append(help.SearchBox()->itemText(i));
  QStringList expected;
  for (int i = 6; i <= 30; ++i)
    expected.append(QString("find %1").arg(i));
  EXPECT_EQ(items, expected);

  // A new search becomes the newest; the oldest goes.
  ClickInto(help.SearchBox()->lineEdit());
  TypeOver("dim");
  PressKey(Qt::Key_Return);
  std::string section = "[HELP]\n";
  for (int i = 7; i <= 30; ++i)
    section += "SRCH=find " + std::to_string(i) + "\n";
  section += "SRCH=dim\n\n";
  const std::string written = PartsOf(Core()).Settings().ComposeControlFile();
  EXPECT_TRUE(written.ends_with("\n\n" + section)) << written;
}

}  // namespace
}  // namespace vantrel::ui
