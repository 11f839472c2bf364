// Carries a later copy's command line to the running first copy over a local socket in the
// user's private runtime directory (the bytes are those of app/handover_message.h).
#pragma once

#include <QElapsedTimer>
#include <QLocalSocket>
#include <QPointer>
#include <QSocketNotifier>
#include <QString>
#include <QTimer>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/handover_message.h"

namespace vantrel {

// The first copy's end: its own listening socket rather than QLocalServer, which closes and
// removes its socket for good when accept() fails once (out of descriptors, say), so that
// later copies would drive the port themselves beside this one.
class HandoverServer {
 public:
  // Sends the answer to the copy that asked; may be called later, from any thread, and
  // does nothing when that copy has gone.
  using Reply = std::function<void(const HandoverAnswer& answer)>;
  // Called on the event loop's thread with each received text.
  using Receiver = std::function<void(const std::string& commandLine, Reply reply)>;

  struct Limits {
    int maxConnections = 32;  // served at once; later ones wait in the socket's queue
    int requestMs = 3'000;    // a request not complete by then is dropped
    // While callers wait and every place is taken, the oldest connection whose request is
    // not complete after this long gives its place up (a copy sends its request as soon as
    // it is connected; a caller that sends nothing holds no place for long).
    int graceMs = 50;
    int firstBackOffMs = 50;  // after accept() failed for want of resources, doubling
    int longestBackOffMs = 1'000;
  };

  HandoverServer() : HandoverServer(Limits{}) {}
  explicit HandoverServer(Limits limits);
  ~HandoverServer();
  HandoverServer(const HandoverServer&) = delete;
  HandoverServer& operator=(const HandoverServer&) = delete;

  // Texts that arrive before a receiver is set wait for it (a copy may hand over while
  // this one is still starting).
  void SetReceiver(Receiver receiver);
  // Listens at `socketPath`, replacing a socket file that a crashed copy left behind. Only
  // processes of this user are served.
  bool Listen(const QString& socketPath, QString& error);

  // Connections being served now (for tests).
  int OpenConnections() const { return open_; }

 private:
  bool Bind(const std::string& path);
  void AcceptWaiting();
  void BackOff();
  void Serve(int descriptor);
  void Deliver(const std::string& text, Reply reply);
  void ConnectionEnded();
  bool CallerWaiting() const;
  // Ends the oldest connection without a complete request, once it is older than the
  // grace; false (and a later retry armed) when none may be ended yet.
  bool EndOldestIncomplete();

  Limits limits_;
  Receiver receiver_;
  std::vector<std::pair<std::string, Reply>> waiting_;
  int listener_ = -1;
  std::string path_;
  std::unique_ptr<QSocketNotifier> notifier_;
  QTimer backOff_;
  int backOffMs_ = 0;
  int open_ = 0;
  bool accepting_ = false;
  struct Incomplete {
    QPointer<QLocalSocket> socket;
    std::shared_ptr<bool> asked;
    qint64 acceptedMs = 0;
  };
  std::deque<Incomplete> incomplete_;  // in the order they were taken
  QElapsedTimer since_;
  QTimer giveWayLater_;
  QObject connections_;  // the parent of the connections being served; goes first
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
