// Where the "//" comment of a command line begins. The line's URLs keep their own "//":
// "EU2=http://example.com/path//x // the second site" loses only " // the second site".
#pragma once

#include <string_view>

namespace vantrel {

// Characters that end an unquoted URL: white space, a double quote, ';' and ','.
inline constexpr std::string_view kUrlDelimiters = " \";,\t\n\v\f\r";

// The position of the "//" that starts the comment of `line`, npos when it has none. A URL
// (a scheme such as "http:" followed by "//") runs to the next URL delimiter, or to the
// closing quote when a double quote stands right before it; no "//" inside it starts a
// comment.
size_t FindLineComment(std::string_view line);

}  // namespace vantrel
