// Timer Setup: the timers with their next runs, and the fields of one timer (its moment, the
// minutes before or after a sun event, the random spread, the days and the command text).
// Add, Replace and Delete hand the same TM= and TMD= commands a person types to the command
// worker; once it ran them the dialog takes a new snapshot and lists the timers again, so
// it stays open for the next change.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTimeEdit>
#include <array>
#include <optional>
#include <vector>

#include "app/dialog_jobs.h"
#include "timers/timer_text.h"
#include "ui/dialog_context.h"
#include "ui/positioned_dialog.h"

namespace vantrel::ui {

class TimerSetupDialog : public PositionedDialog {
  Q_OBJECT

 public:
  TimerSetupDialog(const DialogContext& context, const DialogSnapshot& snapshot, QWidget* owner);

  // The timer the fields describe; none while they describe no timer (no day, no command).
  std::optional<Timer> EnteredTimer() const;

  // For tests and the screenshot program.
  QListWidget* TimerList() const { return list_; }
  QComboBox* MomentBox() const { return moment_; }
  QTimeEdit* TimeBox() const { return time_; }
  QSpinBox* OffsetBox() const { return offset_; }
  QSpinBox* SpreadBox() const { return spread_; }
  QCheckBox* DayBox(int weekday) const { return days_.at(static_cast<size_t>(weekday)); }
  QLineEdit* CommandBox() const { return command_; }
  QLabel* Preview() const { return preview_; }
  QPushButton* AddButton() const { return add_; }
  QPushButton* ReplaceButton() const { return replace_; }
  QPushButton* DeleteButton() const { return delete_; }
  QPushButton* CloseButton() const { return close_; }
  // True while a change is with the worker and the list is not read again yet.
  bool Waiting() const { return waiting_; }

 protected:
  void reject() override;

 private:
  void ShowTimers(const DialogSnapshot& snapshot);
  void TimerChosen();
  void SaveTimer(bool replace);
  void DeleteTimer();
  // Queues `job`, then a snapshot that lists the timers again.
  void Change(CommandWorker::Job job, const QString& busyText);
  // The preview line and which buttons and fields can be used.
  void Refresh();

  DialogContext context_;
  std::vector<Timer> timers_;  // as listed
  bool location_ = false;
  bool waiting_ = false;
  QListWidget* list_ = nullptr;
  QLabel* placeNote_ = nullptr;
  QComboBox* moment_ = nullptr;
  QTimeEdit* time_ = nullptr;
  QSpinBox* offset_ = nullptr;
  QSpinBox* spread_ = nullptr;
  std::array<QCheckBox*, 7> days_{};
  QLineEdit* command_ = nullptr;
  QLabel* preview_ = nullptr;
  QPushButton* add_ = nullptr;
  QPushButton* replace_ = nullptr;
  QPushButton* delete_ = nullptr;
  QPushButton* close_ = nullptr;
};

}  // namespace vantrel::ui
