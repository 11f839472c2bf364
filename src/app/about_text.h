// The About box's text. It shows the same product values as the settings file's header
// line (ProductIdentity), plus a contact address and a web site.
#pragma once

#include <string>
#include <string_view>

#include "app/settings_file.h"

namespace vantrel {

inline constexpr std::string_view kAboutCaption = "About Vantrel";
// Placeholders under the reserved .example domain until the project has an address and a
// site of its own; the web-site menu item opens kWebSite.
inline constexpr std::string_view kAuthorEmail = "developers@vantrel.example";
inline constexpr std::string_view kWebSite = "https://vantrel.example";

// "*** Program Information ***", an empty line, then one line each for the description,
// name, version, date, author, e-mail and web site. Lines end in "\n" (no end after the
// last), like the display text that begins with it.
std::string ComposeAboutText(const ProductIdentity& identity = DefaultProductIdentity(),
                             std::string_view email = kAuthorEmail,
                             std::string_view webSite = kWebSite);

}  // namespace vantrel
