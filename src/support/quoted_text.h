// Reads one item from a command text: a double-quoted string, or a run of characters up to
// a delimiter. Used for quoted command texts and quoted file references.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vantrel {

// An opening double quote is required.
inline constexpr int32_t kQuoteRequired = 0x1;
// A backslash before a double quote keeps the quote inside a quoted text.
inline constexpr int32_t kQuoteBackslashEscape = 0x2;

// Reads the item at the start of `text` into `output`.
//  0  taken; endPosition is the offset in `text` after the item
//  1  nothing taken (empty text)
// -1  failed and reported: no opening quote where one is required, no closing quote, or
//     the item reached maxLength characters (output keeps maxLength - 1 of them)
// `delimiters` lists single characters that end an unquoted item; a character written
// twice in a row ("//") stands for that pair and matches only the same two characters.
int32_t ParseQuotedText(std::string_view text, size_t& endPosition, std::string& output,
                        std::string_view delimiters, size_t maxLength, int32_t flags);

}  // namespace vantrel
