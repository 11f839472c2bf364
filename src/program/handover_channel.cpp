#include "program/handover_channel.h"

#include <errno.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLocalSocket>
#include <QPointer>
#include <QThread>
#include <algorithm>
#include <cstring>
#include <memory>

#include "program/queued_call.h"
#include "support/errno_text.h"

namespace vantrel {
namespace {

constexpr int kConnectRetryMs = 50;

QByteArray Bytes(const std::string& text) {
  return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

HandoverServer::HandoverServer(Limits limits) : limits_(limits) {
  since_.start();
  backOff_.setSingleShot(true);
  QObject::connect(&backOff_, &QTimer::timeout, &backOff_, [this] { AcceptWaiting(); });
  giveWayLater_.setSingleShot(true);
  QObject::connect(&giveWayLater_, &QTimer::timeout, &giveWayLater_, [this] { AcceptWaiting(); });
}

HandoverServer::~HandoverServer() {
  notifier_.reset();
  if (listener_ < 0) return;
  ::close(listener_);
  // The socket file is this copy's: a later first copy makes its own.
  ::unlink(path_.c_str());
}

void HandoverServer::SetReceiver(Receiver receiver) {
  receiver_ = std::move(receiver);
  auto waiting = std::move(waiting_);
  waiting_.clear();
  for (auto& [text, reply] : waiting)
    Deliver(text, std::move(reply));
}

bool HandoverServer::Bind(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) {
    errno = ENAMETOOLONG;
    return false;
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (descriptor < 0) return false;
  // Never reachable by others, whatever the umask (the folder is private too).
  const mode_t umaskBefore = ::umask(0077);
  const bool bound =
      ::bind(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  ::umask(umaskBefore);
  if (!bound || ::listen(descriptor, SOMAXCONN) != 0) {
    const int error = errno;
    ::close(descriptor);
    errno = error;
    return false;
  }
  listener_ = descriptor;
  return true;
}

bool HandoverServer::Listen(const QString& socketPath, QString& error) {
  const std::string path = socketPath.toStdString();
  bool bound = Bind(path);
  if (!bound && errno == EADDRINUSE) {
    // Another copy may still answer there; only a dead socket file is replaced.
    QLocalSocket probe;
    probe.connectToServer(socketPath);
    if (probe.waitForConnected(500)) {
      error = "another copy is already listening at " + socketPath;
      return false;
    }
    ::unlink(path.c_str());
    bound = Bind(path);
  }
  if (!bound) {
    error = QString::fromStdString(ErrnoText(errno)) + ": " + socketPath;
    return false;
  }
  path_ = path;
  notifier_ = std::make_unique<QSocketNotifier>(listener_, QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(),
                   [this] { AcceptWaiting(); });
  return true;
}

bool HandoverServer::CallerWaiting() const {
  pollfd listener{listener_, POLLIN, 0};
  return ::poll(&listener, 1, 0) > 0 && (listener.revents & POLLIN) != 0;
}

bool HandoverServer::EndOldestIncomplete() {
  while (!incomplete_.empty() && (!incomplete_.front().socket || *incomplete_.front().asked))
    incomplete_.pop_front();
  if (incomplete_.empty()) return false;  // every place serves a request: wait for its end
  const qint64 age = since_.elapsed() - incomplete_.front().acceptedMs;
  if (age < limits_.graceMs) {
    giveWayLater_.start(static_cast<int>(limits_.graceMs - age));
    return false;
  }
  QLocalSocket* socket = incomplete_.front().socket;
  incomplete_.pop_front();
  socket->abort();
  delete socket;  // its end is counted at once
  return true;
}

void HandoverServer::AcceptWaiting() {
  if (accepting_ || !notifier_ || backOff_.isActive()) return;
  accepting_ = true;
  notifier_->setEnabled(true);
  for (;;) {
    if (open_ >= limits_.maxConnections) {
      // Full: a caller waiting takes the place of one that has not asked anything yet;
      // otherwise the next is taken when a connection ends.
      if (CallerWaiting() && !EndOldestIncomplete()) notifier_->setEnabled(false);
      if (open_ >= limits_.maxConnections) break;
    }
    const int descriptor = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (descriptor >= 0) {
      backOffMs_ = 0;
      ucred peer{};
      socklen_t size = sizeof peer;
      if (::getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 ||
          peer.uid != ::geteuid()) {
        ::close(descriptor);  // another user: not served at all
        continue;
      }
      Serve(descriptor);
      continue;
    }
    if (errno == EINTR || errno == ECONNABORTED || errno == EPROTO) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) break;
    // Out of descriptors: one held by a caller that has not asked anything is given to
    // the caller waiting.
    if ((errno == EMFILE || errno == ENFILE) && EndOldestIncomplete()) continue;
    // Out of descriptors or memory (or anything else): the socket stays; try again a
    // little later, meanwhile callers wait in its queue.
    BackOff();
    break;
  }
  accepting_ = false;
}

void HandoverServer::BackOff() {
  notifier_->setEnabled(false);
  backOffMs_ =
      backOffMs_ == 0 ? limits_.firstBackOffMs : std::min(backOffMs_ * 2, limits_.longestBackOffMs);
  backOff_.start(backOffMs_);
}

void HandoverServer::ConnectionEnded() {
  --open_;
  if (notifier_ && !notifier_->isEnabled()) AcceptWaiting();
}

void HandoverServer::Deliver(const std::string& text, Reply reply) {
  if (receiver_)
    receiver_(text, std::move(reply));
  else
    waiting_.emplace_back(text, std::move(reply));
}

void HandoverServer::Serve(int descriptor) {
  auto* socket = new QLocalSocket(&connections_);
  if (!socket->setSocketDescriptor(descriptor, QLocalSocket::ConnectedState,
                                   QIODevice::ReadWrite)) {
    ::close(descriptor);
    delete socket;
    return;
  }
  ++open_;
  QObject::connect(socket, &QObject::destroyed, &backOff_, [this] { ConnectionEnded(); });
  QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
  // A request must be whole within its time; one that ran may wait for its answer.
  auto* deadline = new QTimer(socket);
  deadline->setSingleShot(true);
  QObject::connect(deadline, &QTimer::timeout, socket, [socket] {
    socket->abort();
    socket->deleteLater();
  });
  deadline->start(limits_.requestMs);
  auto buffer = std::make_shared<std::string>();
  auto asked = std::make_shared<bool>(false);
  while (!incomplete_.empty() && (!incomplete_.front().socket || *incomplete_.front().asked))
    incomplete_.pop_front();
  incomplete_.push_back({socket, asked, since_.elapsed()});
  QObject::connect(socket, &QLocalSocket::readyRead, socket,
                   [this, socket, buffer, asked, deadline] {
                     const QByteArray bytes = socket->readAll();
                     if (*asked) return;  // one request per connection
                     buffer->append(bytes.constData(), static_cast<size_t>(bytes.size()));
                     std::string text;
                     size_t consumed = 0;
                     const HandoverDecode decoded = DecodeHandoverRequest(*buffer, text, consumed);
                     if (decoded == HandoverDecode::Incomplete) return;
                     *asked = true;
                     deadline->stop();
                     // The answer may come from the worker's thread, much later; it is written
                     // here, on the socket's own thread, and only while the other copy is still
                     // connected.
                     QPointer<QLocalSocket> target(socket);
                     Reply reply = [target](const HandoverAnswer& answer) {
                       const QByteArray encoded = Bytes(EncodeHandoverAnswer(answer));
                       PostQueued(QCoreApplication::instance(), [target, encoded] {
                         if (!target) return;
                         target->write(encoded);
                         target->flush();
                         target->disconnectFromServer();
                       });
                     };
                     if (decoded == HandoverDecode::Invalid) {
                       reply(HandoverAnswer{});
                       return;
                     }
                     Deliver(text, std::move(reply));
                   });
}

HandoverResult SendHandover(const QString& socketPath, const std::string& commandLine,
                            const HandoverTimes& times, HandoverAnswer& answer) {
  QLocalSocket socket;
  const QDeadlineTimer connectDeadline(times.connectMs);
  for (;;) {
    socket.connectToServer(socketPath);
    if (socket.waitForConnected(kConnectRetryMs)) break;
    socket.abort();
    if (connectDeadline.hasExpired()) return HandoverResult::NoRunningCopy;
    QThread::msleep(kConnectRetryMs);
  }
  socket.write(Bytes(EncodeHandoverRequest(commandLine)));
  const QDeadlineTimer answerDeadline(times.answerMs);
  if (!socket.waitForBytesWritten(times.answerMs)) return HandoverResult::NoAnswer;
  std::string received;
  for (;;) {
    const HandoverDecode decoded = DecodeHandoverAnswer(received, answer);
    if (decoded == HandoverDecode::Complete) return HandoverResult::Answered;
    if (decoded == HandoverDecode::Invalid) return HandoverResult::NoAnswer;
    // A copy that ends (or crashes) closes the connection: no need to wait on.
    const int left = static_cast<int>(answerDeadline.remainingTime());
    if (left <= 0 || !socket.waitForReadyRead(left)) return HandoverResult::NoAnswer;
    const QByteArray bytes = socket.readAll();
    received.append(bytes.constData(), static_cast<size_t>(bytes.size()));
  }
}

}  // namespace vantrel
