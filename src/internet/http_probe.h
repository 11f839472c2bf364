// The asynchronous HTTP requests of one URL test. The probe reports four events per URL,
// each naming the test and the URL; the monitor ignores events of a test it has closed.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace vantrel {

inline constexpr int32_t kTestUrlCount = 5;
using TestUrls = std::array<std::string, kTestUrlCount>;

enum class ProbeEvent : int32_t {
  kHandleCreated,      // the request of this URL exists
  kConnectedToServer,  // the server was reached
  kResponseReceived,   // the server answered
  kRequestComplete,    // the request ended, whatever its outcome
};

// May be called on any thread, also from within StartRequests and CancelRequests.
using ProbeEventSink = std::function<void(uint32_t testId, int32_t urlIndex, ProbeEvent event)>;

class HttpProbe {
 public:
  virtual ~HttpProbe() = default;
  // Starts one request per non-empty URL (index 0-4) for test `testId`. Test ids grow; a
  // start for a test that was already cancelled does nothing. False when no request could
  // be started at all (the networking library is unusable).
  virtual bool StartRequests(uint32_t testId, const TestUrls& urls, ProbeEventSink sink) = 0;
  // Cancels the requests of every test up to and including `testId`, and refuses later
  // starts of those tests. Events of a cancelled request may still arrive while this runs.
  virtual void CancelRequests(uint32_t testId) = 0;
};

}  // namespace vantrel
