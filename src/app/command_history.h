// The last 25 distinct commands, oldest first, for recall in the command box and the
// CMD= lines of the settings file. Entries are unique ignoring case.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vantrel {

class CommandHistory {
 public:
  static constexpr size_t kMaxEntries = 25;

  enum Mode : int {
    kRemove = -1,     // remove an entry; the command box shows its older neighbour
    kEntered = 0,     // typed by the user or sent from a dialog
    kCmdCommand = 1,  // added by a CMD command, not executed
  };

  // What the command box shows after a change.
  struct View {
    std::vector<std::string> entries;  // oldest first
    bool appendOnly = false;           // only the newest entry is new to the drop-down list
    std::string editText;              // text of the edit field (caret at its end)
  };

  void AddToCommandHistory(const std::string& text, int mode);
  std::vector<std::string> Entries() const;
  std::string CurrentEntry() const;

  // Up in the command box. With text in the field the current entry first moves one step
  // toward the oldest (staying at the oldest); with an empty field it stays. Returns the
  // current entry's text, or nothing when there is no current entry.
  std::optional<std::string> StepOlder(bool fieldEmpty);
  // Down in the command box: the current entry moves one step toward the newest and its
  // text is returned; at the newest entry nothing happens (nothing is returned). Without
  // a current entry the oldest becomes current.
  std::optional<std::string> StepNewer();
  void Clear();

  // Called after every change, outside the lock; the window refreshes its command box.
  void SetRefreshHook(std::function<void(const View&)> hook);

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> entries_;
  int current_ = -1;  // index into entries_, -1 for none
  std::function<void(const View&)> refresh_;
};

}  // namespace vantrel
