/*
 * Builds the help text from the generated pieces and finds topics in it by their marker lines.
 * ComposeHelpText joins the title and pieces; SplitHelpLines cuts the result at line feeds;
 * FindHelpTopics and HelpTopicText recognise markers only through MarkerName. PrintHelpTopic runs
 * this whole chain for the command line, composing the text anew on each call.
 */
#include "app/help_text.h"

#include "app/settings_file.h"
#include "support/text.h"

namespace vantrel {
namespace {

constexpr std::string_view kMarkerIndent = "        ";
constexpr std::string_view kMarkerOpen = "*** ";
constexpr std::string_view kMarkerClose = " ***";

// The topic name of a marker line, or nothing for any other line.
std::optional<std::string_view> MarkerName(std::string_view line) {
  if (!line.starts_with(kMarkerIndent)) return std::nullopt;
  line.remove_prefix(kMarkerIndent.size());
  if (!line.starts_with(kMarkerOpen) || !line.ends_with(kMarkerClose)) return std::nullopt;
  // "*** ***" both starts with the opening and ends with the closing, overlapping; its 7
  // characters are not more than 8, so it is refused as having no name.
  if (line.size() <= kMarkerOpen.size() + kMarkerClose.size()) return std::nullopt;
  return line.substr(kMarkerOpen.size(), line.size() - kMarkerOpen.size() - kMarkerClose.size());
}

}  // namespace

std::string HelpTopicMarker(std::string_view name) {
  return std::string(kMarkerOpen) + std::string(name) + std::string(kMarkerClose);
}

std::string ComposeHelpText() {
  const ProductIdentity identity = DefaultProductIdentity();
  std::string text =
      identity.programName + " - " + identity.description + " " + identity.version + "\n\n\n";
  for (const HelpPiece& piece : HelpPieces()) {
    text += piece.text;
    // A piece without a final line feed gets one, so the two empty lines always follow a complete
    // line.
    if (!text.ends_with('\n')) text += '\n';
    text += "\n\n";
  }
  return text;
}

std::vector<std::string> SplitHelpLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  // A final line feed yields no trailing empty line, "a\n\nb" gives "a", "" and "b", and empty
  // text gives no lines.
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      lines.emplace_back(text.substr(start));
      break;
    }
    lines.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

std::vector<HelpTopic> FindHelpTopics(const std::vector<std::string>& lines) {
  std::vector<HelpTopic> topics;
  for (size_t index = 0; index < lines.size(); ++index) {
    if (const std::optional<std::string_view> name = MarkerName(lines[index]))
      topics.push_back({std::string(*name), index});
  }
  return topics;
}

std::optional<std::string> HelpTopicText(const std::vector<std::string>& lines,
                                         std::string_view name) {
  const std::vector<HelpTopic> topics = FindHelpTopics(lines);
  for (size_t index = 0; index < topics.size(); ++index) {
    if (!EqualsIgnoringCase(topics[index].name, name)) continue;
    // A topic ends at the next marker, or at the last line for the last topic.
    size_t end = index + 1 < topics.size() ? topics[index + 1].line : lines.size();
    // Trailing lines that are empty after Trim are dropped, but never the marker line itself.
    while (end > topics[index].line + 1 && Trim(lines[end - 1]).empty())
      --end;
    std::string text;
    for (size_t line = topics[index].line; line < end; ++line)
      text += lines[line] + "\n";
    return text;
  }
  return std::nullopt;
}

int PrintHelpTopic(std::string_view name, std::ostream& out, std::ostream& errors) {
  const std::vector<std::string> lines = SplitHelpLines(ComposeHelpText());
  if (!name.empty()) {
    if (const std::optional<std::string> text = HelpTopicText(lines, name)) {
      out << *text;
      return 0;
    }
    errors << "vantrel: no help topic \"" << name << "\"\n";
  }
  // After an unknown name the list follows the message on errors; for an empty name it goes to
  // out.
  std::ostream& list = name.empty() ? out : errors;
  list << "Help topics (vantrel --help-topic \"<topic>\" prints one):\n";
  for (const HelpTopic& topic : FindHelpTopics(lines))
    list << "  " << topic.name << "\n";
  return name.empty() ? 0 : 1;
}

int32_t FindFirstLineHolding(const std::vector<std::string>& lines, std::string_view text) {
  if (text.empty()) return -1;
  for (size_t index = 0; index < lines.size(); ++index) {
    // Plain find, so case must match, unlike the topic lookup by name.
    if (lines[index].find(text) != std::string::npos) return static_cast<int32_t>(index);
  }
  return -1;
}

}  // namespace vantrel
