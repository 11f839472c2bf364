// Opens the main window's dialogs (Group Setup, Immediate Commands, Delete Groups, Timer
// Setup, Internet Test Setup) for their command numbers: one at a time, each modal and fed a
// snapshot of the core that the command worker takes between texts, so no dialog reads the worker's
// state. It also keeps what the dialogs share for the program's life: the last device set of the
// order entries and the reset example the example button loads next.
#pragma once

#include <QObject>
#include <QPointer>
#include <cstdint>
#include <memory>

#include "app/core_interfaces.h"
#include "cm17a/order_entry.h"
#include "internet/reset_examples.h"
#include "ui/positioned_dialog.h"

namespace vantrel::ui {

class MainWindow;

class DialogLauncher : public QObject {
  Q_OBJECT

 public:
  // The launcher of `window`, made on first use (a child of the window).
  static DialogLauncher& Of(MainWindow& window, const CoreFaces& core, int32_t instanceNumber);

  // Opens the dialog of `commandId` once the worker has taken its snapshot; false when it
  // is not a dialog's command or a dialog is open or opening. The caller refuses it while
  // the core is busy.
  bool Open(int commandId);
  // The dialog open now, if any.
  PositionedDialog* OpenDialog() const { return open_; }

 private:
  DialogLauncher(MainWindow& window, const CoreFaces& core, int32_t instanceNumber);
  void Show(int commandId, const DialogSnapshot& snapshot);

  MainWindow& window_;
  const CoreFaces core_;
  const int32_t instanceNumber_;
  bool opening_ = false;
  QPointer<PositionedDialog> open_;
  uint32_t lastDeviceSet_ = OrderEntryValues{}.lastDeviceSet;
  ResetExampleToggle examples_;
};

// What MainWindow::RunCommand calls for a dialog's command when the core is not busy.
void OpenDialogOf(MainWindow& window, const CoreFaces& core, int32_t instanceNumber, int commandId);

}  // namespace vantrel::ui
