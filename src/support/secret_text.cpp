/*
 * Cuts the text just after the first IDK or MQP that starts a token and appends a placeholder in
 * place of everything that followed.
 */
#include "support/secret_text.h"

#include "support/text.h"

namespace vantrel {

std::string HideSecrets(std::string_view text) {
  for (size_t at = 0; at + 3 <= text.size(); ++at) {
    // Case is ignored and nothing need follow the keyword, so "idkfoo" counts but "xIDK" does not.
    const bool tokenStart =
        at == 0 || IsSpace(text[at - 1]) || text[at - 1] == ';' || text[at - 1] == '"';
    if (tokenStart && StartsWithKeyword(text, at, "IDK")) {
      return std::string(text.substr(0, at + 3)) + "=(keystrokes not shown)";
    }
    if (tokenStart && StartsWithKeyword(text, at, "MQP")) {
      return std::string(text.substr(0, at + 3)) + "=(password not shown)";
    }
  }
  return std::string(text);
}

}  // namespace vantrel
