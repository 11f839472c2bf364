#include "cm17a/x10_command_sections.h"

#include <array>
#include <cstdio>
#include <vector>

#include "cm17a/x10_codes.h"
#include "support/text.h"

namespace vantrel {

X10CommandSections::X10CommandSections(X10CommandLanguage& language) : language_(language) {}

CommandHandler X10CommandSections::Cm17aSectionReader() {
  return [this](const std::string& line, size_t position, size_t& newPosition) {
    return ParseCM17ASection(line, position, newPosition);
  };
}

CommandHandler X10CommandSections::GroupsSectionReader() {
  return [this](const std::string& line, size_t position, size_t& newPosition) {
    return ParseGroupsSection(line, position, newPosition);
  };
}

void X10CommandSections::WriteCM17ASections(std::ostream& out) {
  Cm17aController& controller = language_.Controller();
  out << "[CM17A]\n";
  out << "HD=" << LetterOfHouseCode(controller.defaultHouseCode) << "\n";
  out << "DB=" << static_cast<int>(controller.dimBrightDefault) << "\n";
  out << "\n";
  out << "[GROUPS]\n";
  // Each group is written as it parses now, so a reference to a deleted group ends its
  // items there. Parsing only: saving the settings never sends anything.
  const std::vector<std::string> groups = language_.Groups().Groups();
  X10CommandRecord& record = language_.Record();
  int written = 0;
  for (const std::string& group : groups) {
    size_t end = 0;
    if (language_.ParseGroupDefinition(false, record, group, end, GroupTextUse::kParseOnly) != 0 ||
        !record.hasName) {
      continue;
    }
    std::array<char, 16> number{};
    std::snprintf(number.data(), number.size(), " %3d. ", ++written);
    out << number.data() << record.text << "\n";
  }
  out << "\n";
}

int32_t X10CommandSections::ParseCM17ASection(const std::string& line, size_t position,
                                              size_t& newPosition) {
  size_t at = SkipSpace(line, position);
  newPosition = position;
  if (at < line.size() && line[at] == '[') {
    cm17aSection_ = Cm17aSection::kNone;
    static constexpr std::array<std::pair<std::string_view, Cm17aSection>, 3> kHeaders = {
        {{"[CM17A]", Cm17aSection::kCm17a},
         {"[TIMERS]", Cm17aSection::kTimers},
         {"[MACROS]", Cm17aSection::kMacros}}};
    for (const auto& [header, section] : kHeaders) {
      if (StartsWithKeyword(line, at, header)) {
        cm17aSection_ = section;
        newPosition = SkipSpace(line, at + header.size());
        break;
      }
    }
    return 0;
  }
  switch (cm17aSection_) {
    case Cm17aSection::kNone:
      return 0;
    case Cm17aSection::kTimers:
    case Cm17aSection::kMacros:
      newPosition = line.size();
      return 0;
    case Cm17aSection::kCm17a:
      return language_.ParseCM17ACommand(line, at, newPosition) < 0 ? -1 : 0;
  }
  return 0;
}

int32_t X10CommandSections::ParseGroupsSection(const std::string& line, size_t position,
                                               size_t& newPosition) {
  size_t at = SkipSpace(line, position);
  newPosition = position;
  if (at < line.size() && line[at] == '[') {
    if (std::string_view(line).substr(at) == "[]") definedThisReading_.clear();
    inGroups_ = StartsWithKeyword(line, at, "[GROUPS]");
    if (inGroups_) newPosition = SkipSpace(line, at + 8);
    return 0;
  }
  if (!inGroups_ || at >= line.size()) return 0;
  const std::string_view rest = std::string_view(line).substr(at);
  // The settings reader has stepped over the line's list number already; a group named
  // like one ("G: A1", "12: A1") is not stripped a second time.
  const size_t number = ListNumberBeforeDefinition(rest);
  const std::string_view definition = rest.substr(number);
  // Only "Name: items" defines a group, as in a command text; other text is left for the
  // settings reader to report.
  if (definition.find(':') == std::string_view::npos || !IsGroupName(GroupNameOf(definition)))
    return 0;
  size_t end = 0;
  X10CommandRecord& record = language_.Record();
  const int32_t result = language_.ParseGroupDefinition(true, record, definition, end);
  newPosition = at + number + end;
  const std::string name = ToUpperCopy(Trim(GroupNameOf(definition)));
  if (result != 0) {
    GroupStore& groups = language_.Groups();
    if (definedThisReading_.count(name) == 0) groups.RemoveGroupNamed(name);
    return -1;
  }
  if (!record.hasName) return 0;
  definedThisReading_.insert(name);
  return language_.Groups().AddGroup(record.text) == 0 ? -1 : 0;
}

}  // namespace vantrel

namespace vantrel {

int32_t X10CommandSections::RefuseGroupsOverTwoHouses() {
  // Taking a group away only shortens the groups that name it: one look at each is enough.
  GroupStore& groups = language_.Groups();
  X10CommandRecord& record = language_.Record();
  int32_t result = 0;
  for (const std::string& group : groups.Groups()) {
    size_t end = 0;
    if (language_.ParseGroupDefinition(false, record, group, end, GroupTextUse::kCheck) == 0)
      continue;
    groups.RemoveGroupNamed(GroupNameOf(group));
    result = -1;
  }
  return result;
}

}  // namespace vantrel
