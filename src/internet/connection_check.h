// The forced connection check made before a URL test: can the first test URL's server be
// reached at all? It may take seconds (a gateway that drops packets is only given up after
// a timeout), so it runs elsewhere and reports when it is done: the tick that starts it
// never waits on the network.
#pragma once

#include <functional>
#include <string>

namespace vantrel {

class ConnectionCheck {
 public:
  // The outcome: true when a connection to the URL's host and port could be made.
  using Done = std::function<void(bool reached)>;

  virtual ~ConnectionCheck() = default;
  // Starts checking `url` and returns without waiting for the network. `done` is called
  // once with the outcome, on any thread, possibly before StartCheck returns. A check that
  // is still running is cancelled first: its `done` is never called.
  virtual void StartCheck(const std::string& url, Done done) = 0;
  // Cancels a running check. Once this returns, the `done` of every earlier start has
  // either run to its end or will never be called. Not to be called from within a `done`.
  virtual void CancelCheck() = 0;
};

}  // namespace vantrel
