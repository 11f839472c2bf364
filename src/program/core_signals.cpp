/*
 * Turns the core's event callbacks into queued Qt signals. Sinks() builds a CoreEventSinks whose
 * members may run on any thread. Each member copies its arguments into Qt types and hands a lambda
 * to Post, which passes it to PostQueued with this object as the target, so the signal is emitted
 * later on this object's thread.
 */
#include "program/core_signals.h"

#include "program/queued_call.h"

namespace vantrel {

template <typename Emit>
void CoreSignals::Post(Emit emitSignal) {
  PostQueued(this, std::move(emitSignal));
}

CoreEventSinks CoreSignals::Sinks() {
  CoreEventSinks sinks;
  sinks.repaintDisplay = [this] { Post([this] { emit displayChanged(); }); };
  sinks.statusBarShown = [this](bool shown) {
    Post([this, shown] { emit statusBarShown(shown); });
  };
  sinks.busyChanged = [this](bool busy) { Post([this, busy] { emit busyChanged(busy); }); };
  sinks.statusLine = [this](const std::string& text) {
    // The string reference is only valid during the call, so the QString made at capture is what
    // the posted lambda carries.
    Post([this, text = QString::fromStdString(text)] { emit statusLineChanged(text); });
  };
  sinks.operationText = [this](const std::string& text) {
    Post([this, text = QString::fromStdString(text)] { emit operationTextChanged(text); });
  };
  sinks.historyChanged = [this](const CommandHistory::View& view) {
    // The entries are converted on the calling thread, so the posted call owns its own copy of the
    // list.
    QStringList entries;
    entries.reserve(static_cast<qsizetype>(view.entries.size()));
    for (const std::string& entry : view.entries)
      entries.append(QString::fromStdString(entry));
    Post([this, entries, appendOnly = view.appendOnly,
          editText = QString::fromStdString(view.editText)] {
      emit historyChanged(entries, appendOnly, editText);
    });
  };
  sinks.workerFinished = [this](int32_t status) {
    Post([this, status] { emit workerFinished(status); });
  };
  sinks.frameSent = [this](char house, int unit, uint8_t function) {
    Post([this, house, unit, function] { emit frameSent(house, unit, function); });
  };
  sinks.mqttChanged = [this](const MqttConfig& config) {
    Post([this, config] { emit mqttSettingsChanged(config); });
  };
  sinks.timersChanged = [this] { Post([this] { emit timersChanged(); }); };
  return sinks;
}

}  // namespace vantrel
