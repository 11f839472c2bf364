// The two reset set-ups that the setup dialog's example button loads in turn: a telnet
// client pointed at the gateway with keystrokes, and this program itself switching an
// appliance module that powers the modem off and on.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace vantrel {

struct ResetExample {
  std::string label;  // the button's text while this example is next
  std::string program;
  std::string command;
  std::string keys;
};

// The examples on this machine. The first runs the telnet client found on `searchPath`
// (":"-separated): plink (Debian's putty-tools) or else telnet, by its full path; with
// neither found it names telnet for the user to install. The second names this program's
// executable, whose command text runs in the program itself; it holds no EXIT, which would
// end the running program.
std::array<ResetExample, 2> ResetExamples(const std::string& executablePath,
                                          const std::string& searchPath);

// Which example the button loads next: the first at program start, not saved.
class ResetExampleToggle {
 public:
  explicit ResetExampleToggle(std::array<ResetExample, 2> examples)
      : examples_(std::move(examples)) {}

  // "Reset Protocol Example: 1" or "Reset Protocol Example: 2".
  const std::string& Label() const { return examples_[static_cast<size_t>(next_)].label; }
  // The example to load now; the toggle moves on to the other one.
  const ResetExample& TakeNext();
  int32_t Next() const { return next_; }

 private:
  std::array<ResetExample, 2> examples_;
  int32_t next_ = 0;
};

}  // namespace vantrel
