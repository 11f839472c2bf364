// Draws each dialog of the main window into a PNG file, for a person to look at: the
// program as main() builds it (on the simulated CM17A, with room groups and without a
// network), each dialog opened through its menu command and filled in a little (Timer Setup
// with two timers); Group Setup once more without groups.
// Usage: dialog_screenshots OUTPUT_DIR PROGRAM_DIR   (run it under Xvfb; see scripts/screenshots)
#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "ui/command_ids.h"
#include "ui/dialog_launcher.h"
#include "ui/main_window.h"
#include "ui/spin_until.h"

namespace {

using vantrel::ui::PositionedDialog;
using vantrel::ui::SpinUntil;

// Clicks the first descendant button with this object name; if no button has that name, nothing
// happens and the shot is taken unfilled.
void Click(QWidget* dialog, const char* name) {
  if (auto* button = dialog->findChild<QAbstractButton*>(name)) button->click();
}

// Adds each given row to the selection of the named list, counting rows from zero as QListWidget
// does; rows selected earlier stay selected, and a missing list is skipped.
void SelectRows(QWidget* dialog, std::initializer_list<int> rows,
                const char* listName = "groupList") {
  auto* list = dialog->findChild<QListWidget*>(listName);
  if (list == nullptr) return;
  for (int row : rows)
    list->item(row)->setSelected(true);
}

}  // namespace

int main(int argc, char** argv) {
  // Wrong arguments exit with 2, while every later failure exits with 1.
  if (argc != 3) {
    std::fprintf(stderr, "usage: dialog_screenshots OUTPUT_DIR PROGRAM_DIR\n");
    return 2;
  }
  QApplication application(argc, argv);
  const std::string output = argv[1];
  const std::string home = argv[2];
  std::filesystem::create_directories(home);
  // Written before the shell is built, so start-up reads it: three groups, a place for sun timers,
  // two timers and a window position.
  std::ofstream(home + "/Vantrel.ini")
      << "[OPTIONS]\nSD\n\n[DISPLAY_POSITIONS]\nPos0=0, 0, 760, 600\n\n"
         "[GROUPS]\n   1. Front Porch: A9\n   2. Living Room: A2 A3\n"
         "   3. Outside: Front Porch A11-12\n\n[INTERNET]\nITO\n\n"
         "[TIMERS]\nLOC=52.37, 4.90\nTM=SUNSET+15 Mo-Su Front Porch ON\n"
         "TM=23:30~10 Mo-Fr Outside OFF; Living Room OFF\n\n";

  vantrel::ProgramOptions options;
  options.simulation = vantrel::ProgramOptions::Simulation::Fast;
  vantrel::ProgramEnvironment environment = vantrel::ProgramEnvironment::System();
  // Only VANTREL_HOME resolves, to the program directory; every other variable looks unset to the
  // program.
  environment.variable = [home](const std::string& name) -> std::optional<std::string> {
    if (name == "VANTREL_HOME") return home;
    return std::nullopt;
  };
  // Only the simulated CM17A, no network, no programs started.
  vantrel::ProgramShell shell(
      options, vantrel::ProgramFiles::Locate(home + "/vantrel", environment), 1,
      [](vantrel::ProgramCoreOptions& core) {
        // No device names and no real port, so the simulated device is the only one the core can
        // use.
        core.portSources.deviceNames = [] { return std::vector<std::string>{}; };
        core.portSources.isRealPort = [](const std::string&) { return false; };
      });
  vantrel::ui::MainWindow window(shell, 1);
  window.StartingUp(false);
  bool started = false;
  // The callback hands the outcome to the window and ends the wait below.
  shell.StartUp([&](const vantrel::StartUpOutcome& outcome) {
    window.StartUpEnded(outcome);
    started = true;
  });
  // Start-up that does not end within SpinUntil's 30 s bound exits with 1.
  if (!SpinUntil([&] { return started; })) return 1;

  // One step: the menu command, the PNG name or nullptr for a step that only changes state, and
  // what to fill in before the picture.
  struct Shot {
    int command;
    const char* file;
    std::function<void(PositionedDialog*)> fill;
  };
  // Order matters: the step that deletes groups must come after every shot that shows them and
  // before the first-group shot.
  const Shot shots[] = {
      {vantrel::ui::kGroupSetup, "group_setup_dialog.png",
       [](PositionedDialog* dialog) { SelectRows(dialog, {2}); }},
      {vantrel::ui::kImmediateCommands, "immediate_commands_dialog.png",
       [](PositionedDialog* dialog) {
         for (const char* name : {"houseA", "device1", "device2", "device3"})
           Click(dialog, name);
         if (auto* slider = dialog->findChild<QSlider*>("dimBrightSlider")) slider->setValue(40);
       }},
      {vantrel::ui::kDeleteGroups, "delete_groups_dialog.png",
       [](PositionedDialog* dialog) {
         SelectRows(dialog, {1, 3});
       }},
      // Two timers, the second chosen for editing.
      {vantrel::ui::kTimerSetup, "timer_setup_dialog.png",
       [](PositionedDialog* dialog) { SelectRows(dialog, {1}, "timerList"); }},
      {vantrel::ui::kInternetTestSetup, "internet_setup_dialog.png",
       [](PositionedDialog* dialog) { Click(dialog, "exampleButton"); }},
      // Every group deleted (no picture), then Group Setup as it first meets a user.
      {vantrel::ui::kDeleteGroups, nullptr,
       [](PositionedDialog* dialog) {
         SelectRows(dialog, {1, 2, 3});
         Click(dialog, "deleteButton");
       }},
      {vantrel::ui::kGroupSetup, "group_setup_dialog_first_group.png",
       [](PositionedDialog* dialog) { Click(dialog, "device5"); }},
  };
  vantrel::ui::DialogLauncher* launcher = nullptr;
  for (const Shot& shot : shots) {
    // The window refuses a dialog while the worker runs.
    SpinUntil([&] { return !shell.WindowFaces().queue.Busy(); });
    window.RunCommand(shot.command);
    launcher = window.findChild<vantrel::ui::DialogLauncher*>("dialogLauncher");
    PositionedDialog* dialog = nullptr;
    // The dialog must be visible and the worker idle, since opening a dialog can keep the worker
    // busy for a while.
    if (!SpinUntil([&] {
          dialog = launcher != nullptr ? launcher->OpenDialog() : nullptr;
          return dialog != nullptr && dialog->isVisible() && !shell.WindowFaces().queue.Busy();
        })) {
      // The message shows which of the three conditions failed.
      std::fprintf(stderr, "the dialog of command %d never opened (%s, %s)\n", shot.command,
                   dialog == nullptr     ? "no dialog"
                   : dialog->isVisible() ? "shown"
                                         : "hidden",
                   shell.WindowFaces().queue.Busy() ? "worker busy" : "worker idle");
      return 1;
    }
    shot.fill(dialog);
    // Work started by the fill must end before the picture, and processEvents lets the dialog
    // repaint with its new contents.
    SpinUntil([&] { return !shell.WindowFaces().queue.Busy(); });
    QApplication::processEvents();
    if (shot.file == nullptr) {
      SpinUntil([&] {
        // No event loop runs here, so deferred deletions are only made when sent; the launcher
        // reports the dialog until it is deleted.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return launcher->OpenDialog() == nullptr && !shell.WindowFaces().queue.Busy();
      });
      continue;
    }
    const std::string path = output + "/" + shot.file;
    // grab renders the dialog alone, not the screen; save picks the format from the .png
    // extension.
    if (!dialog->grab().save(QString::fromStdString(path))) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      return 1;
    }
    std::printf("Wrote %s\n", path.c_str());
    // Closes the dialog, then waits for its deletion so that the next command opens a new dialog.
    dialog->done(0);
    SpinUntil([&] {
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      return launcher->OpenDialog() == nullptr;
    });
  }
  return 0;
}
