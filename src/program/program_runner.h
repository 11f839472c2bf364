// The program from its start to its exit status: the single-instance start (the lock, the
// hand-over to a running copy, the hand-over socket), then the shell without a window.
#pragma once

#include "app/program_options.h"

namespace vantrel {

// Needs a QCoreApplication. Returns the process exit status.
int RunProgram(const ProgramOptions& options);

}  // namespace vantrel
