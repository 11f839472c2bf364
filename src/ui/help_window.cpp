/*
 * Builds and runs the modeless help window. The constructor composes the help text once and keeps
 * it twice: as lines for searching, saving and printing, and as the read-only view's text. It
 * wires the menus, the buttons and the search box to FindInHelp. A search reads the caret from the
 * view, hands it with the found flag to FindInHelpLines, and selects the match that comes back;
 * any change of the search text clears the flag. Moves, resizes and closing store the window's
 * place in the shared positions, unless the program is placing it or it is minimised, maximised or
 * hidden.
 */
#include "ui/help_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QPrinter>
#include <QScrollBar>
#include <QShortcut>
#include <QTextBlock>
#include <QVBoxLayout>
#include <array>
#include <utility>

#include "app/help_output.h"
#include "app/help_text.h"
#include "ui/command_ids.h"
#include "ui/edit_text_printer.h"
#include "ui/screen_fit.h"
#include "ui/search_history_dialog.h"
#include "ui/toolbar_icons.h"

namespace vantrel::ui {
namespace {

constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 22;
constexpr int32_t kBesideOwner = kPlaceRightOfOwner;
constexpr int32_t kBelowOwnerTop = 85;

// The third and fourth fields get left + width and top + height, one past the edge that
// QRect::right() and bottom() give. For example, x 10 with width 700 gives 710, not 709.
WindowRect ToWindowRect(const QRect& rect) {
  return WindowRect{rect.left(), rect.top(), rect.left() + rect.width(),
                    rect.top() + rect.height()};
}

// Shared by Find <, Find > and Done, so the three row buttons keep one minimum size of 75 by 22.
QPushButton* Button(const QString& label, QWidget* parent) {
  auto* button = new QPushButton(label, parent);
  button->setMinimumSize(kButtonWidth, kButtonHeight);
  button->setAutoDefault(false);
  return button;
}

}  // namespace

// A linear scan of a fixed table of 18 pairs: the first pair with the id wins, and an id not in
// the table gives none. ShowHelp searches for a marker as plain text, so each string must match a
// line of the composed help text exactly.
std::optional<std::string> HelpMarkerOfCommand(int commandId) {
  static constexpr std::array<std::pair<int, const char*>, 18> kTopics = {{
      {kHelpMainDisplay, "*** Main Display ***"},
      {kHelpHelpDisplay, "*** Help Display ***"},
      {kHelpFileMenu, "*** File Menu ***"},
      {kHelpOptionsMenu, "*** Options Menu ***"},
      {kHelpCm17aMenu, "*** CM17A Menu ***"},
      {kHelpComPortMenu, "*** COM Port Menu ***"},
      {kHelpGroupSetup, "*** Group Setup ***"},
      {kHelpImmediateCommands, "*** Immediate Commands ***"},
      {kHelpTimerSetup, "*** Timer Setup ***"},
      {kHelpMacroSetup, "*** Macro Commands ***"},
      {kHelpEventsSetup, "*** Events Setup ***"},
      {kHelpDeleteCommands, "*** Delete Commands ***"},
      {kHelpVoiceControl, "*** Amazon Alexa Voice Control ***"},
      {kHelpInternetTestSetup, "*** Internet Test Setup ***"},
      {kHelpCommandLine, "*** Command Line and File Open Commands ***"},
      {kHelpTaggedFile, "*** Tagged File ***"},
      {kHelpTaggedFileCommands, "*** Tagged File Imbedded Commands ***"},
      {kHelpTaggedFileExample, "*** Tagged File Example ***"},
  }};
  for (const auto& [id, marker] : kTopics) {
    if (id == commandId) return std::string(marker);
  }
  return std::nullopt;
}

// The window has no Qt parent, so it is never deleted along with its owner. WA_DeleteOnClose and
// the owner's destroyed connection below are the ways it ends.
HelpWindow::HelpWindow(HelpSearchHistory& history, WindowPositions& positions,
                       int32_t instanceNumber, QWidget* owner)
    : QWidget(nullptr, Qt::Window),
      history_(history),
      positions_(positions),
      instanceNumber_(instanceNumber),
      owner_(owner) {
  setObjectName("HelpWindow");
  setAttribute(Qt::WA_DeleteOnClose);
  // Closing the help never ends the program, whatever else is shown.
  setAttribute(Qt::WA_QuitOnClose, false);
  setWindowTitle(QString("Help - %1").arg("Vantrel"));
  setWindowIcon(ProgramIcon());
  setMinimumSize(kMinimumWidth, kMinimumHeight);
  resize(kDefaultWidth, kDefaultHeight);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 0, 4, 4);
  layout->setSpacing(4);
  BuildMenus(layout);

  // FindInHelp uses a block number of the view as an index into lines_, so both must split the
  // text into the same lines.
  const std::string text = ComposeHelpText();
  lines_ = SplitHelpLines(text);
  text_ = new QPlainTextEdit(this);
  text_->setObjectName("HelpText");
  text_->setReadOnly(true);
  // Lines break only where the text does: a search never matches across a break, and the
  // line numbers of the search are the text's own.
  text_->setLineWrapMode(QPlainTextEdit::NoWrap);
  text_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  text_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  text_->setPlainText(QString::fromStdString(text));
  layout->addWidget(text_, 1);

  auto* row = new QHBoxLayout();
  findBackward_ = Button("Find <", this);
  searchBox_ = new QComboBox(this);
  searchBox_->setObjectName("HelpSearchBox");
  searchBox_->setEditable(true);
  // With NoInsert, Return adds nothing to the list; the listed entries come only from the history,
  // through FillSearchBox.
  searchBox_->setInsertPolicy(QComboBox::NoInsert);
  searchBox_->setMaxVisibleItems(static_cast<int>(HelpSearchHistory::kMaxEntries));
  searchBox_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  findForward_ = Button("Find >", this);
  done_ = Button("Done", this);
  row->addWidget(findBackward_);
  row->addWidget(searchBox_, 1);
  row->addWidget(findForward_);
  row->addWidget(done_);
  layout->addLayout(row);

  connect(findForward_, &QPushButton::clicked, this,
          [this] { FindInHelp(std::nullopt, FindMode::kForward); });
  connect(findBackward_, &QPushButton::clicked, this,
          [this] { FindInHelp(std::nullopt, FindMode::kBackward); });
  connect(done_, &QPushButton::clicked, this, &QWidget::close);
  // Any change of the search text, typed, recalled or chosen from the list. Not the combo
  // box's `activated`: it also comes when the focus leaves the box holding a listed text,
  // so a click on Find > would find the same place again.
  connect(searchBox_, &QComboBox::editTextChanged, this,
          [this] { FindInHelp(std::nullopt, FindMode::kReset); });
  // Filters both the combo box and its line edit, since key presses go to the line edit while it
  // has the focus.
  searchBox_->installEventFilter(this);
  searchBox_->lineEdit()->installEventFilter(this);
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  connect(escape, &QShortcut::activated, this, &QWidget::close);

  // The lambda deletes the window directly, so no close event runs and Record does not store the
  // place then.
  if (owner_ != nullptr) {
    // The help goes with the window it belongs to.
    connect(owner_, &QObject::destroyed, this, [this] { delete this; });
  }
  // Placed before it is first shown, while the frame size is still unknown; showEvent then pulls
  // the framed window onto the screen.
  Place();
  // Shows the history's current entry with signals blocked, so this start is not treated as a new
  // search text.
  FillSearchBox(QString::fromStdString(history_.Current()));
  searchBox_->setFocus();
}

HelpWindow::~HelpWindow() = default;

void HelpWindow::BuildMenus(QVBoxLayout* layout) {
  auto* bar = new QMenuBar(this);
  QMenu* file = bar->addMenu("&File");
  connect(file->addAction("Save&As"), &QAction::triggered, this, [this] { SaveAs(); });
  file->addSeparator();
  connect(file->addAction("&Print"), &QAction::triggered, this, [this] { Print(); });
  file->addSeparator();
  connect(file->addAction("&Done"), &QAction::triggered, this, &QWidget::close);
  QMenu* search = bar->addMenu("&Search");
  connect(search->addAction("Find &<"), &QAction::triggered, this,
          [this] { FindInHelp(std::nullopt, FindMode::kBackward); });
  connect(search->addAction("Find &>"), &QAction::triggered, this,
          [this] { FindInHelp(std::nullopt, FindMode::kForward); });
  search->addSeparator();
  connect(search->addAction("View Search History"), &QAction::triggered, this,
          [this] { ViewSearchHistory(); });
  layout->setMenuBar(bar);
}

void HelpWindow::Place() {
  // Without an owner, a default-built rect is passed as the owner's place.
  WindowRect owner{};
  if (owner_ != nullptr) owner = ToWindowRect(owner_->geometry());
  const WindowRect size{0, 0, width(), height()};
  const WindowRect place = positions_.PlaceChildWindow(owner, size, kSlotHelpWindow, kBesideOwner,
                                                       kBelowOwnerTop, true, instanceNumber_);
  // setGeometry raises move and resize events; placing_ makes Record skip them, so a computed
  // place is not stored as a place the user chose.
  placing_ = true;
  setGeometry(FitOnScreen(*this, QRect(place.left, place.top, place.Width(), place.Height())));
  placing_ = false;
}

void HelpWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The frame is known now: the window is brought wholly onto the screen.
  placing_ = true;
  KeepOnScreen(*this);
  placing_ = false;
}

// An empty marker only brings the window forward. Otherwise the marker is passed as the text, so
// neither the history nor the search box changes. The find starts from the view's caret, not from
// the scrolled line.
void HelpWindow::ShowHelp(const std::string& marker) {
  if (isMinimized()) {
    showNormal();
  } else {
    show();
  }
  raise();
  activateWindow();
  if (marker.empty()) return;
  const int32_t line = FindFirstLineHolding(lines_, marker);
  // FindFirstLineHolding gives a negative line when no line holds the marker; the view then stays
  // put and the find below beeps.
  if (line >= 0) ScrollLineToTop(line);
  // A topic is a new search: it is found where the caret stands, too.
  FindInHelp(std::nullopt, FindMode::kReset);
  FindInHelp(marker, FindMode::kForward);
}

void HelpWindow::ScrollLineToTop(int line) {
  // Without wrapping, the scroll bar counts lines.
  text_->verticalScrollBar()->setValue(line);
}

// kReset only clears the flag. With a given text, that text is searched. Without one, an empty box
// beeps; otherwise the box text is added to the history and the box is refilled with the same
// text. A given empty text also beeps. On a match the flag becomes 1, so repeated Find > steps on
// past the selected match.
bool HelpWindow::FindInHelp(const std::optional<std::string>& text, FindMode mode) {
  if (mode == FindMode::kReset) {
    foundFlag_ = 0;
    return false;
  }
  std::string wanted;
  if (text) {
    wanted = *text;
  } else {
    const QString boxText = searchBox_->currentText();
    if (boxText.isEmpty()) {
      Beep();
      return false;
    }
    wanted = boxText.toStdString();
    history_.Add(wanted);
    FillSearchBox(boxText);
  }
  if (wanted.empty()) {
    Beep();
    return false;
  }
  QTextCursor cursor = text_->textCursor();
  const QTextBlock block = text_->document()->findBlock(cursor.selectionStart());
  const HelpCaret caret{static_cast<size_t>(std::max(block.blockNumber(), 0)),
                        static_cast<size_t>(cursor.selectionStart() - block.position())};
  const std::optional<HelpMatch> match = FindInHelpLines(
      lines_, wanted, caret, foundFlag_,
      mode == FindMode::kForward ? HelpFindDirection::kForward : HelpFindDirection::kBackward);
  if (!match) {
    Beep();
    return false;
  }
  // The match's line is taken as a block number, and its column as an offset into that block.
  const QTextBlock found = text_->document()->findBlockByNumber(static_cast<int>(match->line));
  const int start = found.position() + static_cast<int>(match->column);
  cursor.setPosition(start);
  cursor.setPosition(start + static_cast<int>(match->length), QTextCursor::KeepAnchor);
  text_->setTextCursor(cursor);
  text_->ensureCursorVisible();
  foundFlag_ = 1;
  return true;
}

// The blocker stops editTextChanged, which would otherwise clear the found flag. Index -1 leaves
// no listed entry chosen, so the edit text is exactly editText, with the caret at its end and
// nothing selected.
void HelpWindow::FillSearchBox(const QString& editText) {
  // Refilling is no change of the search text: the found flag stays.
  const QSignalBlocker blocker(searchBox_);
  searchBox_->clear();
  for (const std::string& entry : history_.Entries())
    searchBox_->addItem(QString::fromStdString(entry));
  searchBox_->setCurrentIndex(-1);
  searchBox_->setEditText(editText);
  searchBox_->lineEdit()->end(false);
}

// Not signal-blocked: the recalled text raises editTextChanged, which clears the found flag like
// typed text. When the history gives nothing, the box stays as it is.
void HelpWindow::StepHistory(bool older) {
  const std::optional<std::string> shown = older ? history_.StepOlder() : history_.StepNewer();
  if (!shown) return;
  searchBox_->setEditText(QString::fromStdString(*shown));
  searchBox_->lineEdit()->end(false);
}

void HelpWindow::Beep() {
  QApplication::beep();
  emit beeped();
}

void HelpWindow::ViewSearchHistory() {
  // Runs modally. A text copied from the dialog goes into the box as a changed search text.
  // Afterwards the newest entry becomes current and the list is rebuilt around whatever text the
  // box holds.
  SearchHistoryDialog dialog(history_, positions_, instanceNumber_, this);
  connect(&dialog, &SearchHistoryDialog::copyToSearch, this,
          [this](const QString& text) { searchBox_->setEditText(text); });
  dialog.exec();
  history_.MakeNewestCurrent();
  FillSearchBox(searchBox_->currentText());
}

bool HelpWindow::SaveTo(const QString& path) {
  if (SaveTextLines(path.toStdString(), lines_)) return true;
  emit errorReported();
  return false;
}

// Each dialog starts at the last saved file. A cancelled dialog leaves savePath_ as it was; a
// failed save clears it.
void HelpWindow::SaveAs() {
  const QString path = QFileDialog::getSaveFileName(this, "Save As Help File", savePath_,
                                                    "Text Files (*.txt);;All Files (*)");
  if (path.isEmpty()) return;
  savePath_ = SaveTo(path) ? path : QString();
}

// PrintEditText reports failure with a negative page count; only that case signals errorReported.
int HelpWindow::PrintTo(QPrinter& printer) {
  const int pages = PrintEditText(printer, lines_, text_->font());
  if (pages < 0) emit errorReported();
  return pages;
}

void HelpWindow::Print() {
  QPrinter printer(QPrinter::HighResolution);
  // When ChoosePrintTarget returns false, nothing is printed.
  if (ChoosePrintTarget(this, printer, "Print Help to PDF File", "vantrel-help.pdf"))
    PrintTo(printer);
}

void HelpWindow::Record() {
  // A minimised, maximised or hidden window's geometry is not its normal place, so it is not
  // stored.
  if (placing_ || isMinimized() || isMaximized() || !isVisible()) return;
  positions_.RecordWindowRect(kSlotHelpWindow, ToWindowRect(geometry()), instanceNumber_);
}

void HelpWindow::closeEvent(QCloseEvent* event) {
  // Stored before the base handler, while the window is still visible; Record skips a hidden
  // window.
  Record();
  QWidget::closeEvent(event);
}

void HelpWindow::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  Record();
}

void HelpWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  Record();
}

// Return finds forward, Up and Down step the history instead of the combo box's own item stepping,
// and Escape closes. Each of these is consumed; other keys go on to the base handler.
bool HelpWindow::eventFilter(QObject* watched, QEvent* event) {
  if ((watched == searchBox_ || watched == searchBox_->lineEdit()) &&
      event->type() == QEvent::KeyPress) {
    switch (static_cast<QKeyEvent*>(event)->key()) {
      case Qt::Key_Return:
      case Qt::Key_Enter:
        FindInHelp(std::nullopt, FindMode::kForward);
        return true;
      case Qt::Key_Up:
        StepHistory(true);
        return true;
      case Qt::Key_Down:
        StepHistory(false);
        return true;
      case Qt::Key_Escape:
        close();
        return true;
      default:
        break;
    }
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace vantrel::ui
