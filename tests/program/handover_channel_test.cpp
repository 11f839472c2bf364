#include "program/handover_channel.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "support/unprivileged_process.h"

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

// A raw client of the socket, as any program may be.
int ConnectTo(const char* path) {
  const int descriptor = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path, sizeof address.sun_path - 1);
  if (connect(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(descriptor);
    return -1;
  }
  return descriptor;
}

int ConnectTo(const QString& path) {
  return ConnectTo(path.toLocal8Bit().constData());
}

// Whether the server closed the connection (with or without reading what was sent) rather
// than answer.
bool ClosedByServer(int descriptor) {
  char byte = 0;
  const ssize_t got = read(descriptor, &byte, 1);
  return got == 0 || (got < 0 && errno == ECONNRESET);
}

// Callers that connect and send nothing take at most the server's limit of connections; a
// caller waiting behind them is served when one leaves, or at once in the place of one that
// has sent nothing for longer than the grace; and a request left incomplete is dropped.
TEST_F(HandoverThreadTest, IdleCallersAreCappedAndDropped) {
  HandoverServer::Limits limits;
  limits.maxConnections = 2;
  limits.requestMs = 60'000;
  limits.graceMs = 60'000;
  auto server = std::make_unique<HandoverServer>(limits);
  std::vector<std::string> received;
  server->SetReceiver([&](const std::string& text, HandoverServer::Reply reply) {
    received.push_back(text);
    reply(HandoverAnswer{true, false, {}});
  });
  QString error;
  ASSERT_TRUE(server->Listen(socketPath, error)) << error.toStdString();
  const int idle[] = {ConnectTo(socketPath), ConnectTo(socketPath)};
  ASSERT_GE(idle[0], 0);
  ASSERT_GE(idle[1], 0);
  while (server->OpenConnections() < 2)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  // A third caller waits in the queue while two are served.
  HandoverAnswer answer;
  auto sent = std::async(std::launch::async, [&] {
    return SendHandover(socketPath, "A1 ON", HandoverTimes{5000, 30'000}, answer);
  });
  for (int i = 0; i < 30; ++i)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  EXPECT_TRUE(received.empty());
  EXPECT_EQ(server->OpenConnections(), 2);
  close(idle[0]);  // one leaves: the waiting caller is served
  EXPECT_EQ(AwaitWithEvents(sent), HandoverResult::Answered);
  EXPECT_TRUE(answer.taken);
  EXPECT_EQ(received, std::vector<std::string>{"A1 ON"});
  close(idle[1]);

  // A short grace: the waiting caller takes the place of the oldest idle one.
  server.reset();
  limits.graceMs = 20;
  server = std::make_unique<HandoverServer>(limits);
  received.clear();
  server->SetReceiver([&](const std::string& text, HandoverServer::Reply reply) {
    received.push_back(text);
    reply(HandoverAnswer{true, false, {}});
  });
  ASSERT_TRUE(server->Listen(socketPath, error)) << error.toStdString();
  const int held[] = {ConnectTo(socketPath), ConnectTo(socketPath)};
  while (server->OpenConnections() < 2)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  auto displacing = std::async(std::launch::async, [&] {
    return SendHandover(socketPath, "A2 ON", HandoverTimes{5000, 30'000}, answer);
  });
  EXPECT_EQ(AwaitWithEvents(displacing), HandoverResult::Answered);
  EXPECT_EQ(received, std::vector<std::string>{"A2 ON"});
  auto heldClosed = std::async(std::launch::async, [&] { return ClosedByServer(held[0]); });
  EXPECT_TRUE(AwaitWithEvents(heldClosed));  // the older one gave way
  close(held[0]);
  close(held[1]);

  // With a short request time, a caller that never completes its request is dropped.
  server.reset();
  limits.requestMs = 100;
  server = std::make_unique<HandoverServer>(limits);
  ASSERT_TRUE(server->Listen(socketPath, error)) << error.toStdString();
  const int silent = ConnectTo(socketPath);
  ASSERT_GE(silent, 0);
  ASSERT_EQ(write(silent, "\xCF\x07", 2), 2);  // the start of a request, never its end
  auto closed = std::async(std::launch::async, [&] { return ClosedByServer(silent); });
  EXPECT_TRUE(AwaitWithEvents(closed));
  close(silent);
  while (server->OpenConnections() > 0)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Only this user's processes are served: another user's request is dropped unread, even
// where the folder and the socket would let it connect.
TEST_F(HandoverThreadTest, AnotherUsersRequestIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
  bool called = false;
  HandoverServer server;
  server.SetReceiver([&](const std::string&, HandoverServer::Reply reply) {
    called = true;
    reply(HandoverAnswer{true, false, {}});
  });
  QString error;
  ASSERT_TRUE(server.Listen(socketPath, error)) << error.toStdString();
  ASSERT_EQ(chmod(directory.path().toLocal8Bit().constData(), 0755), 0);
  ASSERT_EQ(chmod(socketPath.toLocal8Bit().constData(), 0777), 0);
  const std::string request = EncodeHandoverRequest("A1 ON");
  const std::string path = socketPath.toStdString();  // the child only makes system calls
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // 0: the server closed the connection without an answer; 2: it answered.
    if (!BecomeUnprivileged()) _exit(3);
    const int client = ConnectTo(path.c_str());
    if (client < 0) _exit(4);
    if (write(client, request.data(), request.size()) != static_cast<ssize_t>(request.size()))
      _exit(ClosedByServer(client) ? 0 : 5);
    _exit(ClosedByServer(client) ? 0 : 2);
  }
  auto ended = std::async(std::launch::async, [child] {
    int status = 0;
    waitpid(child, &status, 0);
    return status;
  });
  const int status = AwaitWithEvents(ended);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_FALSE(called);
}

}  // namespace
}  // namespace vantrel
