// The main window driven as a person would: keys in the command box, menu items, files
// opened, on the simulated CM17A with a virtual clock, in a program directory of its own.
#include <QGuiApplication>
#include <QMenuBar>
#include <QMessageBox>
#include <QPrinter>
#include <QScreen>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <cmath>
#include <condition_variable>
#include <mutex>

#include "app/program_core_parts.h"
#include "internet/connection_check.h"
#include "internet/http_probe.h"
#include "internet/network_status.h"
#include "internet/process_launcher.h"
#include "ui/delete_groups_dialog.h"
#include "ui/help_window.h"
#include "ui/screen_fit.h"
#include "ui/toolbar_icons.h"
#include "window_fixture.h"

namespace vantrel {
// Readable status texts in the tests' messages.
void PrintTo(const StatusPiece& piece, std::ostream* out) {
  *out << '"' << piece.text << "\" (" << static_cast<int>(piece.colour) << ')';
}
}  // namespace vantrel

namespace vantrel::ui {
namespace {

namespace fs = std::filesystem;

// The network as a test sets it: a LAN that is there or not, a connection check and URL
// requests that end when the test says so. Nothing leaves the machine.
struct SetNetwork : NetworkStatus {
  bool IsConnected() override { return connected; }
  bool IsOffline() override { return false; }
  std::atomic<bool> connected{false};
};

struct HeldCheck : ConnectionCheck {
  void StartCheck(const std::string&, Done done) override {
    std::lock_guard lock(mutex);
    held = std::move(done);
  }
  void CancelCheck() override {
    std::lock_guard lock(mutex);
    held = nullptr;
  }
  void Finish(bool reached) {
    Done done;
    {
      std::lock_guard lock(mutex);
      done.swap(held);
    }
    ASSERT_TRUE(done) << "no connection check runs";
    done(reached);
  }
  std::mutex mutex;
  Done held;
};

struct HeldProbe : HttpProbe {
  bool StartRequests(uint32_t testId, const TestUrls&, ProbeEventSink events) override {
    std::lock_guard lock(mutex);
    test = testId;
    sink = std::move(events);
    return true;
  }
  void CancelRequests(uint32_t) override {}
  void Answer(int32_t urlIndex) {
    std::lock_guard lock(mutex);
    ASSERT_TRUE(sink) << "no request runs";
    sink(test, urlIndex, ProbeEvent::kResponseReceived);
  }
  std::mutex mutex;
  uint32_t test = 0;
  ProbeEventSink sink;
};

class MainWindowTest : public WindowFixture {
 protected:
  // The program with a window and its resident timers, after `commandLine` ran.
  void Start(const std::string& commandLine = "") {
    options.commandLine = commandLine;
    WindowFixture::Start();
    shell->StartResident();
  }

  // Clicks into the command box and types `text` over what it holds.
  void Type(const QString& text) {
    ClickInto(window->CommandBox()->lineEdit());
    TypeOver(text);
  }
  void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    PressKey(key, modifiers);
  }
  // Types `text` into the command box, presses Enter and waits for the worker.
  bool Enter(const QString& text) {
    Type(text);
    // Only this text's end counts: one told earlier and still queued is taken first.
    QApplication::processEvents();
    finished = 0;
    Press(Qt::Key_Return);
    return SpinUntilIdle();
  }

  QStringList HistoryItems() const {
    QStringList items;
    for (int i = 0; i < window->CommandBox()->count(); ++i)
      items.append(window->CommandBox()->itemText(i));
    return items;
  }
  QStringList MenuLabels(const QString& title) const {
    for (QAction* menu : window->menuBar()->actions()) {
      if (menu->text() != title) continue;
      if (QMenu* popup = menu->menu()) {
        emit popup->aboutToShow();
        QStringList labels;
        for (QAction* item : popup->actions())
          labels.append(item->isSeparator() ? "---" : item->text().section('\t', 0, 0));
        return labels;
      }
    }
    return {};
  }
  QString CheckedComEntry() const {
    QMenu* ports = window->ComPortsMenu();
    emit ports->aboutToShow();
    QStringList checked;
    for (QAction* item : ports->actions())
      if (item->isChecked()) checked.append(item->text().section('\t', 0, 0));
    return checked.join(',');
  }

  // Runs `act`, which may open a modal dialog and wait for it: the dialog is answered with
  // the key `answer` and its title returned; empty when none opened.
  static QString AnswerDialog(const std::function<void()>& act, Qt::Key answer = Qt::Key_Escape,
                              Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QString title;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
      QWidget* modal = QApplication::activeModalWidget();
      if (modal == nullptr || !modal->isVisible()) return;
      watch.stop();
      title = modal->windowTitle();
      Activate(modal);
      PressKey(answer, modifiers);
    });
    watch.start(10);
    act();
    return title;
  }
  // Chooses an item of the File menu with the keyboard: Alt+F, then its mnemonic.
  void ChooseFromFileMenu(Qt::Key item) {
    ClickInto(window->CommandBox()->lineEdit());
    Press(Qt::Key_F, Qt::AltModifier);
    ASSERT_TRUE(SpinUntil([] { return QApplication::activePopupWidget() != nullptr; }));
    Press(item);
  }
  static std::string FirstLine(const std::string& path) {
    std::ifstream in(path);
    std::string first;
    std::getline(in, first);
    return first;
  }

  // The network some tests lend the program; it outlives the program.
  SetNetwork network;
  HeldCheck check;
  HeldProbe probe;
};

TEST_F(MainWindowTest, EnterSendsTheCommandAndUpAndDownRecallIt) {
  Start();
  Type("A1 ON");
  // The keys reach the combo box, the line edit's focus proxy, as they do on a desktop.
  EXPECT_EQ(FocusedWidget(), window->CommandBox());
  Press(Qt::Key_Return);
  ASSERT_TRUE(SpinUntil([&] { return HistoryItems().contains("A1 ON"); }));
  ASSERT_TRUE(SpinUntilIdle());
  EXPECT_EQ(Frames(), std::vector<std::string>{"A1 ON"});
  EXPECT_TRUE(window->StatusLine()->text().startsWith("CM17A Command: "));

  Type("A2 OFF");
  Press(Qt::Key_Enter, Qt::KeypadModifier);
  ASSERT_TRUE(SpinUntil([&] { return HistoryItems().size() == 2; }));
  ASSERT_TRUE(SpinUntilIdle());
  EXPECT_EQ(Frames(), (std::vector<std::string>{"A1 ON", "A2 OFF"}));
  EXPECT_EQ(HistoryItems(), (QStringList{"A1 ON", "A2 OFF"}));

  // Up with text in the field steps toward the oldest and stays there; Down comes back and
  // does nothing at the newest.
  QLineEdit* edit = window->CommandBox()->lineEdit();
  Press(Qt::Key_Up);
  EXPECT_EQ(edit->text(), "A1 ON");
  Press(Qt::Key_Up);
  EXPECT_EQ(edit->text(), "A1 ON");
  Press(Qt::Key_Down);
  EXPECT_EQ(edit->text(), "A2 OFF");
  Press(Qt::Key_Down);
  EXPECT_EQ(edit->text(), "A2 OFF");
  EXPECT_EQ(edit->cursorPosition(), edit->text().size());
  // Up on an empty field shows the current entry without moving.
  Type("");
  Press(Qt::Key_Up);
  EXPECT_EQ(edit->text(), "A2 OFF");
}

TEST_F(MainWindowTest, MenusHoldTheirItemsInOrderWithMarksThatFollowTheState) {
  Start();
  QStringList titles;
  for (QAction* menu : window->menuBar()->actions())
    titles.append(menu->text());
  EXPECT_EQ(titles, (QStringList{"&File", "&Options", "&CM17A", "COM &Ports", "&Help"}));
  EXPECT_EQ(MenuLabels("&File"),
            (QStringList{"&Open", "---", "Save&As", "&Save", "---", "&Print", "---", "&Exit"}));
  const QStringList options = MenuLabels("&Options");
  ASSERT_EQ(options.size(), 18);
  EXPECT_EQ(options.front(), "Show &Main Menu");
  EXPECT_EQ(options[13], "&View vantrel.example");
  EXPECT_EQ(options.back(), "Save Settings &Now");
  EXPECT_EQ(MenuLabels("&Help").back(), "&About ...");

  struct Case {
    const char* text;
    int action;  // 0: the COM Ports menu
    bool checked;
    const char* com;  // the checked COM Ports entries
  };
  const Case cases[] = {
      {"DT24", kShowTimeAmPm, false, nullptr},
      {"DT12", kShowTimeAmPm, true, nullptr},
      {"SDO", kStatusBar, false, nullptr},
      {"SD", kStatusBar, true, nullptr},
      {"EL", kErrorLogging, true, nullptr},
      {"ELO", kErrorLogging, false, nullptr},
      {"OC99", 0, false, "&Open,COM99"},
      {"CC", 0, false, "&Close,COM99"},
      {"OL", 0, false, "&Offline"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Type(c.text);
    Press(Qt::Key_Return);
    ASSERT_TRUE(SpinUntilIdle());
    if (c.action != 0) {
      EXPECT_EQ(window->Action(c.action)->isChecked(), c.checked);
    } else {
      EXPECT_EQ(CheckedComEntry(), c.com);
    }
  }
  EXPECT_EQ(PendingError().text, "");

  // The display mode is the window's own.
  window->RunCommand(kShowMainMenuExpanded);
  EXPECT_TRUE(window->Action(kShowMainMenuExpanded)->isChecked());
  EXPECT_FALSE(window->Action(kShowMainMenu)->isChecked());
}

// The desktop's usual keys, pressed in the command box, and shown beside their menu items.
TEST_F(MainWindowTest, StandardShortcutsOpenSavePrintHelpAndExit) {
  Start();
  struct Case {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    int command;
    const char* shown;   // beside the menu item
    const char* dialog;  // the title of the dialog it opens; "*": any
  } cases[] = {
      {Qt::Key_O, Qt::ControlModifier, kFileOpen, "Ctrl+O",
       "Open Timers/Macros/Groups or Commands File"},
      {Qt::Key_S, Qt::ControlModifier, kFileSave, "Ctrl+S", "Save As File"},  // no file yet
      {Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier, kFileSaveAs, "Ctrl+Shift+S",
       "Save As File"},
      {Qt::Key_P, Qt::ControlModifier, kPrint, "Ctrl+P", "*"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    EXPECT_EQ(window->Action(c.command)->shortcut().toString(), c.shown);
    ClickInto(window->CommandBox()->lineEdit());
    const QString title = AnswerDialog([&] { Press(c.key, c.modifiers); });
    if (std::string(c.dialog) == "*") {
      EXPECT_FALSE(title.isEmpty());
    } else {
      EXPECT_EQ(title, c.dialog);
    }
  }

  // F1: the help window at the Main Display topic.
  EXPECT_EQ(window->Action(kHelpMainDisplay)->shortcut().toString(), "F1");
  ClickInto(window->CommandBox()->lineEdit());
  Press(Qt::Key_F1);
  ASSERT_NE(window->Help(), nullptr);
  EXPECT_TRUE(window->Help()->isVisible());
  EXPECT_EQ(window->Help()->Text()->textCursor().selectedText().toStdString(),
            *HelpMarkerOfCommand(kHelpMainDisplay));

  // Ctrl+Q: the program closes.
  EXPECT_EQ(window->Action(kFileExit)->shortcut().toString(), "Ctrl+Q");
  int closings = 0;
  shell->closed = [&](int) { ++closings; };
  ClickInto(window->CommandBox()->lineEdit());
  Press(Qt::Key_Q, Qt::ControlModifier);
  EXPECT_TRUE(SpinUntil([&] { return closings == 1; }));
}

// A launcher whose program takes its time to start: the reset protocol's thread sits in
// Launch() until the test lets it go (or a liveness bound passes).
class HeldLauncher final : public ProcessLauncher {
 public:
  std::unique_ptr<LaunchedProcess> Launch(const LaunchRequest&, std::string& error) override {
    std::unique_lock lock(mutex_);
    entered_ = true;
    changed_.notify_all();
    changed_.wait_for(lock, std::chrono::seconds(20), [this] { return released_; });
    error = "held";
    return nullptr;
  }
  void EndPrograms() override {}
  bool Entered() {
    std::lock_guard lock(mutex_);
    return entered_;
  }
  void Release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool entered_ = false;
  bool released_ = false;
};

// Closing while a reset runs: the close waits for the reset's end without holding up the
// event loop, which goes on handling events meanwhile.
TEST_F(MainWindowTest, CloseDuringAResetKeepsTheEventLoopGoing) {
  HeldLauncher launcher;
  lendMore = [&](ProgramCoreOptions& core) { core.launcher = &launcher; };
  Start();
  ASSERT_TRUE(PartsOf(Core()).ResetRunner().Start({"/bin/true", "", "x"}, [](int32_t) {}));
  ASSERT_TRUE(SpinUntil([&] { return launcher.Entered(); }));
  int closings = 0;
  shell->closed = [&](int) { ++closings; };
  shell->RequestClose();
  bool handledDuringReset = false;
  bool handled = false;
  QTimer::singleShot(0, [&] {
    handledDuringReset = PartsOf(Core()).ResetRunner().Running();
    handled = true;
  });
  ASSERT_TRUE(SpinUntil([&] { return handled; }));
  EXPECT_TRUE(handledDuringReset);
  EXPECT_EQ(closings, 0);
  launcher.Release();
  ASSERT_TRUE(SpinUntil([&] { return closings == 1; }));
  EXPECT_FALSE(PartsOf(Core()).ResetRunner().Running());
}

TEST_F(MainWindowTest, ComPortsMenuCommandsRunOnTheWorker) {
  Start();
  window->RunCommand(kComMenuOffline);
  ASSERT_TRUE(SpinUntilIdle());
  EXPECT_EQ(CheckedComEntry(), "&Offline");
  // COM99 is the only listed port: the first port entry.
  window->RunCommand(kComMenuFirstPort);
  ASSERT_TRUE(SpinUntilIdle());
  EXPECT_EQ(CheckedComEntry(), "&Open,COM99");
  EXPECT_EQ(window->StatusBar()->Line1().text, "COM99 Open @4800.");
}

TEST_F(MainWindowTest, DisplayShowsTheGroupsAndFileOpenKeepsTheRightSaveTarget) {
  std::ofstream(home / "settings.ini") << "[GROUPS]\n   1. Porch: A9\n";
  std::ofstream(home / "lamps.txt") << "Yard: B2\nA3 ON\n";
  Start();
  EXPECT_TRUE(window->Display()->toPlainText().endsWith("No Groups"));

  window->OpenPath(QString::fromStdString((home / "settings.ini").string()));
  ASSERT_TRUE(SpinUntilIdle());
  EXPECT_EQ(window->SaveTarget(), "");
  EXPECT_TRUE(window->Display()->toPlainText().endsWith("[Groups]\n  1. Porch: A9"))
      << window->Display()->toPlainText().toStdString();

  const std::string script = (home / "lamps.txt").string();
  window->OpenPath(QString::fromStdString(script));
  const StatusPiece working = window->StatusBar()->Line1();
  EXPECT_TRUE(working.text.starts_with("Working.")) << working.text;
  EXPECT_EQ(working.colour, StatusColour::kGreen);
  ASSERT_TRUE(SpinUntilIdle());
  EXPECT_EQ(window->SaveTarget(), script);
  EXPECT_EQ(Frames(), std::vector<std::string>{"A3 ON"});
  EXPECT_TRUE(window->Display()->toPlainText().endsWith("  1. Porch: A9\n  2. Yard: B2"));
  EXPECT_FALSE(window->SaveNeedsDialog());
  EXPECT_EQ(AnswerDialog([&] { window->RunCommand(kFileSave); }, Qt::Key_Y, Qt::AltModifier),
            "Save");
  EXPECT_EQ(FirstLine(script), "*** Program Information ***");

  // Print: the display's lines, as the help window prints its text.
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(QString::fromStdString((home / "display.pdf").string()));
  EXPECT_EQ(window->PrintDisplayTo(printer), 1);
  std::ifstream printed(home / "display.pdf", std::ios::binary);
  std::string start(5, '\0');
  printed.read(start.data(), 5);
  EXPECT_EQ(start, "%PDF-");

  // A target named like the settings file is never overwritten by Save: it asks.
  window->OpenPath(QString::fromStdString((home / "Vantrel.ini.txt").string()));
  EXPECT_FALSE(window->SaveNeedsDialog());
  window->OpenPath(QString::fromStdString((home / "VANTREL.INI").string()));
  EXPECT_FALSE(window->SaveNeedsDialog());  // an .ini file is read, not a save target
  ASSERT_TRUE(SpinUntilIdle());
  ClearError();
}

TEST_F(MainWindowTest, APendingErrorIsRedOnTheStatusBarOrInAMessageBoxWithItOff) {
  Start();
  Type("A17 ON");
  Press(Qt::Key_Return);
  ASSERT_TRUE(SpinUntilIdle());
  StatusLine3 line3 = window->StatusBar()->Line3();
  ASSERT_TRUE(line3.right.has_value());
  EXPECT_EQ(line3.right->text, "Invalid Device Code [1-16]: 17: \"A17 ON\"");
  EXPECT_EQ(line3.right->colour, StatusColour::kRed);
  // Typing clears it.
  Type("A");
  EXPECT_FALSE(window->StatusBar()->Line3().right.has_value());

  Type("SDO");
  Press(Qt::Key_Return);
  ASSERT_TRUE(SpinUntilIdle());
  Type("A18 ON");
  Press(Qt::Key_Return);
  QMessageBox* box = nullptr;
  ASSERT_TRUE(SpinUntil([&] {
    box = window->findChild<QMessageBox*>();
    return box != nullptr && box->isVisible();
  }));
  const QString shown = box->windowTitle() + ": " + box->text();
  box->accept();
  EXPECT_EQ(shown, "Error: Invalid Device Code [1-16]: 18: \"A18 ON\"");
  EXPECT_FALSE(PendingError().Pending());
}

// With the status bar off there is one "Error" box at a time: the same error from a later
// copy again stacks no second box, and an error line 3 showed is not raised again when a
// later copy turns the status bar off.
TEST_F(MainWindowTest, OneErrorBoxAtATimeAndNoneForAnErrorTheStatusBarShowed) {
  Start();
  auto boxes = [&] {
    QStringList shown;
    for (QMessageBox* box : window->findChildren<QMessageBox*>()) {
      if (box->isVisible()) shown.append(box->windowTitle() + ": " + box->text());
    }
    return shown;
  };
  auto handOver = [&](const std::string& text) {
    bool answered = false;
    shell->ReceiveHandover(text, [&](const HandoverAnswer&) { answered = true; });
    ASSERT_TRUE(SpinUntil([&] { return answered; }));
    ASSERT_TRUE(SpinUntilIdle());
  };

  ASSERT_TRUE(Enter("A17 ON"));
  const StatusLine3 line3 = window->StatusBar()->Line3();
  ASSERT_TRUE(line3.right.has_value());
  ASSERT_EQ(line3.right->colour, StatusColour::kRed);
  ASSERT_NO_FATAL_FAILURE(handOver("SDO"));
  ASSERT_FALSE(PartsOf(Core()).Options().StatusBarShown());
  EXPECT_EQ(boxes(), QStringList());

  ASSERT_NO_FATAL_FAILURE(handOver("A18 ON"));
  ASSERT_NO_FATAL_FAILURE(handOver("A18 ON"));
  EXPECT_EQ(boxes(), QStringList{"Error: Invalid Device Code [1-16]: 18: \"A18 ON\""});
  // Another error while the box is open: the one box shows it.
  ASSERT_NO_FATAL_FAILURE(handOver("A19 ON"));
  EXPECT_EQ(boxes(), QStringList{"Error: Invalid Device Code [1-16]: 19: \"A19 ON\""});
  EXPECT_FALSE(PendingError().Pending());

  // Once answered, the next error opens a box again.
  for (QMessageBox* box : window->findChildren<QMessageBox*>())
    box->accept();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_NO_FATAL_FAILURE(handOver("A18 ON"));
  EXPECT_EQ(boxes(), QStringList{"Error: Invalid Device Code [1-16]: 18: \"A18 ON\""});
}

// The error shown goes with the next command a person gives the window, not only with
// typing in the command box.
TEST_F(MainWindowTest, TheNextMenuToolbarOrKeyCommandTakesAwayTheErrorShown) {
  // The error comes from a file the window opened, with the command box empty: the box
  // losing the focus to a menu then has nothing to choose that would clear it.
  std::ofstream(home / "bad.txt") << "A17 ON\n";
  Start();
  ASSERT_TRUE(Enter("A1 ON"));
  QToolBar* toolbar = window->findChild<QToolBar*>("MainToolbar");
  ASSERT_NE(toolbar, nullptr);
  QWidget* defaultWindows = nullptr;
  for (QAction* action : toolbar->actions()) {
    if (action->toolTip() == "Default Windows Size and Position")
      defaultWindows = toolbar->widgetForAction(action);
  }
  ASSERT_NE(defaultWindows, nullptr);
  // The red text on line 3; the file's name stands there otherwise.
  auto shownError = [&] {
    const StatusLine3 line3 = window->StatusBar()->Line3();
    return line3.right && line3.right->colour == StatusColour::kRed ? line3.right->text : "";
  };

  struct Case {
    const char* what;
    std::function<void()> command;
  } cases[] = {
      {"Options menu by Alt+O, Show Time by T",
       [&] {
         Press(Qt::Key_O, Qt::AltModifier);
         ASSERT_TRUE(SpinUntil([] { return QApplication::activePopupWidget() != nullptr; }));
         Press(Qt::Key_T);
       }},
      {"toolbar button clicked", [&] { QTest::mouseClick(defaultWindows, Qt::LeftButton); }},
      {"an entry recalled with Up and entered",
       [&] {
         Press(Qt::Key_Up);
         Press(Qt::Key_Up);
         ASSERT_EQ(window->CommandBox()->currentText(), "A1 ON");
         Press(Qt::Key_Return);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Type("");
    window->OpenPath(QString::fromStdString((home / "bad.txt").string()));
    ASSERT_TRUE(SpinUntilIdle());
    ASSERT_EQ(shownError(), "Invalid Device Code [1-16]: 17: \"A17 ON\"");
    ASSERT_EQ(FocusedWidget(), window->CommandBox());
    c.command();
    EXPECT_EQ(shownError(), "");
    EXPECT_FALSE(PendingError().Pending()) << PendingError().text;
    SpinUntil([&] { return !Core().Busy(); });
    QApplication::processEvents();
    EXPECT_EQ(shownError(), "");
  }
}

// A script that runs for a long time leaves the display to be saved and printed: File
// Save, Save As and Print, chosen from the File menu with the keyboard, do their work.
TEST_F(MainWindowTest, SaveSaveAsAndPrintWorkWhileAScriptRuns) {
  const std::string script = (home / "lamps.txt").string();
  std::ofstream(script) << "A3 ON\n";
  Start();
  window->OpenPath(QString::fromStdString(script));
  ASSERT_TRUE(SpinUntilIdle());
  ASSERT_EQ(window->SaveTarget(), script);

  HoldWorker();
  // Save asks first: the file was opened, not saved from the display.
  EXPECT_EQ(AnswerDialog([&] { ChooseFromFileMenu(Qt::Key_S); }, Qt::Key_Y, Qt::AltModifier),
            "Save");
  EXPECT_EQ(FirstLine(script), "*** Program Information ***");
  EXPECT_EQ(AnswerDialog([&] { ChooseFromFileMenu(Qt::Key_A); }), "Save As File");
  EXPECT_FALSE(AnswerDialog([&] { ChooseFromFileMenu(Qt::Key_P); }).isEmpty());
  EXPECT_TRUE(PartsOf(Core()).Worker().IsRunning());
  ReleaseWorker();
}

// File Save over a file the window did not save the display to asks first; once the
// display was saved there, it no longer asks.
TEST_F(MainWindowTest, SaveAsksBeforeReplacingAFileItOnlyOpened) {
  const std::string script = (home / "lamps.txt").string();
  std::ofstream(script) << "A3 ON\n";
  Start();
  window->OpenPath(QString::fromStdString(script));
  ASSERT_TRUE(SpinUntilIdle());

  struct Step {
    const char* what;
    Qt::Key answer;
    Qt::KeyboardModifiers modifiers;
    const char* asked;  // the question's title; empty: none
    const char* firstLine;
  } steps[] = {
      {"Escape keeps the script", Qt::Key_Escape, Qt::NoModifier, "Save", "A3 ON"},
      {"Return takes the default, No", Qt::Key_Return, Qt::NoModifier, "Save", "A3 ON"},
      {"Yes replaces it", Qt::Key_Y, Qt::AltModifier, "Save", "*** Program Information ***"},
      {"saved once, it is not asked again", Qt::Key_Escape, Qt::NoModifier, "",
       "*** Program Information ***"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    std::filesystem::remove(script);
    std::ofstream(script) << "A3 ON\n";
    EXPECT_EQ(AnswerDialog([&] { ChooseFromFileMenu(Qt::Key_S); }, step.answer, step.modifiers),
              step.asked);
    EXPECT_EQ(FirstLine(script), step.firstLine);
  }
  // A file opened again is asked about again.
  std::ofstream(script) << "A3 ON\n";
  window->OpenPath(QString::fromStdString(script));
  ASSERT_TRUE(SpinUntilIdle());
  EXPECT_EQ(AnswerDialog([&] { ChooseFromFileMenu(Qt::Key_S); }), "Save");
  EXPECT_EQ(FirstLine(script), "A3 ON");
}

TEST_F(MainWindowTest, TheStatusBarAndTheInternetButtonFollowTheConnectionState) {
  lendMore = [&](ProgramCoreOptions& core) {
    core.network = &network;
    core.connectionCheck = &check;
    core.httpProbe = &probe;
  };
  Start();
  InternetMonitor& monitor = PartsOf(Core()).Monitor();
  const StatusColour green = StatusColour::kGreen;
  const StatusColour red = StatusColour::kRed;
  struct Step {
    const char* what;
    std::function<void()> act;
    uint32_t state;
    std::vector<StatusPiece> line2;
  } steps[] = {
      {"test off, LAN up",
       [&] {
         ASSERT_TRUE(Enter("ITO"));
         network.connected = true;
         monitor.StartInternetTest();
       },
       0x11,
       {{"LAN: Up, ", green}, {"Internet: ?", green}}},
      {"test off, LAN down",
       [&] {
         network.connected = false;
         monitor.StartInternetTest();
       },
       0x10,
       {{"LAN: Down, ", red}, {"Internet: ?", green}}},
      {"test on, LAN down",
       [&] {
         ASSERT_TRUE(Enter("IT"));
         monitor.StartInternetTest();
       },
       0x00,
       {{"LAN & Internet: Down", red}}},
      {"testing",
       [&] {
         network.connected = true;
         monitor.StartInternetTest();
       },
       0x09,
       {{"LAN: Up, ", green}, {"Internet: Test", green}}},
      {"no connection",
       [&] { check.Finish(false); },
       0x01,
       {{"LAN: Up, ", green}, {"Internet: Down", red}}},
      {"a site answered",
       [&] {
         monitor.StartInternetTest();
         check.Finish(true);
         probe.Answer(2);
       },
       0x05,
       {{"LAN: Up, ", green}, {"Internet: Up (1)", green}}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.act();
    ASSERT_EQ(monitor.ConnectionState(), step.state);
    window->RefreshHeartbeatView();
    EXPECT_EQ(window->StatusBar()->Line2(), step.line2);
    EXPECT_EQ(window->InternetButton()->icon().pixmap(20, 20).toImage(),
              InternetStateIcon(step.state).pixmap(20, 20).toImage());
  }
  // Every three seconds of the program's run, line 2 gives the run time instead.
  ASSERT_TRUE(Enter("DELAY 3000"));
  EXPECT_EQ(window->StatusBar()->Line2(),
            (std::vector<StatusPiece>{{"Run Time: 0:00:00:03", green}}));

  // Line 1: the port state, red when it begins with "O".
  ASSERT_TRUE(Enter("OL"));
  const StatusPiece line1 = window->StatusBar()->Line1();
  EXPECT_TRUE(line1.text.starts_with("Offline.")) << line1.text;
  EXPECT_EQ(line1.colour, red);

  // The MQTT bridge's news on the same line.
  emit shell->Signals().mqttStatusChanged("MQTT: connected to mqtt://127.0.0.1:1883");
  QApplication::processEvents();
  EXPECT_EQ(window->StatusBar()->Line1(),
            (StatusPiece{"MQTT: connected to mqtt://127.0.0.1:1883.", green}));
}

TEST_F(MainWindowTest, PositionsTypedInTheCommandBoxAreClampedAndPlaceTheHelpWindow) {
  Start();
  const QRect screen = QGuiApplication::primaryScreen()->virtualGeometry();
  const int cx = screen.width();
  const int cy = screen.height();
  ASSERT_TRUE(Enter("Pos15=0, 0, 90000, 90000"));
  EXPECT_EQ(Core().Positions().Slot(15), (WindowRect{0, 0, cx, cy}));
  window->RunCommand(kHelpFileMenu);
  HelpWindow* help = window->Help();
  ASSERT_NE(help, nullptr);
  // The whole screen, its frame included.
  EXPECT_EQ(help->frameGeometry().size(), QSize(cx, cy));

  ASSERT_TRUE(Enter("Pos16=1, 2, 3, 4"));
  const StatusLine3 line3 = window->StatusBar()->Line3();
  ASSERT_TRUE(line3.right.has_value());
  EXPECT_EQ(*line3.right,
            (StatusPiece{"Invalid Display Position Array # (0-15): 16", StatusColour::kRed}));
  ClearError();

  // Default Windows: the main window at 75, 75, 700 x 550, and the open help window at its
  // default place, clamped to the screen (775 is too far right on a narrow one).
  // On a screen too short for 75 + 550 the window moves up until its bottom is on it.
  window->RunCommand(kDefaultWindows);
  EXPECT_EQ(window->geometry(), QRect(75, std::min(75, cy - 550), 700, 550));
  const int left = 775 <= cx - 101 ? 775 : 0;
  const int right = 1375 <= cx - 1 ? 1375 : cx;
  const int bottom = 625 <= cy - 1 ? 625 : cy;
  // Then its frame is brought onto the screen: where the frame does not fit beside the
  // clamped place, the window takes the screen's whole width.
  const QRect area = help->screen()->availableGeometry();
  const QRect framed = help->frameGeometry();
  EXPECT_TRUE(area.contains(framed));
  EXPECT_EQ(help->geometry().top(), 160);
  EXPECT_EQ(help->geometry().bottom(), bottom - 1);
  if (framed.width() - help->width() + (right - left) <= area.width()) {
    EXPECT_EQ(help->geometry().left(), left);
    EXPECT_EQ(help->width(), right - left);
  } else {
    EXPECT_EQ(framed.left(), area.left());
    EXPECT_EQ(framed.right(), area.right());
  }
  EXPECT_TRUE(help->isVisible());
}

// A window opens where the program's rule puts it and is then moved onto the screen it is
// on, keeping its size where it fits: the main window from its stored place, the help window
// beside a main window at the screen's right, a dialog from a place near the corner.
TEST_F(MainWindowTest, AWindowPlacedPartlyOffTheScreenOpensWhollyOnIt) {
  Start();
  const QRect area = window->screen()->availableGeometry();
  ASSERT_GE(area.width(), HelpWindow::kDefaultWidth);
  ASSERT_GE(area.height(), 560);
  auto onScreen = [&](const QWidget* shown) { return area.contains(shown->frameGeometry()); };

  // Slot 0 at the bottom and shorter than the window may be: at its minimum height the
  // window would reach below the screen.
  const int top = area.bottom() + 1 - 400;
  ASSERT_TRUE(Enter(QString("Pos0=%1, %2, %3, %4")
                        .arg(area.left() + 20)
                        .arg(top)
                        .arg(area.left() + 20 + 560)
                        .arg(top + 400)));
  EXPECT_EQ(window->size(), QSize(560, MainWindow::kMinimumHeight));
  EXPECT_EQ(window->geometry().x(), area.left() + 20);
  EXPECT_EQ(window->frameGeometry().bottom(), area.bottom());
  EXPECT_TRUE(onScreen(window.get()));

  // The main window at the left, as narrow as it may be: the help window's rule puts it
  // beside, reaching past the screen's right edge.
  ASSERT_TRUE(Enter(QString("Pos0=%1, %2, %3, %4")
                        .arg(area.left())
                        .arg(area.top())
                        .arg(area.left() + MainWindow::kMinimumWidth)
                        .arg(area.top() + 500)));
  ASSERT_GT(window->geometry().right() + HelpWindow::kDefaultWidth, area.right());
  window->RunCommand(kHelpFileMenu);
  HelpWindow* help = window->Help();
  ASSERT_NE(help, nullptr);
  EXPECT_EQ(help->size(), QSize(HelpWindow::kDefaultWidth, HelpWindow::kDefaultHeight));
  EXPECT_EQ(help->frameGeometry().right(), area.right());
  EXPECT_TRUE(onScreen(help));
  help->close();

  // A dialog kept near the screen's bottom right corner.
  ASSERT_TRUE(Enter(QString("Pos6=%1, %2, %3, %4")
                        .arg(area.right() - 150)
                        .arg(area.bottom() - 150)
                        .arg(area.right() - 140)
                        .arg(area.bottom() - 140)));
  auto* dialog = Open<DeleteGroupsDialog>(kDeleteGroups);
  ASSERT_NE(dialog, nullptr);
  ASSERT_GT(dialog->width(), 150);
  ASSERT_LE(dialog->frameGeometry().width(), area.width());
  EXPECT_TRUE(onScreen(dialog));
  EXPECT_EQ(dialog->frameGeometry().bottomRight(), area.bottomRight());
  static_cast<QDialog*>(dialog)->reject();
  ASSERT_TRUE(SpinUntilClosed());
}

// A rectangle is moved into the area by its frame; it shrinks only when it cannot fit, and
// never below its minimum, keeping its top left corner on the area then.
TEST(FitIntoAreaTest, MovesThenShrinksOnlyWhatCannotFit) {
  const QRect area(0, 30, 1280, 770);  // a panel takes the top 30 pixels
  const QMargins frame(4, 24, 4, 4);
  const QSize minimum(525, 480);
  struct Case {
    const char* what;
    QRect wanted;
    QRect fitted;
  } cases[] = {
      {"inside: left alone", QRect(100, 100, 700, 550), QRect(100, 100, 700, 550)},
      {"off the right: moved left", QRect(1075, 100, 700, 520),
       QRect(1280 - 4 - 700, 100, 700, 520)},
      {"above the panel: moved down", QRect(100, 0, 700, 520), QRect(100, 30 + 24, 700, 520)},
      {"off the bottom: moved up", QRect(100, 600, 700, 550), QRect(100, 800 - 4 - 550, 700, 550)},
      {"off the left and the top", QRect(-300, -50, 600, 500), QRect(4, 54, 600, 500)},
      {"taller than the area: shrunk to it", QRect(100, 100, 700, 900),
       QRect(100, 54, 700, 770 - 28)},
      {"shorter than its minimum, at the bottom: grown to it, moved up", QRect(100, 500, 700, 300),
       QRect(100, 800 - 4 - 480, 700, 480)},
      {"wider and taller: shrunk both ways", QRect(-10, -10, 2000, 2000),
       QRect(4, 54, 1280 - 8, 770 - 28)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(FitIntoArea(c.wanted, frame, minimum, area), c.fitted);
  }
  // A small screen (a scale factor of 1.5 on 1024 x 600): never below the minimum, the title
  // bar on the screen.
  const QRect small(0, 0, 682, 400);
  EXPECT_EQ(FitIntoArea(QRect(75, 75, 700, 550), frame, minimum, small), QRect(4, 24, 674, 480));
}

// Pos0 typed in the command box moves and sizes the window at once; moving it by hand
// afterwards is recorded in the same slot.
TEST_F(MainWindowTest, Pos0TypedInTheCommandBoxMovesTheWindow) {
  Start();
  struct Case {
    const char* text;
    QRect geometry;
  } cases[] = {
      {"Pos0=10, 20, 710, 570", QRect(10, 20, 700, 550)},
      {"pos 0 = 40, 30, 640, 530", QRect(40, 30, 600, 500)},
      {"Pos0=0x20, 0x30, 0x2A0, 0x230", QRect(32, 48, 640, 512)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_TRUE(Enter(c.text));
    EXPECT_EQ(PendingError().text, "");
    EXPECT_EQ(window->geometry(), c.geometry);
  }
  window->move(50, 60);  // as a person drags it (by its frame)
  const QRect moved = window->geometry();
  ASSERT_TRUE(Enter("A1 ON"));  // another command leaves the window where it was put
  EXPECT_EQ(window->geometry(), moved);
  EXPECT_EQ(Core().Positions().Slot(kSlotMainWindow),
            (WindowRect{moved.left(), moved.top(), moved.right() + 1, moved.bottom() + 1}));
}

// The toolbars come back in the rows and the order their stored rectangles show.
TEST_F(MainWindowTest, ToolbarsComeBackFromTheirStoredPlaces) {
  // The CM17A bar first, the main bar beside it, the help bar alone in a second row.
  std::ofstream(SettingsPath()) << "[DISPLAY_POSITIONS]\n"
                                   "Pos9=0, 0, 90, 30\n"
                                   "Pos10=0, 31, 40, 61\n"
                                   "Pos11=100, 0, 400, 30\n";
  Start();
  QApplication::processEvents();
  QToolBar* main = window->findChild<QToolBar*>("MainToolbar");
  QToolBar* help = window->findChild<QToolBar*>("HelpToolbar");
  QToolBar* cm17a = window->findChild<QToolBar*>("Cm17aToolbar");
  ASSERT_TRUE(main && help && cm17a);
  EXPECT_EQ(cm17a->y(), main->y());
  EXPECT_LT(cm17a->x(), main->x());
  EXPECT_GE(help->y(), main->y() + main->height());
  EXPECT_EQ(help->x(), cm17a->x());

  // Default Windows puts them back into one row: main, help, CM17A.
  window->RunCommand(kDefaultWindows);
  QApplication::processEvents();
  EXPECT_EQ(help->y(), main->y());
  EXPECT_EQ(cm17a->y(), main->y());
  EXPECT_LT(main->x(), help->x());
  EXPECT_LT(help->x(), cm17a->x());
}

// The title names the program, and a copy started under another name says which it is.
TEST_F(MainWindowTest, TheTitleNamesACopyUnderAnotherName) {
  struct Case {
    const char* executable;
    const char* title;
  } cases[] = {
      {"vantrel", "Vantrel - Vantrel Stand Alone Control"},
      {"VanTrel", "Vantrel - Vantrel Stand Alone Control"},
      {"lamps", "Vantrel -> lamps - Vantrel Stand Alone Control"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.executable);
    executableName = c.executable;
    Start();
    EXPECT_EQ(window->windowTitle(), c.title);
    window.reset();
    shell.reset();
  }
}

// The wait cursor stands while an operation's text is on the status bar, and goes when the
// port state takes its place.
TEST_F(MainWindowTest, TheWaitCursorShowsWhileAnOperationTextDoes) {
  std::ofstream(home / "one.txt") << "A1 ON\n";
  Start();
  auto waiting = [] {
    const QCursor* cursor = QApplication::overrideCursor();
    return cursor != nullptr && cursor->shape() == Qt::WaitCursor;
  };
  EXPECT_FALSE(waiting());
  ASSERT_NO_FATAL_FAILURE(HoldWorker());
  window->OpenPath(QString::fromStdString((home / "one.txt").string()));
  EXPECT_EQ(window->StatusBar()->Line1().text.rfind("Working", 0), 0u)
      << window->StatusBar()->Line1().text;
  EXPECT_TRUE(waiting());
  ASSERT_NO_FATAL_FAILURE(ReleaseWorker());
  SpinUntil([&] { return !Core().Busy(); });
  QApplication::processEvents();
  EXPECT_EQ(Frames(), Texts{"A1 ON"});
  EXPECT_EQ(window->StatusBar()->Line1().text.rfind("Working", 0), std::string::npos);
  EXPECT_FALSE(waiting());
}

// Each toolbar is 35 pixels high; a button takes 26 pixels of its width and a separator 8,
// and with room for the three bars in a row none hides buttons behind a chevron.
TEST_F(MainWindowTest, ToolbarButtonsAndSeparatorsTakeTheirWidthsWithoutAChevron) {
  Start();
  QApplication::processEvents();
  for (const char* name : {"MainToolbar", "HelpToolbar", "Cm17aToolbar"}) {
    SCOPED_TRACE(name);
    auto* bar = window->findChild<QToolBar*>(name);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->height(), 35);
    int lastX = -1;
    int separators = 0;
    for (QAction* action : bar->actions()) {
      if (action->isSeparator()) {
        ++separators;
        continue;
      }
      const QWidget* button = bar->widgetForAction(action);
      ASSERT_NE(button, nullptr);
      EXPECT_TRUE(button->isVisible()) << action->toolTip().toStdString();
      EXPECT_EQ(button->width(), 26);
      if (lastX >= 0) {
        EXPECT_EQ(button->x() - lastX, 26 + 8 * separators);
      }
      lastX = button->x();
      separators = 0;
    }
    const auto* chevron = bar->findChild<QToolButton*>("qt_toolbar_ext_button");
    EXPECT_TRUE(chevron == nullptr || !chevron->isVisible());
  }
}

// The WCAG contrast ratio of two colours.
double ContrastRatio(const QColor& a, const QColor& b) {
  auto luminance = [](const QColor& colour) {
    auto linear = [](int channel) {
      const double c = channel / 255.0;
      return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.red()) + 0.7152 * linear(colour.green()) +
           0.0722 * linear(colour.blue());
  };
  const double la = luminance(a);
  const double lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The status colours stay as they are on a light theme; on a dark one each stands out from
// the status bar's background at 4.5:1 or more and keeps its hue.
TEST_F(MainWindowTest, StatusColoursAreReadableOnALightAndADarkTheme) {
  Start();
  StatusBarWidget* bar = window->StatusBar();
  QPalette light;
  light.setColor(QPalette::Window, QColor(239, 239, 239));
  light.setColor(QPalette::WindowText, QColor(0, 0, 0));
  bar->setPalette(light);
  EXPECT_EQ(bar->ColourOf(StatusColour::kGreen), QColor(20, 132, 8));
  EXPECT_EQ(bar->ColourOf(StatusColour::kRed), QColor(255, 0, 0));
  EXPECT_EQ(bar->ColourOf(StatusColour::kWindowText), QColor(0, 0, 0));

  for (const QColor& background : {QColor(49, 54, 59), QColor(30, 30, 30), QColor(0, 0, 0)}) {
    SCOPED_TRACE(background.name().toStdString());
    QPalette dark;
    dark.setColor(QPalette::Window, background);
    dark.setColor(QPalette::WindowText, QColor(239, 240, 241));
    bar->setPalette(dark);
    const QColor shownBackground = bar->palette().color(bar->backgroundRole());
    ASSERT_EQ(shownBackground, background);
    for (StatusColour colour :
         {StatusColour::kGreen, StatusColour::kRed, StatusColour::kWindowText}) {
      EXPECT_GE(ContrastRatio(bar->ColourOf(colour), shownBackground), 4.5)
          << static_cast<int>(colour) << " " << bar->ColourOf(colour).name().toStdString();
    }
    const QColor green = bar->ColourOf(StatusColour::kGreen);
    const QColor red = bar->ColourOf(StatusColour::kRed);
    EXPECT_GT(green.green(), std::max(green.red(), green.blue())) << green.name().toStdString();
    EXPECT_GT(red.red(), std::max(red.green(), red.blue())) << red.name().toStdString();
  }
}

TEST_F(MainWindowTest, TheWindowNeverGetsSmallerThanItsMinimum) {
  Start();
  window->resize(300, 200);
  EXPECT_GE(window->width(), MainWindow::kMinimumWidth);
  EXPECT_GE(window->height(), MainWindow::kMinimumHeight);
}

// While a script runs, a later copy's text waits its turn and the window stays usable; a
// close request then stops the script at its next line and closes once, with the groups and
// the history written.
TEST_F(MainWindowTest, HandOverAndCloseWhileAScriptRunsLoseNothing) {
  std::ofstream(home / "loop.txt") << "A1 ON\nDELAY 500\nFGOTO 1\n";
  Start();
  Type("Porch: A9");
  Press(Qt::Key_Return);
  ASSERT_TRUE(SpinUntilIdle());
  window->OpenPath(QString::fromStdString((home / "loop.txt").string()));
  ASSERT_TRUE(SpinUntil([&] { return PartsOf(Core()).Worker().IsRunning() && !Frames().empty(); }));

  std::vector<std::string> answers;
  shell->ReceiveHandover("A2 ON", [&](const HandoverAnswer& answer) {
    answers.push_back(answer.taken ? "taken" : "refused");
  });
  QApplication::processEvents();
  EXPECT_EQ(answers, std::vector<std::string>{"taken"});
  EXPECT_TRUE(PartsOf(Core()).Worker().IsRunning());  // the script goes on; the window is not held

  int closedWith = -1;
  int closings = 0;
  shell->closed = [&](int status) {
    closedWith = status;
    ++closings;
  };
  window->close();
  window->close();  // a second request while closing changes nothing
  ASSERT_TRUE(SpinUntil([&] { return closings > 0; }));
  QApplication::processEvents();
  EXPECT_EQ(closings, 1);
  EXPECT_EQ(closedWith, 0);
  EXPECT_FALSE(PartsOf(Core()).Worker().IsRunning());
  // The handed-over text was queued behind the script and dropped by the close.
  const std::vector<std::string> frames = Frames();
  EXPECT_EQ(std::count(frames.begin(), frames.end(), "A2 ON"), 0);
  std::ifstream settings(home / "Vantrel.ini");
  std::stringstream written;
  written << settings.rdbuf();
  EXPECT_NE(written.str().find("   1. Porch: A9"), std::string::npos) << written.str();
  EXPECT_NE(written.str().find("CMD=Porch: A9"), std::string::npos) << written.str();
}

}  // namespace
}  // namespace vantrel::ui
