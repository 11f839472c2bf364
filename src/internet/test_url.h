// What the monitor accepts as a test URL: an http or https address with a host. The
// connection check and the HTTP probe both use this, so a URL means the same to both.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

struct TestUrl {
  std::string scheme;  // "http" or "https", lower case
  std::string host;    // without the brackets of an IPv6 address
  uint16_t port = 0;   // the URL's port, else 80 or 443
};

// scheme "://" [userinfo "@"] host [":" port] ( end | "/" | "?" | "#" ) ...
// The scheme is http or https in any case; host is a name (letters, digits, "-", ".", "_",
// bytes above 127) or a bracketed IPv6 address; port is 1-65535. Nothing else is a URL.
std::optional<TestUrl> ParseTestUrl(std::string_view url);

}  // namespace vantrel
