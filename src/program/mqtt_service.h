// The MQTT bridge in the resident program: the libmosquitto client and the bridge, driven
// on the event loop's thread. The client's events and the outcomes of the texts are posted
// here; the frames sent and the settings changed come as the core's signals; texts from
// MQTT go through the shell, which lets them only switch unless MQA=1 allows more. Made
// before the start-up, so that it sees every frame; it connects only once Start() is called.
#pragma once

#include <QObject>
#include <QTimer>
#include <memory>

#include "mqtt/mosquitto_client.h"
#include "mqtt/mqtt_bridge.h"

namespace vantrel {

class ProgramShell;

class MqttService : public QObject {
 public:
  explicit MqttService(ProgramShell& shell);
  // Disconnects: the broker then publishes "offline".
  ~MqttService() override;

  // The resident program begins: connects when the settings ask for it.
  void Start();
  const MqttBridge& Bridge() const { return bridge_; }

 private:
  struct Relay;
  MqttBridgeHost MakeHost();
  void Refresh();
  void ShowStatus(const std::string& line);

  ProgramShell& shell_;
  std::shared_ptr<Relay> relay_;  // the other threads reach this object only through it
  MosquittoClient client_;
  MqttBridge bridge_;
  QTimer poll_;
  bool started_ = false;
};

}  // namespace vantrel
