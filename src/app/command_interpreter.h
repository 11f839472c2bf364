// The single entry point of the command language: a command text from any source is
// turned into lines by the tagged-file engine, and each line is offered, position by
// position, to the command handlers in their fixed order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "script/tagged_file_context.h"
#include "support/command_handler.h"

namespace vantrel {

class CommandInterpreter {
 public:
  explicit CommandInterpreter(TaggedFileContext& context) : context_(context) {}

  // Handlers are offered each position in the order they were added.
  void AddHandler(std::string name, CommandHandler handler);

  // 0 everything ran, 1 EXIT or QUIT was met, -2 something failed (reported).
  int32_t RunCommandText(const std::string& text);

  // Runs one line through the handlers. `fileLine` is 0 for a typed text, else the number
  // of the file line it came from, with `reference` the text that named the file.
  int32_t DispatchLine(const std::string& line, long fileLine, const std::string& reference);

 private:
  struct NamedHandler {
    std::string name;
    CommandHandler handler;
  };
  TaggedFileContext& context_;
  std::vector<NamedHandler> handlers_;
};

}  // namespace vantrel
