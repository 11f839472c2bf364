// Delete Groups: any number of room groups and timers picked from one list (Ctrl+click,
// Shift+click) and removed in one go; the command worker removes them and writes the
// settings file.
#pragma once

#include <QListWidget>
#include <QPushButton>
#include <string>
#include <vector>

#include "app/dialog_jobs.h"
#include "ui/dialog_context.h"
#include "ui/positioned_dialog.h"

namespace vantrel::ui {

class DeleteGroupsDialog : public PositionedDialog {
  Q_OBJECT

 public:
  DeleteGroupsDialog(const DialogContext& context, const DialogSnapshot& snapshot, QWidget* owner);

  // For tests and the screenshot script.
  QListWidget* GroupList() const { return list_; }
  QPushButton* DeleteButton() const { return delete_; }
  QPushButton* CancelButton() const { return cancel_; }

 protected:
  void reject() override;

 private:
  // The selected rows that carry a group, from the bottom of the list up.
  std::vector<int32_t> SelectedGroupsBottomUp() const;
  // The timers of the selected rows.
  std::vector<Timer> SelectedTimers() const;
  void DeleteSelected();

  DialogContext context_;
  std::vector<std::string> groups_;  // as the dialog opened with them
  std::vector<Timer> timers_;        // likewise
  QListWidget* list_ = nullptr;
  QPushButton* delete_ = nullptr;
  QPushButton* cancel_ = nullptr;
};

}  // namespace vantrel::ui
