#include "program/queued_call.h"

#include <mutex>

namespace vantrel {
namespace {

std::mutex& HandOverMutex() {
  static std::mutex mutex;
  return mutex;
}

}  // namespace

void PostQueued(QObject* context, std::function<void()> call) {
  auto run = [call = std::move(call)] {
    // Takes what the posting thread released below: everything it built before posting.
    { std::lock_guard acquire(HandOverMutex()); }
    call();
  };
  { std::lock_guard release(HandOverMutex()); }
  QMetaObject::invokeMethod(context, std::move(run), Qt::QueuedConnection);
}

}  // namespace vantrel
