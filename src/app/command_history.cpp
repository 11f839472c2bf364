/*
 * Keeps the command box's recall list. A text that is already there (ignoring case) moves to the
 * newest end, and a full list drops its oldest entry first. One mutex guards the entries, the
 * current index and the hook. The hook is copied under the lock and called after it is released,
 * so the window may call back into these methods.
 */
#include "app/command_history.h"

#include <algorithm>

#include "support/text.h"

namespace vantrel {

void CommandHistory::AddToCommandHistory(const std::string& rawText, int mode) {
  // A text that is empty after trimming leaves the list alone but still sends a refresh.
  const std::string text(Trim(rawText));
  View view;
  std::function<void(const View&)> refresh;
  {
    std::lock_guard lock(mutex_);
    bool replaced = false;
    if (!text.empty()) {
      int candidate = -1;
      auto existing = std::find_if(entries_.begin(), entries_.end(), [&](const std::string& e) {
        return EqualsIgnoringCase(e, text);
      });
      if (existing != entries_.end()) {
        // The entry just older than the removed one becomes current on kRemove: removing index 3
        // makes index 2 current, and removing index 0 leaves none.
        candidate = static_cast<int>(existing - entries_.begin()) - 1;
        entries_.erase(existing);
        replaced = true;
      } else if (mode != kRemove && entries_.size() >= kMaxEntries) {
        // Removing a text that is not there must not cost the oldest entry.
        entries_.erase(entries_.begin());
        replaced = true;
        candidate = entries_.empty() ? -1 : 0;
      }
      if (mode == kRemove) {
        // Removing a text that is not in the list sets current to none.
        current_ = candidate;
      } else {
        entries_.push_back(text);
        current_ = static_cast<int>(entries_.size()) - 1;
      }
    }
    view.entries = entries_;
    // The window may then add just the last item to its drop-down, which holds only when nothing
    // was moved or dropped.
    view.appendOnly = mode == kCmdCommand && !replaced && current_ >= 0 && !text.empty();
    const bool showCurrent = !text.empty() && (mode == kEntered || mode == kRemove || replaced);
    if (!view.appendOnly && showCurrent && current_ >= 0) view.editText = entries_[current_];
    // The hook is copied under the lock so that a concurrent SetRefreshHook cannot change it while
    // it is read.
    refresh = refresh_;
  }
  if (refresh) refresh(view);
}

std::vector<std::string> CommandHistory::Entries() const {
  std::lock_guard lock(mutex_);
  return entries_;
}

std::string CommandHistory::CurrentEntry() const {
  std::lock_guard lock(mutex_);
  return current_ >= 0 ? entries_[static_cast<size_t>(current_)] : std::string();
}

std::optional<std::string> CommandHistory::StepOlder(bool fieldEmpty) {
  std::lock_guard lock(mutex_);
  if (current_ < 0) return std::nullopt;
  // With an empty field, the current entry is returned unchanged.
  if (!fieldEmpty && current_ > 0) --current_;
  return entries_[static_cast<size_t>(current_)];
}

std::optional<std::string> CommandHistory::StepNewer() {
  std::lock_guard lock(mutex_);
  // From -1 this moves to the oldest entry, index 0; an empty list returns nothing.
  if (current_ + 1 >= static_cast<int>(entries_.size())) return std::nullopt;
  ++current_;
  return entries_[static_cast<size_t>(current_)];
}

void CommandHistory::Clear() {
  std::lock_guard lock(mutex_);
  entries_.clear();
  // No refresh is sent here.
  current_ = -1;
}

void CommandHistory::SetRefreshHook(std::function<void(const View&)> hook) {
  std::lock_guard lock(mutex_);
  refresh_ = std::move(hook);
}

}  // namespace vantrel
