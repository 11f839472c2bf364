/*
 * Edits a copy of the internet settings and hands every change straight to the InternetMonitor as
 * a job for the command worker, so the dialog never touches the monitor itself. Each control's
 * handler returns early while refreshing_ is set; otherwise it writes settings_ and calls Apply
 * with a lambda that carries a copy of the new value. Refresh writes settings_ back into every
 * control under that same flag, so a change the dialog makes itself is never queued a second time.
 * Test Reset queues one job and gets its result back through a call posted to the application
 * object. Done queues the shown times and restarts the test before the dialog closes.
 */
#include "ui/internet_setup_dialog.h"

#include <QCoreApplication>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPointer>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "program/queued_call.h"
#include "ui/status_bar_widget.h"

namespace vantrel::ui {
namespace {

// Multipliers from the spin boxes' units to the milliseconds settings_ holds: 45 seconds becomes
// 45000 ms and 10 minutes 600000 ms, and Refresh divides by the same numbers to show them again.
constexpr int kMinutesMs = 60'000;
constexpr int kSecondsMs = 1'000;
// What Test Reset's end says beside the button.
constexpr const char* kResetRunningText = "Test Reset: running ...";

// The edit is at least as wide as 56 'x' characters in its own font, so a long URL or command
// stays readable.
QLineEdit* TextEdit(const QString& name, QWidget* parent) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(name);
  edit->setMaxLength(static_cast<int>(kMaxInternetTextBytes));
  edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance(QString(56, 'x')));
  return edit;
}

// With keyboard tracking on, valueChanged fires on each keystroke, so every digit typed reaches
// the monitor at once rather than only on Enter or leaving the box.
QSpinBox* UpDown(const QString& name, int minimum, int maximum, QWidget* parent) {
  auto* box = new QSpinBox(parent);
  box->setObjectName(name);
  box->setRange(minimum, maximum);
  box->setKeyboardTracking(true);
  return box;
}

}  // namespace

InternetSetupDialog::InternetSetupDialog(const DialogContext& context,
                                         const InternetSettings& settings,
                                         ResetExampleToggle& examples, QWidget* owner)
    : PositionedDialog(context.core->memory.Positions(), kSlotInternetTestSetup,
                       context.instanceNumber, owner),
      context_(context),
      settings_(settings),
      examples_(examples) {
  setObjectName("internetSetupDialog");
  setWindowTitle(
      "Internet Test Setup: Set URLs, Enables, Times and Reset Internet Connection Protocol");
  refreshing_ = true;  // nothing the dialog sets up is a change of the user's
  auto* layout = new QVBoxLayout(this);

  auto* urlFrame = new QGroupBox("Edit or Erase URLs", this);
  auto* urlForm = new QFormLayout(urlFrame);
  // The index is captured by value, so each edit's lambda keeps its own slot in settings_.urls and
  // its own SetUrl index.
  for (int index = 0; index < kTestUrlCount; ++index) {
    QLineEdit* edit = TextEdit(QString("url%1").arg(index + 1), urlFrame);
    connect(edit, &QLineEdit::textChanged, this, [this, index](const QString& text) {
      if (refreshing_) return;
      settings_.urls[static_cast<size_t>(index)] = text.toStdString();
      Apply([index, url = text.toStdString()](InternetMonitor& monitor) {
        monitor.SetUrl(index, url);
      });
    });
    urls_[static_cast<size_t>(index)] = edit;
    urlForm->addRow(QString("URL %1:").arg(index + 1), edit);
  }
  layout->addWidget(urlFrame);

  auto* testFrame = new QGroupBox("Internet Test Control Settings", this);
  auto* testGrid = new QGridLayout(testFrame);
  testBox_ = new QCheckBox("Test for Internet Connected", testFrame);
  testBox_->setObjectName("testBox");
  connect(testBox_, &QCheckBox::clicked, this, [this](bool on) { TestBoxClicked(on); });
  downBox_ = new QCheckBox("Test for Internet Down", testFrame);
  downBox_->setObjectName("downTestBox");
  connect(downBox_, &QCheckBox::clicked, this, [this](bool on) { DownTestBoxClicked(on); });
  interval_ = UpDown("intervalBox", kMinTestIntervalSeconds, kMaxTestIntervalSeconds, testFrame);
  connect(interval_, &QSpinBox::valueChanged, this, [this](int seconds) {
    if (refreshing_) return;
    // The product is stored first, and the job captures that copy, so the worker sees the value as
    // it was at this keystroke.
    settings_.testIntervalMs = seconds * kSecondsMs;
    Apply([ms = settings_.testIntervalMs](InternetMonitor& monitor) {
      monitor.SetTestInterval(ms, false);
    });
  });
  downTime_ = UpDown("downTimeBox", kMinDownTimeMinutes, kMaxDownTimeMinutes, testFrame);
  connect(downTime_, &QSpinBox::valueChanged, this, [this](int minutes) {
    if (refreshing_) return;
    settings_.downTimeMs = minutes * kMinutesMs;
    Apply([ms = settings_.downTimeMs](InternetMonitor& monitor) { monitor.SetDownTime(ms); });
  });
  testGrid->addWidget(testBox_, 0, 0, 1, 2);
  testGrid->addWidget(downBox_, 0, 2);
  testGrid->addWidget(interval_, 1, 0);
  testGrid->addWidget(
      new QLabel("Test for Internet Connected Interval: 30 to 120 Seconds", testFrame), 1, 1, 1, 2);
  testGrid->addWidget(downTime_, 2, 0);
  testGrid->addWidget(
      new QLabel("Do Reset Protocol after Internet Down For: 5 to 60 Minutes", testFrame), 2, 1, 1,
      2);
  testGrid->setColumnStretch(2, 1);
  layout->addWidget(testFrame);

  auto* resetFrame = new QGroupBox(
      "Reset Internet Connection Protocol: Program to run, Command for the Program and "
      "Keystrokes for the Program",
      this);
  auto* resetForm = new QFormLayout(resetFrame);
  program_ = TextEdit("resetProgram", resetFrame);
  command_ = TextEdit("resetCommand", resetFrame);
  keys_ = TextEdit("resetKeys", resetFrame);
  // Each reset field is handled like the URLs: the job receives a copy of the new string, not a
  // reference into settings_.
  connect(program_, &QLineEdit::textChanged, this, [this](const QString& text) {
    if (refreshing_) return;
    settings_.reset.program = text.toStdString();
    Apply([value = settings_.reset.program](InternetMonitor& monitor) {
      monitor.SetResetProgram(value);
    });
  });
  connect(command_, &QLineEdit::textChanged, this, [this](const QString& text) {
    if (refreshing_) return;
    settings_.reset.command = text.toStdString();
    Apply([value = settings_.reset.command](InternetMonitor& monitor) {
      monitor.SetResetCommand(value);
    });
  });
  connect(keys_, &QLineEdit::textChanged, this, [this](const QString& text) {
    if (refreshing_) return;
    settings_.reset.keys = text.toStdString();
    Apply(
        [value = settings_.reset.keys](InternetMonitor& monitor) { monitor.SetResetKeys(value); });
  });
  resetForm->addRow("Telnet or Power Control  Program:", program_);
  resetForm->addRow("Telnet and IP Address or Power Commands:", command_);
  resetForm->addRow("Telnet Login, Password, Reboot and Exit:", keys_);
  layout->addWidget(resetFrame);

  defaults_ = new QPushButton("Default URLs and Settings", this);
  defaults_->setObjectName("defaultsButton");
  connect(defaults_, &QPushButton::clicked, this, [this] {
    // The monitor job is queued first, then the same defaults are mirrored into settings_ so the
    // dialog shows them without waiting for the worker.
    Apply([](InternetMonitor& monitor) { monitor.SetInternetDefaults(); });
    // What SetInternetDefaults leaves: the reset program, command and keys stay.
    settings_.testEnabled = true;
    settings_.downTestEnabled = false;
    settings_.testIntervalMs = kDefaultTestIntervalMs;
    settings_.downTimeMs = kDefaultDownTimeMs;
    settings_.urls = DefaultTestUrls();
    // Because Refresh sets refreshing_, the textChanged and valueChanged signals it causes are not
    // queued as edits a second time.
    Refresh();
  });
  example_ = new QPushButton(QString::fromStdString(examples_.Label()), this);
  example_->setObjectName("exampleButton");
  connect(example_, &QPushButton::clicked, this, [this] { LoadExample(); });
  testReset_ = new QPushButton("Test Reset", this);
  testReset_->setObjectName("testResetButton");
  connect(testReset_, &QPushButton::clicked, this, [this] { TestReset(); });
  done_ = new QPushButton("Done", this);
  done_->setObjectName("doneButton");
  connect(done_, &QPushButton::clicked, this, [this] { Done(); });
  // Only Done is the default button, so Enter in a text or spin box closes the dialog through Done
  // and never fires one of the other three.
  for (QPushButton* button : {defaults_, example_, testReset_})
    button->setAutoDefault(false);
  done_->setDefault(true);
  resetState_ = new QLabel(this);
  resetState_->setObjectName("resetState");

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(defaults_);
  buttons->addWidget(example_);
  buttons->addWidget(testReset_);
  buttons->addWidget(resetState_, 1);
  buttons->addWidget(done_);
  layout->addLayout(buttons);

  // This call also clears the refreshing_ flag that was set at the start of the constructor.
  Refresh();
}

void InternetSetupDialog::Apply(std::function<void(InternetMonitor&)> change) {
  context_.QueueJob(context_.core->jobs.InternetSettingsJob(std::move(change)));
}

// Turning the test off also clears downTestEnabled, and turning the down test on also sets
// testEnabled; Refresh then makes both boxes match settings_.
void InternetSetupDialog::TestBoxClicked(bool on) {
  if (on) {
    settings_.testEnabled = true;
    Apply([](InternetMonitor& monitor) { monitor.TurnTestOn(); });
  } else {
    settings_.testEnabled = false;
    settings_.downTestEnabled = false;
    Apply([](InternetMonitor& monitor) { monitor.TurnTestOff(); });
  }
  Refresh();
}

void InternetSetupDialog::DownTestBoxClicked(bool on) {
  if (on) {
    settings_.testEnabled = true;
    settings_.downTestEnabled = true;
    Apply([](InternetMonitor& monitor) { monitor.TurnDownTestOn(); });
  } else {
    settings_.downTestEnabled = false;
    Apply([](InternetMonitor& monitor) { monitor.TurnDownTestOff(); });
  }
  Refresh();
}

// TakeNext moves the toggle on, so each click loads the next example, and the button relabels
// itself for the one after. All three fields go to the monitor in a single job.
void InternetSetupDialog::LoadExample() {
  const ResetExample& example = examples_.TakeNext();
  settings_.reset = {example.program, example.command, example.keys};
  Apply([reset = settings_.reset](InternetMonitor& monitor) {
    monitor.SetResetProgram(reset.program);
    monitor.SetResetCommand(reset.command);
    monitor.SetResetKeys(reset.keys);
  });
  example_->setText(QString::fromStdString(examples_.Label()));
  Refresh();
}

// The protocol runs on the reset runner's thread (or, for this program's own command text,
// on the worker), started from the worker after the changes queued before it.
void InternetSetupDialog::TestReset() {
  // A second click while a reset runs does nothing; the button stays disabled until ResetEnded.
  if (resetRunning_) return;
  resetRunning_ = true;
  testReset_->setEnabled(false);
  resetState_->setText(kResetRunningText);
  // The result may arrive after the dialog or status bar is gone: a QPointer is null by then and
  // the call through it is skipped. Posting to the application object runs the UI work on that
  // object's thread, not on the thread that ended the reset.
  QPointer<InternetSetupDialog> dialog(this);
  QPointer<StatusBarWidget> statusBar(context_.statusBar);
  auto ended = [dialog, statusBar](int32_t result) {
    PostQueued(QCoreApplication::instance(), [dialog, statusBar, result] {
      if (statusBar) {
        statusBar->ShowInternetState();
        statusBar->ShowPendingError();
      }
      if (dialog) dialog->ResetEnded(result);
    });
  };
  context_.QueueJob(context_.core->jobs.TestResetJob(settings_.reset, std::move(ended)));
}

// Result 1 means done and 0 means failed; any other value, such as -1, is shown as another reset
// running.
void InternetSetupDialog::ResetEnded(int32_t result) {
  resetRunning_ = false;
  testReset_->setEnabled(true);
  resetState_->setText(result == 1   ? "Test Reset: done"
                       : result == 0 ? "Test Reset: failed"
                                     : "Test Reset: another reset is running");
  Refresh();
}

// A spin box holding a half-typed or out-of-range value is skipped, so the monitor keeps the last
// value applied. The test is then closed and started again so it runs with the current settings.
void InternetSetupDialog::Done() {
  const std::optional<int> seconds =
      interval_->hasAcceptableInput() ? std::optional<int>(interval_->value()) : std::nullopt;
  const std::optional<int> minutes =
      downTime_->hasAcceptableInput() ? std::optional<int>(downTime_->value()) : std::nullopt;
  Apply([seconds, minutes](InternetMonitor& monitor) {
    if (seconds) monitor.SetTestInterval(*seconds * kSecondsMs, false);
    if (minutes) monitor.SetDownTime(*minutes * kMinutesMs);
    monitor.CloseInternetTest();
    monitor.StartInternetTest();
  });
  Record();
  accept();
}

// Text is set only where it differs, because setText moves the cursor to the end and would disturb
// an edit still being typed in.
void InternetSetupDialog::Refresh() {
  refreshing_ = true;
  for (int index = 0; index < kTestUrlCount; ++index) {
    QLineEdit* edit = urls_[static_cast<size_t>(index)];
    const QString url = QString::fromStdString(settings_.urls[static_cast<size_t>(index)]);
    if (edit->text() != url) edit->setText(url);
  }
  testBox_->setChecked(settings_.testEnabled);
  downBox_->setChecked(settings_.downTestEnabled);
  interval_->setValue(settings_.testIntervalMs / kSecondsMs);
  downTime_->setValue(settings_.downTimeMs / kMinutesMs);
  // Each reset edit is paired with a pointer to its string in settings_, so one loop updates all
  // three.
  for (auto [edit, text] :
       {std::pair{program_, &settings_.reset.program},
        std::pair{command_, &settings_.reset.command}, std::pair{keys_, &settings_.reset.keys}}) {
    const QString shown = QString::fromStdString(*text);
    if (edit->text() != shown) edit->setText(shown);
  }
  refreshing_ = false;
}

}  // namespace vantrel::ui
