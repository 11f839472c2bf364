/*
 * Checks the line layout ComposeAboutText builds from a given identity, and that every field of
 * the default identity appears both in the settings file's header and in the About text.
 */
#include "app/about_text.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

TEST(AboutTextTest, EveryFieldOnItsOwnLine) {
  const ProductIdentity identity{"Vantrel", "Vantrel Stand Alone Control", "1.2.3", "Dec 12 2026",
                                 "A. Writer"};
  EXPECT_EQ(ComposeAboutText(identity, "a@b.example", "https://b.example"),
            "*** Program Information ***\n"
            "\n"
            "Program Description: Vantrel Stand Alone Control\n"
            "Program Name: Vantrel\n"
            "Program Version: 1.2.3\n"
            "Program Date: Dec 12 2026\n"
            "Author: A. Writer\n"
            "Email: a@b.example\n"
            "WEB Site: https://b.example");
}

// The About box and the settings file's header line show the same product.
TEST(AboutTextTest, DefaultsAreTheSettingsFileHeaderValues) {
  const ProductIdentity identity = DefaultProductIdentity();
  // The header is built from the identity alone; the path names no existing file.
  const std::string header =
      SettingsFile("/nonexistent/Vantrel.ini", identity).ComposeControlFile();
  const std::string about = ComposeAboutText();
  for (const std::string& value : {identity.description, identity.programName, identity.version,
                                   identity.buildDate, identity.author}) {
    EXPECT_NE(header.find(value), std::string::npos) << value;
    // Searching for ": value\n" requires each value to end its own labelled line in the About
    // text, not merely to appear somewhere in it.
    EXPECT_NE(about.find(": " + value + "\n"), std::string::npos) << value;
  }
  EXPECT_NE(about.find("\nWEB Site: https://vantrel.example"), std::string::npos) << about;
}

}  // namespace
}  // namespace vantrel
