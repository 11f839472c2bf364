// The two reset set-ups that the setup dialog's example button loads in turn: a telnet
// client pointed at the gateway with keystrokes, and a power-line controller program that
// switches the modem's power off and on.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "internet/internet_monitor.h"

namespace vantrel {

struct ResetExample {
  const char* label;  // the button's text while this example is next
  const char* program;
  const char* command;
  const char* keys;
};

extern const std::array<ResetExample, 2> kResetExamples;

// Which example the button loads next: 0 at program start, not saved.
class ResetExampleToggle {
 public:
  // "Reset Protocol Example: 1" or "Reset Protocol Example: 2".
  std::string Label() const;
  // Loads the next example into the monitor's reset settings and flips to the other one.
  void LoadNext(InternetMonitor& monitor);
  int32_t Next() const { return next_; }

 private:
  int32_t next_ = 0;
};

}  // namespace vantrel
