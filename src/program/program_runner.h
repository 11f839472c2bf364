// Runs the program on Qt's event loop: the instance probe and the hand-over to a running
// copy, the start-up, and then either the close (simple mode, EXIT) or the resident loop
// with its 20-second heartbeat (headless), ending on EXIT, QUIT, SIGTERM or SIGINT.
#pragma once

#include "app/program_options.h"

namespace vantrel {

// Needs a QCoreApplication. Returns the process exit status.
int RunProgram(const ProgramOptions& options);

}  // namespace vantrel
