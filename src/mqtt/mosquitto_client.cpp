#include "mqtt/mosquitto_client.h"

#include <mosquitto.h>
#include <mqtt_protocol.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "support/errno_text.h"

namespace vantrel {
namespace {

constexpr int kLoopTimeoutMs = 1'000;
constexpr int kFirstPauseSeconds = 1;
constexpr int kLongestPauseSeconds = 30;
// How long a stopping client may take to say goodbye to the broker.
constexpr auto kStopBound = std::chrono::seconds(3);
constexpr int kQos = 1;

void InitLibraryOnce() {
  static const int initialised = mosquitto_lib_init();
  (void)initialised;
}

// `savedErrno` as errno was right after the failed call.
std::string ErrorText(int error, int savedErrno) {
  if (error == MOSQ_ERR_ERRNO) return ErrnoText(savedErrno);
  return mosquitto_strerror(error);
}

}  // namespace

// libmosquitto's callbacks, on the network loop's thread.
struct MosquittoCallbacks {
  static void Connected(struct mosquitto*, void* self, int reason, int, const mosquitto_property*) {
    auto& client = *static_cast<MosquittoClient*>(self);
    client.answered_ = true;
    MqttClientEvent event;
    if (reason == 0) {
      client.connected_ = true;
      event.kind = MqttClientEvent::Kind::kConnected;
    } else {
      event.kind = MqttClientEvent::Kind::kRefused;
      // MQTT 5 reason codes, and the two of MQTT 3.1.1 for the same refusals.
      event.authRefused = reason == MQTT_RC_BAD_USERNAME_OR_PASSWORD ||
                          reason == MQTT_RC_NOT_AUTHORIZED || reason == 4 || reason == 5;
      event.text =
          reason >= 128 ? mosquitto_reason_string(reason) : mosquitto_connack_string(reason);
      if (event.authRefused) client.authRefused_ = true;
    }
    client.Tell(std::move(event));
  }

  static void Disconnected(struct mosquitto*, void* self, int reason, const mosquitto_property*) {
    auto& client = *static_cast<MosquittoClient*>(self);
    const bool wasConnected = client.connected_.exchange(false);
    if (!wasConnected || client.stopping_) return;
    MqttClientEvent event;
    event.kind = MqttClientEvent::Kind::kConnectionLost;
    event.text = reason < 128 ? mosquitto_strerror(reason) : mosquitto_reason_string(reason);
    client.Tell(std::move(event));
  }

  static void Message(struct mosquitto*, void* self, const struct mosquitto_message* message,
                      const mosquitto_property* properties) {
    auto& client = *static_cast<MosquittoClient*>(self);
    MqttClientEvent event;
    event.kind = MqttClientEvent::Kind::kMessage;
    event.topic = message->topic ? message->topic : "";
    if (message->payload && message->payloadlen > 0)
      event.payload.assign(static_cast<const char*>(message->payload),
                           static_cast<size_t>(message->payloadlen));
    void* data = nullptr;
    uint16_t length = 0;
    if (mosquitto_property_read_binary(properties, MQTT_PROP_CORRELATION_DATA, &data, &length,
                                       false) &&
        data) {
      event.correlationData.assign(static_cast<const char*>(data), length);
      std::free(data);
    }
    client.Tell(std::move(event));
  }
};

MosquittoClient::MosquittoClient(EventSink sink) : sink_(std::move(sink)) {
  InitLibraryOnce();
}

MosquittoClient::~MosquittoClient() {
  Stop();
}

void MosquittoClient::Tell(MqttClientEvent event) {
  event.session = session_;
  if (sink_) sink_(event);
}

bool MosquittoClient::Start(const MqttConnectOptions& options, uint64_t session,
                            std::string& error) {
  Stop();
  options_ = options;
  session_ = session;
  stopping_ = false;
  connected_ = false;
  authRefused_ = false;
  client_ = mosquitto_new(options.clientId.c_str(), true, this);
  if (!client_) {
    error = ErrnoText(errno);
    return false;
  }
  const auto failed = [&](int result) {
    error = ErrorText(result, errno);
    mosquitto_destroy(client_);
    client_ = nullptr;
    return false;
  };
  int result = mosquitto_int_option(client_, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V5);
  if (result != MOSQ_ERR_SUCCESS) return failed(result);
  // Publishing comes from another thread than the network loop's.
  mosquitto_threaded_set(client_, true);
  // Small packets go out at once: with Nagle's wait an acknowledgement held back by the
  // broker's delayed ACK would add 40 ms to a command now and then.
  mosquitto_int_option(client_, MOSQ_OPT_TCP_NODELAY, 1);
  if (!options.user.empty()) {
    result = mosquitto_username_pw_set(client_, options.user.c_str(), options.password.c_str());
    if (result != MOSQ_ERR_SUCCESS) return failed(result);
  }
  if (!options.willTopic.empty()) {
    result = mosquitto_will_set_v5(client_, options.willTopic.c_str(),
                                   static_cast<int>(options.willPayload.size()),
                                   options.willPayload.data(), kQos, true, nullptr);
    if (result != MOSQ_ERR_SUCCESS) return failed(result);
  }
  if (options.broker.tls) {
    result = mosquitto_int_option(client_, MOSQ_OPT_TLS_USE_OS_CERTS, 1);
    if (result == MOSQ_ERR_SUCCESS)
      result = mosquitto_tls_set(client_, nullptr, "/etc/ssl/certs", nullptr, nullptr, nullptr);
    if (result != MOSQ_ERR_SUCCESS) return failed(result);
  }
  mosquitto_connect_v5_callback_set(client_, &MosquittoCallbacks::Connected);
  mosquitto_disconnect_v5_callback_set(client_, &MosquittoCallbacks::Disconnected);
  mosquitto_message_v5_callback_set(client_, &MosquittoCallbacks::Message);
  thread_ = std::thread([this] { Run(); });
  return true;
}

bool MosquittoClient::Pause(int seconds) {
  std::unique_lock lock(pauseMutex_);
  return !pauseEnds_.wait_for(lock, std::chrono::seconds(seconds),
                              [this] { return stopping_.load(); });
}

void MosquittoClient::Run() {
  int pause = kFirstPauseSeconds;
  bool outageTold = false;
  while (!stopping_) {
    answered_ = false;
    int result = mosquitto_connect_async(client_, options_.broker.host.c_str(),
                                         options_.broker.port, options_.keepAliveSeconds);
    int savedErrno = errno;
    if (result == MOSQ_ERR_SUCCESS) {
      const auto stopBy = [this] { return std::chrono::steady_clock::now() + kStopBound; };
      auto deadline = std::chrono::steady_clock::time_point::max();
      do {
        result = mosquitto_loop(client_, kLoopTimeoutMs, 1);
        savedErrno = errno;
        if (connected_) {
          pause = kFirstPauseSeconds;
          outageTold = false;
        }
        if (stopping_) {
          // Goodbye said and the socket closed, or never connected: nothing left to do.
          if (!connected_) break;
          if (deadline == std::chrono::steady_clock::time_point::max()) deadline = stopBy();
          if (std::chrono::steady_clock::now() > deadline) break;
        }
      } while (result == MOSQ_ERR_SUCCESS);
    }
    if (stopping_ || authRefused_) break;
    if (!answered_ && !outageTold) {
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
}

void MosquittoClient::Stop() {
  if (!client_) return;
  {
    std::lock_guard lock(pauseMutex_);
    stopping_ = true;
  }
  pauseEnds_.notify_all();
  // The broker publishes the will ("offline") for this reason code.
  mosquitto_disconnect_v5(client_, MQTT_RC_DISCONNECT_WITH_WILL_MSG, nullptr);
  if (thread_.joinable()) thread_.join();
  mosquitto_destroy(client_);
  client_ = nullptr;
  connected_ = false;
}

bool MosquittoClient::Publish(const std::string& topic, const std::string& payload, bool retain,
                              const std::string& correlationData) {
  if (!client_ || !connected_) return false;
  mosquitto_property* properties = nullptr;
  if (!correlationData.empty()) {
    const uint16_t length = static_cast<uint16_t>(std::min<size_t>(correlationData.size(), 65535));
    if (mosquitto_property_add_binary(&properties, MQTT_PROP_CORRELATION_DATA,
                                      correlationData.data(), length) != MOSQ_ERR_SUCCESS)
      return false;
  }
  const int result =
      mosquitto_publish_v5(client_, nullptr, topic.c_str(), static_cast<int>(payload.size()),
                           payload.data(), kQos, retain, properties);
  mosquitto_property_free_all(&properties);
  return result == MOSQ_ERR_SUCCESS;
}

bool MosquittoClient::Subscribe(const std::string& filter) {
  if (!client_ || !connected_) return false;
  return mosquitto_subscribe_v5(client_, nullptr, filter.c_str(), kQos, 0, nullptr) ==
         MOSQ_ERR_SUCCESS;
}

}  // namespace vantrel
