/*
 * Fits a window's client rectangle onto one screen's available area. FitOnScreen estimates the
 * frame margins, picks the screen sharing the largest area with the framed rectangle (or the
 * nearest screen when none overlaps), then FitIntoArea runs FitAxis once across and once down on
 * the frame's outer edges and turns the result back into a client rectangle. KeepOnScreen applies
 * that result to a window in its normal state and reports whether anything changed.
 */
#include "ui/screen_fit.h"

#include <QApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <cstdint>

namespace vantrel::ui {
namespace {

// An empty intersection counts as zero; the product is taken in 64 bits so a large width times
// height cannot overflow int.
int64_t Area(const QRect& rect) {
  return rect.isEmpty() ? 0 : int64_t{rect.width()} * rect.height();
}

// The distance from `point` to the nearest point of `rect`, squared.
int64_t DistanceSquared(const QRect& rect, const QPoint& point) {
  // Zero on an axis where the point lies within the rectangle's span; right() is the last pixel
  // inside, so for x 0..99 a point at x 105 gives dx 6.
  const int64_t dx = point.x() < rect.left()    ? rect.left() - point.x()
                     : point.x() > rect.right() ? point.x() - rect.right()
                                                : 0;
  const int64_t dy = point.y() < rect.top()      ? rect.top() - point.y()
                     : point.y() > rect.bottom() ? point.y() - rect.bottom()
                                                 : 0;
  return dx * dx + dy * dy;
}

const QScreen* ScreenHolding(const QRect& rect) {
  const QScreen* best = nullptr;
  int64_t bestArea = 0;
  // First pass: the screen sharing the most area wins; on a tie the earlier screen stays, since
  // only a strictly larger share replaces it.
  for (const QScreen* screen : QApplication::screens()) {
    const int64_t shared = Area(screen->geometry().intersected(rect));
    if (shared > bestArea) {
      best = screen;
      bestArea = shared;
    }
  }
  if (best != nullptr) return best;
  // Second pass, reached only when the rectangle touches no screen: the screen nearest to its
  // centre.
  int64_t bestDistance = INT64_MAX;
  for (const QScreen* screen : QApplication::screens()) {
    const int64_t distance = DistanceSquared(screen->geometry(), rect.center());
    if (distance < bestDistance) {
      best = screen;
      bestDistance = distance;
    }
  }
  // Falls back to the primary screen when the list gave none; FitOnScreen still checks the result
  // for null.
  return best != nullptr ? best : QApplication::primaryScreen();
}

QMargins FrameOf(const QWidget& window) {
  const QRect outer = window.frameGeometry();
  const QRect inner = window.geometry();
  // Each margin is the frame's thickness on that side: inner minus outer at the left and top,
  // outer minus inner at the right and bottom.
  return QMargins(inner.left() - outer.left(), inner.top() - outer.top(),
                  outer.right() - inner.right(), outer.bottom() - inner.bottom());
}

// The frame is known once the window system has drawn one. Before a window is first shown,
// its owner's frame (or another shown window's) stands for it: the same window system
// draws both.
QMargins FrameEstimate(const QWidget& window) {
  if (window.isVisible()) return FrameOf(window);
  if (const QWidget* parent = window.parentWidget(); parent != nullptr) {
    if (parent->window()->isVisible()) return FrameOf(*parent->window());
  }
  // Any other visible, unminimized top-level window or dialog serves; with none, zero margins fit
  // the client rectangle alone.
  for (const QWidget* shown : QApplication::topLevelWidgets()) {
    if (shown != &window && shown->isVisible() && !shown->isMinimized() &&
        (shown->windowType() == Qt::Window || shown->windowType() == Qt::Dialog))
      return FrameOf(*shown);
  }
  return {};
}

// One axis: the frame's start and length, moved (and shrunk) into [areaStart, areaStart +
// areaLength).
void FitAxis(int& start, int& length, int frameLength, int minimum, int areaStart, int areaLength) {
  // The window system will not make it smaller than its minimum.
  length = std::max(length, minimum);
  // Example: area 0..1000, frame 20, minimum 300. A 400 long window starting at 900 fits (outer
  // 420) and is clamped to start 1000 - 420 = 580; a 1200 long one shrinks to 980 and starts at 0.
  const int outer = length + frameLength;
  if (outer > areaLength) length = std::max(minimum, areaLength - frameLength);
  const int fittedOuter = length + frameLength;
  // Only when even the minimum cannot fit: the start goes to the area's start so the title bar
  // side stays on screen and the rest hangs past the far edge.
  if (fittedOuter > areaLength) {
    start = areaStart;
    return;
  }
  start = std::clamp(start, areaStart, areaStart + areaLength - fittedOuter);
}

}  // namespace

QRect FitIntoArea(const QRect& wanted, const QMargins& frame, const QSize& minimum,
                  const QRect& area) {
  // An empty area leaves the rectangle as it was asked for.
  if (area.isEmpty()) return wanted;
  // Fitting works on the frame's outer corner; the frame offsets are added back at the end so the
  // result is again a client rectangle.
  int left = wanted.left() - frame.left();
  int top = wanted.top() - frame.top();
  int width = wanted.width();
  int height = wanted.height();
  FitAxis(left, width, frame.left() + frame.right(), minimum.width(), area.left(), area.width());
  FitAxis(top, height, frame.top() + frame.bottom(), minimum.height(), area.top(), area.height());
  return QRect(left + frame.left(), top + frame.top(), width, height);
}

bool KeepOnScreen(QWidget& window) {
  // Minimized, maximized and full-screen windows are left alone and report false.
  if (window.isMinimized() || window.isMaximized() || window.isFullScreen()) return false;
  const QRect fitted = FitOnScreen(window, window.geometry());
  // Nothing is set when the fit changes nothing, so no move or resize event follows.
  if (fitted == window.geometry()) return false;
  window.setGeometry(fitted);
  return true;
}

QRect FitOnScreen(const QWidget& window, const QRect& wanted) {
  const QMargins frame = FrameEstimate(window);
  // The screen is chosen by the framed rectangle, so a title bar lying on a neighbouring screen
  // counts toward that screen.
  const QScreen* screen = ScreenHolding(wanted.marginsAdded(frame));
  if (screen == nullptr) return wanted;
  return FitIntoArea(wanted, frame, window.minimumSize(), screen->availableGeometry());
}

}  // namespace vantrel::ui
