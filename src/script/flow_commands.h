// Flow commands embedded in script files: F_FILE (tracking file), FCALL / FRETURN, FGOTO,
// FLOOP, FSTOP and FABORT, each also spelled with FILE (FILECALL ...). They steer the run
// and never reach the command interpreter.
#pragma once

#include <optional>
#include <string>

#include "script/tagged_file_context.h"
#include "script/tagged_file_spec.h"

namespace vantrel {

// Executes flow-command lines, starting with `text` (the line just fetched), fetching the
// next line after each, and returns the first text line (possibly empty) to run. Fails
// (reported) with nullopt.
std::optional<std::string> RunFlowCommands(TaggedFileSpec& spec, TaggedFileContext& context,
                                           std::string text);

}  // namespace vantrel
