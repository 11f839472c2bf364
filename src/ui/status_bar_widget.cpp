#include "ui/status_bar_widget.h"

#include <QApplication>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "internet/connection_state.h"
#include "support/error_record.h"

namespace vantrel::ui {
namespace {

// WCAG 2 relative luminance and contrast ratio.
double Linear(int channel) {
  const double c = channel / 255.0;
  // The sRGB transfer: small values are linear, larger ones follow the 2.4 power curve.
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double Luminance(const QColor& colour) {
  return 0.2126 * Linear(colour.red()) + 0.7152 * Linear(colour.green()) +
         0.0722 * Linear(colour.blue());
}

double Contrast(const QColor& a, const QColor& b) {
  const double la = Luminance(a);
  const double lb = Luminance(b);
  // The lighter luminance over the darker, each plus 0.05: 1 for equal colours, up to 1.05 / 0.05
  // = 21 for black against white.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

constexpr double kReadableContrast = 4.5;

// On a dark background the green and the red are lightened (mixed with white) just enough
// to be read.
QColor Readable(const QColor& colour, const QColor& background) {
  constexpr int kSteps = 32;
  for (int step = 0; step <= kSteps; ++step) {
    // Step s moves each channel s/32 of the way to 255, rounded down: red 200 at step 8 becomes
    // 200 + 55 * 8 / 32 = 213.
    const auto mix = [&](int channel) { return channel + (255 - channel) * step / kSteps; };
    const QColor mixed(mix(colour.red()), mix(colour.green()), mix(colour.blue()));
    if (Contrast(mixed, background) >= kReadableContrast) return mixed;
  }
  // Step 32 already is white; this is reached only when even white falls short of 4.5:1.
  return QColor(Qt::white);
}

}  // namespace

StatusBarWidget::StatusBarWidget(CoreReadings& readings, ErrorLogWriter& log, QWidget* parent)
    : QStatusBar(parent),
      readings_(readings),
      log_(log),
      dots_(readings.ProgramClock().TickNow()),
      startMicroseconds_(readings.ProgramClock().NowMicroseconds()) {
  setSizeGripEnabled(true);
  // Three font lines plus 3 pixels; sizeHint reports the same height.
  setFixedHeight(3 * LineHeight() + 3);
}

StatusBarWidget::~StatusBarWidget() {
  // Pops the wait cursor this widget pushed, so the application's cursor stack is left balanced.
  if (waiting_) QApplication::restoreOverrideCursor();
}

void StatusBarWidget::SetOperationText(const QString& text) {
  if (text.isEmpty()) {
    SetIdleText(text);
    return;
  }
  // waiting_ keeps it to one cursor push per operation, however many operation texts follow.
  if (!waiting_) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    waiting_ = true;
  }
  operationText_ = text;
  update();
}

void StatusBarWidget::SetIdleText(const QString& text) {
  if (waiting_) {
    QApplication::restoreOverrideCursor();
    waiting_ = false;
  }
  operationText_ = text;
  update();
}

void StatusBarWidget::SetSaveTarget(const QString& path) {
  saveTarget_ = path;
  update();
}

void StatusBarWidget::Tick() {
  dots_.Step(readings_.ProgramClock().TickNow());
  update();
}

void StatusBarWidget::ShowPendingError() {
  const ErrorSnapshot pending = PendingError();
  // The log gets one event per distinct pending text; the same text on later calls is not logged
  // again.
  if (pending.Pending() && pending.text != loggedError_) {
    log_.LogErrorEvent();
    loggedError_ = pending.text;
  }
  if (!pending.Pending()) {
    update();
    return;
  }
  if (readings_.Switches().statusBarShown) {
    if (isVisible()) {
      drawnError_ = pending.text;
      drawnReports_ = ReportCount();
    }
    update();
    return;
  }
  // Never lost: with the status bar off the error is shown in a box instead, unless line 3
  // showed this very report before the status bar went.
  const bool drawn = pending.text == drawnError_ && ReportCount() == drawnReports_;
  // Taken in both cases, so the error is no longer pending; drawnError_ is cleared so a later
  // report is judged afresh.
  const ErrorSnapshot taken = TakePendingError();
  drawnError_.clear();
  if (drawn) {
    update();
    return;
  }
  const QString text = QString::fromStdString(taken.text);
  // The QPointer turns null once the box closes and deletes itself, so an open box is reused and a
  // closed one replaced.
  if (errorBox_ != nullptr && errorBox_->isVisible()) {
    errorBox_->setText(text);
  } else {
    // Opened without a loop of its own, so nothing runs nested inside the window.
    errorBox_ =
        new QMessageBox(QMessageBox::Critical, "Error", text, QMessageBox::Ok, parentWidget());
    errorBox_->setAttribute(Qt::WA_DeleteOnClose);
    errorBox_->open();
  }
  update();
}

QColor StatusBarWidget::ColourOf(StatusColour colour) const {
  const QPalette& colours = palette();
  QColor chosen;
  switch (colour) {
    case StatusColour::kGreen:
      chosen = QColor(kStatusGreen.red, kStatusGreen.green, kStatusGreen.blue);
      break;
    case StatusColour::kRed:
      chosen = QColor(kStatusRed.red, kStatusRed.green, kStatusRed.blue);
      break;
    case StatusColour::kWindowText:
      // Window text keeps the palette colour with no contrast adjustment.
      return colours.color(QPalette::WindowText);
  }
  // A dark theme: the background is darker than the text.
  const QColor background = colours.color(backgroundRole());
  if (Luminance(background) < Luminance(colours.color(QPalette::WindowText)))
    return Readable(chosen, background);
  return chosen;
}

StatusPiece StatusBarWidget::Line1() const {
  return OperationLine(operationText_.toStdString(), dots_.Count());
}

std::vector<StatusPiece> StatusBarWidget::Line2() const {
  const int64_t runSeconds =
      (readings_.ProgramClock().NowMicroseconds() - startMicroseconds_) / 1'000'000;
  const InternetReading internet = readings_.Internet();
  return StatusLine2(runSeconds, internet.connectionState, internet.respondingCount);
}

StatusLine3 StatusBarWidget::Line3() const {
  return ComposeStatusLine3(readings_.DateTimeNow(), PendingError().text,
                            readings_.Switches().statusBarShown, saveTarget_.toStdString());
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
  const int height = LineHeight();
  const int ascent = fontMetrics().ascent();
  auto draw = [&](int x, int line, const StatusPiece& piece) {
    painter.setPen(ColourOf(piece.colour));
    const QString text = QString::fromStdString(piece.text);
    // The baseline of line n: a 1 pixel top margin, n line heights, then the ascent.
    painter.drawText(x, 1 + line * height + ascent, text);
    return x + fontMetrics().horizontalAdvance(text);
  };
  const int left = 4;
  draw(left, 0, Line1());
  int x = left;
  for (const StatusPiece& piece : Line2())
    x = draw(x, 1, piece);
  const StatusLine3 line3 = Line3();
  // dateEnd is where the date and time end; rightX below keeps the right-hand part from
  // overlapping them.
  const int dateEnd = draw(left, 2, line3.dateTime);
  // At its place, unless the date and time are wider than the room left for them in this
  // font: then a space's width after them.
  const int rightX =
      std::max(left + kStatusLine3RightX, dateEnd + fontMetrics().horizontalAdvance(' '));
  if (line3.right) draw(rightX, 2, *line3.right);
}

}  // namespace vantrel::ui
