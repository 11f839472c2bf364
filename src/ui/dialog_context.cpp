#include "ui/dialog_context.h"

#include <QCoreApplication>
#include <QPointer>

#include "program/queued_call.h"
#include "ui/status_bar_widget.h"

namespace vantrel::ui {

void DialogContext::ShowBusyText(const QString& text) const {
  if (statusBar != nullptr) statusBar->SetOperationText(text);
}

void DialogContext::ShowPortState() const {
  if (statusBar != nullptr && !core->queue.Sending())
    statusBar->SetIdleText(QString::fromStdString(core->readings.PortStatusText()));
}

void DialogContext::QueueJob(CommandWorker::Job job, QObject* receiver,
                             std::function<void(const CommandWorker::TextOutcome&)> done) const {
  if (!done) {
    core->queue.QueueJob(std::move(job));
    return;
  }
  // Told on the worker's thread; the application object outlives the worker's posts, and
  // the guard is read on the window's thread only.
  QPointer<QObject> guard(receiver);
  const bool guarded = receiver != nullptr;
  core->queue.QueueJob(std::move(job), [guard, guarded, done = std::move(done)](
                                           const CommandWorker::TextOutcome& outcome) {
    PostQueued(QCoreApplication::instance(), [guard, guarded, done, outcome] {
      if (!guarded || guard) done(outcome);
    });
  });
}

}  // namespace vantrel::ui
