// The program from its start to its exit status: the single-instance start (the lock, the
// hand-over to a running copy, the hand-over socket), then the shell with its window or
// without one.
#pragma once

#include <string_view>

#include "app/program_options.h"
#include "program/program_face.h"

namespace vantrel {

// Needs a QCoreApplication (a QApplication when `makeWindow` is given: then the program has
// its window). Without a window, `noWindowNote` (when not empty) says why, once this copy
// is the one that runs and is not in simple mode. Returns the process exit status.
int RunProgram(const ProgramOptions& options, const FaceFactory& makeWindow = nullptr,
               std::string_view noWindowNote = {});

}  // namespace vantrel
