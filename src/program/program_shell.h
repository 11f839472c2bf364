// The running program around its core, the same with a window or without one: it owns the
// clock, the system's adapters, the core, the termination signals and the heartbeat, takes the
// texts that later copies hand over, and has the one close sequence. Everything here runs
// on the event loop's thread.
#pragma once

#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/program_core.h"
#include "app/program_options.h"
#include "program/core_signals.h"
#include "program/handover_channel.h"
#include "program/system_adapters.h"
#include "program/termination_signals.h"

namespace vantrel {

class ProgramShell : public QObject {
 public:
  // Gives the core its machine; the system's adapters unless tests give their own (a core
  // left without adapters reaches nothing: inert_adapters.h).
  using MachineLender = std::function<void(ProgramCoreOptions& options)>;

  ProgramShell(const ProgramOptions& options, ProgramFiles files, int32_t instanceNumber,
               const MachineLender& lendMachine = nullptr);
  ~ProgramShell() override;

  // The core as the window sees it: its named faces, no more.
  CoreFaces WindowFaces() { return {*core_, *core_, *core_, *core_, *core_}; }
  // The core as the timer and MQTT services see it, and the program's clock (real, or
  // virtual for --simulate=fast) that the timer service may step.
  ServiceFaces ServiceSide() { return {*core_, *core_, *core_}; }
  Clock& ProgramClock() { return *clock_; }
  // The core's events, emitted on the event loop's thread (for the window).
  CoreSignals& Signals() { return coreSignals_; }
  bool SimpleMode() const { return simple_; }

  // Reads the settings file and runs the command line on the worker; `started` hears the
  // outcome on the event loop's thread, unless a close request came meanwhile (the close
  // sequence then runs instead). Texts handed over meanwhile wait for its end.
  void StartUp(std::function<void(const StartUpOutcome& outcome)> started);
  // After the start-up: the heartbeat, the error printer (unless a window shows the errors)
  // and the first Internet test.
  // Also says, once, what the CM17A frames get of real-time priority, locked memory and the
  // CPU wake-up request (standard error, the error log, the status line's port text).
  void StartResident();
  // The window shows pending errors in its status bar: the printer only prints what is
  // left at the close.
  void SetWindowShowsErrors(bool on) { windowShowsErrors_ = on; }

  // A text from a later copy. Texts holding EXIT or QUIT first stop the running script. A
  // copy in simple mode is answered once its text ran, with the outcome.
  void ReceiveHandover(const std::string& text, HandoverServer::Reply reply);
  // A text from MQTT, answered once it ran; it may only switch unless MQA=1 allows more
  // (ProgramCore::QueueMqttText).
  void ReceiveMqttText(const std::string& text, HandoverServer::Reply reply);

  // The one close sequence: the running script stops at its next line, queued texts are
  // dropped, then (once the worker is idle and no send runs) settings and the log's stop
  // record are written and `closed` is called with the exit status. A request while
  // closing is ignored. During the start-up it is kept for the start-up's end.
  void RequestClose();
  // Closes after the start-up (simple mode, EXIT): texts handed over during the start-up
  // still run first.
  void CloseAfterStartUp();
  bool Closing() const { return closeRequested_; }

  // Called in the close sequence right before the settings are written: the window records
  // where its windows are.
  std::function<void()> beforeSettingsWritten;
  // Called once the close sequence has run, with the process's exit status.
  std::function<void(int status)> closed;

  // Shows a pending error where nobody else does (no window): logs and prints it. Not while
  // a text runs, so that a message and its continuation are taken whole.
  void ReportPendingError();

 private:
  // Tests reach the whole core through it (tests/program/program_shell_test_access.h); the
  // window and the services get only the faces above.
  friend class ProgramShellTestAccess;

  enum class TextSource { kLaterCopy, kMqtt };
  struct HeldText {
    std::string text;
    CommandWorker::TextDone done;
    TextSource source = TextSource::kLaterCopy;
  };
  void Receive(const std::string& text, HandoverServer::Reply reply, TextSource source);
  bool Queue(HeldText& text);
  void StartUpEnded(const StartUpOutcome& outcome);
  // After "Offline: Command Ignored" on standard error: the ports found and what to do.
  void PrintPortHint();
  void FinishCloseWhenIdle();
  int ExitStatus() const;

  void TellRealtimeSupport();

  const ProgramOptions& options_;
  bool simple_ = false;
  SystemAdapters adapters_;  // outlive the core
  CoreSignals coreSignals_;  // outlives the core's worker
  std::unique_ptr<Clock> clock_;
  std::unique_ptr<ProgramCore> core_;
  std::unique_ptr<TerminationSignals> signals_;
  QTimer heartbeat_;
  QTimer errorPrinter_;
  bool windowShowsErrors_ = false;
  bool startingUp_ = false;
  std::function<void(const StartUpOutcome&)> started_;  // the event loop's own
  bool startUpFailed_ = false;
  bool closeRequested_ = false;
  std::vector<HeldText> held_;  // handed over during the start-up
  uint64_t reportsAtStart_ = 0;
};

}  // namespace vantrel
