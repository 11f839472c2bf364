// Tag labels: a line whose first non-blank character is ":" followed by a letter or an
// underscore carries a label, ":name", that line references can name in any case.
#pragma once

#include <cstddef>
#include <string_view>

namespace vantrel {

inline bool IsTagNameStart(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
inline bool IsTagNameChar(char c) {
  return IsTagNameStart(c) || (c >= '0' && c <= '9');
}

// Characters to skip to pass leading white space, a label, the white space after it and a
// ";" with its white space; without a label only the leading white space. 0 for "".
size_t TagLabelLength(std::string_view text);

// The name a tag search finds on this line (the label, when the character after it is
// the end of the line, "+", "-", ";", ":" or white space), or "" when none. The line is
// taken up to its first line feed or NUL.
std::string_view SearchableTagName(std::string_view line);

}  // namespace vantrel
