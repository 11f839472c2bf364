/*
 * Runs the MQTT bridge on the event loop's thread. Client events and text outcomes arrive from
 * other threads and reach the service only through a shared Relay, which posts a call only while
 * its service pointer is set. The destructor clears that pointer under the relay's mutex. The
 * core's signals feed frames, settings and refreshes to the bridge, and Start turns on
 * configuration and the polling timer.
 */
#include "program/mqtt_service.h"

#include <cstdio>
#include <mutex>

#include "program/program_shell.h"
#include "program/queued_call.h"
#include "support/secret_text.h"

namespace vantrel {
namespace {

// The Internet state changes on the network's callbacks, which tell nobody: it is looked at
// this often.
constexpr int kPollMs = 2'000;

// Not taken and not failed gives the closing notice; a failure gives its message with secrets
// hidden; taken without failure gives "ok".
std::string OutcomeText(const HandoverAnswer& answer) {
  if (!answer.taken)
    return answer.failed ? HideSecrets(answer.message) : "Command Not Run: Program Closing";
  return answer.failed ? HideSecrets(answer.message) : "ok";
}

}  // namespace

// Posts calls from other threads to the service while it exists.
struct MqttService::Relay {
  std::mutex mutex;
  MqttService* service = nullptr;

  template <typename Call>
  void Post(Call call) {
    // Holding the lock while posting means the destructor cannot clear the service between the
    // check and the post.
    std::lock_guard lock(mutex);
    if (service) PostQueued(service, std::move(call));
  }
};

MqttService::MqttService(ProgramShell& shell)
    : shell_(shell),
      relay_(std::make_shared<Relay>()),
      client_([relay = relay_](const MqttClientEvent& event) {
        // The relay is captured by shared pointer so it outlives the service, and the service is
        // checked again when the call runs.
        relay->Post([relay, event] {
          if (relay->service) relay->service->bridge_.HandleClientEvent(event);
        });
      }),
      bridge_(client_, MakeHost()) {
  // Set only after the members are built: client events that come before this are dropped by
  // Relay::Post.
  relay_->service = this;
  QObject::connect(
      &shell_.Signals(), &CoreSignals::frameSent, this,
      [this](char house, int unit, quint8 function) { bridge_.FrameSent(house, unit, function); });
  QObject::connect(&shell_.Signals(), &CoreSignals::mqttSettingsChanged, this,
                   [this](const MqttConfig& config) {
                     // Settings changed before Start are ignored; Start reads the current
                     // configuration itself.
                     if (started_) bridge_.Configure(config);
                   });
  QObject::connect(&shell_.Signals(), &CoreSignals::workerFinished, this, [this] { Refresh(); });
  QObject::connect(&poll_, &QTimer::timeout, this, [this] { Refresh(); });
}

MqttService::~MqttService() {
  {
    std::lock_guard lock(relay_->mutex);
    // Once this is cleared under the lock, no further call can be posted to this object.
    relay_->service = nullptr;
  }
  bridge_.Stop();
}

MqttBridgeHost MqttService::MakeHost() {
  MqttBridgeHost host;
  host.runCommand = [this](const std::string& text, std::function<void(const std::string&)> done) {
    // The reply may come on the worker's thread, or at once when the text is refused.
    shell_.ReceiveMqttText(text,
                           [relay = relay_, done = std::move(done)](const HandoverAnswer& answer) {
                             // The outcome text is made on the replying thread, before the call is
                             // posted.
                             relay->Post([relay, done, outcome = OutcomeText(answer)] {
                               // A refusal is told to its sender and written where the bridge's
                               // lines go.
                               if (relay->service && outcome.starts_with(kNotAllowedFromMqtt))
                                 relay->service->ShowStatus(outcome);
                               done(outcome);
                             });
                           });
  };
  host.status = [this](const std::string& line) { ShowStatus(line); };
  return host;
}

void MqttService::Start() {
  // Must come before Refresh, which returns at once while started_ is false.
  started_ = true;
  Refresh();
  bridge_.Configure(shell_.ServiceSide().readings.MqttConfiguration());
  poll_.start(kPollMs);
}

void MqttService::Refresh() {
  if (!started_) return;
  const ServiceReadings& core = shell_.ServiceSide().readings;
  const InternetReading internet = core.Internet();
  bridge_.Refresh(core.GroupDefinitions(), {internet.connectionState, internet.respondingCount});
}

void MqttService::ShowStatus(const std::string& line) {
  std::fprintf(stderr, "vantrel: %s\n", line.c_str());
  // The line goes into the log as one CSV field after the empty ones.
  shell_.ServiceSide().log.LogLine("MQTT,,,,,," + ErrorLog::CsvField(line) + "\n");
  emit shell_.Signals().mqttStatusChanged(QString::fromStdString(line));
}

}  // namespace vantrel
