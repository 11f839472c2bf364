// The timers in the resident program (the window or --headless; never `vantrel simple`):
// keeps the schedule of the [TIMERS] section, sleeps until its one next deadline and runs
// each due timer's command text through the command worker, like a text from a later copy
// (the whole language). Missed and skipped runs are noted on standard error and in the
// error log. Lives on the event loop's thread, beside the shell.
//
// On the real clock the deadline is a timerfd on CLOCK_REALTIME, set to the deadline's
// moment and cancelled when the system's clock is set, so a clock step is seen at once
// (what is then due runs late, or is noted missed). On the virtual clock (--simulate=fast)
// time moves only when somebody waits: whenever the program is idle and the next deadline
// is ahead, the clock jumps to it, so that a simulated week passes in seconds.
#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <memory>

#include "app/core_interfaces.h"
#include "timers/timer_schedule.h"

namespace vantrel {

class ProgramShell;
class VirtualClock;

class TimerService : public QObject {
 public:
  explicit TimerService(ProgramShell& shell);
  ~TimerService() override;

  // The resident program begins: timers run from now on (nothing of the past runs).
  void Start();

 private:
  void Reload();
  void Arm();
  void ArmRealClock(int64_t deadline);
  void ClockTimerFired();
  void StepVirtualClock();
  void RunDue(int64_t now);
  void RunTimer(const TimerEvent& event);
  void Note(const std::string& note);
  int64_t NowSeconds() const;
  bool Idle() const;

  ProgramShell& shell_;
  ServiceFaces core_;
  TimerSchedule schedule_;
  VirtualClock* virtualClock_ = nullptr;  // set when the program runs on a virtual clock
  int timerFd_ = -1;
  std::unique_ptr<QSocketNotifier> notifier_;
  QTimer step_;  // the virtual clock's next step, once the program is idle
  bool started_ = false;
  bool waitingForWorker_ = false;  // step_ retries until the worker is idle
};

}  // namespace vantrel
