// Room groups: named sets of house codes and units ("Front Porch: A9", "Outside: Front
// Porch Front Spot"). Each entry is one definition text, a name, a colon and the items;
// the list is kept sorted by the whole text, ignoring case. Parsing a definition is the
// command language's job; this is only the list and its lookups. The command worker changes
// it while the window reads it: every call takes the list's lock, and readers get copies.
// A settings file may hold thousands of groups and every item of every definition is looked
// up: names are found through an index, never by walking the list.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vantrel {

// The name part of a definition: everything before the first colon (all of it without
// one), white space before the colon included.
std::string_view GroupNameOf(std::string_view definition);
// The items part: after the first colon and the white space that follows it; empty
// without a colon.
std::string_view GroupItemsOf(std::string_view definition);
// True for the names the Group Setup dialog allows: letters, digits, spaces and
// underscores, with at least one character that is not white space.
bool IsGroupName(std::string_view name);

// Where a definition begins after a leading list number ("12. Den: A6", as the group
// listing and the settings file number them): after the number when a definition, a group
// name and a colon, follows it; 0 otherwise. A definition holds one colon, so a group named
// like a list number ("G3: A1", "12: A1") keeps its name however often a line passes here.
size_t ListNumberBeforeDefinition(std::string_view text);

class GroupStore {
 public:
  // Inserts `text` (trailing white space removed) before the first entry that compares
  // greater, ignoring case. Duplicates are not looked for. 1, or 0 when memory ran out
  // (reported).
  int32_t AddGroup(std::string_view text);

  // The group whose name (without surrounding white space) begins `text` after its
  // leading white space, ignoring case, as a whole word: the text must end after the name
  // or go on with white space, ';' or ','. Of several, the longest name wins, then the
  // first in list order. True with `endPosition` after the name and the white space that
  // follows and `definitionOut` (when given) set to its items; false with `endPosition`
  // after the leading white space when none matches.
  bool LookUpGroup(std::string_view text, size_t& endPosition,
                   std::string* definitionOut = nullptr) const;
  // The same, returning the group's index (-1 when none matches); the index costs a walk
  // through the list.
  int32_t FindGroup(std::string_view text, size_t& endPosition,
                    std::string* definitionOut = nullptr) const;
  // The first group whose name equals `name`, ignoring case and surrounding white space;
  // -1 when there is none.
  int32_t FindGroupNamed(std::string_view name) const;
  // Removes the first group named `name` (as FindGroupNamed finds it); false when none is.
  bool RemoveGroupNamed(std::string_view name);

  void RemoveGroup(int32_t index);
  void ClearGroups();

  int32_t Count() const;
  // Definition texts in list order; Group(0) is the first.
  std::string Group(int32_t index) const;
  std::vector<std::string> Groups() const;

 private:
  struct ListOrder {
    bool operator()(const std::string& a, const std::string& b) const;
  };
  // A multiset keeps equal texts in their order of insertion.
  using List = std::multiset<std::string, ListOrder>;
  struct Match {
    List::const_iterator entry;
    size_t nameLength = 0;
  };
  std::optional<Match> LookUpLocked(std::string_view rest) const;
  // The group named at `start` of `text`, with `endPosition` and `definitionOut` set as
  // LookUpGroup and FindGroup tell them.
  std::optional<Match> MatchAtLocked(std::string_view text, size_t start, size_t& endPosition,
                                     std::string* definitionOut) const;
  // The first entry of the upper-cased name, or the list's end.
  List::const_iterator FirstNamedLocked(const std::string& upperName) const;
  int32_t IndexLocked(List::const_iterator entry) const;
  void EraseLocked(List::const_iterator entry);

  mutable std::mutex mutex_;  // guards everything below
  List groups_;
  // Upper-cased trimmed name -> the entries of that name, in list order.
  std::unordered_map<std::string, std::vector<List::const_iterator>> byName_;
  size_t longestName_ = 0;  // no name in the list is longer (it may be shorter)
};

}  // namespace vantrel
