// Small text helpers shared by the command parsers. Character classes are ASCII only: no
// byte above 127 is white space, a letter or a digit.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vantrel {

inline bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
inline bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}
inline bool IsLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
inline char ToUpper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}

// Position of the first non-white character at or after `position`.
size_t SkipSpace(std::string_view text, size_t position);
std::string_view TrimRight(std::string_view text);
std::string_view Trim(std::string_view text);

// True when `text` at `position` begins with `keyword`, ignoring case. No delimiter is
// required after the keyword.
bool StartsWithKeyword(std::string_view text, size_t position, std::string_view keyword);
bool EqualsIgnoringCase(std::string_view a, std::string_view b);
// <0, 0, >0 like strcasecmp, ASCII only.
int CompareIgnoringCase(std::string_view a, std::string_view b);
std::string ToUpperCopy(std::string_view text);
// The longest start of `text` of at most `room` bytes that does not end inside a UTF-8
// sequence.
std::string_view Utf8Prefix(std::string_view text, size_t room);

// Reads an integer the way strtol(..., base) does for base 0 (white space, sign, 0x hex,
// leading-0 octal) or 10, clamped to 32 bits. Returns false when no digits were read;
// `position` then stays where it was.
bool ReadInteger(std::string_view text, size_t& position, int32_t& value, int base = 0);

// White space, an optional '=' and white space. True when there was an '='.
bool SkipOptionalEquals(std::string_view text, size_t& position);

// The end of the text, a ';' or white space at `position`: where a keyword without a value
// ends.
bool AtEndSemicolonOrSpace(std::string_view text, size_t position);

}  // namespace vantrel
