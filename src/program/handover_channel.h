// Hands a later copy's command line to the running first copy over a local socket in the
// user's private runtime directory. The message is the identifier 1999, the byte count and
// the command line as UTF-16 text with its terminator; the answer is 1 (taken) or 0.
#pragma once

#include <QLocalServer>
#include <QString>
#include <functional>
#include <string>

namespace vantrel {

inline constexpr int32_t kHandoverIdentifier = 1999;

class HandoverServer {
 public:
  // Called on the event loop's thread with the received text; true when it was taken.
  using Receiver = std::function<bool(const std::string& commandLine)>;

  explicit HandoverServer(Receiver receiver);
  // Listens at `socketPath`, replacing a socket file that a crashed copy left behind.
  bool Listen(const QString& socketPath, QString& error);

 private:
  void Serve(class QLocalSocket* socket);
  Receiver receiver_;
  QLocalServer server_;
};

enum class HandoverResult { Taken, Refused, NoRunningCopy };

// Sends `commandLine` to the copy listening at `socketPath`, waiting at most `timeoutMs`.
HandoverResult SendHandover(const QString& socketPath, const std::string& commandLine,
                            int timeoutMs);

}  // namespace vantrel
