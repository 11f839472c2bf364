// Finding text in the help: the search rule of "Find >" and "Find <" (case-insensitive,
// line by line, wrapping around, with the found flag that moves a repeated search past the
// match it stands on), and the last 25 search texts with their [HELP] section of the
// settings file.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

enum class HelpFindDirection { kForward, kBackward };

// Where a search starts: the line and the column of the selection's start.
struct HelpCaret {
  size_t line = 0;
  size_t column = 0;
};

struct HelpMatch {
  size_t line = 0;
  size_t column = 0;
  size_t length = 0;
  bool operator==(const HelpMatch&) const = default;
};

// Searches `lines` for `text`, ignoring case (ASCII), starting at `caret`. Every line is
// examined once, beginning with the caret's line and wrapping past the last (forward) or
// the first (backward). On the caret's line a forward match must start at column +
// foundFlag or later, a backward one at column - foundFlag or earlier; on the other lines
// the first (forward) or last (backward) match counts. So with foundFlag 1 (the selection
// is the last match) the search moves on to the next match; with 0 it may find the match
// at the caret itself. Nothing for an empty text or when no line holds it.
std::optional<HelpMatch> FindInHelpLines(const std::vector<std::string>& lines,
                                         std::string_view text, HelpCaret caret, int32_t foundFlag,
                                         HelpFindDirection direction);

// The search texts, oldest first, at most 25, no two equal ignoring case; shared by the help
// window (user interface thread) and the settings file's reader and writer (command worker
// thread).
class HelpSearchHistory {
 public:
  static constexpr size_t kMaxEntries = 25;

  // As a search records its text: an entry equal to it ignoring case goes, otherwise the
  // oldest goes when 25 are held; the text becomes the newest entry and the current one.
  // An empty text is not recorded.
  void Add(const std::string& text);
  std::vector<std::string> Entries() const;
  // The current entry's text; empty when the history is empty.
  std::string Current() const;
  // Up and Down in the search box: the next older or newer entry becomes the current one
  // and its text is returned; nothing happens (nothing is returned) at either end.
  std::optional<std::string> StepOlder();
  std::optional<std::string> StepNewer();
  // The newest entry becomes the current one.
  void MakeNewestCurrent();
  // Removes the entries at `indexes` (0 is the oldest), at most 25 of them, from the last
  // index given to the first; the newest entry left becomes the current one.
  void Remove(const std::vector<size_t>& indexes);
  void Clear();

  // [HELP] command handler (command handler convention): "SRCH", optional white space, an
  // optional "=" and white space; the rest of the line is a search text, recorded as a
  // search records it (an empty rest records nothing). "//" comments and ";" are skipped.
  int32_t ReadHelpCommand(const std::string& line, size_t position, size_t& newPosition);
  // "[HELP]", one "SRCH=<text>" line per entry, oldest first, and an empty line.
  void WriteHelpSection(std::ostream& out) const;

 private:
  void AddLocked(const std::string& text);

  mutable std::mutex mutex_;
  std::vector<std::string> entries_;
  size_t current_ = 0;  // index into entries_ while it is not empty
};

}  // namespace vantrel
