// Stand-ins for the monitor's view of the world: the LAN state, the forced connection check
// and the HTTP probe, each recording what the monitor asked of it.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "internet/connection_check.h"
#include "internet/http_probe.h"
#include "internet/network_status.h"

namespace vantrel {

class FakeNetworkStatus final : public NetworkStatus {
 public:
  bool IsConnected() override { return connected.load(); }
  bool IsOffline() override { return offline.load(); }

  std::atomic<bool> connected{true};
  std::atomic<bool> offline{false};
};

// Answers at once with `reachable`; with `held` set, keeps each check open until the test
// finishes it, as a slow network would.
class FakeConnectionCheck final : public ConnectionCheck {
 public:
  void StartCheck(const std::string& url, Done done) override {
    bool answer = false;
    {
      std::lock_guard lock(mutex);
      checked.push_back(url);
      if (held) {
        pending = std::move(done);  // a check still open is dropped, as the real one does
        return;
      }
      answer = reachable;
    }
    done(answer);
  }
  void CancelCheck() override {
    std::lock_guard lock(mutex);
    ++cancels;
    pending = nullptr;
  }

  // Delivers the outcome of the open check, if any; false when there was none.
  bool Finish(bool reached) {
    Done done;
    {
      std::lock_guard lock(mutex);
      done.swap(pending);
    }
    if (!done) return false;
    done(reached);
    return true;
  }
  bool Open() {
    std::lock_guard lock(mutex);
    return static_cast<bool>(pending);
  }
  std::vector<std::string> Checked() {
    std::lock_guard lock(mutex);
    return checked;
  }
  int Cancels() {
    std::lock_guard lock(mutex);
    return cancels;
  }

  std::mutex mutex;
  bool reachable = true;
  bool held = false;
  std::vector<std::string> checked;
  Done pending;
  int cancels = 0;
};

class FakeHttpProbe final : public HttpProbe {
 public:
  struct Start {
    uint32_t testId = 0;
    TestUrls urls;
    ProbeEventSink sink;
  };

  bool StartRequests(uint32_t testId, const TestUrls& urls, ProbeEventSink sink) override {
    std::lock_guard lock(mutex);
    starts.push_back({testId, urls, std::move(sink)});
    return startResult;
  }
  void CancelRequests(uint32_t testId) override {
    std::lock_guard lock(mutex);
    cancels.push_back(testId);
  }

  // Delivers `event` for URL `index` of the most recent start, as the probe would.
  void Emit(int32_t index, ProbeEvent event) {
    Start last;
    {
      std::lock_guard lock(mutex);
      last = starts.back();
    }
    last.sink(last.testId, index, event);
  }
  // A URL that answers: created, connected, response, complete.
  void Answer(int32_t index) {
    Emit(index, ProbeEvent::kConnectedToServer);
    Emit(index, ProbeEvent::kResponseReceived);
    Emit(index, ProbeEvent::kRequestComplete);
  }
  size_t StartCount() {
    std::lock_guard lock(mutex);
    return starts.size();
  }
  std::vector<uint32_t> Cancels() {
    std::lock_guard lock(mutex);
    return cancels;
  }

  std::mutex mutex;
  bool startResult = true;
  std::vector<Start> starts;
  std::vector<uint32_t> cancels;
};

}  // namespace vantrel
