// Any bytes as an MQ= broker URL: an address it takes has a host and a port in range and
// reads back the same from the URL the settings file writes; a refusal never repeats a
// user name or password given inside the URL.
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/mqtt_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vantrel;
  const std::string url(reinterpret_cast<const char*>(data), size);
  std::string error;
  const std::optional<BrokerAddress> address = ParseBrokerUrl(url, error);
  if (!address) {
    if (error.empty()) __builtin_trap();
    const size_t scheme = url.find("://");
    const size_t at = url.find('@', scheme == std::string::npos ? 0 : scheme + 3);
    if (scheme != std::string::npos && at != std::string::npos) {
      // As an echo of the URL would show it: from the scheme's "://" to the '@'.
      const std::string userPart = url.substr(scheme, at + 1 - scheme);
      if (error.find(userPart) != std::string::npos) __builtin_trap();
    }
    return 0;
  }
  if (address->host.empty() || address->port < 1 || address->port > 65535) __builtin_trap();
  std::string error2;
  const std::optional<BrokerAddress> again = ParseBrokerUrl(BrokerUrl(*address), error2);
  if (!again || !(*again == *address)) __builtin_trap();
  return 0;
}
