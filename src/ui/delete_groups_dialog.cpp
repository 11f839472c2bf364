/*
 * Shows the room groups and the timers of a snapshot in one multi-select list and, on Delete,
 * queues jobs that remove the chosen ones. Each row carries two roles: a group's index into
 * groups_ and a timer's index into timers_, with -1 in a role the row does not fill. The Timers
 * heading has -1 in both roles, so selecting it adds nothing to delete. SelectedGroupsBottomUp and
 * SelectedTimers turn the selection back into group texts and Timer values, and DeleteSelected
 * hands these to the worker as two jobs.
 */
#include "ui/delete_groups_dialog.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <algorithm>

#include "cm17a/group_order_parse.h"
#include "cm17a/main_display.h"

namespace vantrel::ui {
namespace {

// The list row's data: the group's index, or the timer's.
constexpr int kGroupRole = Qt::UserRole;
// A group row sets this role to -1, and a timer row sets kGroupRole to -1.
constexpr int kTimerRole = Qt::UserRole + 1;

}  // namespace

DeleteGroupsDialog::DeleteGroupsDialog(const DialogContext& context, const DialogSnapshot& snapshot,
                                       QWidget* owner)
    : PositionedDialog(context.core->memory.Positions(), kSlotDeleteGroups, context.instanceNumber,
                       owner),
      context_(context) {
  setObjectName("deleteGroupsDialog");
  setWindowTitle("Delete All Selected Timers/Macros/Groups");
  // The group labels and texts come from a GroupStore filled from the snapshot's definitions.
  // groups_ holds its texts, indexed by each row's group role.
  GroupStore lookup;
  FillGroupStore(lookup, snapshot.groups);
  groups_ = lookup.Groups();

  list_ = new QListWidget(this);
  list_->setObjectName("groupList");
  list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  QFont bold = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  bold.setBold(true);
  list_->setFont(bold);
  if (!groups_.empty()) {
    for (const GroupListItem& item : GroupListItems(lookup)) {
      auto* row = new QListWidgetItem(QString::fromStdString(item.label), list_);
      row->setData(kGroupRole, item.groupIndex);
      row->setData(kTimerRole, -1);
    }
  }
  // The timers after the groups, as the main display lists them.
  timers_ = snapshot.timers;
  if (!timers_.empty()) {
    auto* heading = new QListWidgetItem(
        QString::fromUtf8(kTimersHeading.data(), static_cast<qsizetype>(kTimersHeading.size())),
        list_);
    heading->setData(kGroupRole, -1);
    heading->setData(kTimerRole, -1);
    for (size_t index = 0; index < timers_.size(); ++index) {
      // Numbered from 1, as TML and TMD= number timers: index 0 shows as " T1. TM=...".
      auto* row = new QListWidgetItem(QString::fromStdString(" T" + std::to_string(index + 1) +
                                                             ". TM=" + FormatTimer(timers_[index])),
                                      list_);
      row->setData(kGroupRole, -1);
      row->setData(kTimerRole, static_cast<int>(index));
    }
  }
  const QFontMetrics metrics(bold);
  // The title is long: the dialog is made wide enough to show it whole in a bold title bar
  // beside the window's icon and buttons, each about as wide as the bar is high.
  QFont titleFont = font();
  titleFont.setBold(true);
  const QFontMetrics title(titleFont);
  // Example: a title 400 pixels wide in a bold font 16 pixels high gives 400 + 6 * (16 + 8) = 544.
  const int titleWidth = title.horizontalAdvance(windowTitle()) + 6 * (title.height() + 8);
  // At least 48 'M's wide and twelve lines high, plus the frame on each side.
  list_->setMinimumSize(std::max(metrics.horizontalAdvance(QString(48, 'M')), titleWidth),
                        metrics.lineSpacing() * 12 + 2 * list_->frameWidth());
  connect(list_, &QListWidget::itemSelectionChanged, this, [this] {
    // Delete is enabled only while some selected row is a group or a timer.
    delete_->setEnabled(!SelectedGroupsBottomUp().empty() || !SelectedTimers().empty());
  });

  delete_ = new QPushButton("Delete", this);
  delete_->setObjectName("deleteButton");
  delete_->setDefault(true);
  // Nothing is selected when the dialog opens, so Delete starts disabled.
  delete_->setEnabled(false);
  connect(delete_, &QPushButton::clicked, this, [this] { DeleteSelected(); });
  cancel_ = new QPushButton("Cancel", this);
  cancel_->setObjectName("cancelButton");
  cancel_->setAutoDefault(false);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(list_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(delete_);
  buttons->addWidget(cancel_);
  layout->addLayout(buttons);
}

std::vector<int32_t> DeleteGroupsDialog::SelectedGroupsBottomUp() const {
  std::vector<std::pair<int, int32_t>> rows;  // list row, group index
  for (QListWidgetItem* item : list_->selectedItems()) {
    const int32_t group = item->data(kGroupRole).toInt();
    // The bounds check drops the heading and the timer rows, whose group role is -1.
    if (group >= 0 && static_cast<size_t>(group) < groups_.size())
      rows.emplace_back(list_->row(item), group);
  }
  // Sorted by list row, highest first: rows 1, 4 and 2 come back as 4, 2, 1.
  std::sort(rows.begin(), rows.end(),
            [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<int32_t> groups;
  for (const auto& [row, group] : rows)
    groups.push_back(group);
  return groups;
}

std::vector<Timer> DeleteGroupsDialog::SelectedTimers() const {
  std::vector<Timer> timers;
  for (QListWidgetItem* item : list_->selectedItems()) {
    const int timer = item->data(kTimerRole).toInt();
    if (timer >= 0 && static_cast<size_t>(timer) < timers_.size())
      timers.push_back(timers_[static_cast<size_t>(timer)]);
  }
  return timers;
}

void DeleteGroupsDialog::DeleteSelected() {
  std::vector<std::string> texts;
  for (int32_t group : SelectedGroupsBottomUp())
    texts.push_back(groups_[static_cast<size_t>(group)]);
  std::vector<Timer> timers = SelectedTimers();
  // The busy text appears only when something is queued, and groups are queued before timers.
  if (!texts.empty() || !timers.empty()) context_.ShowBusyText("Deleting");
  if (!texts.empty()) context_.QueueJob(context_.core->jobs.DeleteGroupsJob(std::move(texts)));
  if (!timers.empty()) context_.QueueJob(context_.core->jobs.DeleteTimersJob(std::move(timers)));
  // Record() runs here on Delete and in reject() on Cancel or Escape, so both ways of closing call
  // it.
  Record();
  accept();
}

void DeleteGroupsDialog::reject() {
  Record();
  QDialog::reject();
}

}  // namespace vantrel::ui
