// Immediate Commands: a stored group or up to 16 order entries, a dim/bright change and a
// function button, sent at once as one command text ("A1-3 DIM 40"). The text goes into the
// command history and to the command worker; the controls stay disabled until the worker
// has sent it.
#pragma once

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <array>
#include <map>

#include "app/dialog_jobs.h"
#include "cm17a/order_entry.h"
#include "ui/dialog_context.h"
#include "ui/order_entry_controls.h"
#include "ui/positioned_dialog.h"

namespace vantrel::ui {

class ImmediateCommandsDialog : public PositionedDialog {
  Q_OBJECT

 public:
  ImmediateCommandsDialog(const DialogContext& context, const DialogSnapshot& snapshot,
                          const OrderEntryValues& values, QWidget* owner);

  const OrderEntryValues& Values() const { return entry_.Values(); }
  // True from a function button until the worker has run its text.
  bool Sending() const { return sending_; }

  // For tests and the screenshot script.
  QListWidget* GroupList() const { return list_; }
  // The button of an X10 function (kOn ... kAllLightsOff).
  QPushButton* FunctionButton(uint8_t function) const;
  QSlider* Slider() const { return slider_; }
  QLineEdit* PulseCount() const { return pulses_; }
  QRadioButton* MonitorHouse(int index) const { return monitorHouses_[static_cast<size_t>(index)]; }
  QPushButton* DoneButton() const { return done_; }
  OrderEntryControls& Controls() const { return *controls_; }

 protected:
  void reject() override;

 private:
  void HandleCommand(int id);
  void GroupChosen();
  void SliderMoved(int value);
  void SendImmediateCommand(uint8_t function);
  void MonitorHouseChosen();
  // Everything a send disables.
  void DisableControls();
  // After every command: the entry edited is never past the last order, the port state,
  // the controls.
  void AfterCommand();
  void Refresh();

  DialogContext context_;
  OrderEntry entry_;
  uint8_t sentHouseCode_;
  uint8_t sentDimBright_;
  QListWidget* list_ = nullptr;  // none without groups
  OrderEntryControls* controls_ = nullptr;
  std::map<uint8_t, QPushButton*> functions_;
  QSlider* slider_ = nullptr;
  QLineEdit* pulses_ = nullptr;
  QRadioButton* cm17a_ = nullptr;
  std::array<QRadioButton*, 16> monitorHouses_{};
  QPushButton* done_ = nullptr;
  bool sending_ = false;
  bool monitorUsed_ = false;  // the monitor buttons stay off until the dialog opens again
};

}  // namespace vantrel::ui
