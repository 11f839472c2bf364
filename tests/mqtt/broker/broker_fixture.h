// A real mosquitto broker on 127.0.0.1 at a free port with a configuration the test writes
// (never the system's broker), a libmosquitto test client, and the real program started
// headless on the simulated CM17A. Every wait is bounded: a hang fails the test.
#pragma once

#include <mosquitto.h>
#include <mqtt_protocol.h>
#include <pwd.h>

#include <condition_variable>
#include <functional>
#include <mutex>

#include "internet/loopback_socket.h"
#include "program/program_process.h"

namespace vantrel::testing {

// Liveness bounds, not measurements.
inline constexpr std::chrono::seconds kMqttBound{60};

// Polls every 10 ms on the steady clock and checks once more after the deadline, so a condition
// that turns true right at the bound still counts.
template <typename Condition>
bool WaitUntil(Condition condition, std::chrono::seconds bound = kMqttBound) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return condition();
}

// The constructor writes the configuration; Start forks mosquitto on it and waits until the port
// answers, and Kill or the destructor ends it.
class TestBroker {
 public:
  // `users` holds "user:password" lines for a password file; empty allows anonymous clients.
  TestBroker(const fs::path& directory, std::vector<std::pair<std::string, std::string>> users = {})
      : directory_(directory), port_(FreeLoopbackPort()) {
    std::ofstream config(directory_ / "mosquitto.conf");
    config << "listener " << port_ << " 127.0.0.1\n";
    config << "persistence false\n";
    config << "log_dest file " << (directory_ / "broker.log").string() << "\n";
    // As root the broker would change to its own user, which cannot read the test's files.
    if (const passwd* me = getpwuid(getuid())) config << "user " << me->pw_name << "\n";
    if (users.empty()) {
      config << "allow_anonymous true\n";
    } else {
      const fs::path passwords = directory_ / "passwords";
      for (const auto& [user, password] : users) {
        // The first user creates the password file with -c and later users add to it; the command
        // runs through the shell, so names and passwords must not hold spaces or shell characters.
        const std::string command = "/usr/bin/mosquitto_passwd -b " +
                                    std::string(fs::exists(passwords) ? "" : "-c ") +
                                    passwords.string() + " " + user + " " + password;
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
      }
      fs::permissions(passwords, fs::perms::owner_read | fs::perms::owner_write);
      config << "allow_anonymous false\npassword_file " << passwords.string() << "\n";
    }
  }
  ~TestBroker() { Kill(); }

  int Port() const { return port_; }
  std::string Url() const { return "mqtt://127.0.0.1:" + std::to_string(port_); }
  std::string Log() const { return ReadFile(directory_ / "broker.log"); }

  // The child sends its standard streams to /dev/null and exits with 127 if exec fails; pid_ stays
  // set even when the port never answers, so Kill still reaps the child.
  bool Start() {
    pid_ = fork();
    if (pid_ == 0) {
      const int null = open("/dev/null", O_RDWR);
      dup2(null, 0);
      dup2(null, 1);
      dup2(null, 2);
      const std::string config = (directory_ / "mosquitto.conf").string();
      execl("/usr/sbin/mosquitto", "mosquitto", "-c", config.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    return WaitUntil([this] { return PortAnswers(port_); });
  }
  // SIGKILL then waitpid reaps the child; resetting pid_ to -1 makes a second call, as from the
  // destructor, do nothing, and the check also covers a failed fork.
  void Kill() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  fs::path directory_;
  int port_;
  pid_t pid_ = -1;
};

// A libmosquitto client of the test's own, speaking MQTT 5.
class TestClient {
 public:
  // One message as the callback saw it; correlation holds the MQTT 5 correlation data and is empty
  // when there was none.
  struct Received {
    std::string topic;
    std::string payload;
    bool retain = false;
    std::string correlation;
  };

  // The object passes itself as user data and both callbacks cast it back; they run on the network
  // thread started in Connect, so every write to shared fields holds mutex_.
  explicit TestClient(const std::string& id) {
    mosquitto_lib_init();
    client_ = mosquitto_new(id.c_str(), true, this);
    mosquitto_int_option(client_, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V5);
    mosquitto_connect_v5_callback_set(
        client_, [](mosquitto*, void* self, int rc, int, const mosquitto_property*) {
          auto* me = static_cast<TestClient*>(self);
          std::lock_guard lock(me->mutex_);
          me->connectResult_ = rc;
        });
    mosquitto_message_v5_callback_set(
        client_, [](mosquitto*, void* self, const mosquitto_message* message,
                    const mosquitto_property* properties) {
          auto* me = static_cast<TestClient*>(self);
          Received received;
          received.topic = message->topic;
          if (message->payloadlen > 0)
            received.payload.assign(static_cast<const char*>(message->payload),
                                    static_cast<size_t>(message->payloadlen));
          received.retain = message->retain;
          void* data = nullptr;
          uint16_t length = 0;
          // With false, only the first such property is read; the library allocates the copy,
          // which is freed here once it has been copied.
          if (mosquitto_property_read_binary(properties, MQTT_PROP_CORRELATION_DATA, &data, &length,
                                             false) &&
              data) {
            received.correlation.assign(static_cast<const char*>(data), length);
            free(data);
          }
          std::lock_guard lock(me->mutex_);
          me->received_.push_back(std::move(received));
        });
  }
  // Disconnects first, then waits for the network thread to end without forcing it, before the
  // client is destroyed.
  ~TestClient() {
    mosquitto_disconnect(client_);
    mosquitto_loop_stop(client_, false);
    mosquitto_destroy(client_);
  }

  // Credentials must be set before connecting, and the loop thread starts only after the connect
  // call succeeds; success means the broker's answer stored code 0 within the bound.
  bool Connect(int port, const std::string& user = {}, const std::string& password = {}) {
    if (!user.empty()) mosquitto_username_pw_set(client_, user.c_str(), password.c_str());
    if (mosquitto_connect(client_, "127.0.0.1", port, 30) != MOSQ_ERR_SUCCESS) return false;
    mosquitto_loop_start(client_);
    return WaitUntil([this] {
      std::lock_guard lock(mutex_);
      return connectResult_ == 0;
    });
  }
  void Subscribe(const std::string& filter) {
    // Retain as published: the test sees the flag its publisher set, also on live messages.
    const int result = mosquitto_subscribe_v5(client_, nullptr, filter.c_str(), 1,
                                              MQTT_SUB_OPT_RETAIN_AS_PUBLISHED, nullptr);
    EXPECT_EQ(result, MOSQ_ERR_SUCCESS) << filter;
  }
  // Correlation data is attached only when given, and the property list is freed after the publish
  // call.
  void Publish(const std::string& topic, const std::string& payload,
               const std::string& correlation = {}, int qos = 1, bool retain = false) {
    mosquitto_property* properties = nullptr;
    if (!correlation.empty())
      mosquitto_property_add_binary(&properties, MQTT_PROP_CORRELATION_DATA, correlation.data(),
                                    static_cast<uint16_t>(correlation.size()));
    const int result =
        mosquitto_publish_v5(client_, nullptr, topic.c_str(), static_cast<int>(payload.size()),
                             payload.data(), qos, retain, properties);
    mosquitto_property_free_all(&properties);
    EXPECT_EQ(result, MOSQ_ERR_SUCCESS) << topic;
  }

  // Returns a copy taken under the lock, so callers can iterate while new messages arrive.
  std::vector<Received> Messages() const {
    std::lock_guard lock(mutex_);
    return received_;
  }
  // Exact topic match, in arrival order.
  std::vector<Received> On(const std::string& topic) const {
    std::vector<Received> found;
    for (const Received& each : Messages())
      if (each.topic == topic) found.push_back(each);
    return found;
  }
  // Waits until `count` messages arrived on `topic`.
  bool WaitFor(const std::string& topic, size_t count = 1) const {
    return WaitUntil([&] { return On(topic).size() >= count; });
  }

 private:
  mosquitto* client_ = nullptr;
  mutable std::mutex mutex_;
  // Stays -1 until the connect callback stores the broker's result; 0 means the connection was
  // accepted.
  int connectResult_ = -1;
  std::vector<Received> received_;
};

}  // namespace vantrel::testing
