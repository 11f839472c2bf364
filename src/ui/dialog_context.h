// What every dialog is given: the core's faces to hand its changes to (as jobs) and to read
// the port state from, the status bar for its busy texts, the port state and errors, and this
// copy's number for the window positions.
#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>

#include "app/core_interfaces.h"

namespace vantrel::ui {

class StatusBarWidget;

struct DialogContext {
  const CoreFaces* core = nullptr;
  StatusBarWidget* statusBar = nullptr;
  int32_t instanceNumber = 1;

  // The busy text of the status bar's first line.
  void ShowBusyText(const QString& text) const;
  // "COM3 Auto @4800" or "Offline", unless a send is running.
  void ShowPortState() const;
  // Hands `job` to the command worker. `done`, when given, hears how it ended on the
  // window's thread, and only while `receiver` still exists.
  void QueueJob(CommandWorker::Job job, QObject* receiver = nullptr,
                std::function<void(const CommandWorker::TextOutcome&)> done = nullptr) const;
};

}  // namespace vantrel::ui
