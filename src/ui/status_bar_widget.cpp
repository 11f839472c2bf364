#include "ui/status_bar_widget.h"

#include <QMessageBox>
#include <QPainter>
#include <algorithm>

#include "internet/connection_state.h"
#include "support/error_record.h"

namespace vantrel::ui {
namespace {

QColor ColourOf(StatusColour colour, const QPalette& palette) {
  switch (colour) {
    case StatusColour::kGreen:
      return QColor(kStatusGreen.red, kStatusGreen.green, kStatusGreen.blue);
    case StatusColour::kRed:
      return QColor(kStatusRed.red, kStatusRed.green, kStatusRed.blue);
    case StatusColour::kWindowText:
      break;
  }
  return palette.color(QPalette::WindowText);
}

}  // namespace

StatusBarWidget::StatusBarWidget(ProgramCore& core, QWidget* parent)
    : QStatusBar(parent),
      core_(core),
      dots_(core.GetClock().TickNow()),
      startMicroseconds_(core.GetClock().NowMicroseconds()) {
  setSizeGripEnabled(true);
  setFixedHeight(3 * LineHeight() + 3);
}

void StatusBarWidget::SetOperationText(const QString& text) {
  operationText_ = text;
  update();
}

void StatusBarWidget::SetSaveTarget(const QString& path) {
  saveTarget_ = path;
  update();
}

void StatusBarWidget::Tick() {
  dots_.Step(core_.GetClock().TickNow());
  update();
}

void StatusBarWidget::ShowPendingError() {
  const ErrorSnapshot pending = PendingError();
  if (pending.Pending() && pending.text != loggedError_) {
    core_.Log().LogEvent(kLogError);
    loggedError_ = pending.text;
  }
  if (pending.Pending() && !core_.Options().StatusBarShown()) {
    // Never lost: with the status bar off the error is shown here instead.
    // Opened without a loop of its own, so nothing runs nested inside the window.
    const ErrorSnapshot taken = TakePendingError();
    auto* box = new QMessageBox(QMessageBox::Critical, "Error", QString::fromStdString(taken.text),
                                QMessageBox::Ok, parentWidget());
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
  }
  update();
}

StatusPiece StatusBarWidget::Line1() const {
  return OperationLine(operationText_.toStdString(), dots_.Count());
}

std::vector<StatusPiece> StatusBarWidget::Line2() const {
  const int64_t runSeconds = (core_.GetClock().NowMicroseconds() - startMicroseconds_) / 1'000'000;
  return StatusLine2(runSeconds, core_.Monitor().ConnectionState(),
                     core_.Monitor().RespondingCount());
}

StatusLine3 StatusBarWidget::Line3() const {
  return ComposeStatusLine3(core_.DateTime().Now(core_.GetClock()), PendingError().text,
                            core_.Options().StatusBarShown(), saveTarget_.toStdString());
}

int StatusBarWidget::LineHeight() const {
  return fontMetrics().height();
}

QSize StatusBarWidget::sizeHint() const {
  return QSize(QStatusBar::sizeHint().width(), 3 * LineHeight() + 3);
}

void StatusBarWidget::paintEvent(QPaintEvent* event) {
  QStatusBar::paintEvent(event);
  QPainter painter(this);
  const QPalette& colours = palette();
  const int height = LineHeight();
  const int ascent = fontMetrics().ascent();
  auto draw = [&](int x, int line, const StatusPiece& piece) {
    painter.setPen(ColourOf(piece.colour, colours));
    const QString text = QString::fromStdString(piece.text);
    painter.drawText(x, 1 + line * height + ascent, text);
    return x + fontMetrics().horizontalAdvance(text);
  };
  const int left = 4;
  draw(left, 0, Line1());
  int x = left;
  for (const StatusPiece& piece : Line2())
    x = draw(x, 1, piece);
  const StatusLine3 line3 = Line3();
  const int dateEnd = draw(left, 2, line3.dateTime);
  // At its place, unless the date and time are wider than the room left for them in this
  // font: then a space's width after them.
  const int rightX =
      std::max(left + kStatusLine3RightX, dateEnd + fontMetrics().horizontalAdvance(' '));
  if (line3.right) draw(rightX, 2, *line3.right);
}

}  // namespace vantrel::ui
