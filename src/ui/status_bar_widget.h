// The main window's status bar: three lines drawn in their colours (the operation text
// with its busy dots; the LAN and Internet state alternating with the run time; the clock
// with the pending error or the output file), with a size grip. With the status bar off the
// pending error goes to a message box instead.
#pragma once

#include <QStatusBar>
#include <string>

#include "app/program_core.h"
#include "app/status_bar_text.h"

namespace vantrel::ui {

class StatusBarWidget : public QStatusBar {
  Q_OBJECT

 public:
  StatusBarWidget(ProgramCore& core, QWidget* parent);

  void SetOperationText(const QString& text);
  // The file Save writes to, shown on line 3 when no error is pending; empty: none.
  void SetSaveTarget(const QString& path);
  // Every second: the dots advance (at most once a second) and the clock and line 2 move on.
  void Tick();
  void ShowInternetState() { update(); }
  // Hands a new pending error to the error log, then shows it: on line 3, or (status bar
  // off) in a message box, taking it.
  void ShowPendingError();

  // What the lines say now (for tests): line 1, the pieces of line 2 and line 3.
  StatusPiece Line1() const;
  std::vector<StatusPiece> Line2() const;
  StatusLine3 Line3() const;

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int LineHeight() const;

  ProgramCore& core_;
  QString operationText_;
  QString saveTarget_;
  BusyDots dots_;
  int64_t startMicroseconds_;  // on the program's clock: virtual with --simulate=fast
  std::string loggedError_;    // the pending error last handed to the log
};

}  // namespace vantrel::ui
