/*
 * Lets the user build or edit a room group: a name, and for each order number a house code and
 * device modules picked with OrderEntryControls. The order-entry state lives in entry_, built from
 * the snapshot's groups. Each control press goes through HandleCommand, which updates entry_,
 * sends a changed default house code to the worker and redraws through Refresh. When groups exist,
 * a list lets one be picked to load and edit, and Replace saves over it. Save adds a new
 * definition, and either button queues a SaveGroupJob and closes the dialog.
 */
#include "ui/group_setup_dialog.h"

#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace vantrel::ui {
namespace {

// Far below a definition's 8195 bytes, so the sixteen entries always fit after the name.
constexpr int kMaxNameLength = 255;
const QString kNamePlaceholder = QStringLiteral("Name");
// The group list shows this many rows and scrolls for more.
constexpr int kListRows = 8;

}  // namespace

GroupSetupDialog::GroupSetupDialog(const DialogContext& context, const DialogSnapshot& snapshot,
                                   const OrderEntryValues& values, QWidget* owner)
    : PositionedDialog(context.core->memory.Positions(), kSlotGroupSetup, context.instanceNumber,
                       owner),
      context_(context),
      entry_(snapshot.groups, values),
      sentHouseCode_(values.defaultHouseCode) {
  setObjectName("groupSetupDialog");
  // With no groups there is no list and no Replace button. list_ and replace_ then stay null,
  // which is why Refresh checks replace_.
  const bool withGroups = entry_.HasGroups();
  setWindowTitle(withGroups
                     ? "Group Setup: Create/Edit Room Groups for Housecodes and Device Modules"
                     : "Group Setup: Create Room Groups for Housecodes and Devices");
  auto* layout = new QVBoxLayout(this);

  if (withGroups) {
    auto* frame = new QGroupBox(
        "Select a Group to Edit or Enter a New Group Name then Select/Edit Housecodes and Device "
        "Modules",
        this);
    list_ = new QListWidget(frame);
    list_->setObjectName("groupList");
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    for (const GroupListItem& item : entry_.FillGroupList()) {
      auto* row = new QListWidgetItem(QString::fromStdString(item.label), list_);
      row->setData(Qt::UserRole, item.groupIndex);
    }
    // Example: rows 20 pixels high and a 1-pixel frame give 20 * 8 + 2 = 162 pixels.
    list_->setFixedHeight(list_->sizeHintForRow(0) * kListRows + 2 * list_->frameWidth());
    connect(list_, &QListWidget::itemSelectionChanged, this, [this] { GroupChosen(); });
    (new QVBoxLayout(frame))->addWidget(list_);
    layout->addWidget(frame);
  }

  auto* nameFrame =
      new QGroupBox(withGroups ? "Enter a Group/Room Name using Letters or Numbers or _"
                               : "Enter a Device/Group/Room Name using Letters, "
                                 "Numbers, Space or _ (Must not Start with "
                                 "HouseCode/Device Number)",
                    this);
  // The box starts with the text "Name" itself, not a placeholder, and eventFilter selects it so
  // typing replaces it.
  name_ = new QLineEdit(kNamePlaceholder, nameFrame);
  name_->setObjectName("nameBox");
  name_->setMaxLength(kMaxNameLength);
  name_->installEventFilter(this);
  connect(name_, &QLineEdit::textChanged, this, [this](const QString& text) { NameChanged(text); });
  (new QVBoxLayout(nameFrame))->addWidget(name_);
  layout->addWidget(nameFrame);

  controls_ = new OrderEntryControls(
      {"Order Number for Housecode and Device Modules", "Select a Housecode for each Order Number",
       withGroups ? "Select Device Modules for the Housecode"
                  : "Select Device Modules for each Housecode"},
      this);
  // Each press of the order, house code or device controls comes back here as its id.
  connect(controls_, &OrderEntryControls::pressed, this, [this](int id) { HandleCommand(id); });
  auto* entries = new QGridLayout;
  entries->addWidget(controls_->OrderFrame(), 0, 0);
  entries->addWidget(controls_->HouseFrame(), 0, 1);
  entries->addWidget(controls_->DeviceFrame(), 1, 0, 1, 2);
  layout->addLayout(entries);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  if (withGroups) {
    replace_ = new QPushButton("Replace", this);
    replace_->setObjectName("replaceButton");
    replace_->setAutoDefault(false);
    connect(replace_, &QPushButton::clicked, this, [this] { SaveGroup(true); });
    buttons->addWidget(replace_);
  }
  save_ = new QPushButton("Save", this);
  save_->setObjectName("saveButton");
  // Save is the default button, so Enter presses it; SaveGroup checks isEnabled for that case.
  save_->setDefault(true);
  connect(save_, &QPushButton::clicked, this, [this] { SaveGroup(false); });
  buttons->addWidget(save_);
  cancel_ = new QPushButton("Cancel", this);
  cancel_->setObjectName("cancelButton");
  cancel_->setAutoDefault(false);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  buttons->addWidget(cancel_);
  layout->addLayout(buttons);

  Refresh();
}

void GroupSetupDialog::HandleCommand(int id) {
  // A command the entry does not handle sends nothing and redraws nothing.
  if (!entry_.HandleOrderCommand(id)) return;
  SendValues();
  Refresh();
}

void GroupSetupDialog::GroupChosen() {
  const QList<QListWidgetItem*> selected = list_->selectedItems();
  // With nothing selected the index is -1.
  const int32_t index = selected.isEmpty() ? -1 : selected.front()->data(Qt::UserRole).toInt();
  if (entry_.LoadSelectedGroup(index)) {
    const std::string text = entry_.GroupText(index);
    // The name is the group text up to its first ':', so "Kitchen:..." fills the box with
    // "Kitchen". A text with no ':' leaves the box as it is.
    const size_t colon = text.find(':');
    if (colon != std::string::npos) name_->setText(QString::fromStdString(text.substr(0, colon)));
  }
  Refresh();
}

bool GroupSetupDialog::eventFilter(QObject* watched, QEvent* event) {
  // The name box's first text only says what goes there: it is selected whenever the box
  // takes the focus or is clicked, so typing replaces it. The selection is made once the
  // event is done with, after a click has placed the caret.
  const bool focusOrClick =
      event->type() == QEvent::FocusIn || event->type() == QEvent::MouseButtonRelease;
  if (watched == name_ && focusOrClick && name_->text() == kNamePlaceholder) {
    // A zero-delay single shot runs after the click's own handling has placed the caret. The focus
    // and the text are checked again because either may have changed by then, and the call is tied
    // to name_.
    QTimer::singleShot(0, name_, [this] {
      if (name_->hasFocus() && name_->text() == kNamePlaceholder) name_->selectAll();
    });
  }
  // The base filter still sees every event, so none is swallowed here.
  return PositionedDialog::eventFilter(watched, event);
}

// Only letters, digits, spaces and "_" stay; the caret keeps its place among what is left.
void GroupSetupDialog::NameChanged(const QString& text) {
  const QString kept = QString::fromStdString(FilterGroupName(text.toStdString()));
  if (kept != text) {
    // Each dropped character is taken to lie before the caret: "ab#c" with the caret at 3 after
    // typing '#' becomes "abc" with the caret at 2.
    const int removed = static_cast<int>(text.size() - kept.size());
    const int caret = std::max(0, name_->cursorPosition() - removed);
    // Blocks textChanged so that setText does not call NameChanged again.
    const QSignalBlocker blocker(name_);
    name_->setText(kept);
    name_->setCursorPosition(caret);
  }
  nameEntered_ = !name_->text().isEmpty();
  Refresh();
}

void GroupSetupDialog::Refresh() {
  context_.ShowPortState();
  controls_->Show(entry_.View(OrderDialogKind::kGroupSetup));
  // Saving needs a name and at least one device in the current entry; Replace also needs a group
  // picked in the list.
  const bool savable = entry_.CurrentEntryHasDevices() && nameEntered_;
  save_->setEnabled(savable);
  if (replace_ != nullptr) replace_->setEnabled(savable && entry_.SelectedGroup() != -1);
}

void GroupSetupDialog::SendValues() {
  // Only the default house code goes to the worker; the second value is left unset.
  const uint8_t house = entry_.Values().defaultHouseCode;
  if (house == sentHouseCode_) return;
  sentHouseCode_ = house;
  context_.QueueJob(context_.core->jobs.ControllerValuesJob(house, std::nullopt));
}

void GroupSetupDialog::SaveGroup(bool replace) {
  if (!save_->isEnabled()) return;  // Enter with nothing to save
  context_.ShowBusyText("Saving Group");
  const std::string definition = entry_.GroupDefinitionText(name_->text().toStdString());
  // Replace passes the selected group's current text along with the new definition; Save passes an
  // empty string.
  const std::string replaced = replace ? entry_.GroupText(entry_.SelectedGroup()) : std::string();
  context_.QueueJob(context_.core->jobs.SaveGroupJob(definition, replaced));
  Record();
  accept();
}

}  // namespace vantrel::ui
