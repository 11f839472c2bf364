// Every window opens wholly on the screen it is on, where it fits. The program first puts a
// window where its rule says (a stored place, or beside or centred on its owner); the rectangle
// is then moved, and shrunk only when it is larger than the screen, so that its frame lies
// inside the screen's available area (without the panels and docks).
#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

class QWidget;

namespace vantrel::ui {

// `wanted` (the client rectangle) with `frame` around it, moved into `area`; a side shorter
// than `minimum` first grows to it, and a side longer than the area shrinks to it, never
// below `minimum`. A window still larger than the area
// keeps its top left corner (its title bar) on the area.
QRect FitIntoArea(const QRect& wanted, const QMargins& frame, const QSize& minimum,
                  const QRect& area);

// `wanted` for `window`, fitted to the available area of the screen that holds most of it
// (or the screen nearest to it), with the window's frame and minimum size.
QRect FitOnScreen(const QWidget& window, const QRect& wanted);

// Once `window` is shown and its frame known: moves it (or shrinks it) onto its screen when
// part of it is off. True when it was moved.
bool KeepOnScreen(QWidget& window);

}  // namespace vantrel::ui
