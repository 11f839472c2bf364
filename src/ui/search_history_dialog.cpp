/*
 * Shows the help search history in a multi-selection list with Copy, Delete and Done buttons. Fill
 * rebuilds the list from HelpSearchHistory with signals blocked and then calls SelectionChanged
 * once, so the buttons match the empty selection; every later selection change enables Copy for
 * exactly one row and Delete for one or more. The dialog is placed through the second help-window
 * slot beside its owner and records its rectangle in that slot when it closes.
 */
#include "ui/search_history_dialog.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/screen_fit.h"

namespace vantrel::ui {
namespace {

constexpr int32_t kBesideOwner = kPlaceRightOfOwner;
constexpr int32_t kBelowOwnerTop = 85;

WindowRect ToWindowRect(const QRect& rect) {
  return WindowRect{rect.left(), rect.top(), rect.left() + rect.width(),
                    rect.top() + rect.height()};
}

}  // namespace

SearchHistoryDialog::SearchHistoryDialog(HelpSearchHistory& history, WindowPositions& positions,
                                         int32_t instanceNumber, QWidget* owner)
    : QDialog(owner), history_(history), positions_(positions), instanceNumber_(instanceNumber) {
  setObjectName("SearchHistoryDialog");
  setWindowTitle("Search History");
  setMinimumSize(kMinimumWidth, kMinimumHeight);
  resize(kMinimumWidth, kMinimumHeight);
  setSizeGripEnabled(true);

  list_ = new QListWidget(this);
  // A click picks an entry or lets it go, leaving the others as they are.
  list_->setSelectionMode(QAbstractItemView::MultiSelection);
  copy_ = new QPushButton("Copy to Search", this);
  delete_ = new QPushButton("Delete Selected", this);
  done_ = new QPushButton("Done", this);
  // Only Done answers Enter; the other two do not become default when they take focus.
  copy_->setAutoDefault(false);
  delete_->setAutoDefault(false);
  done_->setDefault(true);
  auto* buttons = new QHBoxLayout();
  buttons->addWidget(copy_);
  buttons->addWidget(delete_);
  buttons->addStretch(1);
  buttons->addWidget(done_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(list_, 1);
  layout->addLayout(buttons);

  connect(list_, &QListWidget::itemSelectionChanged, this, [this] { SelectionChanged(); });
  connect(copy_, &QPushButton::clicked, this, [this] {
    const std::vector<size_t> rows = SelectedRows();
    // Copies the lowest selected row's text; Copy is enabled only for a single selection, so that
    // is the one row.
    if (!rows.empty()) emit copyToSearch(list_->item(static_cast<int>(rows.front()))->text());
  });
  connect(delete_, &QPushButton::clicked, this, [this] { DeleteSelected(); });
  connect(done_, &QPushButton::clicked, this, &QDialog::accept);

  Fill();
  WindowRect ownerRect{};
  if (owner != nullptr) ownerRect = ToWindowRect(owner->geometry());
  // The size passed is the minimum size set above; the returned place is then fitted onto the
  // screen.
  const WindowRect place = positions_.PlaceChildWindow(
      ownerRect, WindowRect{0, 0, width(), height()}, kSlotSecondHelpWindow, kBesideOwner,
      kBelowOwnerTop, true, instanceNumber_);
  setGeometry(FitOnScreen(*this, QRect(place.left, place.top, place.Width(), place.Height())));
}

void SearchHistoryDialog::Fill() {
  // Blocking signals keeps clear() from firing a selection change per removed item; the one
  // SelectionChanged call at the end brings the buttons up to date.
  const QSignalBlocker blocker(list_);
  list_->clear();
  for (const std::string& entry : history_.Entries())
    list_->addItem(QString::fromStdString(entry));
  SelectionChanged();
}

std::vector<size_t> SearchHistoryDialog::SelectedRows() const {
  std::vector<size_t> rows;
  for (const QListWidgetItem* item : list_->selectedItems())
    rows.push_back(static_cast<size_t>(list_->row(item)));
  // selectedItems() need not be in row order; sorting gives ascending rows for Remove and for
  // picking the first row.
  std::sort(rows.begin(), rows.end());
  return rows;
}

void SearchHistoryDialog::SelectionChanged() {
  const size_t selected = SelectedRows().size();
  delete_->setEnabled(selected >= 1);
  copy_->setEnabled(selected == 1);
}

void SearchHistoryDialog::DeleteSelected() {
  history_.Remove(SelectedRows());
  // The rebuilt list has nothing selected, so both Copy and Delete go off.
  Fill();
}

void SearchHistoryDialog::done(int result) {
  // Only a visible window in its normal state stores its rectangle, so a minimized or maximized
  // size never becomes the saved place.
  if (isVisible() && !isMinimized() && !isMaximized())
    positions_.RecordWindowRect(kSlotSecondHelpWindow, ToWindowRect(geometry()), instanceNumber_);
  QDialog::done(result);
}

}  // namespace vantrel::ui
