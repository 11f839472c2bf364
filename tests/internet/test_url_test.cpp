/*
 * Tests ParseTestUrl. It accepts http and https URLs only, lowercases the scheme but keeps the
 * host's case, and drops user info and the brackets around IPv6 hosts. The port comes from the
 * authority, or else from the scheme's default of 80 or 443.
 */
#include "internet/test_url.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

TEST(TestUrlTest, HostAndPortComeFromTheAuthority) {
  struct Case {
    const char* url;
    const char* scheme;
    const char* host;
    uint16_t port;
  };
  const Case cases[] = {
      {"http://127.0.0.1:8080/index.html", "http", "127.0.0.1", 8080},
      {"HTTPS://Example.Test", "https", "Example.Test", 443},
      {"http://example.test?q=1", "http", "example.test", 80},
      {"http://user:pw@gateway.invalid:8443/x#y", "http", "gateway.invalid", 8443},
      {"https://[::1]:9/", "https", "::1", 9},
      {"https://[fd00::2]/", "https", "fd00::2", 443},
      {"http://my_host-1.test:65535", "http", "my_host-1.test", 65535},
  };
  for (const Case& c : cases) {
    const std::optional<TestUrl> url = ParseTestUrl(c.url);
    ASSERT_TRUE(url) << c.url;
    EXPECT_EQ(url->scheme, c.scheme) << c.url;
    EXPECT_EQ(url->host, c.host) << c.url;
    EXPECT_EQ(url->port, c.port) << c.url;
  }
}

// Refused: port 0 or above 65535, an empty host or port, non-digit ports, spaces, percent signs
// and broken brackets.
TEST(TestUrlTest, TextThatIsNotAnHttpUrlIsRefused) {
  for (const char* text :
       {"", "www.example.test", "ftp://example.test/", "http:/example.test", "http://",
        "http:///path", "http://:80/", "http://host:/", "http://host:0/", "http://host:65536/",
        "http://host:8x/", "http://ho st/", "http://host%41/", "https://[::1/", "https://[::1]x/",
        "https://[zz::1]/", "not a url", "mailto:someone@example.test"}) {
    EXPECT_FALSE(ParseTestUrl(text)) << text;
  }
}

}  // namespace
}  // namespace vantrel
