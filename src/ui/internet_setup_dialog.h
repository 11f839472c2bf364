// Internet Test Setup: the five test URLs, the test and down-test switches with their
// times, and the reset program with its command and keystrokes. Every change takes effect
// at once (as a job for the command worker); there is no cancel, and only "Done" closes
// it. "Test Reset" runs the reset protocol off the window's thread and shows that it runs.
#pragma once

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <array>
#include <functional>

#include "internet/internet_monitor.h"
#include "internet/reset_examples.h"
#include "ui/dialog_context.h"
#include "ui/positioned_dialog.h"

namespace vantrel::ui {

class InternetSetupDialog : public PositionedDialog {
  Q_OBJECT

 public:
  // `examples` is the program's example button state, which outlives the dialog.
  InternetSetupDialog(const DialogContext& context, const InternetSettings& settings,
                      ResetExampleToggle& examples, QWidget* owner);

  // The settings as the dialog shows them.
  const InternetSettings& Shown() const { return settings_; }
  bool ResetRunning() const { return resetRunning_; }

  // For tests and the screenshot script.
  QLineEdit* UrlEdit(int index) const { return urls_[static_cast<size_t>(index)]; }
  QCheckBox* TestBox() const { return testBox_; }
  QCheckBox* DownTestBox() const { return downBox_; }
  QSpinBox* IntervalBox() const { return interval_; }
  QSpinBox* DownTimeBox() const { return downTime_; }
  QLineEdit* ProgramEdit() const { return program_; }
  QLineEdit* CommandEdit() const { return command_; }
  QLineEdit* KeysEdit() const { return keys_; }
  QPushButton* DefaultsButton() const { return defaults_; }
  QPushButton* ExampleButton() const { return example_; }
  QPushButton* TestResetButton() const { return testReset_; }
  QPushButton* DoneButton() const { return done_; }
  QLabel* ResetState() const { return resetState_; }

 protected:
  // Escape and the close box do nothing: the dialog closes through "Done" alone.
  void reject() override {}

 private:
  // Hands a change of the monitor to the command worker.
  void Apply(std::function<void(InternetMonitor&)> change);
  void TestBoxClicked(bool on);
  void DownTestBoxClicked(bool on);
  void LoadExample();
  void TestReset();
  void ResetEnded(int32_t result);
  void Done();
  // Shows settings_; the changes this makes are not taken as the user's.
  void Refresh();

  DialogContext context_;
  InternetSettings settings_;
  ResetExampleToggle& examples_;
  bool refreshing_ = false;
  bool resetRunning_ = false;
  std::array<QLineEdit*, kTestUrlCount> urls_{};
  QCheckBox* testBox_ = nullptr;
  QCheckBox* downBox_ = nullptr;
  QSpinBox* interval_ = nullptr;
  QSpinBox* downTime_ = nullptr;
  QLineEdit* program_ = nullptr;
  QLineEdit* command_ = nullptr;
  QLineEdit* keys_ = nullptr;
  QPushButton* defaults_ = nullptr;
  QPushButton* example_ = nullptr;
  QPushButton* testReset_ = nullptr;
  QPushButton* done_ = nullptr;
  QLabel* resetState_ = nullptr;
};

}  // namespace vantrel::ui
