/*
 * Keeps group definition texts in a multiset ordered ignoring case. Next to it, byName_ maps each
 * upper-cased trimmed name to that name's list iterators, and longestName_ bounds how much of a
 * command is tried as a name. AddGroup inserts into both structures and EraseLocked removes from
 * both, so every lookup can go through byName_ without walking the list. Multiset iterators stay
 * valid when other entries are inserted or erased, which is what lets byName_ hold them. Each
 * public method takes mutex_ and then calls the *Locked helpers, which expect the lock to be held
 * already.
 */
#include "cm17a/group_store.h"

#include <algorithm>
#include <iterator>
#include <new>
#include <stdexcept>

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
  // A name that reaches the end of the text counts as whole.
  if (length >= text.size()) return true;
  const char next = text[length];
  return IsSpace(next) || next == ';' || next == ',';
}

std::string NameKey(std::string_view definition) {
  // This key must match the one AddGroup stores and EraseLocked looks up: "den : A6" gives "DEN".
  return ToUpperCopy(Trim(GroupNameOf(definition)));
}

}  // namespace

std::string_view GroupNameOf(std::string_view definition) {
  // Without a colon, find returns npos and substr keeps the whole text.
  return definition.substr(0, definition.find(':'));
}

std::string_view GroupItemsOf(std::string_view definition) {
  const size_t colon = definition.find(':');
  if (colon == std::string_view::npos) return {};
  return definition.substr(SkipSpace(definition, colon + 1));
}

bool IsGroupName(std::string_view name) {
  if (IsBlank(name)) return false;
  // IsBlank runs first because all_of is true for an empty name.
  return std::all_of(name.begin(), name.end(),
                     [](char c) { return IsLetter(c) || IsDigit(c) || IsSpace(c) || c == '_'; });
}

size_t ListNumberBeforeDefinition(std::string_view text) {
  const size_t start = SkipSpace(text, 0);
  const std::string_view rest = text.substr(start);
  const size_t number = StripListNumber(rest);
  // Text without a list number gives 0, so callers use the text as it stands.
  if (number == 0) return 0;
  const std::string_view definition = rest.substr(number);
  if (definition.find(':') == std::string_view::npos) return 0;
  if (!IsGroupName(GroupNameOf(definition))) return 0;
  // The result counts the leading white space as well as the number, so the caller can cut
  // straight to the definition.
  return start + number;
}

bool GroupStore::ListOrder::operator()(const std::string& a, const std::string& b) const {
  // Texts that are equal ignoring case compare equivalent, and the multiset keeps them in
  // insertion order.
  return CompareIgnoringCase(a, b) < 0;
}

int32_t GroupStore::AddGroup(std::string_view text) {
  try {
    std::string copy(TrimRight(text));
    // The copy and key are built before the lock is taken, so the string work happens outside it.
    std::string key = NameKey(copy);
    std::lock_guard lock(mutex_);
    std::vector<List::const_iterator>& named = byName_[key];
    // If reserve throws, groups_ is untouched. An empty vector that byName_[key] may have created
    // is harmless, because FirstNamedLocked treats an empty vector as no match.
    named.reserve(named.size() + 1);  // nothing may throw once the entry is in the list
    // longestName_ only grows, since removals never lower it. It therefore stays an upper bound on
    // name length and never a missed match.
    longestName_ = std::max(longestName_, key.size());
    const List::const_iterator entry = groups_.insert(std::move(copy));
    // After the entries it equals, ignoring case, as in the list.
    const auto place = std::upper_bound(
        named.begin(), named.end(), entry,
        [](List::const_iterator a, List::const_iterator b) { return ListOrder()(*a, *b); });
    // Each name's vector stays in list order, so front() is the first group of that name in the
    // list.
    named.insert(place, entry);
  } catch (const std::bad_alloc&) {
    ReportError(ErrorCategory::LinkedList, "Insufficient Memory");
    ContinueNextReport();
    ReportMessage(" Insufficient Memory Storage");
    return 0;
  }
  return 1;
}

GroupStore::List::const_iterator GroupStore::FirstNamedLocked(const std::string& upperName) const {
  const auto named = byName_.find(upperName);
  // An empty vector counts as no group.
  if (named == byName_.end() || named->second.empty()) return groups_.end();
  return named->second.front();
}

int32_t GroupStore::IndexLocked(List::const_iterator entry) const {
  if (entry == groups_.end()) return -1;
  // Walks the list from the start, so the cost grows with the number of groups before the entry.
  return static_cast<int32_t>(std::distance(groups_.begin(), entry));
}

void GroupStore::EraseLocked(List::const_iterator entry) {
  // The key is recomputed from the entry's own text, so it finds the vector that AddGroup filed it
  // under.
  const auto named = byName_.find(NameKey(*entry));
  if (named != byName_.end()) {
    std::vector<List::const_iterator>& entries = named->second;
    entries.erase(std::remove(entries.begin(), entries.end(), entry), entries.end());
    // A name with no entries left is dropped from the map.
    if (entries.empty()) byName_.erase(named);
  }
  groups_.erase(entry);
}

std::optional<GroupStore::Match> GroupStore::LookUpLocked(std::string_view rest) const {
  // Every place where a name could end, longest first: the longest name wins.
  std::string candidate = ToUpperCopy(rest.substr(0, std::min(rest.size(), longestName_)));
  for (size_t length = candidate.size(); length > 0; --length) {
    // Stored keys are trimmed, so a candidate that ends in white space could never match, and a
    // cut that is not at a name boundary is not a whole word.
    if (!EndsName(rest, length) || IsSpace(rest[length - 1])) continue;
    candidate.resize(length);
    const List::const_iterator entry = FirstNamedLocked(candidate);
    if (entry != groups_.end()) return Match{entry, length};
  }
  return std::nullopt;
}

std::optional<GroupStore::Match> GroupStore::MatchAtLocked(std::string_view text, size_t start,
                                                           size_t& endPosition,
                                                           std::string* definitionOut) const {
  const std::optional<Match> match = LookUpLocked(text.substr(start));
  // With no match, endPosition stays at `start`, just after the leading white space.
  endPosition = match ? SkipSpace(text, start + match->nameLength) : start;
  if (match && definitionOut != nullptr) *definitionOut = std::string(GroupItemsOf(*match->entry));
  return match;
}

bool GroupStore::LookUpGroup(std::string_view text, size_t& endPosition,
                             std::string* definitionOut) const {
  const size_t start = SkipSpace(text, 0);
  std::lock_guard lock(mutex_);
  return MatchAtLocked(text, start, endPosition, definitionOut).has_value();
}

int32_t GroupStore::FindGroup(std::string_view text, size_t& endPosition,
                              std::string* definitionOut) const {
  const size_t start = SkipSpace(text, 0);
  std::lock_guard lock(mutex_);
  const std::optional<Match> match = MatchAtLocked(text, start, endPosition, definitionOut);
  return match ? IndexLocked(match->entry) : -1;
}

int32_t GroupStore::FindGroupNamed(std::string_view name) const {
  const std::string wanted = ToUpperCopy(Trim(name));
  // A blank name returns -1 before the lock is taken.
  if (wanted.empty()) return -1;
  std::lock_guard lock(mutex_);
  return IndexLocked(FirstNamedLocked(wanted));
}

bool GroupStore::RemoveGroupNamed(std::string_view name) {
  const std::string wanted = ToUpperCopy(Trim(name));
  if (wanted.empty()) return false;
  std::lock_guard lock(mutex_);
  const List::const_iterator entry = FirstNamedLocked(wanted);
  if (entry == groups_.end()) return false;
  EraseLocked(entry);
  return true;
}

void GroupStore::RemoveGroup(int32_t index) {
  std::lock_guard lock(mutex_);
  // An out-of-range index is ignored silently, whereas Group throws for one.
  if (index < 0 || static_cast<size_t>(index) >= groups_.size()) return;
  EraseLocked(std::next(groups_.cbegin(), index));
}

void GroupStore::ClearGroups() {
  std::lock_guard lock(mutex_);
  groups_.clear();
  byName_.clear();
  // Resetting longestName_ is safe here because the list is empty.
  longestName_ = 0;
}

int32_t GroupStore::Count() const {
  std::lock_guard lock(mutex_);
  return static_cast<int32_t>(groups_.size());
}

std::string GroupStore::Group(int32_t index) const {
  std::lock_guard lock(mutex_);
  if (index < 0 || static_cast<size_t>(index) >= groups_.size())
    throw std::out_of_range("GroupStore::Group");
  return *std::next(groups_.cbegin(), index);
}

std::vector<std::string> GroupStore::Groups() const {
  std::lock_guard lock(mutex_);
  // The texts are copied under the lock, so callers can read them while the worker changes the
  // store.
  return {groups_.begin(), groups_.end()};
}

}  // namespace vantrel
