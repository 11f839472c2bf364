// The reset keystrokes (IDK) may hold a password. Texts that leave the program's memory
// for a record (error log, tracking file, standard error) pass through HideSecrets.
#pragma once

#include <string>
#include <string_view>

namespace vantrel {

// The text with the value of every IDK command replaced by "(keystrokes not shown)". IDK
// takes the rest of its line, so everything after the keyword goes. A keyword counts at
// the start of the text or after white space, ';' or a double quote.
std::string HideSecrets(std::string_view text);

}  // namespace vantrel
