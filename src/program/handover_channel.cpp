#include "program/handover_channel.h"

#include <QLocalSocket>
#include <QtEndian>
#include <cstring>
#include <memory>

namespace vantrel {
namespace {

constexpr qsizetype kHeaderSize = 8;                 // identifier, byte count
constexpr quint32 kMaxPayload = 2 * (8196 + 1) * 2;  // generous for 8195 UTF-16 units

QByteArray EncodeMessage(const std::string& commandLine) {
  const QString text =
      QString::fromUtf8(commandLine.data(), static_cast<qsizetype>(commandLine.size()));
  QByteArray payload(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
  payload.append(2, '\0');  // the terminator
  QByteArray message(kHeaderSize, '\0');
  qToLittleEndian<qint32>(kHandoverIdentifier, message.data());
  qToLittleEndian<quint32>(static_cast<quint32>(payload.size()), message.data() + 4);
  return message + payload;
}

QByteArray EncodeAnswer(qint32 answer) {
  QByteArray bytes(4, '\0');
  qToLittleEndian<qint32>(answer, bytes.data());
  return bytes;
}

}  // namespace

HandoverServer::HandoverServer(Receiver receiver) : receiver_(std::move(receiver)) {
  server_.setSocketOptions(QLocalServer::UserAccessOption);
  QObject::connect(&server_, &QLocalServer::newConnection, [this] {
    while (QLocalSocket* socket = server_.nextPendingConnection())
      Serve(socket);
  });
}

bool HandoverServer::Listen(const QString& socketPath, QString& error) {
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

void HandoverServer::Serve(QLocalSocket* socket) {
  auto buffer = std::make_shared<QByteArray>();
  QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
  QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket, buffer] {
    buffer->append(socket->readAll());
    if (buffer->size() < kHeaderSize) return;
    const qint32 identifier = qFromLittleEndian<qint32>(buffer->constData());
    const quint32 byteCount = qFromLittleEndian<quint32>(buffer->constData() + 4);
    if (identifier != kHandoverIdentifier || byteCount > kMaxPayload || byteCount % 2 != 0) {
      socket->write(EncodeAnswer(0));
      socket->disconnectFromServer();
      return;
    }
    if (buffer->size() < kHeaderSize + static_cast<qsizetype>(byteCount)) return;
    std::u16string units(byteCount / 2, u'\0');
    std::memcpy(units.data(), buffer->constData() + kHeaderSize, byteCount);
    while (!units.empty() && units.back() == u'\0')
      units.pop_back();
    const QString text = QString::fromUtf16(units.data(), static_cast<qsizetype>(units.size()));
    const bool taken = receiver_ && receiver_(text.toStdString());
    socket->write(EncodeAnswer(taken ? 1 : 0));
    socket->flush();
    socket->disconnectFromServer();
  });
}

HandoverResult SendHandover(const QString& socketPath, const std::string& commandLine,
                            int timeoutMs) {
  QLocalSocket socket;
  socket.connectToServer(socketPath);
  if (!socket.waitForConnected(timeoutMs)) return HandoverResult::NoRunningCopy;
  socket.write(EncodeMessage(commandLine));
  if (!socket.waitForBytesWritten(timeoutMs)) return HandoverResult::Refused;
  QByteArray answer;
  while (answer.size() < 4) {
    if (!socket.waitForReadyRead(timeoutMs)) break;
    answer.append(socket.readAll());
  }
  if (answer.size() < 4) return HandoverResult::Refused;
  return qFromLittleEndian<qint32>(answer.constData()) == 1 ? HandoverResult::Taken
                                                            : HandoverResult::Refused;
}

}  // namespace vantrel
