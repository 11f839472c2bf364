/*
 * Builds the About box's text: a fixed heading and an empty line, then one labelled line per
 * product value, then the e-mail and web-site lines, with no newline after the last.
 */
#include "app/about_text.h"

namespace vantrel {

std::string ComposeAboutText(const ProductIdentity& identity, std::string_view email,
                             std::string_view webSite) {
  std::string text = "*** Program Information ***\n\n";
  text += "Program Description: " + identity.description + '\n';
  text += "Program Name: " + identity.programName + '\n';
  text += "Program Version: " + identity.version + '\n';
  text += "Program Date: " + identity.buildDate + '\n';
  text += "Author: " + identity.author + '\n';
  // The two string_view values are appended on their own, because std::string has no operator+
  // that takes a string_view.
  text += "Email: ";
  text += email;
  text += "\nWEB Site: ";
  text += webSite;
  return text;
}

}  // namespace vantrel
