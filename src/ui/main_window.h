// The main window: the display of program information and room groups, the command box
// with its history, the CM17A status line, the menus, the three toolbars and the status
// bar. It carries out the window's commands by their numbers (command_ids.h), hands every
// command text and every change of the core to the command worker, and hears back through
// the shell's queued signals, so it never waits and never re-enters itself.
#pragma once

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTimer>
#include <QToolBar>
#include <map>
#include <string>

#include "program/program_face.h"
#include "program/program_shell.h"

class QPrinter;

namespace vantrel::ui {

class HelpWindow;
class StatusBarWidget;

// The main window's title: "Vantrel - Vantrel Stand Alone Control", or for a copy of the
// program under another name (`baseName`, the executable's file name; the case does not
// count) "Vantrel -> lamps - Vantrel Stand Alone Control".
QString MainWindowTitle(const std::string& baseName);

class MainWindow : public QMainWindow, public ProgramFace {
  Q_OBJECT

 public:
  static constexpr int kMinimumWidth = 525;
  static constexpr int kMinimumHeight = 480;

  MainWindow(ProgramShell& shell, int32_t instanceNumber);
  ~MainWindow() override;

  void StartingUp(bool simpleMode) override;
  void StartUpEnded(const StartUpOutcome& outcome) override;

  // Carries out command `id` as a menu item, a toolbar button or an accelerator would.
  void RunCommand(int id);
  // Opens the help window at a topic marker ("*** Tagged File ***"), or shows it again.
  void ShowHelp(const std::string& marker);

  // What the 20-second view timer does when no send runs: the port state, the Internet
  // state on the status bar, and the Internet Test Setup button's image once it changed.
  void RefreshHeartbeatView();

  // For tests and the screenshot script: the parts a person looks at.
  QPlainTextEdit* Display() const { return display_; }
  QComboBox* CommandBox() const { return commandBox_; }
  QLabel* StatusLine() const { return statusLine_; }
  StatusBarWidget* StatusBar() const { return statusBar_; }
  QAction* Action(int id) const;
  QAction* InternetButton() const { return internetButton_; }
  HelpWindow* Help() const;  // null until help was first asked for
  QMenu* ComPortsMenu() const { return comPortsMenu_; }
  const std::string& SaveTarget() const { return saveTarget_; }
  // File Open after its dialog: a settings file is read, any other file runs and becomes
  // the save target.
  void OpenPath(const QString& path);
  // File Save goes through the Save As dialog: no save target, one named like the settings
  // file, or the display expanded since a Save As in the normal mode.
  bool SaveNeedsDialog() const;
  int DisplayMode() const { return displayMode_; }
  // File Print after its dialog: the display's lines on `printer`; the pages printed, or -1.
  int PrintDisplayTo(QPrinter& printer);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildMenus();
  void BuildToolbars();
  void ConnectCore();
  QAction* AddCommandAction(QMenu* menu, const QString& label, int id);
  void FillComPortsMenu();

  // The display and the status texts from the core's current state.
  void RebuildDisplay();
  void UpdateCheckMarks();
  void ShowPortState();
  void ShowHistory(const QStringList& entries, const QString& editText);
  void ShowStoredHistory();
  void ShowBusy(bool busy);

  // Commands.
  void RunCommandBox();
  void StepHistory(bool older);
  void QueueText(const std::string& text);
  void OpenFile();
  void SaveFile(bool saveAs);
  bool WriteDisplayTo(const std::string& path);
  void PrintDisplay();
  void ShowAbout();
  void RestoreDefaultPositions();
  // Puts the window where slot 0 says, when it is elsewhere.
  void ApplyMainWindowPosition();
  // Puts the window where slot 0 says, moved (or shrunk) to fit the screen it is on.
  void PlaceMainWindow();
  void RecordMainWindow();
  void RecordToolbars();
  // Arranges the toolbars as their stored rectangles (slots 9 to 11) show them.
  void RestoreToolbars();

  ProgramShell& shell_;
  CoreFaces core_;
  const int32_t instanceNumber_;
  std::string aboutText_;

  QPlainTextEdit* display_ = nullptr;
  QComboBox* commandBox_ = nullptr;
  QLabel* statusLine_ = nullptr;
  StatusBarWidget* statusBar_ = nullptr;
  QMenu* comPortsMenu_ = nullptr;
  QMenu* busyMenu_ = nullptr;
  std::map<int, QAction*> actions_;
  QToolBar* mainToolbar_ = nullptr;
  QToolBar* helpToolbar_ = nullptr;
  QToolBar* cm17aToolbar_ = nullptr;
  QAction* internetButton_ = nullptr;
  QPointer<HelpWindow> help_;
  QTimer dotsTimer_;      // the busy dots, every second
  QTimer heartbeatView_;  // the port state and the Internet button, every 20 seconds

  int displayMode_ = 0;             // 0 Show Main Menu, 1 Expanded
  int saveAsMode_ = 0;              // the display mode at the last Save As
  std::string saveTarget_;          // the file Save writes to; empty: none
  bool saveTargetWritten_ = false;  // the display was saved there (not only opened)
  bool resident_ = false;           // the start-up has ended
  bool placing_ = false;            // the window is being moved by the program, not the user
  uint32_t shownInternetState_ = 0xFFFFFFFF;
};

}  // namespace vantrel::ui
