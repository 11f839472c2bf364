// The Internet monitor's HTTP probe on Qt Network: one GET per test URL, through the
// system's proxy settings, never from a cache. A response (its headers or first bytes, an
// HTTP error status too) counts as an answer and ends the request, so a server that
// streams without end costs nothing; a transfer timeout ends a server that never answers. Replies
// live on the thread that created the probe (it needs that thread's event loop); calls from other
// threads are queued there, and the events reach the sink on that thread.
#pragma once

#include <QNetworkAccessManager>
#include <QObject>
#include <cstdint>
#include <map>
#include <vector>

#include "internet/http_probe.h"

class QNetworkReply;

namespace vantrel {

class QtHttpProbe final : public HttpProbe {
 public:
  static constexpr int kDefaultTransferTimeoutMs = 20'000;

  explicit QtHttpProbe(int transferTimeoutMs = kDefaultTransferTimeoutMs);
  // Ends every request; call it on the probe's thread.
  ~QtHttpProbe() override;
  QtHttpProbe(const QtHttpProbe&) = delete;
  QtHttpProbe& operator=(const QtHttpProbe&) = delete;

  bool StartRequests(uint32_t testId, const TestUrls& urls, ProbeEventSink sink) override;
  void CancelRequests(uint32_t testId) override;

  // Requests still running (on the probe's thread).
  size_t RunningRequests() const { return requests_.size() + failed_.size(); }

 private:
  struct Request {
    uint32_t testId = 0;
    int32_t index = 0;
    ProbeEventSink sink;
  };

  bool OnProbeThread() const;
  void Start(uint32_t testId, const TestUrls& urls, const ProbeEventSink& sink);
  void Cancel(uint32_t testId);
  // Lets go of a reply without waiting for it: its signals no longer reach us, and
  // deleting it (from the event loop) ends its transfer. abort() is not used: it reports
  // one more error, which Qt refuses with a warning when the reply has failed already (an
  // HTTP error status, a cut-off body) and is still inside its own signal.
  void Release(QNetworkReply* reply);
  void Answered(QNetworkReply* reply);
  void Finished(QNetworkReply* reply);
  void ReportFailed();

  int transferTimeoutMs_;
  QObject context_;  // the probe's thread, and the receiver of everything queued to it
  QNetworkAccessManager manager_;
  std::map<QNetworkReply*, Request> requests_;
  std::vector<Request> failed_;  // requests of texts that are no URL, failing next
  uint32_t cancelledThrough_ = 0;
};

}  // namespace vantrel
