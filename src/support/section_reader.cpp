/*
 * Wraps a command handler so that it sees only the text within a section opened by one of its own
 * headers.
 */
#include "support/section_reader.h"

#include "support/text.h"

namespace vantrel {

SectionReader::SectionReader(std::initializer_list<const char*> headers, CommandHandler handler)
    : headers_(headers.begin(), headers.end()), handler_(std::move(handler)) {}

int32_t SectionReader::operator()(const std::string& line, size_t position, size_t& newPosition) {
  newPosition = position;
  const size_t start = SkipSpace(line, position);
  if (start < line.size() && line[start] == '[') {
    // Any '[' ends the section first, so another section's header turns this one off.
    active_ = false;
    for (const std::string& header : headers_) {
      if (StartsWithKeyword(line, start, header)) {
        active_ = true;
        newPosition = SkipSpace(line, start + header.size());
        return 0;
      }
    }
    return 0;
  }
  if (!active_ || !handler_) return 0;
  // Any negative result from the handler collapses to -1.
  return handler_(line, position, newPosition) < 0 ? -1 : 0;
}

}  // namespace vantrel
