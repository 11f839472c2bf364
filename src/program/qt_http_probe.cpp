/*
 * Runs each Internet test as one GET per non-empty URL and turns Qt's reply signals into probe
 * events for the sink. Each request sits in requests_, keyed by its reply, or in failed_ when its
 * text is no URL, until an answer, its end or a cancel takes it out. All the work happens on
 * context_'s thread: the public calls run there directly or are queued to it. Starting a test
 * cancels every older one, and cancelledThrough_ keeps a test that was cancelled before its queued
 * start ran from starting at all.
 */
#include "program/qt_http_probe.h"

#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <vector>

#include "internet/test_url.h"
#include "program/queued_call.h"

namespace vantrel {
namespace {

constexpr qint64 kReadBufferBytes = 16 * 1024;

}  // namespace

QtHttpProbe::QtHttpProbe(int transferTimeoutMs) : transferTimeoutMs_(transferTimeoutMs) {
  QNetworkProxyFactory::setUseSystemConfiguration(true);
}

QtHttpProbe::~QtHttpProbe() {
  // UINT32_MAX reaches every test id, so every reply is released and no sink hears from this probe
  // again.
  Cancel(UINT32_MAX);
}

bool QtHttpProbe::OnProbeThread() const {
  return QThread::currentThread() == context_.thread();
}

bool QtHttpProbe::StartRequests(uint32_t testId, const TestUrls& urls, ProbeEventSink sink) {
  if (OnProbeThread()) {
    Start(testId, urls, sink);
  } else {
    PostQueued(&context_,
               [this, testId, urls, sink = std::move(sink)] { Start(testId, urls, sink); });
  }
  // A queued start cannot report anything back, so true is returned in either case.
  return true;
}

void QtHttpProbe::CancelRequests(uint32_t testId) {
  if (OnProbeThread()) {
    Cancel(testId);
  } else {
    PostQueued(&context_, [this, testId] { Cancel(testId); });
  }
}

void QtHttpProbe::Start(uint32_t testId, const TestUrls& urls, const ProbeEventSink& sink) {
  // With cancelledThrough_ at 5, a queued Start(5) returns here, while Start(7) first cancels
  // every test up to 6 below.
  if (testId <= cancelledThrough_) return;  // cancelled before it could start
  if (testId > 0) Cancel(testId - 1);
  for (int32_t index = 0; index < kTestUrlCount; ++index) {
    const std::string& url = urls[static_cast<size_t>(index)];
    if (url.empty()) continue;
    sink(testId, index, ProbeEvent::kHandleCreated);
    if (!ParseTestUrl(url)) {
      // Not a URL: the request fails at once, but after every request of the test exists.
      if (failed_.empty()) QTimer::singleShot(0, &context_, [this] { ReportFailed(); });
      failed_.push_back(Request{testId, index, sink});
      continue;
    }
    QNetworkRequest request(QUrl(QString::fromStdString(url)));
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    request.setRawHeader("Cache-Control", "no-cache");
    request.setRawHeader("Pragma", "no-cache");
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Internet Up Test"));
    request.setTransferTimeout(transferTimeoutMs_);

    QNetworkReply* reply = manager_.get(request);
    // Until the answer ends it, the reply buffers no more than this of a body.
    reply->setReadBufferSize(kReadBufferBytes);
    requests_[reply] = Request{testId, index, sink};
    // metaDataChanged comes with the headers and readyRead with body bytes; whichever comes first
    // ends the request through Answered.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &context_,
                     [this, reply] { Answered(reply); });
    QObject::connect(reply, &QNetworkReply::readyRead, &context_, [this, reply] {
      reply->readAll();  // the body is not wanted
      Answered(reply);
    });
    // A reply that ends with neither, such as a failed connection or a transfer timeout, reaches
    // Finished, which reports only the completion.
    QObject::connect(reply, &QNetworkReply::finished, &context_,
                     [this, reply] { Finished(reply); });
  }
}

void QtHttpProbe::Release(QNetworkReply* reply) {
  QObject::disconnect(reply, nullptr, &context_, nullptr);
  reply->deleteLater();
}

void QtHttpProbe::Answered(QNetworkReply* reply) {
  const auto found = requests_.find(reply);
  if (found == requests_.end()) return;
  // Copied first, because erasing the entry destroys the map's own Request.
  const Request request = found->second;
  // The answer is all we wanted; ending here keeps an endless body from streaming in.
  requests_.erase(found);
  Release(reply);
  request.sink(request.testId, request.index, ProbeEvent::kConnectedToServer);
  request.sink(request.testId, request.index, ProbeEvent::kResponseReceived);
  request.sink(request.testId, request.index, ProbeEvent::kRequestComplete);
}

void QtHttpProbe::Finished(QNetworkReply* reply) {
  const auto found = requests_.find(reply);
  if (found == requests_.end()) return;
  const Request request = found->second;
  requests_.erase(found);
  reply->deleteLater();
  request.sink(request.testId, request.index, ProbeEvent::kRequestComplete);
}

void QtHttpProbe::ReportFailed() {
  std::vector<Request> failed;
  // Swapped out so that a sink which starts a new test with a bad URL fills a fresh failed_ and
  // schedules a report of its own.
  failed.swap(failed_);
  for (const Request& request : failed)
    request.sink(request.testId, request.index, ProbeEvent::kRequestComplete);
}

void QtHttpProbe::Cancel(uint32_t testId) {
  // std::max keeps a later cancel of an older test from lowering the mark.
  cancelledThrough_ = std::max(cancelledThrough_, testId);
  std::erase_if(failed_, [testId](const Request& request) { return request.testId <= testId; });
  // Collected first, because erasing inside the loop would invalidate the map iterator.
  std::vector<QNetworkReply*> cancelled;
  for (const auto& [reply, request] : requests_) {
    if (request.testId <= testId) cancelled.push_back(reply);
  }
  for (QNetworkReply* reply : cancelled) {
    requests_.erase(reply);
    Release(reply);
  }
}

}  // namespace vantrel
