#include "program/handover_channel.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLocalSocket>
#include <QPointer>
#include <QThread>
#include <memory>

#include "program/queued_call.h"

namespace vantrel {
namespace {

constexpr int kConnectRetryMs = 50;

QByteArray Bytes(const std::string& text) {
  return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

void HandoverServer::SetReceiver(Receiver receiver) {
  receiver_ = std::move(receiver);
  auto waiting = std::move(waiting_);
  waiting_.clear();
  for (auto& [text, reply] : waiting)
    Deliver(text, std::move(reply));
}

bool HandoverServer::Listen(const QString& socketPath, QString& error) {
  server_.setSocketOptions(QLocalServer::UserAccessOption);
  QObject::connect(&server_, &QLocalServer::newConnection, &server_, [this] {
    while (QLocalSocket* socket = server_.nextPendingConnection())
      Serve(socket);
  });
  if (server_.listen(socketPath)) return true;
  if (server_.serverError() == QAbstractSocket::AddressInUseError) {
    // Another copy may still answer there; only a dead socket file is replaced.
    QLocalSocket probe;
    probe.connectToServer(socketPath);
    if (probe.waitForConnected(500)) {
      error = "another copy is already listening at " + socketPath;
      return false;
    }
    QLocalServer::removeServer(socketPath);
    if (server_.listen(socketPath)) return true;
  }
  error = server_.errorString();
  return false;
}

void HandoverServer::Deliver(const std::string& text, Reply reply) {
  if (receiver_)
    receiver_(text, std::move(reply));
  else
    waiting_.emplace_back(text, std::move(reply));
}

void HandoverServer::Serve(QLocalSocket* socket) {
  auto buffer = std::make_shared<std::string>();
  auto asked = std::make_shared<bool>(false);
  QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
  QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket, buffer, asked] {
    const QByteArray bytes = socket->readAll();
    if (*asked) return;  // one request per connection
    buffer->append(bytes.constData(), static_cast<size_t>(bytes.size()));
    std::string text;
    size_t consumed = 0;
    const HandoverDecode decoded = DecodeHandoverRequest(*buffer, text, consumed);
    if (decoded == HandoverDecode::Incomplete) return;
    *asked = true;
    // The answer may come from the worker's thread, much later; it is written here, on
    // the socket's own thread, and only while the other copy is still connected.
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
