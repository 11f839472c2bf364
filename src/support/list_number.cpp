#include "support/list_number.h"

#include "support/text.h"

namespace vantrel {

size_t StripListNumber(std::string_view line) {
  if (line.empty()) return 0;
  size_t position = 0;
  const char first = line[0];
  if (first == 'T' || first == 'M' || first == 'G') ++position;
  const size_t digits = position;
  while (position < line.size() && IsDigit(line[position]))
    ++position;
  // A listing always numbers its lines: "G: A1" is the group G, not a list number.
  if (position == digits) return 0;
  if (position < line.size() && (line[position] == ':' || line[position] == '.')) {
    return position + 1;
  }
  return 0;
}

}  // namespace vantrel
