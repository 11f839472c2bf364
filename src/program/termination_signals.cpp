/*
 * Turns SIGTERM, SIGINT and SIGHUP into a call of onSignal_ from the event loop, through a
 * process-wide pipe watched by a socket notifier.
 */
#include "program/termination_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace vantrel {
namespace {

constexpr int kClosingSignals[] = {SIGTERM, SIGINT, SIGHUP};

int signalPipe[2] = {-1, -1};

// Writes one byte and nothing more, since write is async-signal-safe.
void WriteToPipe(int) {
  const char byte = 1;
  (void)!write(signalPipe[1], &byte, 1);
}

}  // namespace

TerminationSignals::TerminationSignals(std::function<void()> onSignal)
    : onSignal_(std::move(onSignal)) {
  // The pipe is made once per process; if that fails, no handler is installed and the signals keep
  // their default action.
  if (signalPipe[0] < 0 && pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  notifier_ = std::make_unique<QSocketNotifier>(signalPipe[0], QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] {
    char bytes[16];
    // Drains every byte, so several signals before the loop wakes give one callback.
    while (read(signalPipe[0], bytes, sizeof bytes) > 0) {
    }
    if (onSignal_) onSignal_();
  });
  struct sigaction action {};
  action.sa_handler = WriteToPipe;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  // A closed terminal (SIGHUP) ends the program as a stop request does: settings written,
  // hand-over socket removed.
  for (const int signalNumber : kClosingSignals)
    sigaction(signalNumber, &action, nullptr);
}

TerminationSignals::~TerminationSignals() {
  for (const int signalNumber : kClosingSignals)
    signal(signalNumber, SIG_DFL);
}

}  // namespace vantrel
