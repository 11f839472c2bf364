// The help window's Search History dialog: the search texts, oldest first, to copy one into
// the search box or to delete some.
#pragma once

#include <QDialog>
#include <QListWidget>
#include <QPushButton>
#include <cstdint>

#include "app/help_search.h"
#include "app/window_positions.h"

namespace vantrel::ui {

class SearchHistoryDialog : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kMinimumWidth = 400;
  static constexpr int kMinimumHeight = 300;

  // Placed by slot 13, or beside `owner` (the help window).
  SearchHistoryDialog(HelpSearchHistory& history, WindowPositions& positions,
                      int32_t instanceNumber, QWidget* owner);

  QListWidget* List() const { return list_; }
  QPushButton* CopyButton() const { return copy_; }
  QPushButton* DeleteButton() const { return delete_; }
  QPushButton* DoneButton() const { return done_; }

  void done(int result) override;

 signals:
  // "Copy to Search": the text goes into the help window's search box.
  void copyToSearch(const QString& text);

 private:
  void Fill();
  void SelectionChanged();
  void DeleteSelected();
  std::vector<size_t> SelectedRows() const;

  HelpSearchHistory& history_;
  WindowPositions& positions_;
  const int32_t instanceNumber_;
  QListWidget* list_ = nullptr;
  QPushButton* copy_ = nullptr;
  QPushButton* delete_ = nullptr;
  QPushButton* done_ = nullptr;
};

}  // namespace vantrel::ui
