// Command texts are not run where they arrive (command line, command box, File Open, a
// second copy, the settings file at start-up): they are queued, and one worker thread at a
// time drains the queue, so the user interface stays responsive during long scripts.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "support/clock.h"

namespace vantrel {

// What the worker calls; the program fills these in. Empty hooks do nothing (an empty
// runner or settings reader counts as success).
struct CommandWorkerHooks {
  // RunCommandText: 0 ran, 1 EXIT or QUIT, negative failed (reported).
  std::function<int32_t(const std::string& text)> runCommandText;
  // ReadControlFile for a "<file.ini" text.
  std::function<int32_t(const std::string& path)> readSettingsFile;
  // Empties the room-group list before a settings file is read.
  std::function<void()> clearGroups;
  // A worker starts: clear the controller's errorFlag.
  std::function<void()> workerStarting;
  // A command text failed: clear simple flag bit 1, show the window normally and set the
  // controller's errorFlag.
  std::function<void()> textFailed;
  // EXIT or QUIT met and nothing failed: post a close request to the program. Called on the
  // worker thread; it must not wait for the request to be handled.
  std::function<void()> postCloseRequest;
  // The worker found its queue empty and ended, with its status (the OR of its results).
  // Its last action, on its own thread: the window refreshes from here instead of waiting.
  // It must only post elsewhere: a text queued from it would wait for this very thread.
  std::function<void(int32_t status)> workerFinished;
};

class CommandWorker {
 public:
  // How one queued text ended.
  struct TextOutcome {
    bool ran = false;            // false: dropped by StopTexts() before it started
    int32_t result = 0;          // 0 ran, 1 EXIT or QUIT, negative failed
    bool errorReported = false;  // a failure was reported while it ran, even if it went on
    std::string message;         // what was reported while it ran (its own, whole)
  };
  // Told on the worker thread right after its text ran, before the worker takes the next
  // one (the error record still holds a failure's message then); for a dropped text, on
  // the thread that called StopTexts().
  using TextDone = std::function<void(const TextOutcome& outcome)>;

  // The longest text a source may queue, in bytes (every source reads into buffers of
  // 8196 bytes, terminator included).
  static constexpr size_t kMaxTextBytes = 8195;
  // What a source is told when its text is longer than that.
  static std::string TooLongMessage(size_t bytes);

  CommandWorker(CommandWorkerHooks hooks, Clock& clock);
  // Waits for a running worker to finish the queue.
  ~CommandWorker();
  CommandWorker(const CommandWorker&) = delete;
  CommandWorker& operator=(const CommandWorker&) = delete;

  // Appends a copy of `text` and starts a worker when none is running. A text longer than
  // kMaxTextBytes is refused (reported, and the worker status made negative): false.
  bool QueueCommandText(const std::string& text);
  // The same, and `done` is called once that text has run. A refused text never calls it.
  bool QueueCommandText(const std::string& text, TextDone done);
  // For a source that may run only part of the language: `gate` sees the text on the
  // worker before anything of it runs. It returns the result when it dealt with the text
  // itself (refused it after a report, or ran it its own way), nothing to let it run as
  // any other text. A failure counts as a text's.
  using TextGate = std::function<std::optional<int32_t>(const std::string& text)>;
  bool QueueCommandText(const std::string& text, TextDone done, TextGate gate);
  // A change the user interface makes to the core (groups, the port, saving the settings)
  // runs on the worker between texts, never beside one. Its result (0, or negative after a
  // report) counts like a text's; `done` is called as for a text.
  using Job = std::function<int32_t()>;
  bool QueueJob(Job job, TextDone done = nullptr);
  // Drops every queued text that no worker has taken yet.
  void ClearQueue();
  // A close request, or EXIT or QUIT from elsewhere: the running text is asked to stop at
  // its next line (CurrentTextStopped() turns true for it) and every text queued so far is
  // dropped. Texts queued afterwards run normally.
  void StopTexts();
  // True while the running text is one that StopTexts() asked to stop. Safe from any thread.
  bool CurrentTextStopped() const;
  bool QueueNonEmpty() const;

  // True from the start of a worker until its very last action.
  bool IsRunning() const { return running_.load(); }
  // The OR of every result of the current (or last) worker; 0 when a worker starts.
  int32_t WorkerStatus() const { return workerStatus_.load(); }
  void SetWorkerStatus(int32_t status) { workerStatus_.store(status); }

  // The user interface's wait: while a worker runs, let the program handle its pending
  // events, then sleep 20 ms; repeat.
  void WaitForWorker(const std::function<void()>& processEvents);

  // How many worker threads were started so far.
  int32_t WorkersStarted() const { return workersStarted_.load(); }

 private:
  void StartWorkerLocked();
  int32_t CommandWorkerThread();
  struct QueuedText {
    std::string text;
    Job job;  // run instead of the text when set
    TextDone done;
    TextGate gate;
    uint64_t serial = 0;
  };
  bool Enqueue(QueuedText entry);
  // Runs one queued text and ORs its result into the worker status; its result.
  int32_t RunQueuedText(std::string text, const TextGate& gate);

  CommandWorkerHooks hooks_;
  Clock& clock_;
  mutable std::mutex mutex_;  // the queue, the thread object and the start decision
  std::deque<QueuedText> queue_;
  uint64_t lastSerial_ = 0;                 // of the newest queued text
  std::atomic<uint64_t> runningSerial_{0};  // of the text being run, 0 between texts
  std::atomic<uint64_t> stopThrough_{0};    // texts up to this serial are stopped
  std::thread thread_;
  std::atomic<bool> running_{false};
  std::atomic<int32_t> workerStatus_{0};
  std::atomic<int32_t> workersStarted_{0};
};

}  // namespace vantrel
