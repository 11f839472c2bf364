// What a person sees of the running program: the main window, or nothing at all (headless
// and simple copies without a display). The runner tells it where the start-up stands.
#pragma once

#include <functional>
#include <memory>

#include "app/program_core.h"

namespace vantrel {

class ProgramShell;

class ProgramFace {
 public:
  virtual ~ProgramFace() = default;
  // Before the start-up runs: shown, unless the command line asks for simple mode.
  virtual void StartingUp(bool simpleMode) = 0;
  // The start-up ended and the program stays (also after a failure, which is shown).
  virtual void StartUpEnded(const StartUpOutcome& outcome) = 0;
};

// Makes the window for the shell; the runner calls it once the single-instance start has
// decided that this copy runs.
using FaceFactory =
    std::function<std::unique_ptr<ProgramFace>(ProgramShell& shell, int32_t instanceNumber)>;

}  // namespace vantrel
