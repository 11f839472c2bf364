// Carries a later copy's command line to the running first copy over a local socket in the
// user's private runtime directory (the bytes are those of app/handover_message.h).
#pragma once

#include <QLocalServer>
#include <QString>
#include <functional>
#include <string>

#include "app/handover_message.h"

namespace vantrel {

class HandoverServer {
 public:
  // Sends the answer to the copy that asked; may be called later, from any thread, and
  // does nothing when that copy has gone.
  using Reply = std::function<void(const HandoverAnswer& answer)>;
  // Called on the event loop's thread with each received text.
  using Receiver = std::function<void(const std::string& commandLine, Reply reply)>;

  HandoverServer() = default;
  // Texts that arrive before a receiver is set wait for it (a copy may hand over while
  // this one is still starting).
  void SetReceiver(Receiver receiver);
  // Listens at `socketPath`, replacing a socket file that a crashed copy left behind.
  bool Listen(const QString& socketPath, QString& error);

 private:
  void Serve(class QLocalSocket* socket);
  void Deliver(const std::string& text, Reply reply);

  Receiver receiver_;
  std::vector<std::pair<std::string, Reply>> waiting_;
  QLocalServer server_;
};

enum class HandoverResult { Answered, NoRunningCopy, NoAnswer };

struct HandoverTimes {
  int connectMs = 5'000;  // keep trying to connect this long (the first copy may be starting)
  int answerMs = 5'000;   // wait this long for the answer once the text is sent
};

// Sends `commandLine` to the copy listening at `socketPath`. Answered fills `answer`.
HandoverResult SendHandover(const QString& socketPath, const std::string& commandLine,
                            const HandoverTimes& times, HandoverAnswer& answer);

}  // namespace vantrel
