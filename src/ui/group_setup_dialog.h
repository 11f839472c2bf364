// Group Setup: a room group's name and its order entries, saved as one definition
// ("Front: A9-10"). With groups stored it lists them for editing and can replace the one
// chosen; without, it only creates. It works on the group list as it was when it opened
// and hands the definition to the command worker, which stores it and writes the settings.
#pragma once

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <memory>
#include <vector>

#include "app/dialog_jobs.h"
#include "cm17a/order_entry.h"
#include "ui/dialog_context.h"
#include "ui/order_entry_controls.h"
#include "ui/positioned_dialog.h"

namespace vantrel::ui {

class GroupSetupDialog : public PositionedDialog {
  Q_OBJECT

 public:
  GroupSetupDialog(const DialogContext& context, const DialogSnapshot& snapshot,
                   const OrderEntryValues& values, QWidget* owner);

  // The controller's values as the controls left them (the last device set outlives the
  // dialog).
  const OrderEntryValues& Values() const { return entry_.Values(); }

  // For tests and the screenshot script.
  QListWidget* GroupList() const { return list_; }
  QLineEdit* NameBox() const { return name_; }
  QPushButton* SaveButton() const { return save_; }
  QPushButton* ReplaceButton() const { return replace_; }
  QPushButton* CancelButton() const { return cancel_; }
  OrderEntryControls& Controls() const { return *controls_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void HandleCommand(int id);
  void GroupChosen();
  void NameChanged(const QString& text);
  void SaveGroup(bool replace);
  // The port state and the controls, after every command.
  void Refresh();
  // Hands a changed default house code to the controller.
  void SendValues();

  DialogContext context_;
  OrderEntry entry_;
  uint8_t sentHouseCode_;
  QListWidget* list_ = nullptr;  // none without groups
  QLineEdit* name_ = nullptr;
  QPushButton* save_ = nullptr;
  QPushButton* replace_ = nullptr;  // none without groups
  QPushButton* cancel_ = nullptr;
  OrderEntryControls* controls_ = nullptr;
  bool nameEntered_ = true;
};

}  // namespace vantrel::ui
