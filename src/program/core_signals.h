// The core's events as Qt signals for the window. The core tells them on the thread that
// made the change (mostly the command worker's); each is posted to the event loop and
// emitted there, always queued: a receiver never runs inside the core's call, nor inside its
// own code that caused the change.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include "app/program_core.h"

namespace vantrel {

class CoreSignals : public QObject {
  Q_OBJECT

 public:
  explicit CoreSignals(QObject* parent = nullptr) : QObject(parent) {}

  // The sinks to give the core (ProgramCore::SetEventSinks). This object must outlive the
  // core's worker.
  CoreEventSinks Sinks();

 signals:
  void displayChanged();
  void statusBarShown(bool shown);
  void busyChanged(bool busy);
  void statusLineChanged(const QString& text);
  void operationTextChanged(const QString& text);
  // The command box: its list (oldest first), whether only the newest entry is new, and
  // the text of its edit field.
  void historyChanged(const QStringList& entries, bool appendOnly, const QString& editText);
  // The worker ran everything queued: 1 EXIT or QUIT, negative failed, 0 otherwise.
  void workerFinished(int status);
  // The MQTT bridge's connection changed ("MQTT: connected to mqtt://host:1883").
  void mqttStatusChanged(const QString& text);
  // A CM17A frame went out: house letter, unit (0 for none) and X10 function.
  void frameSent(char house, int unit, quint8 function);
  // A command changed the MQTT settings.
  void mqttSettingsChanged(const vantrel::MqttConfig& config);
  // A command or a read of the settings changed the timers or their place.
  void timersChanged();

 private:
  // Emits on the event loop's thread, after the caller has returned.
  template <typename Emit>
  void Post(Emit emitSignal);
};

}  // namespace vantrel
