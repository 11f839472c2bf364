/*
 * Finds a line's "//" comment by checking each "//" in turn and skipping to the end of a URL when
 * a scheme stands before it; a URL ends at a closing quote or the next delimiter.
 */
#include "support/line_comment.h"

#include "support/text.h"

namespace vantrel {
namespace {

bool IsSchemeCharacter(char c) {
  return IsLetter(c) || IsDigit(c) || c == '+' || c == '-' || c == '.';
}

// Where the URL whose "//" is at `slashes` ends, or npos when no URL's scheme stands
// right before it.
size_t UrlEnd(std::string_view line, size_t slashes) {
  if (slashes == 0 || line[slashes - 1] != ':') return std::string_view::npos;
  size_t scheme = slashes - 1;
  while (scheme > 0 && IsSchemeCharacter(line[scheme - 1]))
    --scheme;
  if (scheme == slashes - 1 || !IsLetter(line[scheme])) return std::string_view::npos;
  if (scheme > 0 && line[scheme - 1] == '"') {
    const size_t closing = line.find('"', slashes + 2);
    // Without a closing quote the URL ends at the next delimiter instead.
    if (closing != std::string_view::npos) return closing;
  }
  const size_t end = line.find_first_of(kUrlDelimiters, slashes + 2);
  return end == std::string_view::npos ? line.size() : end;
}

}  // namespace

size_t FindLineComment(std::string_view line) {
  for (size_t at = line.find("//"); at != std::string_view::npos; at = line.find("//", at)) {
    const size_t urlEnd = UrlEnd(line, at);
    if (urlEnd == std::string_view::npos) return at;
    at = urlEnd;
  }
  return std::string_view::npos;
}

}  // namespace vantrel
