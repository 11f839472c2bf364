/*
 * Keeps one DialogLauncher for each main window and opens its dialogs in two steps. Open queues a
 * snapshot job on the command worker, and when that job ends, Show builds the dialog from the
 * snapshot on the application's thread. opening_ and the open_ pointer refuse a second dialog
 * while one is pending or shown. lastDeviceSet_ is passed into the Group Setup and Immediate
 * Commands dialogs and read back when they finish, so it carries from one dialog to the next.
 */
#include "ui/dialog_launcher.h"

#include <QCoreApplication>
#include <cstdlib>

#include "program/queued_call.h"
#include "ui/command_ids.h"
#include "ui/delete_groups_dialog.h"
#include "ui/group_setup_dialog.h"
#include "ui/immediate_commands_dialog.h"
#include "ui/internet_setup_dialog.h"
#include "ui/main_window.h"
#include "ui/status_bar_widget.h"
#include "ui/timer_setup_dialog.h"

namespace vantrel::ui {
namespace {

std::string SearchPath() {
  const char* path = std::getenv("PATH");
  // An unset PATH gives an empty search path.
  return path != nullptr ? path : "";
}

// Both Internet Test Setup numbers open the same dialog, through the default case of Show.
bool IsDialogCommand(int commandId) {
  return commandId == kGroupSetup || commandId == kImmediateCommands ||
         commandId == kDeleteGroups || commandId == kTimerSetup ||
         commandId == kInternetTestSetup || commandId == kInternetTestSetupButton;
}

}  // namespace

// The window is the parent, so the launcher is deleted with it. The object name set below is how
// Of finds it again.
DialogLauncher::DialogLauncher(MainWindow& window, const CoreFaces& core, int32_t instanceNumber)
    : QObject(&window),
      window_(window),
      core_(core),
      instanceNumber_(instanceNumber),
      examples_(ResetExamples(core.readings.Files().ExecutablePath(), SearchPath())) {
  setObjectName("dialogLauncher");
}

DialogLauncher& DialogLauncher::Of(MainWindow& window, const CoreFaces& core,
                                   int32_t instanceNumber) {
  // Only the first call's core and instance number are used; later calls find the existing
  // launcher.
  if (auto* launcher =
          window.findChild<DialogLauncher*>("dialogLauncher", Qt::FindDirectChildrenOnly))
    return *launcher;
  return *new DialogLauncher(window, core, instanceNumber);
}

bool DialogLauncher::Open(int commandId) {
  if (!IsDialogCommand(commandId) || opening_ || (open_ && open_->isVisible())) return false;
  // Set before queuing, so a second Open while the snapshot is pending is refused.
  opening_ = true;
  // Shared so that the worker's job fills it and the callback keeps it alive until Show reads it.
  auto snapshot = std::make_shared<DialogSnapshot>();
  QPointer<DialogLauncher> self(this);
  const bool queued = core_.queue.QueueJob(
      core_.jobs.TakeSnapshotJob(snapshot),
      [self, snapshot, commandId](const CommandWorker::TextOutcome& outcome) {
        // The callback is run by the worker; posting moves the work to the application object's
        // thread. self reads null there if the launcher has been deleted.
        PostQueued(QCoreApplication::instance(), [self, snapshot, commandId, ran = outcome.ran] {
          if (!self) return;
          self->opening_ = false;
          // Dropped unrun: the program is closing.
          if (ran) self->Show(commandId, *snapshot);
        });
      });
  // Nothing was queued, so no callback will clear opening_.
  if (!queued) opening_ = false;
  return queued;
}

void DialogLauncher::Show(int commandId, const DialogSnapshot& snapshot) {
  const DialogContext context{&core_, window_.StatusBar(), instanceNumber_};
  const OrderEntryValues values{snapshot.defaultHouseCode, lastDeviceSet_, snapshot.dimBright};
  PositionedDialog* dialog = nullptr;
  switch (commandId) {
    case kGroupSetup: {
      auto* setup = new GroupSetupDialog(context, snapshot, values, &window_);
      connect(setup, &QDialog::finished, this,
              [this, setup] { lastDeviceSet_ = setup->Values().lastDeviceSet; });
      dialog = setup;
      break;
    }
    case kImmediateCommands: {
      auto* immediate = new ImmediateCommandsDialog(context, snapshot, values, &window_);
      connect(immediate, &QDialog::finished, this,
              [this, immediate] { lastDeviceSet_ = immediate->Values().lastDeviceSet; });
      dialog = immediate;
      break;
    }
    case kDeleteGroups:
      dialog = new DeleteGroupsDialog(context, snapshot, &window_);
      break;
    case kTimerSetup:
      dialog = new TimerSetupDialog(context, snapshot, &window_);
      break;
    default:
      dialog = new InternetSetupDialog(context, snapshot.internet, examples_, &window_);
      break;
  }
  // Deleted when it closes; open_, a QPointer, then reads null, so Open works again.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setModal(true);
  dialog->Place();
  open_ = dialog;
  dialog->open();
}

void OpenDialogOf(MainWindow& window, const CoreFaces& core, int32_t instanceNumber,
                  int commandId) {
  DialogLauncher::Of(window, core, instanceNumber).Open(commandId);
}

}  // namespace vantrel::ui
