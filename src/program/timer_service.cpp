#include "program/timer_service.h"

#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <limits>

#include "program/program_shell.h"
#include "support/errno_text.h"
#include "support/error_record.h"

namespace vantrel {
namespace {

// While the worker runs a text, the virtual clock waits for it; the worker's end is told by
// a signal, and this retry covers a text queued meanwhile by another source.
constexpr int kBusyRetryMs = 50;
// The virtual clock's pace between timers: a day a second, so that a person can watch a
// day's timers go by and a close request or a later copy always finds the program between
// two steps, never racing months ahead.
constexpr int64_t kVirtualSecondsPerSecond = 86'400;

}  // namespace

TimerService::TimerService(ProgramShell& shell)
    : shell_(shell),
      core_(shell.ServiceSide()),
      schedule_(core_.readings.TimerZone(), core_.readings.TimerSeed()),
      virtualClock_(dynamic_cast<VirtualClock*>(&shell.ProgramClock())) {
  step_.setSingleShot(true);
  QObject::connect(&step_, &QTimer::timeout, this, [this] { StepVirtualClock(); });
  QObject::connect(&shell_.Signals(), &CoreSignals::timersChanged, this, [this] {
    if (!started_) return;
    Reload();
    Arm();
  });
  QObject::connect(&shell_.Signals(), &CoreSignals::workerFinished, this, [this] {
    if (started_ && waitingForWorker_ && step_.isActive()) step_.start(0);
  });
  if (!virtualClock_) {
    timerFd_ = ::timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    if (timerFd_ < 0) {
      std::fprintf(stderr, "vantrel: timers cannot run: timerfd_create: %s\n",
                   ErrnoText(errno).c_str());
      return;
    }
    notifier_ = std::make_unique<QSocketNotifier>(timerFd_, QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, this,
                     [this] { ClockTimerFired(); });
  }
}

TimerService::~TimerService() {
  notifier_.reset();
  if (timerFd_ >= 0) ::close(timerFd_);
}

void TimerService::Start() {
  started_ = true;
  Reload();
  schedule_.Start(NowSeconds());
  Arm();
}

void TimerService::Reload() {
  const ServiceReadings::TimerSettings timers = core_.readings.TimerSetup();
  schedule_.SetTimers(timers.timers);
  schedule_.SetLocation(timers.location);
}

int64_t TimerService::NowSeconds() const {
  const int64_t utc = shell_.ProgramClock().UtcMicroseconds();
  return utc >= 0 ? utc / 1'000'000 : -((-utc + 999'999) / 1'000'000);
}

void TimerService::Arm() {
  if (!started_ || shell_.Closing()) return;
  if (virtualClock_) {
    const std::optional<int64_t> deadline = schedule_.NextDeadline();
    if (!deadline) return;
    const int64_t ahead = *deadline * 1'000'000 - shell_.ProgramClock().UtcMicroseconds();
    waitingForWorker_ = false;
    step_.start(static_cast<int>(std::clamp<int64_t>(ahead / kVirtualSecondsPerSecond / 1'000, 0,
                                                     std::numeric_limits<int>::max())));
    return;
  }
  ArmRealClock(schedule_.NextDeadline().value_or(0));
}

void TimerService::ArmRealClock(int64_t deadline) {
  if (timerFd_ < 0) return;
  itimerspec setting{};
  // Zero disarms it. A deadline already passed fires at once.
  setting.it_value.tv_sec = static_cast<time_t>(deadline);
  const int flags = deadline > 0 ? TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET : 0;
  if (::timerfd_settime(timerFd_, flags, &setting, nullptr) != 0) {
    std::fprintf(stderr, "vantrel: timers cannot run: timerfd_settime: %s\n",
                 ErrnoText(errno).c_str());
  }
}

void TimerService::ClockTimerFired() {
  uint64_t expirations = 0;
  // ECANCELED: the system's clock was set. Either way, what is due now runs (or is noted
  // missed) and the next deadline is set again.
  while (::read(timerFd_, &expirations, sizeof expirations) < 0 && errno == EINTR) {
  }
  if (!started_ || shell_.Closing()) return;
  RunDue(NowSeconds());
  Arm();
}

bool TimerService::Idle() const {
  return core_.queue.Idle();
}

void TimerService::StepVirtualClock() {
  if (!started_ || shell_.Closing()) return;
  const std::optional<int64_t> deadline = schedule_.NextDeadline();
  if (!deadline) return;
  if (!Idle()) {
    waitingForWorker_ = true;
    step_.start(kBusyRetryMs);
    return;
  }
  waitingForWorker_ = false;
  Clock& clock = shell_.ProgramClock();
  const int64_t ahead = *deadline * 1'000'000 - clock.UtcMicroseconds();
  if (ahead > 0) clock.WaitUntilMicroseconds(clock.NowMicroseconds() + ahead);
  RunDue(NowSeconds());
  Arm();
}

void TimerService::RunDue(int64_t now) {
  const std::vector<TimerEvent> due = schedule_.TakeDue(now);
  for (const TimerEvent& event : due) {
    if (event.kind == TimerEvent::Kind::Run) {
      RunTimer(event);
    } else {
      Note(event.note);
    }
  }
  // The main display shows each timer's next run.
  if (!due.empty()) emit shell_.Signals().displayChanged();
}

void TimerService::RunTimer(const TimerEvent& event) {
  const Timer& timer = schedule_.Timers().at(event.index);
  const std::string name = "T" + std::to_string(event.index + 1);
  const std::string written = FormatTimer(timer);
  std::string ran = "Timer " + name + " ran " + FormatLocalMoment(schedule_.Zone(), event.moment);
  if (event.lateSeconds > 0) ran += " (" + std::to_string(event.lateSeconds) + " s late)";
  ran += ": TM=" + written + "\n";
  // Said on the worker right before the text runs, so that it stands before the frames the
  // text sends.
  auto starting = [ran] {
    std::fwrite(ran.data(), 1, ran.size(), stdout);
    std::fflush(stdout);
  };
  auto done = [name, written](const CommandWorker::TextOutcome& outcome) {
    if (!outcome.ran || (outcome.result >= 0 && !outcome.errorReported)) return;
    // The failure is reported like any command's, followed by the timer that ran it.
    ContinueNextReport();
    ReportMessage(" - Timer %s: TM=%s", name.c_str(), written.c_str());
  };
  if (!core_.queue.QueueTimerText(timer.command, std::move(starting), std::move(done))) {
    ContinueNextReport();
    ReportMessage(" - Timer %s: TM=%s", name.c_str(), written.c_str());
  }
}

void TimerService::Note(const std::string& note) {
  std::fprintf(stderr, "vantrel: %s\n", note.c_str());
  core_.log.LogLine("Timer,,,,,," + ErrorLog::CsvField(note) + "\n");
}

}  // namespace vantrel
