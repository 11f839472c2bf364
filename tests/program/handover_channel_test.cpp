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
  bool accept = true;
  HandoverServer server([&](const std::string& text) {
    received.push_back(text);
    return accept;
  });
  QString error;
  ASSERT_TRUE(server.Listen(socketPath, error)) << error.toStdString();

  const std::string text = "A1 off; \"Front Porch\" on \xC3\xA9";
  auto sent = std::async(std::launch::async, [&] { return SendHandover(socketPath, text, 5000); });
  EXPECT_EQ(AwaitWithEvents(sent), HandoverResult::Taken);
  accept = false;
  auto refused = std::async(std::launch::async, [&] { return SendHandover(socketPath, "", 5000); });
  EXPECT_EQ(AwaitWithEvents(refused), HandoverResult::Refused);
  EXPECT_EQ(received, (std::vector<std::string>{text, ""}));
}

TEST_F(HandoverThreadTest, WrongIdentifierIsRefusedAndNobodyListeningIsSaid) {
  bool called = false;
  HandoverServer server([&](const std::string&) { return called = true; });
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
  EXPECT_EQ(AwaitWithEvents(answer), QByteArray("\x00\x00\x00\x00", 4));
  EXPECT_FALSE(called);
  EXPECT_EQ(SendHandover(directory.filePath("nobody.socket"), "A1 ON", 500),
            HandoverResult::NoRunningCopy);
}

TEST_F(HandoverThreadTest, SocketLeftByACrashedCopyIsReplaced) {
  {
    // A socket file with nobody behind it, as a killed copy leaves it.
    HandoverServer dead([](const std::string&) { return true; });
    QString error;
    ASSERT_TRUE(dead.Listen(socketPath, error));
  }
  QFile stale(socketPath);
  if (!stale.exists()) {
    // QLocalServer removed its file on close; recreate a dead one by hand.
    ASSERT_EQ(QFile(socketPath).open(QIODevice::WriteOnly), true);
  }
  HandoverServer server([](const std::string&) { return true; });
  QString error;
  EXPECT_TRUE(server.Listen(socketPath, error)) << error.toStdString();
}

}  // namespace
}  // namespace vantrel
