/*
 * Parsing helpers over string_view positions: skipping white space, trimming, matching while
 * ignoring ASCII case, cutting UTF-8 text and reading integers. ReadInteger moves its position
 * only on success, so a caller can try another reading at the same spot.
 */
#include "support/text.h"

#include <limits>

namespace vantrel {

size_t SkipSpace(std::string_view text, size_t position) {
  while (position < text.size() && IsSpace(text[position]))
    ++position;
  return position;
}

std::string_view TrimRight(std::string_view text) {
  while (!text.empty() && IsSpace(text.back()))
    text.remove_suffix(1);
  return text;
}

std::string_view Trim(std::string_view text) {
  // SkipSpace stops at the size at most, so a text that is all white space becomes empty instead
  // of throwing.
  return TrimRight(text.substr(std::min(SkipSpace(text, 0), text.size())));
}

bool StartsWithKeyword(std::string_view text, size_t position, std::string_view keyword) {
  // Checking the position first keeps the unsigned subtraction from wrapping when the position
  // lies past the end.
  if (position > text.size() || text.size() - position < keyword.size()) return false;
  return EqualsIgnoringCase(text.substr(position, keyword.size()), keyword);
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CompareIgnoringCase(a, b) == 0;
}

int CompareIgnoringCase(std::string_view a, std::string_view b) {
  const size_t common = std::min(a.size(), b.size());
  for (size_t i = 0; i < common; ++i) {
    const auto left = static_cast<unsigned char>(ToUpper(a[i]));
    const auto right = static_cast<unsigned char>(ToUpper(b[i]));
    // Bytes compare as unsigned, so any byte above 127 sorts after every ASCII one.
    if (left != right) return left < right ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  // With a common prefix the shorter text comes first: "ab" before "abc".
  return a.size() < b.size() ? -1 : 1;
}

std::string ToUpperCopy(std::string_view text) {
  std::string upper(text);
  for (char& c : upper)
    c = ToUpper(c);
  return upper;
}

std::string_view Utf8Prefix(std::string_view text, size_t room) {
  if (text.size() <= room) return text;
  // Room is below the size here, so text[cut] exists: for "aé" (61 C3 A9) and room 2, byte A9
  // continues a character, so the cut backs up to 1 and gives "a".
  size_t cut = room;
  // The byte after the cut must start a character, not continue one.
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
    --cut;
  return text.substr(0, cut);
}

bool SkipOptionalEquals(std::string_view text, size_t& position) {
  position = SkipSpace(text, position);
  if (position < text.size() && text[position] == '=') {
    position = SkipSpace(text, position + 1);
    return true;
  }
  return false;
}

bool AtEndSemicolonOrSpace(std::string_view text, size_t position) {
  return position >= text.size() || text[position] == ';' || IsSpace(text[position]);
}

bool ReadInteger(std::string_view text, size_t& position, int32_t& value, int base) {
  size_t at = SkipSpace(text, position);
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
    negative = text[at] == '-';
    ++at;
  }
  if (base != 0) {
    base = 10;
  } else if (at < text.size() && text[at] == '0') {
    base = 8;
    // "0x" counts as hex only when a hex digit follows; otherwise the 0 reads as octal and reading
    // stops before the x.
    const bool hexPrefix = at + 2 < text.size() && ToUpper(text[at + 1]) == 'X';
    if (hexPrefix &&
        (IsDigit(text[at + 2]) || (ToUpper(text[at + 2]) >= 'A' && ToUpper(text[at + 2]) <= 'F'))) {
      base = 16;
      at += 2;
    }
  } else {
    base = 10;
  }
  auto digitValue = [base](char c) -> int {
    int digit = 99;
    if (IsDigit(c))
      digit = c - '0';
    else if (ToUpper(c) >= 'A' && ToUpper(c) <= 'F')
      digit = ToUpper(c) - 'A' + 10;
    return digit < base ? digit : -1;
  };
  const size_t digitsStart = at;
  int64_t magnitude = 0;
  // Capping at 2^31 keeps the product from overflowing and lets -2147483648 through exactly;
  // larger positive values clamp to 2147483647.
  constexpr int64_t kLimit = static_cast<int64_t>(std::numeric_limits<int32_t>::max()) + 1;
  while (at < text.size() && digitValue(text[at]) >= 0) {
    magnitude = std::min<int64_t>(magnitude * base + digitValue(text[at]), kLimit);
    ++at;
  }
  // With no digits, the position and the value stay untouched, so a lone sign also fails.
  if (at == digitsStart) return false;
  int64_t signedValue = negative ? -magnitude : magnitude;
  if (signedValue > std::numeric_limits<int32_t>::max()) {
    signedValue = std::numeric_limits<int32_t>::max();
  }
  value = static_cast<int32_t>(signedValue);
  position = at;
  return true;
}

}  // namespace vantrel
