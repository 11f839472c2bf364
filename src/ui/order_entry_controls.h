// The controls Group Setup and Immediate Commands share for their order entries: order
// numbers 1-16 with "< Order", "Clear #" and "> Order", house codes A-P, device modules 1-16
// with "Clear Modules" and "Set All Modules". Three frames the dialog lays out as it likes;
// a press is told by its control id (order_entry.h), and Show() draws an entry's view.
#pragma once

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QObject>
#include <QPushButton>
#include <QRadioButton>
#include <QString>
#include <array>
#include <cstdint>

#include "cm17a/order_entry.h"

namespace vantrel::ui {

class OrderEntryControls : public QObject {
  Q_OBJECT

 public:
  struct Titles {
    QString order;
    QString house;
    QString devices;
  };
  // The frames are children of `dialog`.
  OrderEntryControls(const Titles& titles, QWidget* dialog);

  QGroupBox* OrderFrame() const { return orderFrame_; }
  QGroupBox* HouseFrame() const { return houseFrame_; }
  QGroupBox* DeviceFrame() const { return deviceFrame_; }

  // RefreshOrderControls: the entry's checks, labels and enabled buttons.
  void Show(const OrderControlsView& view);
  // The house buttons, the device boxes and the five push buttons on or off (the order
  // buttons stay as Show() left them).
  void SetEditable(bool editable);
  // The control with this id; nullptr for an unknown one.
  QAbstractButton* Control(int32_t id) const;

 signals:
  void pressed(int id);

 private:
  QGroupBox* orderFrame_ = nullptr;
  QGroupBox* houseFrame_ = nullptr;
  QGroupBox* deviceFrame_ = nullptr;
  std::array<QRadioButton*, 16> orders_{};
  std::array<QRadioButton*, 16> houses_{};
  std::array<QCheckBox*, 16> devices_{};
  QPushButton* previous_ = nullptr;
  QPushButton* clear_ = nullptr;
  QPushButton* next_ = nullptr;
  QPushButton* clearModules_ = nullptr;
  QPushButton* setAllModules_ = nullptr;
  QButtonGroup* orderGroup_ = nullptr;
  QButtonGroup* houseGroup_ = nullptr;
};

}  // namespace vantrel::ui
