#include "support/quoted_text.h"

#include <algorithm>

#include "support/error_record.h"

namespace vantrel {
namespace {

// Length of the delimiter that begins at text[position] (1, or 2 for a pair), 0 if none.
size_t DelimiterAt(std::string_view text, size_t position, std::string_view delimiters) {
  for (size_t d = 0; d < delimiters.size();) {
    const char c = delimiters[d];
    const bool pair = d + 1 < delimiters.size() && delimiters[d + 1] == c;
    if (pair) {
      if (text[position] == c && position + 1 < text.size() && text[position + 1] == c) return 2;
      d += 2;
    } else {
      if (text[position] == c) return 1;
      ++d;
    }
  }
  return 0;
}

// The reports quote the text, which may be long: ReportError cuts the message to the
// record's room instead of dropping it, so the user always sees why it failed.
void ReportLengthExceeded(size_t maxLength) {
  ReportError(ErrorCategory::None, "String Length Exceeded: %d Max", static_cast<int>(maxLength));
}

}  // namespace

int32_t ParseQuotedText(std::string_view text, size_t& endPosition, std::string& output,
                        std::string_view delimiters, size_t maxLength, int32_t flags) {
  output.clear();
  endPosition = 0;
  const bool quoted = !text.empty() && text[0] == '"';
  if ((flags & kQuoteRequired) != 0 && !quoted) {
    ReportError(ErrorCategory::None, "Missing opening \" for: %s", std::string(text).c_str());
    return -1;
  }

  size_t position = 0;
  if (quoted) {
    position = 1;
    while (position < text.size() && output.size() < maxLength) {
      const char c = text[position];
      if (c == '"' && !((flags & kQuoteBackslashEscape) != 0 && text[position - 1] == '\\')) break;
      output.push_back(c);
      ++position;
    }
    if (position >= text.size() || text[position] != '"') {
      ReportError(ErrorCategory::None, "Missing Ending \" for: %s", std::string(text).c_str());
      if (output.size() >= maxLength) output.resize(maxLength > 0 ? maxLength - 1 : 0);
      endPosition = position;
      return -1;
    }
    endPosition = position + 1;
  } else {
    while (position < text.size() && output.size() < maxLength) {
      if (DelimiterAt(text, position, delimiters) != 0) {
        ++position;  // after the delimiter's first character
        break;
      }
      output.push_back(text[position]);
      ++position;
    }
    endPosition = position;
  }

  if (output.size() >= maxLength) {
    output.resize(maxLength > 0 ? maxLength - 1 : 0);
    ReportLengthExceeded(maxLength);
    return -1;
  }
  return endPosition > 0 ? 0 : 1;
}

}  // namespace vantrel
