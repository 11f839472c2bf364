// The main window's status bar: three lines drawn in their colours (the operation text
// with its busy dots; the LAN and Internet state alternating with the run time; the clock
// with the pending error or the output file), with a size grip. With the status bar off the
// pending error goes to a message box instead.
#pragma once

#include <QMessageBox>
#include <QPointer>
#include <QStatusBar>
#include <string>

#include "app/core_interfaces.h"
#include "app/status_bar_text.h"

namespace vantrel::ui {

class StatusBarWidget : public QStatusBar {
  Q_OBJECT

 public:
  StatusBarWidget(CoreReadings& readings, ErrorLogWriter& log, QWidget* parent);
  ~StatusBarWidget() override;

  // An operation runs ("Working", "Process INI & Input", a send's steps): its text on line 1
  // and the wait cursor, until an idle text replaces it. An empty text is an idle one.
  void SetOperationText(const QString& text);
  // A state, not an operation (the port state, a notice): its text on line 1 and the cursor
  // the program had before the operation.
  void SetIdleText(const QString& text);
  // The file Save writes to, shown on line 3 when no error is pending; empty: none.
  void SetSaveTarget(const QString& path);
  // Every second: the dots advance (at most once a second) and the clock and line 2 move on.
  void Tick();
  void ShowInternetState() { update(); }
  // Hands a new pending error to the error log, then shows it: on line 3, or (status bar
  // off) in a message box, taking it. One "Error" box at a time: while it is open, the same
  // error again changes nothing and another error replaces its text. An error line 3
  // already showed is not raised again in a box once the status bar goes.
  void ShowPendingError();

  // What the lines say now (for tests): line 1, the pieces of line 2 and line 3.
  StatusPiece Line1() const;
  std::vector<StatusPiece> Line2() const;
  StatusLine3 Line3() const;
  // The colour a piece is drawn in: green and red as they are on a light background; on a
  // dark one (the palette's background darker than its text) lightened until they stand out
  // from the background at a contrast of at least 4.5:1.
  QColor ColourOf(StatusColour colour) const;

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int LineHeight() const;

  CoreReadings& readings_;
  ErrorLogWriter& log_;
  QString operationText_;
  QString saveTarget_;
  BusyDots dots_;
  int64_t startMicroseconds_;  // on the program's clock: virtual with --simulate=fast
  std::string loggedError_;    // the pending error last handed to the log
  // The pending error line 3 showed, and the count of reports then (ReportCount): the same
  // report, not a new one with the same text.
  std::string drawnError_;
  uint64_t drawnReports_ = 0;
  QPointer<QMessageBox> errorBox_;
  bool waiting_ = false;  // the wait cursor is shown
};

}  // namespace vantrel::ui
