/*
 * Shows the program's group and timer display, a command box with history, a status line and a
 * status bar, and routes every menu item, toolbar button, shortcut and command-box Enter through
 * RunCommand. RunCommand either acts in the window or queues command text or jobs on core_.queue,
 * and the worker's end returns as the workerFinished signal, which repaints the display and the
 * check marks. The queue's Busy and Sending states decide which commands may run; during a send,
 * the toolbars are disabled and the menu bar gives way to a Busy menu. Window and toolbar geometry
 * is recorded on moves and resizes and before settings are written, and restored once StartUpEnded
 * follows StartingUp.
 */
#include "ui/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPrinter>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

#include "app/about_text.h"
#include "app/help_output.h"
#include "app/help_text.h"
#include "app/settings_file.h"
#include "app/status_bar_text.h"
#include "cm17a/main_display.h"
#include "support/error_record.h"
#include "support/text.h"
#include "ui/command_ids.h"
#include "ui/dialog_launcher.h"
#include "ui/edit_text_printer.h"
#include "ui/help_window.h"
#include "ui/menu_table.h"
#include "ui/screen_fit.h"
#include "ui/status_bar_widget.h"
#include "ui/toolbar_icons.h"

namespace vantrel::ui {
namespace {

constexpr int kStatusLineHeight = 22;
constexpr int kToolbarHeight = 35;
constexpr int kToolbarImage = 20;
constexpr int kToolbarButtonWidth = 26;
constexpr int kToolbarSeparatorWidth = 8;
// The dots timer ticks the status bar each second; the heartbeat view refreshes the port and
// internet state every 20 seconds.
constexpr int kDotsPeriodMs = 1'000;
constexpr int kHeartbeatViewMs = 20'000;
// Command-box text is cut to this many bytes at a UTF-8 character boundary before it is queued.
constexpr size_t kMaxCommandBoxBytes = 8195;
constexpr size_t kMaxOpenTextBytes = 300;
// The command id of the Busy menu's Cancel; RunCommand gives it its own case.
constexpr int kBusyCancel = 2;

const QString kFileFilter = QStringLiteral("INI Files (*.ini);;All Files (*.*)");
const QString kDefaultFileName = QStringLiteral("Vantrel_TMG");

// The view need not be null-terminated, so its size is passed explicitly.
QString Text(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The label without the mnemonic markers, for tooltips.
QString Plain(std::string_view label) {
  QString text = Text(label);
  text.remove('&');
  return text;
}

// WindowRect holds edges: a QRect at (10,20) of size 300x200 becomes {10,20,310,220}. Width and
// height are used rather than QRect::right(), which would give 309.
QRect ToQRect(const WindowRect& rect) {
  return QRect(QPoint(rect.left, rect.top), QSize(rect.Width(), rect.Height()));
}

WindowRect ToWindowRect(const QRect& rect) {
  return WindowRect{rect.left(), rect.top(), rect.left() + rect.width(),
                    rect.top() + rect.height()};
}

// The suffix is what follows the last dot and is compared case-insensitively: "a.INI" counts,
// "a.ini.txt" does not.
bool IsIniFile(const QString& path) {
  return QFileInfo(path).suffix().compare("ini", Qt::CaseInsensitive) == 0;
}
}  // namespace

// When the settings base name equals the program name, ignoring case, the title is "name -
// description"; otherwise the base name goes between, as "name -> base - description".
QString MainWindowTitle(const std::string& baseName) {
  const ProductIdentity identity = DefaultProductIdentity();
  const QString name = Text(identity.programName);
  const QString description = Text(identity.description);
  const QString base = Text(baseName);
  if (base.compare(name, Qt::CaseInsensitive) == 0)
    return QString("%1 - %2").arg(name, description);
  return QString("%1 -> %2 - %3").arg(name, base, description);
}

MainWindow::MainWindow(ProgramShell& shell, int32_t instanceNumber)
    : shell_(shell),
      core_(shell.WindowFaces()),
      instanceNumber_(instanceNumber),
      aboutText_(ComposeAboutText()) {
  setWindowTitle(MainWindowTitle(core_.readings.Files().BaseName()));
  setWindowIcon(ProgramIcon());
  setMinimumSize(kMinimumWidth, kMinimumHeight);
  shell_.SetWindowShowsErrors(true);

  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  display_ = new QPlainTextEdit(central);
  display_->setReadOnly(true);
  display_->setLineWrapMode(QPlainTextEdit::NoWrap);
  display_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  display_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  fixed.setBold(true);
  display_->setFont(fixed);
  commandBox_ = new QComboBox(central);
  commandBox_->setEditable(true);
  commandBox_->setInsertPolicy(QComboBox::NoInsert);
  commandBox_->setCompleter(nullptr);  // what is typed is what runs: no completion from history
  commandBox_->setMaxVisibleItems(25);
  commandBox_->lineEdit()->setMaxLength(static_cast<int>(kMaxCommandBoxBytes));
  // Keys reach the combo box, not its line edit: the line edit's focus proxy is the combo
  // box, which hands the keys it does not use to the line edit without an event filter.
  commandBox_->installEventFilter(this);
  // Typing or choosing an entry clears the error shown and the operation text.
  auto clearShown = [this] {
    ClearError();
    statusBar_->SetIdleText(QString());
  };
  // textEdited fires only on the user's typing, not on setEditText, so showing or stepping through
  // the history does not clear the error.
  connect(commandBox_->lineEdit(), &QLineEdit::textEdited, this, clearShown);
  connect(commandBox_, &QComboBox::activated, this, clearShown);
  statusLine_ = new QLabel(central);
  statusLine_->setFixedHeight(kStatusLineHeight);
  statusLine_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(display_, 1);
  layout->addWidget(commandBox_);
  layout->addWidget(statusLine_);
  setCentralWidget(central);

  statusBar_ = new StatusBarWidget(core_.readings, core_.log, this);
  setStatusBar(statusBar_);

  BuildMenus();
  BuildToolbars();
  ConnectCore();

  auto* about = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Question), this);
  connect(about, &QShortcut::activated, this, [this] { RunCommand(kAbout); });
  auto* aboutSlash = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Slash), this);
  connect(aboutSlash, &QShortcut::activated, this, [this] { RunCommand(kAbout); });

  connect(&dotsTimer_, &QTimer::timeout, this, [this] { statusBar_->Tick(); });
  connect(&heartbeatView_, &QTimer::timeout, this, &MainWindow::RefreshHeartbeatView);

  // The virtual geometry spans all screens, so stored positions are checked against the whole
  // desktop.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect all = screen->virtualGeometry();
    core_.memory.Positions().SetScreenSize(ScreenSize{all.width(), all.height()});
  }
  core_.memory.Positions().ReadEarly(core_.readings.Files().SettingsPath());
  RecordToolbars();  // nothing is stored for them yet: they keep their default layout
  // The shell calls this just before it writes settings, so the file gets the current window and
  // toolbar geometry; the destructor clears it.
  shell_.beforeSettingsWritten = [this] {
    RecordMainWindow();
    RecordToolbars();
  };
}

// Clearing the hook first keeps the shell from calling into a destroyed window.
MainWindow::~MainWindow() {
  shell_.beforeSettingsWritten = nullptr;
  // The command box is torn down after the status bar: its last signals reach nobody.
  commandBox_->disconnect(this);
  commandBox_->lineEdit()->disconnect(this);
}

// Skipped while the queue is busy; the internet button's icon is reloaded only when the connection
// state has changed since it was last shown.
void MainWindow::RefreshHeartbeatView() {
  if (core_.queue.Busy()) return;
  ShowPortState();
  statusBar_->ShowInternetState();
  const uint32_t state = core_.readings.Internet().connectionState;
  if (state != shownInternetState_) {
    shownInternetState_ = state;
    internetButton_->setIcon(InternetStateIcon(state));
  }
}

HelpWindow* MainWindow::Help() const {
  return help_;
}

QAction* MainWindow::Action(int id) const {
  const auto found = actions_.find(id);
  return found == actions_.end() ? nullptr : found->second;
}

// Every action is entered in actions_ under its id; later actions_.at() calls rely on that and
// throw std::out_of_range for an id no menu item carries.
QAction* MainWindow::AddCommandAction(QMenu* menu, const QString& label, int id) {
  QAction* action = menu->addAction(label);
  action->setData(id);
  connect(action, &QAction::triggered, this, [this, id] { RunCommand(id); });
  actions_.emplace(id, action);
  return action;
}

// The COM ports menu is rebuilt each time it opens, so it lists the ports as they are then; it is
// also filled once here. An item with an empty label becomes a separator.
void MainWindow::BuildMenus() {
  for (const Menu& menu : MenuBar()) {
    QMenu* popup = menuBar()->addMenu(Text(menu.label));
    if (menu.label == kComPortsMenuLabel) {
      comPortsMenu_ = popup;
      connect(popup, &QMenu::aboutToShow, this, [this] { FillComPortsMenu(); });
      FillComPortsMenu();
      continue;
    }
    for (const MenuItem& item : menu.items) {
      if (item.label.empty()) {
        popup->addSeparator();
        continue;
      }
      const QString label = item.command == kViewWebSite ? Text(WebSiteLabel()) : Text(item.label);
      AddCommandAction(popup, label, item.command);
    }
  }
  for (int id : {kStatusBar, kShowTimeAmPm, kErrorLogging, kShowMainMenu, kShowMainMenuExpanded})
    actions_.at(id)->setCheckable(true);
  // The desktop's usual keys, where they meet no menu's mnemonic (those are Alt+letter).
  const std::pair<int, QKeySequence> shortcuts[] = {
      {kFileOpen, QKeySequence(Qt::CTRL | Qt::Key_O)},
      {kFileSave, QKeySequence(Qt::CTRL | Qt::Key_S)},
      {kFileSaveAs, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)},
      {kPrint, QKeySequence(Qt::CTRL | Qt::Key_P)},
      {kFileExit, QKeySequence(Qt::CTRL | Qt::Key_Q)},
      {kHelpMainDisplay, QKeySequence(Qt::Key_F1)},
  };
  for (const auto& [id, keys] : shortcuts)
    actions_.at(id)->setShortcut(keys);
  for (int id : {kFileSaveAs, kFileExit, kSaveSettingsNow, kErrorLogOnAndClear, kDeleteGroups})
    actions_.at(id)->setIcon(MenuIcon(id));
  // Every item of the last menu gets the help icon.
  for (const MenuItem& item : MenuBar().back().items) {
    if (!item.label.empty()) actions_.at(item.command)->setIcon(MenuIcon(kHelpMainDisplay));
  }

  // Shown in place of the menu bar while a CM17A send runs.
  busyMenu_ = new QMenu("Busy", this);
  QAction* cancel = busyMenu_->addAction("Cancel");
  connect(cancel, &QAction::triggered, this, [this] { RunCommand(kBusyCancel); });
}

// In a button list, command 0 stands for a separator. With separators true, a separator also goes
// before the first button and after each one.
void MainWindow::BuildToolbars() {
  struct Button {
    int command;
    const char* tooltip;
  };
  auto fill = [this](QToolBar* bar, std::initializer_list<Button> buttons, bool separators) {
    bar->setIconSize(QSize(kToolbarImage, kToolbarImage));
    bar->setMovable(true);
    bar->setFixedHeight(kToolbarHeight);
    // The buttons and separators stand edge to edge at their own widths, whatever the style.
    bar->setStyleSheet(QString("QToolBar { background: rgb(222, 227, 243); spacing: 0px; "
                               "padding: 0px; border: none; }"
                               "QToolBar::separator { width: %1px; }")
                           .arg(kToolbarSeparatorWidth));
    if (separators) bar->addSeparator();
    for (const Button& button : buttons) {
      if (button.command == 0) {
        bar->addSeparator();
        continue;
      }
      QAction* action = bar->addAction(ToolbarIcon(button.command), button.tooltip);
      action->setToolTip(button.tooltip);
      const int id = button.command;
      connect(action, &QAction::triggered, this, [this, id] { RunCommand(id); });
      if (QWidget* shown = bar->widgetForAction(action))
        shown->setFixedSize(kToolbarButtonWidth, kToolbarButtonWidth);
      // The internet button is kept so its icon can follow the connection state; the lines at the
      // end of this method use it.
      if (id == kInternetTestSetupButton) internetButton_ = action;
      if (separators) bar->addSeparator();
    }
  };
  mainToolbar_ = addToolBar("Main");
  mainToolbar_->setObjectName("MainToolbar");
  fill(mainToolbar_,
       {{0, nullptr},
        {kFileOpen, "File Open"},
        {0, nullptr},
        {kFileSaveAs, "File SaveAs"},
        {kFileSave, "File Save"},
        {0, nullptr},
        {kPrint, "Print"},
        {0, nullptr},
        {kInternetTestSetupButton, "Internet Test Setup"},
        {0, nullptr},
        {kViewWebSite, nullptr},
        {0, nullptr},
        {kDefaultWindowsButton, "Default Windows Size and Position"},
        {0, nullptr}},
       false);
  helpToolbar_ = addToolBar("Help");
  helpToolbar_->setObjectName("HelpToolbar");
  fill(helpToolbar_, {{kHelpImmediateCommands, "Help Display - Immediate Commands Help"}}, true);
  cm17aToolbar_ = addToolBar("CM17A");
  cm17aToolbar_->setObjectName("Cm17aToolbar");
  fill(cm17aToolbar_,
       {{kDeleteGroups, "Delete Selected Groups from a List"},
        {kGroupSetup, "Group Setup: Create/Edit Groups for Housecodes and Device Modules"},
        {kImmediateCommands, "Immediate Commands: Send Device Modules, On, Off, Dim, Bright ..."},
        {kTimerSetup, "Timer Setup: Create/Edit Timers that Run Commands"}},
       true);
  // The web-site button's tooltip names the site, as its menu item does.
  for (QAction* action : mainToolbar_->actions()) {
    // The web-site entry is the main toolbar's only button listed without a tooltip, so an empty
    // tooltip on a non-separator picks it out.
    if (action->toolTip().isEmpty() && !action->isSeparator())
      action->setToolTip(Plain(WebSiteLabel()));
  }
  shownInternetState_ = core_.readings.Internet().connectionState;
  internetButton_->setIcon(InternetStateIcon(shownInternetState_));
}

void MainWindow::ConnectCore() {
  CoreSignals& events = shell_.Signals();
  connect(&events, &CoreSignals::displayChanged, this, [this] { RebuildDisplay(); });
  // The signal's value is ignored; visibility is read from the current switches.
  connect(&events, &CoreSignals::statusBarShown, this, [this](bool) {
    statusBar_->setVisible(core_.readings.Switches().statusBarShown);
    UpdateCheckMarks();
  });
  connect(&events, &CoreSignals::busyChanged, this, [this](bool busy) { ShowBusy(busy); });
  connect(&events, &CoreSignals::statusLineChanged, statusLine_, &QLabel::setText);
  connect(&events, &CoreSignals::operationTextChanged, this,
          [this](const QString& text) { statusBar_->SetOperationText(text); });
  // The MQTT bridge's connection changes show where the port state does, until it is next
  // shown.
  connect(&events, &CoreSignals::mqttStatusChanged, this,
          [this](const QString& text) { statusBar_->SetIdleText(text); });
  connect(&events, &CoreSignals::historyChanged, this,
          [this](const QStringList& entries, bool, const QString& editText) {
            ShowHistory(entries, editText);
          });
  connect(&events, &CoreSignals::workerFinished, this, [this](int) {
    // resident_ is set only at the end of start-up, so the stored position is applied and the port
    // state shown only from then on.
    if (resident_) ApplyMainWindowPosition();  // a Pos0 command moves the window
    RebuildDisplay();
    UpdateCheckMarks();
    if (resident_) ShowPortState();
    statusBar_->ShowPendingError();
  });
}

// In simple mode the window stays hidden through start-up, while the dots timer already animates
// the status bar.
void MainWindow::StartingUp(bool simpleMode) {
  PlaceMainWindow();
  RebuildDisplay();
  statusBar_->SetOperationText("Initializing");
  dotsTimer_.start(kDotsPeriodMs);
  if (!simpleMode) {
    show();
    statusBar_->SetOperationText("Process INI & Input");
  }
}

// A hidden window is always shown here, so the window is visible once start-up has ended. Toolbars
// are restored only after the window is shown, and the heartbeat starts last.
void MainWindow::StartUpEnded(const StartUpOutcome& outcome) {
  resident_ = true;
  PlaceMainWindow();
  statusBar_->setVisible(core_.readings.Switches().statusBarShown);
  ShowPortState();
  RebuildDisplay();
  UpdateCheckMarks();
  if (outcome.showWindow || isHidden()) show();
  raise();
  RestoreToolbars();
  heartbeatView_.start(kHeartbeatViewMs);
  ShowStoredHistory();
  commandBox_->lineEdit()->setFocus();
  statusBar_->ShowPendingError();
}

// busy covers any queued work, including a running script; sending covers only a CM17A send in
// progress.
void MainWindow::RunCommand(int id) {
  // Every command given to the window (a menu item, a toolbar button, a key, the command
  // box's Enter) takes away the error shown, and the port state is shown fresh before it runs.
  ClearError();
  ShowPortState();
  statusBar_->update();
  const bool busy = core_.queue.Busy();
  // Saving and printing read only the display: a running script does not hold them back,
  // only a CM17A send in progress does.
  const bool sending = core_.queue.Sending();
  switch (id) {
    case kAbout:
      ShowAbout();
      return;
    case kExitProgram:
    case kFileExit:
      close();
      return;
    case kRunCommandBox:
      RunCommandBox();
      return;
    case kRemoveHistoryEntry:
      // Removes the history entry that matches the box's current text.
      if (!busy) core_.memory.RemoveCommandHistoryEntry(commandBox_->currentText().toStdString());
      return;
    case kFileOpen:
      if (!busy) OpenFile();
      return;
    case kFileSave:
      if (!sending) SaveFile(false);
      return;
    case kFileSaveAs:
      if (!sending) SaveFile(true);
      return;
    case kPrint:
      if (!sending) PrintDisplay();
      return;
    case kViewWebSite:
      if (!QDesktopServices::openUrl(QUrl(Text(kWebSite))))
        ReportMessage("Failed URL Open: %s", std::string(kWebSite).c_str());
      statusBar_->ShowPendingError();
      return;
    case kViewErrorLog:
      if (!QDesktopServices::openUrl(QUrl::fromLocalFile(Text(core_.readings.Files().LogPath()))))
        ReportMessage("Failed URL Open: %s", core_.readings.Files().LogPath().c_str());
      statusBar_->ShowPendingError();
      return;
    case kErrorLogging:
      QueueText(core_.readings.Switches().errorLogging ? "ELO" : "EL");
      return;
    case kErrorLogOnAndClear:
      QueueText("ELR");
      return;
    case kStatusBar:
      QueueText(core_.readings.Switches().statusBarShown ? "SDO" : "SD");
      return;
    case kShowTimeAmPm:
      QueueText(core_.readings.Switches().twelveHour ? "DT24" : "DT12");
      return;
    case kSaveSettingsNow:
      if (!busy) core_.queue.QueueSaveSettings();
      return;
    case kShowMainMenu:
    case kShowMainMenuExpanded:
      // Display mode 0 is the normal main menu display and 1 the expanded one; UpdateCheckMarks
      // checks the matching item.
      displayMode_ = id == kShowMainMenu ? 0 : 1;
      RebuildDisplay();
      UpdateCheckMarks();
      return;
    case kDefaultWindows:
    case kDefaultWindowsButton:
      RestoreDefaultPositions();
      return;
    case kBusyCancel:
      // A send cannot be interrupted: the status is refreshed, nothing more.
      ShowPortState();
      return;
    case kImmediateCommands:
    case kDeleteGroups:
    case kGroupSetup:
    case kTimerSetup:
    case kInternetTestSetup:
    case kInternetTestSetupButton:
      if (!busy) OpenDialogOf(*this, core_, instanceNumber_, id);
      return;
    default:
      break;
  }
  // COM menu ids come from FillComPortsMenu: offline, close, open, or one port number in the
  // first-to-last range.
  if (id == kComMenuOffline || id == kComMenuClose || id == kComMenuOpen ||
      (id >= kComMenuFirstPort && id <= kComMenuLastPort)) {
    if (!busy) core_.queue.QueueComMenuCommand(id);
    return;
  }
  if (const std::optional<std::string> marker = HelpMarkerOfCommand(id)) {
    ShowHelp(*marker);
    return;
  }
  // A command this version does not carry says so rather than doing nothing.
  statusBar_->SetIdleText(Plain(actions_.count(id) != 0 ? actions_.at(id)->text().toStdString()
                                                        : std::string("This command")) +
                          ": not in this version");
}

// The help window is created on first use and kept as a child of the main window; its errors show
// in the status bar.
void MainWindow::ShowHelp(const std::string& marker) {
  if (!help_) {
    help_ =
        new HelpWindow(core_.memory.HelpHistory(), core_.memory.Positions(), instanceNumber_, this);
    connect(help_, &HelpWindow::errorReported, statusBar_, &StatusBarWidget::ShowPendingError);
  }
  help_->ShowHelp(marker);
}

void MainWindow::QueueText(const std::string& text) {
  core_.queue.QueueCommandText(text);
}

// Over-long text is cut to the last whole UTF-8 character within 8195 bytes; the same cut text is
// queued and recorded in the history.
void MainWindow::RunCommandBox() {
  std::string text = commandBox_->currentText().toStdString();
  text.resize(Utf8Prefix(text, kMaxCommandBoxBytes).size());
  core_.queue.QueueCommandText(text);
  core_.memory.RecordEnteredCommand(text);
  // The worker's end repaints the display and the check marks (workerFinished).
}

// Whether the box is empty goes to the history; when no entry comes back, the text stays as it is.
// end(false) puts the cursor after the text without selecting it.
void MainWindow::StepHistory(bool older) {
  const std::optional<std::string> shown =
      core_.memory.StepCommandHistory(older, commandBox_->currentText().isEmpty());
  if (!shown) return;
  commandBox_->setEditText(QString::fromStdString(*shown));
  commandBox_->lineEdit()->end(false);
}

// The box's signals are blocked while it is refilled, so the refill does not count as a choice by
// the user.
void MainWindow::ShowHistory(const QStringList& entries, const QString& editText) {
  commandBox_->blockSignals(true);
  commandBox_->clear();
  commandBox_->addItems(entries);
  commandBox_->setEditText(editText);
  commandBox_->blockSignals(false);
  commandBox_->lineEdit()->end(false);
}

void MainWindow::ShowStoredHistory() {
  const WindowMemory::HistorySnapshot history = core_.memory.CommandHistorySnapshot();
  QStringList entries;
  for (const std::string& entry : history.entries)
    entries.append(QString::fromStdString(entry));
  ShowHistory(entries, QString::fromStdString(history.current));
}

void MainWindow::RebuildDisplay() {
  const DisplaySnapshot shown = core_.readings.Display();
  const std::string text = FormatDisplayText(aboutText_, shown.groups, shown.timerLines);
  display_->setPlainText(QString::fromStdString(text));
  // A heading line of 0 or less leaves the display at its top.
  const int32_t heading = GroupsHeadingLine(text);
  // Without wrapping, the vertical scroll bar counts lines: the heading becomes the first
  // line shown.
  display_->verticalScrollBar()->setValue(heading > 0 ? heading : 0);
}

void MainWindow::UpdateCheckMarks() {
  actions_.at(kStatusBar)->setChecked(core_.readings.Switches().statusBarShown);
  actions_.at(kErrorLogging)->setChecked(core_.readings.Switches().errorLogging);
  actions_.at(kShowTimeAmPm)->setChecked(core_.readings.Switches().twelveHour);
  actions_.at(kShowMainMenu)->setChecked(displayMode_ == 0);
  actions_.at(kShowMainMenuExpanded)->setChecked(displayMode_ == 1);
}

// During a send the idle text is left alone, so the send's own status is not overwritten.
void MainWindow::ShowPortState() {
  if (!core_.queue.Sending())
    statusBar_->SetIdleText(QString::fromStdString(core_.readings.PortStatusText()));
}

void MainWindow::FillComPortsMenu() {
  comPortsMenu_->clear();
  for (const ComPortMenuEntry& entry : core_.readings.BuildComPortMenu()) {
    if (entry.separator) {
      comPortsMenu_->addSeparator();
      continue;
    }
    // The device behind each COM number stands beside it, so a person knows which it is.
    QString label = QString::fromStdString(entry.text);
    if (!entry.devicePath.empty()) label += '\t' + QString::fromStdString(entry.devicePath);
    QAction* action = comPortsMenu_->addAction(label);
    action->setCheckable(true);
    action->setChecked(entry.checked);
    const int id = entry.commandId;
    connect(action, &QAction::triggered, this, [this, id] { RunCommand(id); });
  }
}

// Each top-level menu is hidden rather than removed, so ending the busy state only has to show
// them again and take the Busy menu away.
void MainWindow::ShowBusy(bool busy) {
  for (QToolBar* bar : {mainToolbar_, helpToolbar_, cm17aToolbar_})
    bar->setEnabled(!busy);
  // The menu bar is replaced by the Busy menu while the send runs.
  for (QAction* menu : menuBar()->actions())
    menu->setVisible(!busy);
  if (busy) {
    menuBar()->addMenu(busyMenu_);
  } else {
    menuBar()->removeAction(busyMenu_->menuAction());
    ShowPortState();
  }
}

// The file dialog opens in the folder of the last save target, or in its own default folder when
// there is none.
void MainWindow::OpenFile() {
  const QString directory =
      saveTarget_.empty() ? QString() : QFileInfo(QString::fromStdString(saveTarget_)).path();
  QFileDialog dialog(this, "Open Timers/Macros/Groups or Commands File", directory, kFileFilter);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setDefaultSuffix("ini");
  dialog.selectFile(kDefaultFileName);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  OpenPath(dialog.selectedFiles().front());
}

// A file is opened by queueing "<" followed by its path as command text, cut to 300 bytes at a
// UTF-8 boundary. A non-INI file becomes the save target, marked as not yet written from this
// display.
void MainWindow::OpenPath(const QString& path) {
  statusBar_->SetOperationText("Working");
  std::string text = "<" + path.toStdString();
  text.resize(Utf8Prefix(text, kMaxOpenTextBytes).size());
  // A settings file replaces the settings; any other file runs, and Save writes there.
  if (!IsIniFile(path)) {
    saveTarget_ = path.toStdString();
    saveTargetWritten_ = false;
    statusBar_->SetSaveTarget(path);
  }
  core_.queue.QueueCommandText(text);
}

// The target is unusable when there is none or when its file name equals the settings file's name,
// ignoring case. For example, after a Save As with display mode 0, a Save with display mode 1
// returns true and opens the dialog.
bool MainWindow::SaveNeedsDialog() const {
  const QString settingsName = QFileInfo(Text(core_.readings.Files().SettingsPath())).fileName();
  const bool targetUsable =
      !saveTarget_.empty() && QFileInfo(QString::fromStdString(saveTarget_))
                                      .fileName()
                                      .compare(settingsName, Qt::CaseInsensitive) != 0;
  // After a Save As in the normal mode, a Save of the expanded display asks again.
  return !targetUsable || (saveAsMode_ == 0 && displayMode_ == 1);
}

void MainWindow::SaveFile(bool saveAs) {
  if (!saveAs && !SaveNeedsDialog()) {
    // A file this window did not save the display to (a script that was opened) is
    // overwritten only when the person says so, as Save As asks for an existing file.
    if (!saveTargetWritten_) {
      QMessageBox ask(QMessageBox::Warning, "Save",
                      QString("%1 was not saved from this display. Replace it with the display?")
                          .arg(QString::fromStdString(saveTarget_)),
                      QMessageBox::Yes | QMessageBox::No, this);
      ask.setDefaultButton(QMessageBox::No);
      if (ask.exec() != QMessageBox::Yes) return;
    }
    saveTargetWritten_ = WriteDisplayTo(saveTarget_);
    return;
  }
  // The display mode at the time of this Save As is kept for SaveNeedsDialog.
  saveAsMode_ = displayMode_;
  QFileDialog dialog(this, "Save As File", QString(), kFileFilter);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setDefaultSuffix("ini");
  dialog.selectFile(kDefaultFileName);
  dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  const std::string path = dialog.selectedFiles().front().toStdString();
  // A failed write clears the save target, so the next Save asks for a file again.
  saveTarget_ = WriteDisplayTo(path) ? path : std::string();
  saveTargetWritten_ = !saveTarget_.empty();
  statusBar_->SetSaveTarget(QString::fromStdString(saveTarget_));
}

// The display is split on newlines; on a failed write the status bar shows the error and false is
// returned.
bool MainWindow::WriteDisplayTo(const std::string& path) {
  std::vector<std::string> lines;
  for (const QString& line : display_->toPlainText().split('\n'))
    lines.push_back(line.toStdString());
  if (SaveTextLines(path, lines)) return true;
  statusBar_->ShowPendingError();
  return false;
}

void MainWindow::PrintDisplay() {
  QPrinter printer(QPrinter::HighResolution);
  if (!ChoosePrintTarget(this, printer, "Print Display to PDF File", "vantrel-display.pdf")) return;
  PrintDisplayTo(printer);
}

int MainWindow::PrintDisplayTo(QPrinter& printer) {
  const int pages = PrintEditText(printer, SplitHelpLines(display_->toPlainText().toStdString()),
                                  display_->font());
  // A negative page count means the print failed.
  if (pages < 0) statusBar_->ShowPendingError();
  return pages;
}

void MainWindow::ShowAbout() {
  QMessageBox box(QMessageBox::NoIcon, Text(kAboutCaption), QString::fromStdString(aboutText_),
                  QMessageBox::Ok, this);
  box.setIconPixmap(ProgramIcon().pixmap(48, 48));
  box.exec();
}

// Removing all three toolbars and adding them back puts them in one top row in main, help, CM17A
// order; the new layout is recorded at once.
void MainWindow::RestoreDefaultPositions() {
  core_.memory.Positions().ResetToDefaults();
  PlaceMainWindow();
  // The toolbars go back to one row in their first order.
  for (QToolBar* bar : {mainToolbar_, helpToolbar_, cm17aToolbar_})
    removeToolBar(bar);
  for (QToolBar* bar : {mainToolbar_, helpToolbar_, cm17aToolbar_}) {
    addToolBar(Qt::TopToolBarArea, bar);
    bar->show();
  }
  if (help_) help_->Place();
  RecordMainWindow();
  RecordToolbars();
}

void MainWindow::ApplyMainWindowPosition() {
  // A minimized or maximized window keeps its state; the stored placement is applied only to a
  // normal window.
  if (isMinimized() || isMaximized()) return;
  PlaceMainWindow();
}

// placing_ keeps any move or resize event delivered during setGeometry from being recorded as the
// user's placement.
void MainWindow::PlaceMainWindow() {
  const QRect wanted =
      FitOnScreen(*this, ToQRect(core_.memory.Positions().MainWindowPlacement(instanceNumber_)));
  if (wanted == geometry()) return;
  placing_ = true;
  setGeometry(wanted);
  placing_ = false;
}

void MainWindow::RecordMainWindow() {
  if (isMinimized() || isMaximized() || placing_) return;
  core_.memory.Positions().RecordWindowRect(kSlotMainWindow, ToWindowRect(geometry()),
                                            instanceNumber_);
}

void MainWindow::RestoreToolbars() {
  struct Placed {
    QToolBar* bar;
    WindowRect rect;
  };
  std::vector<Placed> bars = {
      {mainToolbar_, core_.memory.Positions().Slot(kSlotMainToolbar)},
      {helpToolbar_, core_.memory.Positions().Slot(kSlotHelpToolbar)},
      {cm17aToolbar_, core_.memory.Positions().Slot(kSlotCm17aToolbar)},
  };
  for (const Placed& placed : bars) {
    // If any one bar has an empty stored rectangle, nothing is rearranged and all bars keep their
    // current places.
    if (placed.rect.Width() <= 0 || placed.rect.Height() <= 0) return;  // none stored
  }
  // The stored rectangles give the rows (by their tops) and the order in each row (by
  // their left edges); the bars go back into the top area in that arrangement.
  std::stable_sort(bars.begin(), bars.end(), [](const Placed& a, const Placed& b) {
    return a.rect.top != b.rect.top ? a.rect.top < b.rect.top : a.rect.left < b.rect.left;
  });
  for (const Placed& placed : bars)
    removeToolBar(placed.bar);
  for (size_t i = 0; i < bars.size(); ++i) {
    // A bar starts a new row when its top is at or below the previous bar's bottom. Example: main
    // at top 0 and left 0, help at top 0 and left 300, CM17A at top 35 with main's bottom at 35:
    // main and help share the first row and CM17A goes on a second.
    if (i > 0 && bars[i].rect.top >= bars[i - 1].rect.bottom) addToolBarBreak(Qt::TopToolBarArea);
    addToolBar(Qt::TopToolBarArea, bars[i].bar);
    bars[i].bar->show();
  }
}

void MainWindow::RecordToolbars() {
  const std::pair<QToolBar*, int32_t> bars[] = {
      {cm17aToolbar_, kSlotCm17aToolbar},
      {helpToolbar_, kSlotHelpToolbar},
      {mainToolbar_, kSlotMainToolbar},
  };
  // Each bar's slot gets its current geometry inside the main window.
  for (const auto& [bar, slot] : bars)
    core_.memory.Positions().SetSlot(slot, ToWindowRect(bar->geometry()));
}

// Ignoring the event keeps the window open; the shell's close sequence decides when it goes.
void MainWindow::closeEvent(QCloseEvent* event) {
  // The program closes through its one close sequence, which stops a running script and
  // waits for a send in progress to end; the window goes with it.
  event->ignore();
  shell_.RequestClose();
}

void MainWindow::moveEvent(QMoveEvent* event) {
  QMainWindow::moveEvent(event);
  // Moves of a hidden window are not recorded; RecordMainWindow also skips minimized, maximized
  // and placing states.
  if (isVisible()) RecordMainWindow();
}

void MainWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // The frame is known now: the window is brought wholly onto the screen.
  placing_ = true;
  // placing_ keeps the move made to bring the window onto the screen from being recorded.
  KeepOnScreen(*this);
  placing_ = false;
}

void MainWindow::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  if (isVisible()) RecordMainWindow();
}

// Return and Enter are consumed and run the box's text. Up and Down with no modifier other than
// the keypad's step through the history; all other keys go on to the combo box.
bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == commandBox_ && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    // Alt+Down and the like keep opening the history list.
    const bool plain = (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    switch (key->key()) {
      case Qt::Key_Return:
      case Qt::Key_Enter:
        RunCommand(kRunCommandBox);
        return true;
      case Qt::Key_Up:
      case Qt::Key_Down:
        if (!plain) break;
        StepHistory(key->key() == Qt::Key_Up);
        return true;
      default:
        break;
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

}  // namespace vantrel::ui
