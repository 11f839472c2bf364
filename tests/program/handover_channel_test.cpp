#include "program/handover_channel.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <future>
#include <thread>

namespace vantrel {
namespace {

// Runs the event loop until `future` is ready, so the server can answer a client that
// blocks on another thread.
template <typename T>
T AwaitWithEvents(std::future<T>& future) {
  while (future.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return future.get();
}

class HandoverThreadTest : public ::testing::Test {
 protected:
  QTemporaryDir directory;
  QString socketPath = directory.filePath("vantrel.socket");
};

TEST_F(HandoverThreadTest, CommandLineArrivesWholeAndTheAnswerComesBack) {
  std::vector<std::string> received;
  HandoverServer server;
  QString error;
  ASSERT_TRUE(server.Listen(socketPath, error)) << error.toStdString();
  // A copy that hands over while this one starts waits for the receiver.
  const std::string text = "A1 off; \"Front Porch\" on \xC3\xA9";
  HandoverAnswer answer;
  auto sent = std::async(std::launch::async, [&] {
    return SendHandover(socketPath, text, HandoverTimes{5000, 5000}, answer);
  });
  for (int i = 0; i < 20; ++i)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  EXPECT_TRUE(received.empty());
  server.SetReceiver([&](const std::string& commandLine, HandoverServer::Reply reply) {
    received.push_back(commandLine);
    // Answered later, from another thread, as the worker does for a simple copy.
    std::thread([reply, commandLine] {
      reply(HandoverAnswer{!commandLine.empty(), false, commandLine.empty() ? "" : "ran"});
    }).detach();
  });
  EXPECT_EQ(AwaitWithEvents(sent), HandoverResult::Answered);
  EXPECT_TRUE(answer.taken);
  EXPECT_EQ(answer.message, "ran");
  auto refused = std::async(std::launch::async, [&] {
    return SendHandover(socketPath, "", HandoverTimes{5000, 5000}, answer);
  });
  EXPECT_EQ(AwaitWithEvents(refused), HandoverResult::Answered);
  EXPECT_FALSE(answer.taken);
  EXPECT_EQ(received, (std::vector<std::string>{text, ""}));
}

TEST_F(HandoverThreadTest, WrongIdentifierIsRefusedAndNobodyListeningIsSaid) {
  bool called = false;
  HandoverServer server;
  server.SetReceiver([&](const std::string&, HandoverServer::Reply) { called = true; });
  QString error;
  ASSERT_TRUE(server.Listen(socketPath, error));
  auto answer = std::async(std::launch::async, [&] {
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(5000)) return QByteArray();
    socket.write(QByteArray("\x01\x00\x00\x00\x02\x00\x00\x00\x00\x00", 10));
    socket.waitForBytesWritten(5000);
    socket.waitForReadyRead(5000);
    return socket.readAll();
  });
  EXPECT_EQ(AwaitWithEvents(answer), QByteArray(12, '\0'));
  EXPECT_FALSE(called);
  HandoverAnswer unused;
  EXPECT_EQ(
      SendHandover(directory.filePath("nobody.socket"), "A1 ON", HandoverTimes{200, 200}, unused),
      HandoverResult::NoRunningCopy);
}

TEST_F(HandoverThreadTest, SocketLeftByACrashedCopyIsReplaced) {
  {
    // A socket file with nobody behind it, as a killed copy leaves it.
    HandoverServer dead;
    QString error;
    ASSERT_TRUE(dead.Listen(socketPath, error));
  }
  QFile stale(socketPath);
  if (!stale.exists()) {
    // QLocalServer removed its file on close; recreate a dead one by hand.
    ASSERT_EQ(QFile(socketPath).open(QIODevice::WriteOnly), true);
  }
  HandoverServer server;
  QString error;
  EXPECT_TRUE(server.Listen(socketPath, error)) << error.toStdString();
}

}  // namespace
}  // namespace vantrel
