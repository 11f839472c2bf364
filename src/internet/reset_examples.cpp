#include "internet/reset_examples.h"

namespace vantrel {

const std::array<ResetExample, 2> kResetExamples = {{
    {"Reset Protocol Example: 1", "c:\\util\\plink.exe", "-telnet 192.168.1.1",
     "gkndb fwfwq hmjbdj"},
    {"Reset Protocol Example: 2", "c:\\Quorblex\\Dorvane\\Dorvane.exe",
     "B1 Off Delay3000 B1 On Exit", ""},
}};

std::string ResetExampleToggle::Label() const {
  return kResetExamples[static_cast<size_t>(next_)].label;
}

void ResetExampleToggle::LoadNext(InternetMonitor& monitor) {
  const ResetExample& example = kResetExamples[static_cast<size_t>(next_)];
  monitor.SetResetProgram(example.program);
  monitor.SetResetCommand(example.command);
  monitor.SetResetKeys(example.keys);
  next_ = 1 - next_;
}

}  // namespace vantrel
