#include "mqtt/mosquitto_client.h"

#include <mosquitto.h>
#include <mqtt_protocol.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "support/errno_text.h"

namespace vantrel {
namespace {

constexpr int kLoopTimeoutMs = 1'000;
constexpr int kFirstPauseSeconds = 1;
constexpr int kLongestPauseSeconds = 30;
// How long a stopping client may take to say goodbye to the broker.
constexpr auto kStopBound = std::chrono::seconds(3);
constexpr int kPublishQos = 1;
constexpr int kSubscribeQos = 2;

void InitLibraryOnce() {
  static const int initialised = mosquitto_lib_init();
  (void)initialised;
}

// `savedErrno` as errno was right after the failed call.
std::string ErrorText(int error, int savedErrno) {
  if (error == MOSQ_ERR_ERRNO) return ErrnoText(savedErrno);
  return mosquitto_strerror(error);
}

// Stopped connections whose threads still run, for WaitForStoppedConnections().
struct LiveThreads {
  std::mutex mutex;
  std::condition_variable ended;
  int count = 0;
};
LiveThreads& Threads() {
  static LiveThreads threads;
  return threads;
}

}  // namespace

// One Start(): the library's handle and the thread that runs its network loop. The thread
// holds a reference, so a stopped connection lives until its thread has ended; the handle
// goes with the last reference.
struct MosquittoClient::Connection {
  MqttConnectOptions options;
  uint64_t session = 0;
  EventSink sink;
  struct mosquitto* handle = nullptr;
  std::atomic<bool> stopping{false};
  std::atomic<bool> connected{false};
  std::atomic<bool> authRefused{false};
  std::atomic<bool> answered{false};  // the broker answered the current attempt
  std::mutex mutex;                   // `silenced`, and the pause's wait
  std::condition_variable pauseEnds;
  bool silenced = false;  // Stop() was called: nothing more is told

  ~Connection() {
    if (handle) mosquitto_destroy(handle);
  }

  void Tell(MqttClientEvent event) {
    event.session = session;
    std::lock_guard lock(mutex);
    if (!silenced && sink) sink(event);
  }

  // Waits for the pause before the next attempt; false when Stop() ended the wait.
  bool Pause(int seconds) {
    std::unique_lock lock(mutex);
    return !pauseEnds.wait_for(lock, std::chrono::seconds(seconds),
                               [this] { return stopping.load(); });
  }

  void Run();
  void Retire();
};

// libmosquitto's callbacks, on the network loop's thread.
struct MosquittoCallbacks {
  using Connection = MosquittoClient::Connection;

  static void Connected(struct mosquitto*, void* self, int reason, int, const mosquitto_property*) {
    auto& connection = *static_cast<Connection*>(self);
    connection.answered = true;
    MqttClientEvent event;
    if (reason == 0) {
      connection.connected = true;
      event.kind = MqttClientEvent::Kind::kConnected;
    } else {
      event.kind = MqttClientEvent::Kind::kRefused;
      // MQTT 5 reason codes, and the two of MQTT 3.1.1 for the same refusals.
      event.authRefused = reason == MQTT_RC_BAD_USERNAME_OR_PASSWORD ||
                          reason == MQTT_RC_NOT_AUTHORIZED || reason == 4 || reason == 5;
      event.text =
          reason >= 128 ? mosquitto_reason_string(reason) : mosquitto_connack_string(reason);
      if (event.authRefused) connection.authRefused = true;
    }
    connection.Tell(std::move(event));
  }

  static void Disconnected(struct mosquitto*, void* self, int reason, const mosquitto_property*) {
    auto& connection = *static_cast<Connection*>(self);
    const bool wasConnected = connection.connected.exchange(false);
    if (!wasConnected || connection.stopping) return;
    MqttClientEvent event;
    event.kind = MqttClientEvent::Kind::kConnectionLost;
    event.text = reason < 128 ? mosquitto_strerror(reason) : mosquitto_reason_string(reason);
    connection.Tell(std::move(event));
  }

  static void Message(struct mosquitto*, void* self, const struct mosquitto_message* message,
                      const mosquitto_property* properties) {
    auto& connection = *static_cast<Connection*>(self);
    MqttClientEvent event;
    event.kind = MqttClientEvent::Kind::kMessage;
    event.topic = message->topic ? message->topic : "";
    event.retained = message->retain;
    event.payloadBytes = message->payloadlen > 0 ? static_cast<size_t>(message->payloadlen) : 0;
    // A broker that ignores the maximum packet size still never makes us copy more.
    if (message->payload && event.payloadBytes > 0 && event.payloadBytes <= kMqttMaximumPacketBytes)
      event.payload.assign(static_cast<const char*>(message->payload), event.payloadBytes);
    void* data = nullptr;
    uint16_t length = 0;
    if (mosquitto_property_read_binary(properties, MQTT_PROP_CORRELATION_DATA, &data, &length,
                                       false) &&
        data) {
      event.correlationData.assign(static_cast<const char*>(data), length);
      std::free(data);
    }
    connection.Tell(std::move(event));
  }
};

MosquittoClient::MosquittoClient(EventSink sink) : sink_(std::move(sink)) {
  InitLibraryOnce();
}

MosquittoClient::~MosquittoClient() {
  Stop();
}

bool MosquittoClient::Start(const MqttConnectOptions& options, uint64_t session,
                            std::string& error) {
  Stop();
  auto connection = std::make_shared<Connection>();
  connection->options = options;
  connection->session = session;
  connection->sink = sink_;
  struct mosquitto* handle = mosquitto_new(options.clientId.c_str(), true, connection.get());
  if (!handle) {
    error = ErrnoText(errno);
    return false;
  }
  connection->handle = handle;
  const auto failed = [&](int result) {
    error = ErrorText(result, errno);
    return false;
  };
  int result = mosquitto_int_option(handle, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V5);
  if (result != MOSQ_ERR_SUCCESS) return failed(result);
  // Publishing comes from another thread than the network loop's.
  mosquitto_threaded_set(handle, true);
  // Small packets go out at once: with Nagle's wait an acknowledgement held back by the
  // broker's delayed ACK would add 40 ms to a command now and then.
  mosquitto_int_option(handle, MOSQ_OPT_TCP_NODELAY, 1);
  if (!options.user.empty()) {
    result = mosquitto_username_pw_set(handle, options.user.c_str(), options.password.c_str());
    if (result != MOSQ_ERR_SUCCESS) return failed(result);
  }
  if (!options.willTopic.empty()) {
    result = mosquitto_will_set_v5(handle, options.willTopic.c_str(),
                                   static_cast<int>(options.willPayload.size()),
                                   options.willPayload.data(), kPublishQos, true, nullptr);
    if (result != MOSQ_ERR_SUCCESS) return failed(result);
  }
  if (options.broker.tls) {
    result = mosquitto_int_option(handle, MOSQ_OPT_TLS_USE_OS_CERTS, 1);
    if (result == MOSQ_ERR_SUCCESS)
      result = mosquitto_tls_set(handle, nullptr, "/etc/ssl/certs", nullptr, nullptr, nullptr);
    if (result != MOSQ_ERR_SUCCESS) return failed(result);
  }
  mosquitto_connect_v5_callback_set(handle, &MosquittoCallbacks::Connected);
  mosquitto_disconnect_v5_callback_set(handle, &MosquittoCallbacks::Disconnected);
  mosquitto_message_v5_callback_set(handle, &MosquittoCallbacks::Message);
  {
    std::lock_guard lock(Threads().mutex);
    ++Threads().count;
  }
  std::thread([connection]() mutable {
    connection->Run();
    connection.reset();  // the last reference, once stopped: the handle goes here
    LiveThreads& threads = Threads();
    std::lock_guard lock(threads.mutex);
    --threads.count;
    threads.ended.notify_all();
  }).detach();
  connection_ = std::move(connection);
  return true;
}

void MosquittoClient::Connection::Run() {
  mosquitto_property* properties = nullptr;
  mosquitto_property_add_int32(&properties, MQTT_PROP_MAXIMUM_PACKET_SIZE, kMqttMaximumPacketBytes);
  int pause = kFirstPauseSeconds;
  bool outageTold = false;
  while (!stopping) {
    answered = false;
    int result = mosquitto_connect_bind_v5(handle, options.broker.host.c_str(), options.broker.port,
                                           options.keepAliveSeconds, nullptr, properties);
    int savedErrno = errno;
    if (result == MOSQ_ERR_SUCCESS) {
      const auto stopBy = [] { return std::chrono::steady_clock::now() + kStopBound; };
      auto deadline = std::chrono::steady_clock::time_point::max();
      do {
        result = mosquitto_loop(handle, kLoopTimeoutMs, 1);
        savedErrno = errno;
        if (connected) {
          pause = kFirstPauseSeconds;
          outageTold = false;
        }
        if (stopping) {
          // Goodbye said and the socket closed, or never connected: nothing left to do.
          if (!connected) break;
          if (deadline == std::chrono::steady_clock::time_point::max()) deadline = stopBy();
          if (std::chrono::steady_clock::now() > deadline) break;
        }
      } while (result == MOSQ_ERR_SUCCESS);
    }
    if (stopping || authRefused) break;
    if (!answered && !outageTold) {
      outageTold = true;
      MqttClientEvent event;
      event.kind = MqttClientEvent::Kind::kUnreachable;
      event.text =
          result == MOSQ_ERR_SUCCESS ? std::string("no answer") : ErrorText(result, savedErrno);
      Tell(std::move(event));
    }
    if (!Pause(pause)) break;
    pause = std::min(pause * 2, kLongestPauseSeconds);
  }
  mosquitto_property_free_all(&properties);
}

void MosquittoClient::Connection::Retire() {
  {
    std::lock_guard lock(mutex);
    silenced = true;
    stopping = true;
  }
  pauseEnds.notify_all();
  // Only queued here; the network loop sends it. The broker publishes the will
  // ("offline") for this reason code.
  mosquitto_disconnect_v5(handle, MQTT_RC_DISCONNECT_WITH_WILL_MSG, nullptr);
}

void MosquittoClient::Stop() {
  if (!connection_) return;
  const std::shared_ptr<Connection> connection = std::move(connection_);
  connection->Retire();
}

bool MosquittoClient::WaitForStoppedConnections(std::chrono::milliseconds bound) {
  LiveThreads& threads = Threads();
  std::unique_lock lock(threads.mutex);
  return threads.ended.wait_for(lock, bound, [&] { return threads.count == 0; });
}

bool MosquittoClient::Publish(const std::string& topic, const std::string& payload, bool retain,
                              const std::string& correlationData) {
  if (!connection_ || !connection_->connected) return false;
  mosquitto_property* properties = nullptr;
  if (!correlationData.empty()) {
    const uint16_t length = static_cast<uint16_t>(std::min<size_t>(correlationData.size(), 65535));
    if (mosquitto_property_add_binary(&properties, MQTT_PROP_CORRELATION_DATA,
                                      correlationData.data(), length) != MOSQ_ERR_SUCCESS)
      return false;
  }
  const int result = mosquitto_publish_v5(connection_->handle, nullptr, topic.c_str(),
                                          static_cast<int>(payload.size()), payload.data(),
                                          kPublishQos, retain, properties);
  mosquitto_property_free_all(&properties);
  return result == MOSQ_ERR_SUCCESS;
}

bool MosquittoClient::Subscribe(const std::string& filter) {
  if (!connection_ || !connection_->connected) return false;
  // Exactly once for a publisher that asks for it (QoS 2). A retained message, which would
  // run again at every connection, is never sent to us from the broker's store, and one
  // published now keeps its flag, so that it can be told apart.
  return mosquitto_subscribe_v5(connection_->handle, nullptr, filter.c_str(), kSubscribeQos,
                                MQTT_SUB_OPT_SEND_RETAIN_NEVER | MQTT_SUB_OPT_RETAIN_AS_PUBLISHED,
                                nullptr) == MOSQ_ERR_SUCCESS;
}

}  // namespace vantrel
