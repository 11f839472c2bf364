// A dialog that keeps its place: it opens at its position slot (or centred on its owner,
// 85 pixels below the owner's top, when the slot holds nothing) and records its rectangle
// in the slot whenever it moves, so the settings file brings it back there.
#pragma once

#include <QDialog>
#include <QShowEvent>
#include <cstdint>

#include "app/window_positions.h"

namespace vantrel::ui {

class PositionedDialog : public QDialog {
 public:
  PositionedDialog(WindowPositions& positions, int32_t slot, int32_t instanceNumber,
                   QWidget* owner);

  // Sizes the dialog to its contents and puts it at its place.
  void Place();
  int32_t Slot() const { return slot_; }

 protected:
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  // The frame is known now: the dialog is brought wholly onto the screen, and kept there
  // when its contents make it larger.
  void showEvent(QShowEvent* event) override;
  // Stores the rectangle (also when the dialog closes).
  void Record();

 private:
  WindowPositions& positions_;
  const int32_t slot_;
  const int32_t instanceNumber_;
  bool placing_ = false;
};

}  // namespace vantrel::ui
