/*
 * Builds the Timer Setup dialog and runs its edits as background jobs. The list shows the
 * snapshot's timers, each row holding its index in timers_ as UserRole data, and choosing a row
 * copies that timer into the fields. Every field change calls Refresh, which rebuilds the
 * candidate timer through EnteredTimer, updates the preview and decides which buttons are enabled.
 * Add, Replace and Delete queue a change job followed by a snapshot job, whose callback clears
 * waiting_ and redraws the list from the new snapshot.
 */
#include "ui/timer_setup_dialog.h"

#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <memory>

#include "app/timer_commands.h"
#include "support/text.h"

namespace vantrel::ui {
namespace {

// The list shows this many rows and scrolls for more.
constexpr int kListRows = 6;
// Room for a TM= line with a command of two or three words and its next run.
constexpr int kListColumns = 86;
// A command text far below what a TM= line may hold.
constexpr int kMaxCommandLength = 1024;
// The time field's starting value, 07:00, shown until a clock timer is chosen.
const QTime kFirstTime(7, 0);

// The order matches the day bits: Mo is bit 0, Su bit 6.
const std::array<const char*, 7> kDayNames = {"Mo", "Tu", "We", "Th", "Fr", "Sa", "Su"};

struct Moment {
  const char* label;
  TimerWhen when;
};
// The combo stores each TimerWhen as item data, so reading and choosing go by value, not by row.
const std::array<Moment, 5> kMoments = {{
    {"HH:MM", TimerWhen::Clock},
    {"SUNRISE", TimerWhen::Sunrise},
    {"SUNSET", TimerWhen::Sunset},
    {"DAWN", TimerWhen::Dawn},
    {"DUSK", TimerWhen::Dusk},
}};

QLabel* Buddy(const QString& text, QWidget* field, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  // The buddy lets the label's & mnemonic move focus to its field.
  label->setBuddy(field);
  return label;
}

}  // namespace

TimerSetupDialog::TimerSetupDialog(const DialogContext& context, const DialogSnapshot& snapshot,
                                   QWidget* owner)
    : PositionedDialog(context.core->memory.Positions(), kSlotTimerSetup, context.instanceNumber,
                       owner),
      context_(context) {
  setObjectName("timerSetupDialog");
  setWindowTitle("Timer Setup: Create/Edit Timers that Run Commands");
  auto* layout = new QVBoxLayout(this);
  const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);

  auto* listFrame =
      new QGroupBox("Timers and their Next Run: Select a Timer to Edit or Delete it", this);
  list_ = new QListWidget(listFrame);
  list_->setObjectName("timerList");
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setFont(fixed);
  const QFontMetrics metrics(fixed);
  // Wide enough for 86 'M' glyphs and tall enough for six lines plus the list's frame top and
  // bottom.
  list_->setMinimumSize(metrics.horizontalAdvance(QString(kListColumns, 'M')),
                        metrics.lineSpacing() * kListRows + 2 * list_->frameWidth());
  connect(list_, &QListWidget::itemSelectionChanged, this, [this] { TimerChosen(); });
  auto* listLayout = new QVBoxLayout(listFrame);
  listLayout->addWidget(list_);
  placeNote_ = new QLabel(
      "Sun timers need the place first: type LOC=latitude, longitude in the command box "
      "(for example LOC=52.37, 4.90).",
      listFrame);
  placeNote_->setObjectName("placeNote");
  placeNote_->setWordWrap(true);
  listLayout->addWidget(placeNote_);
  layout->addWidget(listFrame);

  auto* whenFrame = new QGroupBox("Run at", this);
  moment_ = new QComboBox(whenFrame);
  moment_->setObjectName("momentBox");
  for (const Moment& moment : kMoments)
    moment_->addItem(moment.label, static_cast<int>(moment.when));
  time_ = new QTimeEdit(kFirstTime, whenFrame);
  time_->setObjectName("timeBox");
  time_->setDisplayFormat("HH:mm");
  offset_ = new QSpinBox(whenFrame);
  offset_->setObjectName("offsetBox");
  // The ranges come from the timer limits, so the boxes cannot hold an offset or spread beyond
  // them.
  offset_->setRange(-kMaxTimerOffsetMinutes, kMaxTimerOffsetMinutes);
  offset_->setSuffix(" min");
  spread_ = new QSpinBox(whenFrame);
  spread_->setObjectName("spreadBox");
  spread_->setRange(0, kMaxTimerSpreadMinutes);
  spread_->setPrefix("~");
  spread_->setSuffix(" min");
  auto* whenGrid = new QGridLayout(whenFrame);
  whenGrid->addWidget(Buddy("&Moment:", moment_, whenFrame), 0, 0);
  whenGrid->addWidget(moment_, 0, 1);
  whenGrid->addWidget(Buddy("&Time of day (HH:MM):", time_, whenFrame), 0, 2);
  whenGrid->addWidget(time_, 0, 3);
  whenGrid->addWidget(Buddy("O&ffset (+/- minutes from the sun event):", offset_, whenFrame), 1, 0,
                      1, 3);
  whenGrid->addWidget(offset_, 1, 3);
  whenGrid->addWidget(
      Buddy("Random &spread (minutes either side, new each day):", spread_, whenFrame), 2, 0, 1, 3);
  whenGrid->addWidget(spread_, 2, 3);
  whenGrid->setColumnStretch(1, 1);
  layout->addWidget(whenFrame);

  auto* daysFrame = new QGroupBox("On the Days", this);
  auto* daysRow = new QHBoxLayout(daysFrame);
  for (size_t day = 0; day < days_.size(); ++day) {
    days_[day] = new QCheckBox(kDayNames[day], daysFrame);
    days_[day]->setObjectName(QString("day") + kDayNames[day]);
    // All days start checked, so a new timer runs every day unless days are unticked.
    days_[day]->setChecked(true);
    connect(days_[day], &QCheckBox::toggled, this, [this] { Refresh(); });
    daysRow->addWidget(days_[day]);
  }
  daysRow->addStretch(1);
  layout->addWidget(daysFrame);

  auto* commandFrame = new QGroupBox(
      "Command Text to Run (any commands, for example: Front Porch ON; A2 DIM 40)", this);
  command_ = new QLineEdit(commandFrame);
  command_->setObjectName("commandBox");
  command_->setMaxLength(kMaxCommandLength);
  (new QVBoxLayout(commandFrame))->addWidget(command_);
  layout->addWidget(commandFrame);

  preview_ = new QLabel(this);
  preview_->setObjectName("timerPreview");
  preview_->setFont(fixed);
  // Plain text, so a command containing < or & shows as typed.
  preview_->setTextFormat(Qt::PlainText);
  layout->addWidget(preview_);

  auto* buttons = new QHBoxLayout;
  add_ = new QPushButton("&Add", this);
  add_->setObjectName("addButton");
  // Add is the default button, so Enter in the command box adds a timer when Add is enabled.
  add_->setDefault(true);
  connect(add_, &QPushButton::clicked, this, [this] { SaveTimer(false); });
  replace_ = new QPushButton("&Replace", this);
  replace_->setObjectName("replaceButton");
  replace_->setAutoDefault(false);
  connect(replace_, &QPushButton::clicked, this, [this] { SaveTimer(true); });
  delete_ = new QPushButton("&Delete", this);
  delete_->setObjectName("deleteButton");
  delete_->setAutoDefault(false);
  connect(delete_, &QPushButton::clicked, this, [this] { DeleteTimer(); });
  close_ = new QPushButton("Close", this);
  close_->setObjectName("closeButton");
  close_->setAutoDefault(false);
  // Close goes through reject(), which records the dialog's rectangle first.
  connect(close_, &QPushButton::clicked, this, &QDialog::reject);
  buttons->addWidget(add_);
  buttons->addWidget(replace_);
  buttons->addWidget(delete_);
  buttons->addStretch(1);
  buttons->addWidget(close_);
  layout->addLayout(buttons);

  // These, like the day boxes, re-run Refresh on every change, keeping the preview and buttons
  // current.
  connect(moment_, &QComboBox::currentIndexChanged, this, [this] { Refresh(); });
  connect(time_, &QTimeEdit::timeChanged, this, [this] { Refresh(); });
  connect(offset_, &QSpinBox::valueChanged, this, [this] { Refresh(); });
  connect(spread_, &QSpinBox::valueChanged, this, [this] { Refresh(); });
  connect(command_, &QLineEdit::textChanged, this, [this] { Refresh(); });

  // ShowTimers fills the list and runs Refresh now that every field exists.
  ShowTimers(snapshot);
  command_->setFocus();
}

std::optional<Timer> TimerSetupDialog::EnteredTimer() const {
  Timer timer;
  // Only the field that applies is read: a sun timer takes the offset, a clock timer the minute of
  // day, so 07:30 gives 7 * 60 + 30 = 450.
  timer.when = static_cast<TimerWhen>(moment_->currentData().toInt());
  if (timer.SunTimer()) {
    timer.offsetMinutes = offset_->value();
  } else {
    timer.minuteOfDay = time_->time().hour() * 60 + time_->time().minute();
  }
  timer.spreadMinutes = spread_->value();
  timer.days = 0;
  for (size_t day = 0; day < days_.size(); ++day) {
    // Each checked box sets its bit: Mo and Fr give 1 + 16 = 17.
    if (days_[day]->isChecked()) timer.days |= static_cast<uint8_t>(1u << day);
  }
  // The command is the rest of one line: a pasted line break would end it early.
  QString command = command_->text();
  command.replace('\n', ' ').replace('\r', ' ');
  timer.command = std::string(Trim(command.toStdString()));
  // No day, or a command empty after trimming, gives no timer; Refresh then shows the hint and
  // disables Add and Replace.
  if (timer.days == 0 || timer.command.empty()) return std::nullopt;
  return timer;
}

void TimerSetupDialog::ShowTimers(const DialogSnapshot& snapshot) {
  timers_ = snapshot.timers;
  location_ = snapshot.timerLocation;
  {
    const QSignalBlocker blocker(list_);
    list_->clear();
    for (size_t index = 0; index < timers_.size(); ++index) {
      // The snapshot's listing is used where it has a row for this index; otherwise the row is
      // formatted here from the timer.
      const QString text = index < snapshot.timerListing.size()
                               ? QString::fromStdString(snapshot.timerListing[index])
                               : QString::fromStdString("TM=" + FormatTimer(timers_[index]));
      auto* row = new QListWidgetItem(text, list_);
      // The row's index into timers_, read back by TimerChosen, SaveTimer and DeleteTimer.
      row->setData(Qt::UserRole, static_cast<int>(index));
    }
    // With no timers one placeholder row with index -1 and no flags is shown; it cannot be
    // selected, so Replace and Delete stay off.
    if (timers_.empty()) {
      auto* row = new QListWidgetItem(
          QString::fromUtf8(kNoTimersText.data(), static_cast<qsizetype>(kNoTimersText.size())),
          list_);
      row->setData(Qt::UserRole, -1);
      row->setFlags(Qt::NoItemFlags);
    }
  }
  // The note on entering a place shows only while no location is known.
  placeNote_->setVisible(!location_);
  Refresh();
}

void TimerSetupDialog::TimerChosen() {
  const QList<QListWidgetItem*> selected = list_->selectedItems();
  const int index = selected.isEmpty() ? -1 : selected.front()->data(Qt::UserRole).toInt();
  // The placeholder's -1 or an index past timers_ leaves the fields as they are.
  if (index >= 0 && static_cast<size_t>(index) < timers_.size()) {
    const Timer& timer = timers_[static_cast<size_t>(index)];
    for (int item = 0; item < moment_->count(); ++item) {
      if (moment_->itemData(item).toInt() == static_cast<int>(timer.when))
        moment_->setCurrentIndex(item);
    }
    // A sun timer leaves the time field at its last value and a clock timer's offset shows as 0;
    // each setter fires its change signal and so Refresh, and the final call covers a choice that
    // changed nothing.
    if (!timer.SunTimer()) time_->setTime(QTime(timer.minuteOfDay / 60, timer.minuteOfDay % 60));
    offset_->setValue(timer.SunTimer() ? timer.offsetMinutes : 0);
    spread_->setValue(timer.spreadMinutes);
    for (size_t day = 0; day < days_.size(); ++day)
      days_[day]->setChecked(timer.RunsOn(static_cast<int32_t>(day)));
    command_->setText(QString::fromStdString(timer.command));
  }
  Refresh();
}

void TimerSetupDialog::Refresh() {
  const std::optional<Timer> timer = EnteredTimer();
  // Every moment other than HH:MM counts as a sun moment.
  const bool sun = static_cast<TimerWhen>(moment_->currentData().toInt()) != TimerWhen::Clock;
  time_->setEnabled(!sun);
  offset_->setEnabled(sun);
  if (timer) {
    preview_->setText(QString::fromStdString("TM=" + NormalTimerText(*timer)));
  } else {
    preview_->setText("Choose at least one day and enter a command text.");
  }
  // Saving needs a complete timer, no job in flight and, for a sun timer, a known location.
  const bool savable = timer.has_value() && !waiting_ && (!sun || location_);
  const bool chosen = !list_->selectedItems().isEmpty();
  add_->setEnabled(savable);
  // Replace also needs a selected row; Delete needs only a selected row and no job running.
  replace_->setEnabled(savable && chosen);
  delete_->setEnabled(chosen && !waiting_);
}

void TimerSetupDialog::SaveTimer(bool replace) {
  const std::optional<Timer> timer = EnteredTimer();
  // The button's enabled state is checked again, so the rules Refresh applied hold here as well.
  if (!timer || !(replace ? replace_ : add_)->isEnabled()) return;
  std::optional<Timer> replaced;
  if (replace) {
    // Replace is enabled only with a selected row, so front() has an item; the timer replaced is
    // the stored one, not the edited fields.
    const int index = list_->selectedItems().front()->data(Qt::UserRole).toInt();
    replaced = timers_.at(static_cast<size_t>(index));
  }
  // The job gets the entered timer's normal text and, for Replace, the stored timer it supersedes.
  Change(context_.core->jobs.SaveTimerJob(NormalTimerText(*timer), std::move(replaced)),
         "Saving Timer");
}

void TimerSetupDialog::DeleteTimer() {
  const QList<QListWidgetItem*> selected = list_->selectedItems();
  if (selected.isEmpty() || !delete_->isEnabled()) return;
  const int index = selected.front()->data(Qt::UserRole).toInt();
  Change(context_.core->jobs.DeleteTimersJob({timers_.at(static_cast<size_t>(index))}),
         "Deleting Timer");
}

void TimerSetupDialog::Change(CommandWorker::Job job, const QString& busyText) {
  // waiting_ is set before anything is queued, so Refresh disables Add, Replace and Delete until
  // the snapshot callback clears it.
  waiting_ = true;
  Refresh();
  context_.ShowBusyText(busyText);
  // A refused timer leaves its message pending for the status bar, as a typed one does.
  context_.QueueJob(std::move(job));
  // Shared with the callback, which keeps the snapshot alive until it runs.
  auto snapshot = std::make_shared<DialogSnapshot>();
  context_.QueueJob(context_.core->jobs.TakeSnapshotJob(snapshot), this,
                    [this, snapshot](const CommandWorker::TextOutcome& outcome) {
                      waiting_ = false;
                      // When the snapshot job did not run the old list stays, but the buttons are
                      // unlocked again.
                      if (outcome.ran) ShowTimers(*snapshot);
                      Refresh();
                    });
}

void TimerSetupDialog::reject() {
  // Stores the dialog's rectangle in its slot before it closes.
  Record();
  QDialog::reject();
}

}  // namespace vantrel::ui
