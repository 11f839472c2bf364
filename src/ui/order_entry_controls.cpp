/*
 * Builds three group boxes inside a dialog: sixteen exclusive order radio buttons with previous,
 * clear and next buttons, sixteen exclusive housecode radio buttons A to P, and sixteen
 * independent device check boxes with clear-all and set-all buttons. Every control reports a click
 * by emitting pressed with its command number, which Control maps back to the widget. The owner
 * paints state with Show and may then lock editing with SetEditable; Show re-enables the house and
 * device controls, so SetEditable(false) must come after it.
 */
#include "ui/order_entry_controls.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace vantrel::ui {
namespace {

constexpr int kPerRow = 8;

// Lays the sixteen buttons out in two rows of eight: index 11 goes to row 1, column 3.
template <typename Button>
void AddInRows(QGridLayout* grid, const std::array<Button*, 16>& buttons) {
  for (int index = 0; index < 16; ++index)
    grid->addWidget(buttons[static_cast<size_t>(index)], index / kPerRow, index % kPerRow);
}

}  // namespace

// Parenting this object to the dialog ties its lifetime to the dialog; each widget is parented to
// its frame.
OrderEntryControls::OrderEntryControls(const Titles& titles, QWidget* dialog) : QObject(dialog) {
  // Stores the number in a commandId property and forwards clicked as pressed(id); clicked comes
  // from the user or click(), not from setChecked, so Show causes no presses.
  auto connectPress = [this](QAbstractButton* button, int id) {
    button->setProperty("commandId", id);
    connect(button, &QAbstractButton::clicked, this, [this, id] { emit pressed(id); });
  };

  orderFrame_ = new QGroupBox(titles.order, dialog);
  orderFrame_->setObjectName("orderFrame");
  // The group makes the order buttons exclusive, as houseGroup_ does for the housecodes; the
  // device boxes have no group and toggle independently.
  orderGroup_ = new QButtonGroup(this);
  auto* orderGrid = new QGridLayout;
  for (int order = 1; order <= 16; ++order) {
    auto* button = new QRadioButton(QString::number(order), orderFrame_);
    button->setObjectName(QString("order%1").arg(order));
    orderGroup_->addButton(button);
    connectPress(button, kFirstOrderButton + order - 1);
    orders_[static_cast<size_t>(order - 1)] = button;
  }
  AddInRows(orderGrid, orders_);
  previous_ = new QPushButton("< Order 1", orderFrame_);
  previous_->setObjectName("previousOrder");
  clear_ = new QPushButton("Clear 1", orderFrame_);
  clear_->setObjectName("clearOrder");
  next_ = new QPushButton("> Order 2", orderFrame_);
  next_->setObjectName("nextOrder");
  auto* orderButtons = new QHBoxLayout;
  for (auto [button, id] :
       {std::pair{previous_, kPreviousOrderButton}, std::pair{clear_, kClearOrderButton},
        std::pair{next_, kNextOrderButton}}) {
    // Without auto-default, pressing Enter in the dialog does not press these buttons.
    button->setAutoDefault(false);
    connectPress(button, id);
    orderButtons->addWidget(button);
  }
  auto* orderLayout = new QVBoxLayout(orderFrame_);
  orderLayout->addLayout(orderGrid);
  orderLayout->addLayout(orderButtons);

  houseFrame_ = new QGroupBox(titles.house, dialog);
  houseFrame_->setObjectName("houseFrame");
  houseGroup_ = new QButtonGroup(this);
  auto* houseGrid = new QGridLayout(houseFrame_);
  for (int index = 0; index < 16; ++index) {
    const QChar letter(static_cast<char16_t>('A' + index));
    auto* button = new QRadioButton(QString(letter), houseFrame_);
    button->setObjectName(QString("house%1").arg(letter));
    houseGroup_->addButton(button);
    connectPress(button, kFirstHouseButton + index);
    houses_[static_cast<size_t>(index)] = button;
  }
  AddInRows(houseGrid, houses_);

  deviceFrame_ = new QGroupBox(titles.devices, dialog);
  deviceFrame_->setObjectName("deviceFrame");
  auto* deviceGrid = new QGridLayout;
  for (int unit = 1; unit <= 16; ++unit) {
    auto* box = new QCheckBox(QString::number(unit), deviceFrame_);
    box->setObjectName(QString("device%1").arg(unit));
    connectPress(box, kFirstDeviceBox + unit - 1);
    devices_[static_cast<size_t>(unit - 1)] = box;
  }
  AddInRows(deviceGrid, devices_);
  clearModules_ = new QPushButton("Clear Modules", deviceFrame_);
  clearModules_->setObjectName("clearModules");
  setAllModules_ = new QPushButton("Set All Modules", deviceFrame_);
  setAllModules_->setObjectName("setAllModules");
  auto* deviceButtons = new QHBoxLayout;
  for (auto [button, id] : {std::pair{clearModules_, kClearModulesButton},
                            std::pair{setAllModules_, kSetAllModulesButton}}) {
    button->setAutoDefault(false);
    connectPress(button, id);
    deviceButtons->addWidget(button);
  }
  auto* deviceLayout = new QVBoxLayout(deviceFrame_);
  deviceLayout->addLayout(deviceGrid);
  deviceLayout->addLayout(deviceButtons);
}

void OrderEntryControls::Show(const OrderControlsView& view) {
  for (int order = 1; order <= 16; ++order) {
    QRadioButton* button = orders_[static_cast<size_t>(order - 1)];
    // Orders above enabledOrders are disabled: with 3, orders 1 to 3 stay usable. A checkedOrder
    // outside 1 to 16 leaves the current check untouched.
    button->setEnabled(order <= view.enabledOrders);
    if (order == view.checkedOrder) button->setChecked(true);
  }
  previous_->setText(QString::fromStdString(view.previousLabel));
  previous_->setEnabled(view.previousEnabled);
  clear_->setText(QString::fromStdString(view.clearLabel));
  // Clear is enabled on every Show, whatever SetEditable set before.
  clear_->setEnabled(true);
  next_->setText(QString::fromStdString(view.nextLabel));
  next_->setEnabled(view.nextEnabled);
  clearModules_->setEnabled(view.clearModulesEnabled);
  setAllModules_->setEnabled(view.setAllModulesEnabled);
  for (QRadioButton* button : houses_)
    button->setEnabled(true);
  // Turns the housecode letter into an index, 'C' giving 2; any value outside A to P leaves the
  // checked house as it was.
  const int house = view.checkedHouse - 'A';
  if (house >= 0 && house < 16) houses_[static_cast<size_t>(house)]->setChecked(true);
  for (size_t unit = 0; unit < 16; ++unit) {
    devices_[unit]->setEnabled(true);
    devices_[unit]->setChecked(view.devicesChecked[unit]);
  }
}

// Locks or unlocks the house, device and order navigation buttons; the sixteen order radio buttons
// are left alone, so an order can still be picked while editing is locked.
void OrderEntryControls::SetEditable(bool editable) {
  for (QRadioButton* button : houses_)
    button->setEnabled(editable);
  for (QCheckBox* box : devices_)
    box->setEnabled(editable);
  for (QPushButton* button : {previous_, clear_, next_, clearModules_, setAllModules_})
    button->setEnabled(editable);
}

// Each range of 16 numbers maps to its array by offset, the named buttons come from the switch,
// and any other number gives null.
QAbstractButton* OrderEntryControls::Control(int32_t id) const {
  if (id >= kFirstOrderButton && id < kFirstOrderButton + 16)
    return orders_[static_cast<size_t>(id - kFirstOrderButton)];
  if (id >= kFirstHouseButton && id < kFirstHouseButton + 16)
    return houses_[static_cast<size_t>(id - kFirstHouseButton)];
  if (id >= kFirstDeviceBox && id < kFirstDeviceBox + 16)
    return devices_[static_cast<size_t>(id - kFirstDeviceBox)];
  switch (id) {
    case kPreviousOrderButton:
      return previous_;
    case kClearOrderButton:
      return clear_;
    case kNextOrderButton:
      return next_;
    case kClearModulesButton:
      return clearModules_;
    case kSetAllModulesButton:
      return setAllModules_;
    default:
      return nullptr;
  }
}

}  // namespace vantrel::ui
