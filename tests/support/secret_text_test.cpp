/*
 * Checks that HideSecrets hides what follows an IDK or MQP keyword, in any case and after '=' or a
 * space. The placeholder replaces the rest of the record, even past a ';'.
 */
#include "support/secret_text.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

// The keyword keeps its case and is always followed by '=' in the result. Letters inside a longer
// word (KIDKEY, AMQP) are not a keyword, and other keywords before the secret are kept.
TEST(HideSecretsTest, KeystrokesNeverLeaveInARecord) {
  struct Case {
    const char* text;
    const char* shown;
  } cases[] = {
      {"IDK=admin secret reboot", "IDK=(keystrokes not shown)"},
      {"A1 ON; idk \"pass word\"", "A1 ON; idk=(keystrokes not shown)"},
      {"Invalid command: \"IDK=x\"", "Invalid command: \"IDK=(keystrokes not shown)"},
      {"FileText: IDP=/usr/bin/telnet", "FileText: IDP=/usr/bin/telnet"},
      {"KIDKEY: A1", "KIDKEY: A1"},  // not a keyword where it stands
      {"MQP=s3cret; MQ=mqtt://h", "MQP=(password not shown)"},
      {"Invalid command: \"mqp pass word\"", "Invalid command: \"mqp=(password not shown)"},
      {"MQU=bob MQP=x", "MQU=bob MQP=(password not shown)"},
      {"AMQP: A1", "AMQP: A1"},
      {"", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(HideSecrets(c.text), c.shown) << c.text;
}

}  // namespace
}  // namespace vantrel
