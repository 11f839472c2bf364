#include "cm17a/group_store.h"

#include <algorithm>
#include <new>

#include "support/error_record.h"
#include "support/text.h"

namespace vantrel {
namespace {

// A name of nothing but white space would be a prefix of every command.
bool IsBlank(std::string_view text) {
  return Trim(text).empty();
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

int32_t GroupStore::AddGroup(std::string_view text) {
  try {
    std::string copy(TrimRight(text));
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
  for (size_t index = 0; index < groups_.size(); ++index) {
    const std::string_view name = GroupNameOf(groups_[index]);
    if (IsBlank(name) || rest.size() < name.size()) continue;
    if (!EqualsIgnoringCase(rest.substr(0, name.size()), name)) continue;
    endPosition = SkipSpace(text, start + name.size());
    if (definitionOut != nullptr) *definitionOut = std::string(GroupItemsOf(groups_[index]));
    return static_cast<int32_t>(index);
  }
  endPosition = start;
  return -1;
}

int32_t GroupStore::FindGroupNamed(std::string_view name) const {
  const std::string_view wanted = Trim(name);
  if (wanted.empty()) return -1;
  for (size_t index = 0; index < groups_.size(); ++index) {
    if (EqualsIgnoringCase(Trim(GroupNameOf(groups_[index])), wanted)) {
      return static_cast<int32_t>(index);
    }
  }
  return -1;
}

void GroupStore::RemoveGroup(int32_t index) {
  if (index < 0 || index >= Count()) return;
  groups_.erase(groups_.begin() + index);
}

void GroupStore::ClearGroups() {
  groups_.clear();
}

}  // namespace vantrel
