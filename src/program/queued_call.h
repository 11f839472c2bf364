// Runs a call later on the thread of a Qt object's event loop, from any thread.
#pragma once

#include <QObject>
#include <functional>

namespace vantrel {

// Posts `call` to `context`'s event loop (it runs there unless `context` is gone first).
// What the call captured is handed over under a lock of ours as well as through Qt's event
// queue: Qt's libraries are not built with ThreadSanitizer, so the locking inside them is
// invisible to it, and a value built on the posting thread and read by the call looked
// like a race.
void PostQueued(QObject* context, std::function<void()> call);

}  // namespace vantrel
