// The real main window on the simulated CM17A (fast, on a virtual clock), in a program
// directory of its own with a settings file the test writes, and given no machine ports:
// the window and its dialogs are driven through its commands, with mouse and keys.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/program_core_parts.h"
#include "keyboard.h"
#include "program/program_shell_test_access.h"
#include "support/error_record.h"
#include "ui/command_ids.h"
#include "ui/dialog_launcher.h"
#include "ui/main_window.h"
#include "ui/spin_until.h"
#include "ui/status_bar_widget.h"

// Readable texts in the tests' messages.
inline void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}

namespace vantrel::ui {

class WindowFixture : public ::testing::Test {
 public:
  using Texts = std::vector<std::string>;

 protected:
  void SetUp() override {
    ClearError();
    static int tests = 0;
    home = std::filesystem::temp_directory_path() /
           ("vt-dlg-" + std::to_string(getpid()) + "-" + std::to_string(++tests));
    std::filesystem::remove_all(home);
    std::filesystem::create_directories(home);
  }
  void TearDown() override {
    window.reset();
    shell.reset();
    ClearError();
    std::error_code ignored;
    std::filesystem::permissions(SettingsPath(), std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(home, ignored);
  }

  // The program as main() builds it with a window; `groups` are defined by the settings
  // file it starts with.
  void Start(const Texts& groups = {}) {
    if (!groups.empty()) {
      std::ofstream settings(SettingsPath());
      settings << "[GROUPS]\n";
      for (const std::string& group : groups)
        settings << group << "\n";
    }
    options.simulation = ProgramOptions::Simulation::Fast;
    ProgramEnvironment environment = ProgramEnvironment::System();
    const std::string directory = home.string();
    environment.variable = [directory](const std::string& name) -> std::optional<std::string> {
      if (name == "VANTREL_HOME") return directory;
      return std::nullopt;
    };
    shell = std::make_unique<ProgramShell>(
        options, ProgramFiles::Locate(directory + "/" + executableName, environment), 1,
        [this](ProgramCoreOptions& core) {
          core.portSources.deviceNames = [] { return std::vector<std::string>{}; };
          core.portSources.isRealPort = [](const std::string&) { return false; };
          if (lendMore) lendMore(core);
        });
    window = std::make_unique<MainWindow>(*shell, 1);
    window->StartingUp(false);
    bool started = false;
    shell->StartUp([&](const StartUpOutcome& outcome) {
      window->StartUpEnded(outcome);
      started = true;
    });
    ASSERT_TRUE(SpinUntil([&] { return started; }));
    ASSERT_FALSE(PendingError().Pending()) << PendingError().text;
    QObject::connect(&shell->Signals(), &CoreSignals::workerFinished, [this] { ++finished; });
    finished = 0;
  }

  ProgramCore& Core() { return ProgramShellTestAccess::Core(*shell); }
  std::filesystem::path SettingsPath() const { return home / "Vantrel.ini"; }
  std::string SettingsText() const {
    std::ifstream in(SettingsPath());
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // Until the worker has run everything and told the window its end.
  bool SpinUntilIdle() {
    const bool idle = SpinUntil([&] { return finished > 0 && !Core().Busy(); });
    finished = 0;
    QApplication::processEvents();
    return idle;
  }

  // Carries out a dialog's command as its menu item would, and waits for the dialog.
  template <typename Dialog>
  Dialog* Open(int commandId) {
    // Never while the worker runs: the window refuses the command then.
    SpinUntil([&] { return !Core().Busy(); });
    window->RunCommand(commandId);
    PositionedDialog* open = nullptr;
    SpinUntil([&] {
      open = OpenDialog();
      return open != nullptr && open->isVisible();
    });
    // The snapshot job's end, too.
    SpinUntil([&] { return !Core().Busy(); });
    finished = 0;
    return dynamic_cast<Dialog*>(open);
  }
  PositionedDialog* OpenDialog() {
    auto* launcher = window->findChild<DialogLauncher*>("dialogLauncher");
    return launcher == nullptr ? nullptr : launcher->OpenDialog();
  }
  // Until the open dialog is gone (closed and deleted: without a running event loop the
  // deletion is only made when asked for).
  bool SpinUntilClosed() {
    return SpinUntil([&] {
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      return OpenDialog() == nullptr;
    });
  }

  // A check box or an option button takes a click on its box and its text, not on the
  // empty room its layout gives it: it is clicked near its left edge.
  static void Click(QAbstractButton* button) {
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isEnabled()) << button->objectName().toStdString();
    const bool boxed = qobject_cast<QCheckBox*>(button) || qobject_cast<QRadioButton*>(button);
    const QPoint place = boxed ? QPoint(std::min(8, button->width() / 2), button->height() / 2)
                               : button->rect().center();
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, place);
  }
  // Clicks the list row whose text starts with `start`, with `modifiers` (Ctrl, Shift).
  static void ClickRow(QListWidget* list, const QString& start,
                       Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    for (int row = 0; row < list->count(); ++row) {
      if (!list->item(row)->text().startsWith(start)) continue;
      const QRect place = list->visualItemRect(list->item(row));
      QTest::mouseClick(list->viewport(), Qt::LeftButton, modifiers, place.center());
      return;
    }
    ADD_FAILURE() << "no row " << start.toStdString();
  }
  static QStringList Rows(const QListWidget* list) {
    QStringList rows;
    for (int row = 0; row < list->count(); ++row)
      rows.append(list->item(row)->text());
    return rows;
  }
  // Clicks into a text field and types `text` over what it holds, with the keyboard.
  static void TypeInto(QWidget* edit, const QString& text) {
    ClickInto(edit);
    TypeOver(text);
  }

  Texts Frames() {
    Texts commands;
    for (const DecodedRfFrame& frame : PartsOf(Core()).Simulated()->Frames())
      commands.push_back(frame.command);
    return commands;
  }

  // Holds the worker until released, as a long script would.
  void HoldWorker() {
    held = false;
    release = false;
    PartsOf(Core()).Worker().QueueJob([this]() -> int32_t {
      held = true;
      while (!release)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      return 0;
    });
    ASSERT_TRUE(SpinUntil([&] { return held.load(); }));
  }
  void ReleaseWorker() {
    release = true;
    ASSERT_TRUE(SpinUntilIdle());
  }

  std::filesystem::path home;
  // The executable's file name the program is started under.
  std::string executableName = "vantrel";
  // More of the machine for the core (a network, a probe), lent before Start.
  std::function<void(ProgramCoreOptions&)> lendMore;
  int finished = 0;  // the worker's ends told since the last wait
  ProgramOptions options;
  std::unique_ptr<ProgramShell> shell;
  std::unique_ptr<MainWindow> window;
  std::atomic<bool> held{false};
  std::atomic<bool> release{false};
};

}  // namespace vantrel::ui
