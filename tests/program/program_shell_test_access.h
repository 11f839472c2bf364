// The tests' door into the shell: the whole core, which the window and the shell's services
// never get (they see its faces, app/core_interfaces.h).
#pragma once

#include "app/program_core.h"
#include "program/program_shell.h"

namespace vantrel {

class ProgramShellTestAccess {
 public:
  static ProgramCore& Core(ProgramShell& shell) { return *shell.core_; }
};

}  // namespace vantrel
