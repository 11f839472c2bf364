/*
 * Runs the Immediate Commands dialog around an OrderEntry built from the groups and controller
 * values it opened with. Order, house and device choices come through OrderEntryControls and, when
 * groups exist, the group list. A function button turns the entry into a command text and queues
 * it to the command worker. A changed default house code or dim/bright percent is queued to the
 * controller at once; sentHouseCode_ and sentDimBright_ hold the values last sent, so an unchanged
 * value is not sent again. While a send runs, the controls are disabled and Refresh does nothing,
 * until the job's callback clears sending_ and refreshes.
 */
#include "ui/immediate_commands_dialog.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QVBoxLayout>

#include "cm17a/x10_codes.h"

namespace vantrel::ui {
namespace {

// The group list shows this many rows and scrolls for more.
constexpr int kListRows = 6;

// The kFunctionButtons order sets the grid place: the first four go in row 0 and the rest in row
// 1.
struct FunctionButtonSpec {
  uint8_t function;
  const char* label;
  const char* name;
};
// Their rows in the function frame: the four that need a device module, then the house-wide.
constexpr FunctionButtonSpec kFunctionButtons[] = {
    {kOn, "On", "onButton"},
    {kOff, "Off", "offButton"},
    {kDim, "Dim", "dimButton"},
    {kBright, "Bright", "brightButton"},
    {kAllLightsOn, "All Lights On", "allLightsOnButton"},
    {kAllLightsOff, "All Lights Off", "allLightsOffButton"},
    {kAllUnitsOff, "All Modules Off", "allModulesOffButton"},
};

// The numbers under the dim/bright slider, each under its tick.
class SliderScale : public QWidget {
 public:
  // The minimum height is one line of text, enough for the numbers.
  SliderScale(QSlider* slider, QWidget* parent) : QWidget(parent), slider_(slider) {
    setObjectName("sliderScale");
    setMinimumHeight(fontMetrics().height());
    // The scale as one text, for a screen reader.
    setAccessibleName(" 0 10 20 30 40 50 60 70 80 90 100");
  }

 protected:
  // Measures the groove and handle with the slider at its minimum. The handle's centre can travel
  // span = groove width - handle width. For example, with a groove 200 wide and a handle 20 wide,
  // the span is 180; value 50 gives 90, drawn at offset + groove.x + 10 + 90.
  void paintEvent(QPaintEvent*) override {
    QStyleOptionSlider option;
    option.initFrom(slider_);
    option.orientation = slider_->orientation();
    option.minimum = slider_->minimum();
    option.maximum = slider_->maximum();
    option.sliderPosition = slider_->minimum();
    const QRect groove = slider_->style()->subControlRect(QStyle::CC_Slider, &option,
                                                          QStyle::SC_SliderGroove, slider_);
    const QRect handle = slider_->style()->subControlRect(QStyle::CC_Slider, &option,
                                                          QStyle::SC_SliderHandle, slider_);
    const int span = groove.width() - handle.width();
    // The slider sits inset inside its own layout, so its x and the scale's x differ; mapping both
    // to the window gives that difference.
    const int offset =
        slider_->mapTo(window(), QPoint(0, 0)).x() - mapTo(window(), QPoint(0, 0)).x();
    QPainter painter(this);
    for (int value = 0; value <= 100; value += 10) {
      const int x = offset + groove.x() + handle.width() / 2 +
                    QStyle::sliderPositionFromValue(0, 100, value, span);
      const QString text = QString::number(value);
      const int width = fontMetrics().horizontalAdvance(text);
      // A box twice the text width, centred on the tick's x, centres the number under its tick.
      painter.drawText(QRect(x - width, 0, 2 * width, height()), Qt::AlignCenter, text);
    }
  }

 private:
  QSlider* slider_;
};

}  // namespace

// The sent values start as the opened values, so only an actual change reaches the controller.
ImmediateCommandsDialog::ImmediateCommandsDialog(const DialogContext& context,
                                                 const DialogSnapshot& snapshot,
                                                 const OrderEntryValues& values, QWidget* owner)
    : PositionedDialog(context.core->memory.Positions(), kSlotImmediateCommands,
                       context.instanceNumber, owner),
      context_(context),
      entry_(snapshot.groups, values),
      sentHouseCode_(values.defaultHouseCode),
      sentDimBright_(values.dimBright) {
  setObjectName("immediateCommandsDialog");
  setWindowTitle("Immediate Commands: Send Device Modules On, Off, Dim, Bright ...");
  auto* columns = new QHBoxLayout(this);
  auto* left = new QVBoxLayout;
  auto* right = new QVBoxLayout;
  columns->addLayout(left);
  columns->addLayout(right);

  // list_ stays null without groups; GroupChosen is only connected to the list, so it never runs
  // then.
  if (entry_.HasGroups()) {
    auto* frame =
        new QGroupBox("Select a Group or Housecode and Devices and then Select a Function", this);
    list_ = new QListWidget(frame);
    list_->setObjectName("groupList");
    for (const GroupListItem& item : entry_.FillGroupList()) {
      auto* row = new QListWidgetItem(QString::fromStdString(item.label), list_);
      // The item stores the group's index, which GroupChosen passes on, so the choice does not
      // depend on the row's position.
      row->setData(Qt::UserRole, item.groupIndex);
    }
    // For example, a row height of 16 and a frame width of 1 give 16 * 6 + 2 = 98 pixels.
    list_->setFixedHeight(list_->sizeHintForRow(0) * kListRows + 2 * list_->frameWidth());
    connect(list_, &QListWidget::itemSelectionChanged, this, [this] { GroupChosen(); });
    (new QVBoxLayout(frame))->addWidget(list_);
    left->addWidget(frame);
  }
  controls_ = new OrderEntryControls(
      {"Order Number for Housecodes and Device Modules", "Select a Housecode for each Order Number",
       "Select Device Modules for each Housecode"},
      this);
  connect(controls_, &OrderEntryControls::pressed, this, [this](int id) { HandleCommand(id); });
  left->addWidget(controls_->OrderFrame());
  left->addWidget(controls_->HouseFrame());
  left->addWidget(controls_->DeviceFrame());
  left->addStretch(1);

  auto* functionFrame =
      new QGroupBox("Select a Function for Immediate Control of Device Modules", this);
  auto* functionGrid = new QGridLayout(functionFrame);
  int index = 0;
  for (const FunctionButtonSpec& spec : kFunctionButtons) {
    auto* button = new QPushButton(spec.label, functionFrame);
    button->setObjectName(spec.name);
    button->setAutoDefault(false);
    const uint8_t function = spec.function;
    connect(button, &QPushButton::clicked, this,
            [this, function] { SendImmediateCommand(function); });
    // FunctionButton looks buttons up by function code in this map; DisableControls and Refresh
    // loop over it.
    functions_[function] = button;
    // On, Off, Dim and Bright in the first row, the three house-wide in the second.
    if (index < 4) {
      functionGrid->addWidget(button, 0, index * 3, 1, 3);
    } else {
      functionGrid->addWidget(button, 1, (index - 4) * 4, 1, 4);
    }
    ++index;
  }
  cm17a_ = new QRadioButton("CM17A", functionFrame);
  cm17a_->setObjectName("cm17aButton");
  cm17a_->setChecked(true);
  functionGrid->addWidget(cm17a_, 2, 0, 1, 12);
  right->addWidget(functionFrame);

  auto* dimFrame = new QGroupBox("Dim/Bright % Change", this);
  auto* dimLayout = new QGridLayout(dimFrame);
  slider_ = new QSlider(Qt::Horizontal, dimFrame);
  slider_->setObjectName("dimBrightSlider");
  slider_->setRange(0, 100);
  slider_->setTickPosition(QSlider::TicksBelow);
  slider_->setTickInterval(10);
  slider_->setPageStep(10);
  // Only moves by the user arrive here; Refresh sets the value with signals blocked.
  connect(slider_, &QSlider::valueChanged, this, [this](int value) { SliderMoved(value); });
  // The scale is wider than the slider by half of "100" at each end, so the end numbers
  // fit under the end ticks.
  const int half = fontMetrics().horizontalAdvance("100") / 2;
  auto* inset = new QHBoxLayout;
  inset->setContentsMargins(half, 0, half, 0);
  inset->addWidget(slider_);
  auto* scaled = new QVBoxLayout;
  scaled->setSpacing(0);
  scaled->addLayout(inset);
  scaled->addWidget(new SliderScale(slider_, dimFrame));
  dimLayout->addLayout(scaled, 0, 0);
  auto* pulseLabel = new QLabel("# D/B (0-22)", dimFrame);
  pulses_ = new QLineEdit(dimFrame);
  pulses_->setObjectName("pulseCount");
  pulses_->setReadOnly(true);
  pulses_->setAlignment(Qt::AlignRight);
  pulses_->setFixedWidth(fontMetrics().horizontalAdvance("0000") + 12);
  pulseLabel->setBuddy(pulses_);
  auto* pulseRow = new QHBoxLayout;
  pulseRow->addStretch(1);
  pulseRow->addWidget(pulseLabel);
  pulseRow->addWidget(pulses_);
  dimLayout->addLayout(pulseRow, 1, 0);
  right->addWidget(dimFrame);

  auto* monitorFrame = new QGroupBox("Select Power Line Monitor Housecode", this);
  auto* monitorGrid = new QGridLayout(monitorFrame);
  // Sixteen house letters from A, in two rows of eight: house / 8 gives the row and house % 8 the
  // column.
  for (int house = 0; house < 16; ++house) {
    const QChar letter(static_cast<char16_t>('A' + house));
    auto* button = new QRadioButton(QString(letter), monitorFrame);
    button->setObjectName(QString("monitorHouse%1").arg(letter));
    connect(button, &QRadioButton::clicked, this, [this] { MonitorHouseChosen(); });
    monitorHouses_[static_cast<size_t>(house)] = button;
    monitorGrid->addWidget(button, house / 8, house % 8);
  }
  right->addWidget(monitorFrame);
  right->addStretch(1);

  done_ = new QPushButton("Done", this);
  done_->setObjectName("doneButton");
  done_->setDefault(true);
  connect(done_, &QPushButton::clicked, this, [this] {
    Record();
    accept();
  });
  auto* doneRow = new QHBoxLayout;
  doneRow->addStretch(1);
  doneRow->addWidget(done_);
  right->addLayout(doneRow);

  // Sets every control from the entry before the dialog is first shown.
  Refresh();
}

QPushButton* ImmediateCommandsDialog::FunctionButton(uint8_t function) const {
  const auto found = functions_.find(function);
  // Null for a function code that has no button.
  return found == functions_.end() ? nullptr : found->second;
}

void ImmediateCommandsDialog::HandleCommand(int id) {
  // False means the command changed nothing, so nothing is sent or refreshed.
  if (!entry_.HandleOrderCommand(id)) return;
  const uint8_t house = entry_.Values().defaultHouseCode;
  if (house != sentHouseCode_) {
    sentHouseCode_ = house;
    context_.QueueJob(context_.core->jobs.ControllerValuesJob(house, std::nullopt));
  }
  AfterCommand();
}

void ImmediateCommandsDialog::GroupChosen() {
  const QList<QListWidgetItem*> selected = list_->selectedItems();
  // -1 when the selection was emptied.
  entry_.LoadSelectedGroup(selected.isEmpty() ? -1 : selected.front()->data(Qt::UserRole).toInt());
  AfterCommand();
}

void ImmediateCommandsDialog::SliderMoved(int value) {
  // SetDimBright may store a value other than the slider's, so the stored percent is what is
  // compared and sent.
  entry_.SetDimBright(value);
  const uint8_t percent = entry_.Values().dimBright;
  if (percent != sentDimBright_) {
    sentDimBright_ = percent;
    context_.QueueJob(context_.core->jobs.ControllerValuesJob(std::nullopt, percent));
  }
  Refresh();
}

void ImmediateCommandsDialog::SendImmediateCommand(uint8_t function) {
  const std::optional<std::string> text = entry_.ImmediateCommandText(function);
  // Nothing happens when the entry forms no command text or a send is already running.
  if (!text || sending_) return;
  sending_ = true;
  // A send, like a monitor choice, leaves the monitor buttons off until the dialog opens again.
  monitorUsed_ = true;
  DisableControls();
  context_.ShowBusyText(QString::fromStdString(*text));
  context_.core->memory.RecordEnteredCommand(*text);
  // The text sets the controller's dim/bright value itself.
  sentDimBright_ = entry_.Values().dimBright;
  // The outcome is not looked at; success or failure alike clears sending_ and refreshes.
  context_.QueueJob(context_.core->jobs.ImmediateCommandJob(*text), this,
                    [this](const CommandWorker::TextOutcome&) {
                      sending_ = false;
                      AfterCommand();
                    });
}

void ImmediateCommandsDialog::MonitorHouseChosen() {
  // The choice has no use here; like a send, it leaves the monitor buttons off.
  monitorUsed_ = true;
  DisableControls();
  AfterCommand();
}

void ImmediateCommandsDialog::DisableControls() {
  // Done is disabled as well, and reject waits while a send runs, so the dialog cannot close
  // during one.
  for (const auto& [function, button] : functions_)
    button->setEnabled(false);
  for (QRadioButton* button : monitorHouses_)
    button->setEnabled(false);
  slider_->setEnabled(false);
  controls_->SetEditable(false);
  done_->setEnabled(false);
}

void ImmediateCommandsDialog::AfterCommand() {
  // The entry is adjusted before ShowPortState and Refresh, so both show the order as lowered.
  entry_.LowerCurrentOrderToLast();
  context_.ShowPortState();
  Refresh();
}

void ImmediateCommandsDialog::Refresh() {
  // Returning here keeps the controls disabled during a send.
  if (sending_) return;  // the send's end refreshes
  controls_->Show(entry_.View(OrderDialogKind::kImmediate));
  // The slider and the pulse count show the percent of the current order's entry in the table.
  const uint8_t percent = entry_.Table().percents[static_cast<size_t>(entry_.Table().currentOrder)];
  {
    // The blocker keeps SliderMoved from running, so showing a value queues no controller job.
    const QSignalBlocker blocker(slider_);
    slider_->setValue(percent);
  }
  slider_->setEnabled(true);
  pulses_->setText(QString::number(DimStepsOfPercent(percent)));
  const bool devices = entry_.FirstEntryHasDevices();
  for (const auto& [function, button] : functions_)
    button->setEnabled(IsHouseWideFunction(function) || devices);
  cm17a_->setChecked(true);
  for (QRadioButton* button : monitorHouses_)
    button->setEnabled(!monitorUsed_);
  done_->setEnabled(true);
}

void ImmediateCommandsDialog::reject() {
  // Escape and the close box do nothing during a send; otherwise the place is stored and the
  // dialog closes.
  if (sending_) return;  // Escape and the close box wait for the send
  Record();
  QDialog::reject();
}

}  // namespace vantrel::ui
