// The executable: the program's own options, then the program with its window when a display
// can be used, without one otherwise.
#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "app/help_text.h"
#include "app/program_options.h"
#include "app/settings_file.h"
#include "program/program_runner.h"
#include "ui/main_window.h"

namespace {

bool HasVariable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

// A window is wanted unless --headless; a display may exist when the session names one (or
// the user chose a Qt platform).
bool MayHaveDisplay() {
  return HasVariable("DISPLAY") || HasVariable("WAYLAND_DISPLAY") || HasVariable("QT_QPA_PLATFORM");
}

int RunWithoutWindow(int argc, char** argv, const vantrel::ProgramOptions& options,
                     const char* note) {
  QCoreApplication application(argc, argv);
  QCoreApplication::setApplicationName("vantrel");
  return vantrel::RunProgram(options, nullptr, note);
}

}  // namespace

int main(int argc, char** argv) {
  // A reader that goes away (`vantrel simple ... | head -1`) must not end the program before
  // it has done its work and written its settings: a failed write to standard output is
  // only that.
  std::signal(SIGPIPE, SIG_IGN);
  std::vector<std::string> arguments(argv + 1, argv + argc);
  vantrel::ProgramOptions options = vantrel::ParseProgramOptions(arguments);
  if (!options.error.empty()) {
    std::fprintf(stderr, "vantrel: %s\n%s", options.error.c_str(),
                 vantrel::UsageText("vantrel").c_str());
    return 2;
  }
  if (options.help) {
    std::fputs(vantrel::UsageText("vantrel").c_str(), stdout);
    return 0;
  }
  if (options.version) {
    std::printf("vantrel %s\n", vantrel::DefaultProductIdentity().version.c_str());
    return 0;
  }
  if (options.helpTopic)
    return vantrel::PrintHelpTopic(options.helpTopicName, std::cout, std::cerr);
  if (options.headless) return RunWithoutWindow(argc, argv, options, "");
  if (!MayHaveDisplay()) {
    return RunWithoutWindow(argc, argv, options,
                            "no display; running without a window, as --headless");
  }
  // When the session's display cannot be reached, Qt falls back to drawing off screen,
  // which is no display for a person either: the program then runs without its window.
  const bool platformChosen = HasVariable("QT_QPA_PLATFORM");
  if (!platformChosen) {
    qputenv("QT_QPA_PLATFORM",
            HasVariable("WAYLAND_DISPLAY") ? "wayland;xcb;offscreen" : "xcb;offscreen");
  }
  QApplication application(argc, argv);
  QCoreApplication::setApplicationName("vantrel");
  if (!platformChosen) qunsetenv("QT_QPA_PLATFORM");  // not for the programs it starts
  // Qt has taken its own options (-style, -stylesheet, -reverse ...) out of argv: they are
  // no part of the command line.
  arguments.assign(argv + 1, argv + argc);
  options = vantrel::ParseProgramOptions(arguments);
  if (!platformChosen && QGuiApplication::platformName() == "offscreen") {
    return vantrel::RunProgram(
        options, nullptr, "the display cannot be used; running without a window, as --headless");
  }
  return vantrel::RunProgram(
      options, [&options](vantrel::ProgramShell& shell, int32_t instanceNumber) {
        auto window = std::make_unique<vantrel::ui::MainWindow>(shell, instanceNumber);
        if (!options.showHelpTopic.empty()) {
          // Once the event loop runs, beside the window the start-up has placed.
          const std::string marker = vantrel::HelpTopicMarker(options.showHelpTopic);
          QTimer::singleShot(0, window.get(),
                             [target = window.get(), marker] { target->ShowHelp(marker); });
        }
        return window;
      });
}
