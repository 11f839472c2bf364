#include "ui/positioned_dialog.h"

#include <QLayout>

#include "ui/screen_fit.h"

namespace vantrel::ui {
namespace {

// The dialogs open centred on their owner, this far below its top.
constexpr int32_t kBelowOwnerTop = 85;

WindowRect ToWindowRect(const QRect& rect) {
  return WindowRect{rect.left(), rect.top(), rect.left() + rect.width(),
                    rect.top() + rect.height()};
}

}  // namespace

PositionedDialog::PositionedDialog(WindowPositions& positions, int32_t slot, int32_t instanceNumber,
                                   QWidget* owner)
    : QDialog(owner), positions_(positions), slot_(slot), instanceNumber_(instanceNumber) {}

void PositionedDialog::Place() {
  if (layout() != nullptr) layout()->setSizeConstraint(QLayout::SetFixedSize);
  adjustSize();
  const QWidget* owner = parentWidget();
  const WindowRect ownerRect =
      owner != nullptr ? ToWindowRect(owner->geometry()) : WindowRect{0, 0, 0, 0};
  const WindowRect size{0, 0, width(), height()};
  const WindowRect place = positions_.PlaceChildWindow(ownerRect, size, slot_, kPlaceCentred,
                                                       kBelowOwnerTop, false, instanceNumber_);
  placing_ = true;
  // The client rectangle, as Record() reads it back, so the dialog never creeps.
  setGeometry(FitOnScreen(*this, QRect(place.left, place.top, width(), height())));
  placing_ = false;
}

void PositionedDialog::Record() {
  if (placing_ || !isVisible()) return;
  positions_.RecordWindowRect(slot_, ToWindowRect(geometry()), instanceNumber_);
}

void PositionedDialog::moveEvent(QMoveEvent* event) {
  QDialog::moveEvent(event);
  Record();
}

void PositionedDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  placing_ = true;
  KeepOnScreen(*this);
  placing_ = false;
}

void PositionedDialog::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  // Its contents can widen it (a longer group name): it grows from its left edge, and is
  // brought back onto the screen.
  if (isVisible() && !placing_) {
    placing_ = true;
    KeepOnScreen(*this);
    placing_ = false;
  }
  Record();
}

}  // namespace vantrel::ui
