/*
 * Queues command texts and jobs under one mutex and drains them on a single worker thread, which
 * Enqueue starts when none is running and which ends itself once it finds the queue empty. Each
 * entry gets a serial number, so StopTexts can mark everything queued so far as stopped while
 * CurrentTextStopped compares the serial of the running entry. Every result is ORed into
 * workerStatus_, which the worker reads at the end to decide on a close request and to pass to
 * workerFinished. A text passes its gate first, then goes to the settings reader for a "<name.ini"
 * reference or otherwise to the command runner hook.
 */
#include "app/command_worker.h"

#include <new>
#include <string_view>
#include <system_error>

#include "app/program_options.h"
#include "support/error_record.h"
#include "support/text.h"

namespace vantrel {
namespace {

// True when the file name of `path` ends in ".INI", any case. A line selection after the
// name ("<x.ini@2") belongs to the extension, so such a reference is not a settings file.
bool HasIniExtension(std::string_view path) {
  // Both '/' and '\' end a directory, and the last dot starts the extension, so "conf\x.tar.ini"
  // gives ".ini".
  const size_t slash = path.find_last_of("/\\");
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const size_t dot = name.rfind('.');
  return dot != std::string_view::npos && EqualsIgnoringCase(name.substr(dot), ".INI");
}

}  // namespace

std::string CommandWorker::TooLongMessage(size_t bytes) {
  return "Command Text Too Long: " + std::to_string(bytes) + " Bytes, " +
         std::to_string(kMaxTextBytes) + " Max";
}

CommandWorker::CommandWorker(CommandWorkerHooks hooks, Clock& clock)
    : hooks_(std::move(hooks)), clock_(clock) {}

// The thread is moved out under the lock but joined outside it, because a running worker takes
// this same mutex before it ends.
CommandWorker::~CommandWorker() {
  std::thread finishing;
  {
    std::lock_guard lock(mutex_);
    finishing = std::move(thread_);
  }
  if (finishing.joinable()) finishing.join();
}

bool CommandWorker::QueueCommandText(const std::string& text) {
  return QueueCommandText(text, nullptr);
}

bool CommandWorker::QueueCommandText(const std::string& text, TextDone done) {
  return QueueCommandText(text, std::move(done), nullptr);
}

bool CommandWorker::QueueCommandText(const std::string& text, TextDone done, TextGate gate) {
  if (text.size() > kMaxTextBytes) {
    ReportMessage("%s", TooLongMessage(text.size()).c_str());
    // ORing -2 sets the sign bit, so the status stays negative whatever is ORed in later.
    workerStatus_.fetch_or(-2);
    return false;
  }
  return Enqueue({text, nullptr, std::move(done), std::move(gate)});
}

bool CommandWorker::QueueJob(Job job, TextDone done) {
  return Enqueue({{}, std::move(job), std::move(done), nullptr});
}

bool CommandWorker::Enqueue(QueuedText entry) {
  std::lock_guard lock(mutex_);
  try {
    // Serials start at 1, which lets runningSerial_ use 0 for "between texts"; issuing them under
    // the mutex keeps them in step with StopTexts.
    entry.serial = ++lastSerial_;
    queue_.push_back(std::move(entry));
  } catch (const std::bad_alloc&) {
    ReportError(ErrorCategory::LinkedList, "Insufficient Memory");
    return false;
  }
  // The decision is taken under the mutex that the worker holds for its last empty-queue check, so
  // an entry is either taken by that worker or gets a new one here.
  if (!running_.load() && !queue_.empty()) StartWorkerLocked();
  return true;
}

void CommandWorker::ClearQueue() {
  std::lock_guard lock(mutex_);
  // Unlike StopTexts, the dropped entries' done callbacks are not called and the running text is
  // not asked to stop.
  queue_.clear();
}

void CommandWorker::StopTexts() {
  std::deque<QueuedText> dropped;
  {
    std::lock_guard lock(mutex_);
    // Every serial issued so far, the running text's included, is now at or below stopThrough_;
    // later serials lie above it.
    stopThrough_.store(lastSerial_);
    dropped.swap(queue_);
  }
  // The callbacks run after the lock is released, so a done that queues a new text does not block
  // on the mutex; each hears ran false.
  for (QueuedText& text : dropped)
    if (text.done) text.done(TextOutcome{});
}

bool CommandWorker::CurrentTextStopped() const {
  const uint64_t running = runningSerial_.load();
  return running != 0 && running <= stopThrough_.load();
}

bool CommandWorker::QueueNonEmpty() const {
  std::lock_guard lock(mutex_);
  return !queue_.empty();
}

void CommandWorker::WaitForWorker(const std::function<void()>& processEvents) {
  while (running_.load()) {
    if (processEvents) processEvents();
    clock_.SleepMilliseconds(20);
  }
  std::thread finished;
  {
    std::lock_guard lock(mutex_);
    // A worker started between the loop's last check and this lock is left running and is not
    // joined.
    if (!running_.load()) finished = std::move(thread_);
  }
  if (finished.joinable()) finished.join();
}

void CommandWorker::StartWorkerLocked() {
  // The previous worker has cleared its marker; it is at most returning from its function.
  if (thread_.joinable()) thread_.join();
  running_.store(true);
  try {
    thread_ = std::thread([this] { CommandWorkerThread(); });
  } catch (const std::system_error&) {
    // The entry stays queued, and with running_ cleared the next Enqueue tries to start a worker
    // again.
    running_.store(false);
    ReportMessage("Failed to Start Command Worker Thread");
    return;
  }
  workersStarted_.fetch_add(1);
}

int32_t CommandWorker::CommandWorkerThread() {
  // The status restarts at 0 for each worker, so it covers only this worker's entries.
  workerStatus_.store(0);
  if (hooks_.workerStarting) hooks_.workerStarting();
  bool closePosted = false;
  for (;;) {
    for (;;) {
      QueuedText queued;
      {
        std::lock_guard lock(mutex_);
        if (queue_.empty()) break;
        queued = std::move(queue_.front());
        queue_.pop_front();
      }
      runningSerial_.store(queued.serial);
      TextOutcome outcome;
      outcome.ran = true;
      {
        // The capture collects only what is reported while this one entry runs, which gives the
        // outcome its flag and message.
        const ErrorCapture capture;
        if (queued.job) {
          outcome.result = queued.job();
          workerStatus_.fetch_or(outcome.result);
        } else {
          outcome.result = RunQueuedText(std::move(queued.text), queued.gate);
        }
        outcome.errorReported = capture.Reported();
        outcome.message = capture.Message();
      }
      // The callback runs before runningSerial_ returns to 0, so CurrentTextStopped still refers
      // to this entry inside it.
      if (queued.done) queued.done(outcome);
      runningSerial_.store(0);
    }
    // A status of exactly 1 means EXIT or QUIT was met and no negative result was ORed in;
    // closePosted limits the request to one per worker.
    if (workerStatus_.load() == 1 && !closePosted && hooks_.postCloseRequest) {
      hooks_.postCloseRequest();
      closePosted = true;
    }
    // A text queued after the queue was found empty saw this worker still running and
    // started none; it is taken here instead of being left behind.
    int32_t status = 0;
    {
      std::lock_guard lock(mutex_);
      if (!queue_.empty()) continue;
      status = workerStatus_.load();
      running_.store(false);
    }
    if (hooks_.workerFinished) hooks_.workerFinished(status);
    return 0;
  }
}

int32_t CommandWorker::RunQueuedText(std::string text, const TextGate& gate) {
  // Trailing space is cut before the simple prefix is removed and before the gate sees the text.
  text.resize(TrimRight(text).size());
  text = WithoutSimpleBeforeReference(text);
  if (gate) {
    // A handled text is not run further, but its result still counts: it is ORed into the status,
    // and a negative one calls textFailed.
    if (const std::optional<int32_t> handled = gate(text)) {
      workerStatus_.fetch_or(*handled);
      if (*handled < 0 && hooks_.textFailed) hooks_.textFailed();
      return *handled;
    }
  }
  const size_t first = SkipSpace(text, 0);
  if (first < text.size() && text[first] == '<') {
    // The path is everything after '<' and the space following it: "< conf/Home.INI" gives
    // "conf/Home.INI". Any other file reference goes to the command runner.
    const std::string path = text.substr(SkipSpace(text, first + 1));
    if (HasIniExtension(path)) {
      if (hooks_.clearGroups) hooks_.clearGroups();
      const int32_t result = hooks_.readSettingsFile ? hooks_.readSettingsFile(path) : 0;
      // fetch_or returns the earlier status, so the message appears when either this result or an
      // earlier one is negative; textFailed is not called here.
      if ((workerStatus_.fetch_or(result) | result) < 0)
        ReportMessage("Failed File Open: %s", path.c_str());
      return result;
    }
  }
  const int32_t result = hooks_.runCommandText ? hooks_.runCommandText(text) : 0;
  workerStatus_.fetch_or(result);
  if (result < 0 && hooks_.textFailed) hooks_.textFailed();
  return result;
}

}  // namespace vantrel
