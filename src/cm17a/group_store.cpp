#include "cm17a/group_store.h"

#include <algorithm>
#include <new>

#include "support/error_record.h"
#include "support/list_number.h"
#include "support/text.h"

namespace vantrel {
namespace {

// A name of nothing but white space would be a prefix of every command.
bool IsBlank(std::string_view text) {
  return Trim(text).empty();
}

// A name is whole where the text ends or goes on with white space, ';' or ',': a group
// "a" never takes "A5 ON", nor a group "H" the "HD=A" of the settings file.
bool EndsName(std::string_view text, size_t length) {
  if (length >= text.size()) return true;
  const char next = text[length];
  return IsSpace(next) || next == ';' || next == ',';
}

}  // namespace

std::string_view GroupNameOf(std::string_view definition) {
  return definition.substr(0, definition.find(':'));
}

std::string_view GroupItemsOf(std::string_view definition) {
  const size_t colon = definition.find(':');
  if (colon == std::string_view::npos) return {};
  return definition.substr(SkipSpace(definition, colon + 1));
}

bool IsGroupName(std::string_view name) {
  if (IsBlank(name)) return false;
  return std::all_of(name.begin(), name.end(),
                     [](char c) { return IsLetter(c) || IsDigit(c) || IsSpace(c) || c == '_'; });
}

size_t ListNumberBeforeDefinition(std::string_view text) {
  const size_t start = SkipSpace(text, 0);
  const std::string_view rest = text.substr(start);
  const size_t number = StripListNumber(rest);
  if (number == 0) return 0;
  const std::string_view definition = rest.substr(number);
  if (definition.find(':') == std::string_view::npos) return 0;
  if (!IsGroupName(GroupNameOf(definition))) return 0;
  return start + number;
}

int32_t GroupStore::AddGroup(std::string_view text) {
  try {
    std::string copy(TrimRight(text));
    std::lock_guard lock(mutex_);
    auto before = std::find_if(groups_.begin(), groups_.end(), [&copy](const std::string& entry) {
      return CompareIgnoringCase(entry, copy) > 0;
    });
    groups_.insert(before, std::move(copy));
  } catch (const std::bad_alloc&) {
    ReportError(ErrorCategory::LinkedList, "Insufficient Memory");
    ContinueNextReport();
    ReportMessage(" Insufficient Memory Storage");
    return 0;
  }
  return 1;
}

int32_t GroupStore::FindGroup(std::string_view text, size_t& endPosition,
                              std::string* definitionOut) const {
  const size_t start = SkipSpace(text, 0);
  const std::string_view rest = text.substr(start);
  std::lock_guard lock(mutex_);
  int32_t found = -1;
  size_t foundLength = 0;
  for (size_t index = 0; index < groups_.size(); ++index) {
    const std::string_view name = Trim(GroupNameOf(groups_[index]));
    if (name.empty() || rest.size() < name.size()) continue;
    if (!EqualsIgnoringCase(rest.substr(0, name.size()), name)) continue;
    if (!EndsName(rest, name.size())) continue;
    // "Front Porch Light on" is for "Front Porch Light", not for "Front Porch".
    if (found >= 0 && name.size() <= foundLength) continue;
    found = static_cast<int32_t>(index);
    foundLength = name.size();
  }
  if (found < 0) {
    endPosition = start;
    return -1;
  }
  endPosition = SkipSpace(text, start + foundLength);
  if (definitionOut != nullptr)
    *definitionOut = std::string(GroupItemsOf(groups_[static_cast<size_t>(found)]));
  return found;
}

int32_t GroupStore::FindGroupNamed(std::string_view name) const {
  const std::string_view wanted = Trim(name);
  if (wanted.empty()) return -1;
  std::lock_guard lock(mutex_);
  for (size_t index = 0; index < groups_.size(); ++index) {
    if (EqualsIgnoringCase(Trim(GroupNameOf(groups_[index])), wanted)) {
      return static_cast<int32_t>(index);
    }
  }
  return -1;
}

void GroupStore::RemoveGroup(int32_t index) {
  std::lock_guard lock(mutex_);
  if (index < 0 || static_cast<size_t>(index) >= groups_.size()) return;
  groups_.erase(groups_.begin() + index);
}

void GroupStore::ClearGroups() {
  std::lock_guard lock(mutex_);
  groups_.clear();
}

int32_t GroupStore::Count() const {
  std::lock_guard lock(mutex_);
  return static_cast<int32_t>(groups_.size());
}

std::string GroupStore::Group(int32_t index) const {
  std::lock_guard lock(mutex_);
  return groups_.at(static_cast<size_t>(index));
}

std::vector<std::string> GroupStore::Groups() const {
  std::lock_guard lock(mutex_);
  return groups_;
}

}  // namespace vantrel
