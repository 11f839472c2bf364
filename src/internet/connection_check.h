// The forced connection check made before a URL test: can the first test URL's server be
// reached at all? It runs on the caller's thread and must give up after a few seconds.
#pragma once

#include <string>

namespace vantrel {

class ConnectionCheck {
 public:
  virtual ~ConnectionCheck() = default;
  // True when a connection to the host and port of `url` could be made.
  virtual bool CheckConnection(const std::string& url) = 0;
};

}  // namespace vantrel
