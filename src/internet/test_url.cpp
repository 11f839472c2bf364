/*
 * Parses a test URL by hand. The scheme sets the default port, and the authority runs to the first
 * '/', '?' or '#'. Any userinfo up to its last '@' is dropped, then the host and optional port are
 * checked byte by byte. Any deviation returns nullopt rather than a partial result.
 */
#include "internet/test_url.h"

#include "support/text.h"

namespace vantrel {
namespace {

bool IsNameByte(char c) {
  return IsLetter(c) || IsDigit(c) || c == '-' || c == '.' || c == '_' ||
         static_cast<unsigned char>(c) > 127;
}

bool IsAddressByte(char c) {
  // Hex digits, ':' and '.' only; the shape of the address itself is not checked.
  return IsDigit(c) || (ToUpper(c) >= 'A' && ToUpper(c) <= 'F') || c == ':' || c == '.';
}

}  // namespace

std::optional<TestUrl> ParseTestUrl(std::string_view url) {
  TestUrl parsed;
  size_t at = 0;
  if (StartsWithKeyword(url, 0, "http://")) {
    parsed.scheme = "http";
    parsed.port = 80;
    at = 7;
  } else if (StartsWithKeyword(url, 0, "https://")) {
    parsed.scheme = "https";
    parsed.port = 443;
    at = 8;
  } else {
    return std::nullopt;
  }

  const size_t authorityEnd = url.find_first_of("/?#", at);
  std::string_view authority = url.substr(
      at, authorityEnd == std::string_view::npos ? std::string_view::npos : authorityEnd - at);
  // rfind, so an '@' inside the userinfo stays with it: "a@b@host" leaves "host".
  const size_t userEnd = authority.rfind('@');
  if (userEnd != std::string_view::npos) authority.remove_prefix(userEnd + 1);

  std::string_view portText;
  if (!authority.empty() && authority.front() == '[') {
    const size_t close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    // The bytes between the brackets; "[]" gives an empty host, refused below.
    parsed.host = std::string(authority.substr(1, close - 1));
    for (char c : parsed.host) {
      if (!IsAddressByte(c)) return std::nullopt;
    }
    std::string_view rest = authority.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return std::nullopt;
      portText = rest.substr(1);
      if (portText.empty()) return std::nullopt;
    }
  } else {
    const size_t colon = authority.find(':');
    parsed.host = std::string(authority.substr(0, colon));
    for (char c : parsed.host) {
      if (!IsNameByte(c)) return std::nullopt;
    }
    if (colon != std::string_view::npos) {
      portText = authority.substr(colon + 1);
      // A ':' with no digits after it is refused, not read as the default port.
      if (portText.empty()) return std::nullopt;
    }
  }
  if (parsed.host.empty()) return std::nullopt;

  if (!portText.empty()) {
    // Six or more digits are refused before summing, so `port` cannot overflow; "99999" still
    // reaches the range check and fails.
    if (portText.size() > 5) return std::nullopt;
    int32_t port = 0;
    for (char c : portText) {
      if (!IsDigit(c)) return std::nullopt;
      port = port * 10 + (c - '0');
    }
    if (port < 1 || port > 65535) return std::nullopt;
    parsed.port = static_cast<uint16_t>(port);
  }
  return parsed;
}

}  // namespace vantrel
