/*
 * Implements the help window's text search and its history of search texts. FindInHelpLines
 * upper-cases the wanted text and each line, then visits every line once from the caret's line,
 * wrapping around. HelpSearchHistory keeps entries_ and current_ under one mutex: each public
 * method locks it, and AddLocked does the recording. ReadHelpCommand fills the history from [HELP]
 * lines through Add, and WriteHelpSection writes the entries back in the form it reads.
 */
#include "app/help_search.h"

#include <algorithm>

#include "support/command_loop.h"
#include "support/text.h"

namespace vantrel {

std::optional<HelpMatch> FindInHelpLines(const std::vector<std::string>& lines,
                                         std::string_view text, HelpCaret caret, int32_t foundFlag,
                                         HelpFindDirection direction) {
  if (text.empty() || lines.empty()) return std::nullopt;
  const std::string wanted = ToUpperCopy(text);
  const size_t count = lines.size();
  // A caret past the last line searches from the last line.
  const size_t caretLine = std::min(caret.line, count - 1);
  const size_t step = foundFlag > 0 ? static_cast<size_t>(foundFlag) : 0;
  const bool forward = direction == HelpFindDirection::kForward;
  for (size_t i = 0; i < count; ++i) {
    const size_t index = forward ? (caretLine + i) % count : (caretLine + count - i) % count;
    const std::string line = ToUpperCopy(lines[index]);
    size_t found = std::string::npos;
    if (forward) {
      // With column 10 and found flag 1 the search starts at 11, so a match standing at 10 is
      // passed over.
      found = line.find(wanted, i == 0 ? caret.column + step : 0);
    } else if (i != 0) {
      found = line.rfind(wanted);
    } else if (caret.column >= step) {
      found = line.rfind(wanted, caret.column - step);
    }
    // The length is the original text's; upper-casing is ASCII only, so it equals the matched
    // span.
    if (found != std::string::npos) return HelpMatch{index, found, text.size()};
  }
  return std::nullopt;
}

void HelpSearchHistory::Add(const std::string& text) {
  std::lock_guard lock(mutex_);
  AddLocked(text);
}

void HelpSearchHistory::AddLocked(const std::string& text) {
  if (text.empty()) return;
  // A case-insensitive duplicate is removed first, so recording it again moves it to the newest
  // place with the new casing.
  const auto same = std::find_if(entries_.begin(), entries_.end(), [&](const std::string& entry) {
    return EqualsIgnoringCase(entry, text);
  });
  if (same != entries_.end()) {
    entries_.erase(same);
  } else if (entries_.size() >= kMaxEntries) {
    entries_.erase(entries_.begin());
  }
  entries_.push_back(text);
  current_ = entries_.size() - 1;
}

std::vector<std::string> HelpSearchHistory::Entries() const {
  std::lock_guard lock(mutex_);
  return entries_;
}

std::string HelpSearchHistory::Current() const {
  std::lock_guard lock(mutex_);
  return entries_.empty() ? std::string() : entries_[current_];
}

std::optional<std::string> HelpSearchHistory::StepOlder() {
  std::lock_guard lock(mutex_);
  if (entries_.empty() || current_ == 0) return std::nullopt;
  return entries_[--current_];
}

std::optional<std::string> HelpSearchHistory::StepNewer() {
  std::lock_guard lock(mutex_);
  if (entries_.empty() || current_ + 1 >= entries_.size()) return std::nullopt;
  return entries_[++current_];
}

void HelpSearchHistory::MakeNewestCurrent() {
  std::lock_guard lock(mutex_);
  current_ = entries_.empty() ? 0 : entries_.size() - 1;
}

void HelpSearchHistory::Remove(const std::vector<size_t>& indexes) {
  std::vector<size_t> chosen = indexes;
  // Cut before sorting, so the first 25 indexes given are kept, not the 25 smallest.
  if (chosen.size() > kMaxEntries) chosen.resize(kMaxEntries);
  // From the last index to the first, so the indexes still to go keep their entries.
  std::sort(chosen.begin(), chosen.end());
  chosen.erase(std::unique(chosen.begin(), chosen.end()), chosen.end());
  std::lock_guard lock(mutex_);
  for (auto index = chosen.rbegin(); index != chosen.rend(); ++index) {
    if (*index < entries_.size()) entries_.erase(entries_.begin() + static_cast<ptrdiff_t>(*index));
  }
  // Removal can invalidate current_, so it is reset to the newest entry.
  current_ = entries_.empty() ? 0 : entries_.size() - 1;
}

void HelpSearchHistory::Clear() {
  std::lock_guard lock(mutex_);
  entries_.clear();
  current_ = 0;
}

// help := { "//" comment | ";" | "SRCH" [=] text-to-end-of-line }
int32_t HelpSearchHistory::ReadHelpCommand(const std::string& line, size_t position,
                                           size_t& newPosition) {
  return RunCommandLoop(line, position, newPosition, [&](size_t& at) -> int32_t {
    if (!StartsWithKeyword(line, at, "SRCH")) return kHandlerNotMine;
    at = SkipSpace(line, at + 4);
    if (at < line.size() && line[at] == '=') at = SkipSpace(line, at + 1);
    // Quotes are kept: they are part of the text that was searched for.
    Add(line.substr(std::min(at, line.size())));
    // The text runs to the end of the line; a ';' or "//" after SRCH is part of it.
    at = line.size();
    return kHandlerTaken;
  });
}

void HelpSearchHistory::WriteHelpSection(std::ostream& out) const {
  out << "[HELP]\n";
  // Entries() copies under the lock, so the stream is written without holding the mutex.
  for (const std::string& entry : Entries())
    out << "SRCH=" << entry << "\n";
  out << "\n";
}

}  // namespace vantrel
