// Runs the event loop until a condition holds, for the window's tests and the screenshot
// program. Free of GoogleTest.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <functional>

namespace vantrel::ui {

// False when `done` still does not hold after a liveness bound of 30 s.
inline bool SpinUntil(const std::function<bool()>& done) {
  QElapsedTimer waited;
  waited.start();
  while (!done()) {
    if (waited.elapsed() > 30'000) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

}  // namespace vantrel::ui
