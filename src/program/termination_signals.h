// SIGTERM, SIGINT and SIGHUP as a Qt callback: the handler only writes to a pipe, and the event
// loop calls back on its own thread, where closing the program is safe.
#pragma once

#include <QSocketNotifier>
#include <functional>
#include <memory>

namespace vantrel {

class TerminationSignals {
 public:
  explicit TerminationSignals(std::function<void()> onSignal);
  ~TerminationSignals();
  TerminationSignals(const TerminationSignals&) = delete;
  TerminationSignals& operator=(const TerminationSignals&) = delete;

 private:
  std::function<void()> onSignal_;
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace vantrel
