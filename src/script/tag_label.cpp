/*
 * Finds the ":name" tag labels at the start of script lines. TagLabelLength tells the line reader
 * how much to skip to reach the command text, and SearchableTagName gives the line index the name
 * to record.
 */
#include "script/tag_label.h"

#include "support/text.h"

namespace vantrel {

size_t TagLabelLength(std::string_view text) {
  size_t position = SkipSpace(text, 0);
  // A ":" not followed by a letter or underscore is no label, and only the leading white space is
  // skipped. For example, in "  :top; cmd" the label is skipped up to "cmd", giving 8.
  if (position + 1 >= text.size() || text[position] != ':' || !IsTagNameStart(text[position + 1]))
    return position;
  ++position;
  while (position < text.size() && IsTagNameChar(text[position]))
    ++position;
  position = SkipSpace(text, position);
  if (position < text.size() && text[position] == ';') position = SkipSpace(text, position + 1);
  return position;
}

std::string_view SearchableTagName(std::string_view line) {
  line = line.substr(0, line.find_first_of(std::string_view("\n\0", 2)));
  const size_t start = SkipSpace(line, 0);
  if (start + 1 >= line.size() || line[start] != ':' || !IsTagNameStart(line[start + 1])) return {};
  size_t end = start + 1;
  while (end < line.size() && IsTagNameChar(line[end]))
    ++end;
  if (end < line.size()) {
    const char next = line[end];
    // A name running into another character, such as ":a.b", is not searchable.
    if (!(next == '+' || next == '-' || next == ';' || next == ':' || IsSpace(next))) return {};
  }
  return line.substr(start + 1, end - start - 1);
}

}  // namespace vantrel
