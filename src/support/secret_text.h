// The reset keystrokes (IDK) may hold a password, and MQP is the MQTT broker's. Texts that
// leave the program's memory for a record (error log, tracking file, standard error, an
// MQTT result) pass through HideSecrets.
#pragma once

#include <string>
#include <string_view>

namespace vantrel {

// The text with the value of the first IDK command replaced by "(keystrokes not shown)",
// or of MQP by "(password not shown)". Both take the rest of their line, so everything
// after the keyword goes. A keyword counts at the start of the text or after white space,
// ';' or a double quote.
std::string HideSecrets(std::string_view text);

}  // namespace vantrel
