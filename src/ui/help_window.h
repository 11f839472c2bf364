// The help window: the whole help text in one read-only view, found by topic from the Help
// menu, searched forward and backward from the search box with its history, saved and
// printed. It is modeless and one of a kind: the main window keeps it and shows it again
// for the next topic. It lives until the user closes it, or until its owner goes.
#pragma once

#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QWidget>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/help_search.h"
#include "app/window_positions.h"

class QPrinter;
class QVBoxLayout;

namespace vantrel::ui {

// The topic marker a Help menu command asks for ("*** Tagged File ***"), or none for a
// command that is not a help topic.
std::optional<std::string> HelpMarkerOfCommand(int commandId);

class HelpWindow : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kMinimumWidth = 660;
  static constexpr int kMinimumHeight = 300;
  // When no place is stored: the size it opens with beside its owner.
  static constexpr int kDefaultWidth = 700;
  static constexpr int kDefaultHeight = 520;

  enum class FindMode { kReset, kForward, kBackward };

  // `owner` is the window it opens beside (it has no parent: it keeps a taskbar entry of
  // its own) and goes with.
  HelpWindow(HelpSearchHistory& history, WindowPositions& positions, int32_t instanceNumber,
             QWidget* owner);
  ~HelpWindow() override;

  // Shows the window (restored when minimised) and, for a marker such as
  // "*** Tagged File ***", scrolls the first line holding it to the top and selects it.
  // A marker that no line holds selects nothing and beeps.
  void ShowHelp(const std::string& marker);
  // kReset: a new search text, so the next search may find the match at the selection.
  // kForward, kBackward: finds `text`, leaving the history alone; without a text, the
  // search box's text, recorded in the history. True when found (and selected).
  bool FindInHelp(const std::optional<std::string>& text, FindMode mode);
  // Puts the window at its stored place (slot 15), or beside its owner.
  void Place();

  // The steps of the menu commands without their file and printer dialogs.
  bool SaveTo(const QString& path);
  int PrintTo(QPrinter& printer);
  // The Search History dialog, modal.
  void ViewSearchHistory();

  // For tests and the screenshot: the parts a person uses.
  QPlainTextEdit* Text() const { return text_; }
  QComboBox* SearchBox() const { return searchBox_; }
  QPushButton* FindForwardButton() const { return findForward_; }
  QPushButton* FindBackwardButton() const { return findBackward_; }
  QPushButton* DoneButton() const { return done_; }
  int FoundFlag() const { return foundFlag_; }

 signals:
  // A find found nothing, or had no text: the error beep sounded.
  void beeped();
  // Save As or Print failed; the message waits in the error record.
  void errorReported();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildMenus(QVBoxLayout* layout);
  void FillSearchBox(const QString& editText);
  void StepHistory(bool older);
  void Beep();
  void ScrollLineToTop(int line);
  void SaveAs();
  void Print();
  void Record();

  HelpSearchHistory& history_;
  WindowPositions& positions_;
  const int32_t instanceNumber_;
  QWidget* owner_;
  std::vector<std::string> lines_;
  QPlainTextEdit* text_ = nullptr;
  QComboBox* searchBox_ = nullptr;
  QPushButton* findBackward_ = nullptr;
  QPushButton* findForward_ = nullptr;
  QPushButton* done_ = nullptr;
  QString savePath_;      // the file of the last Save As; cleared when it failed
  int foundFlag_ = 0;     // 1 after a find, 0 after a change of the search text
  bool placing_ = false;  // the program moves the window: nothing to record
};

}  // namespace vantrel::ui
