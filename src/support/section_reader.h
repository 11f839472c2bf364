// The shape every section of the settings file shares. A section reader is offered each
// position of a line like a command handler.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "support/command_handler.h"

namespace vantrel {

// A section reader has the command handler's shape. Given a '[' (after white space) it
// switches its section off, on again for one of its own headers, and steps over that
// header; other text goes to its command handler only while its section is on. "[]" only
// switches it off. It returns 0, or a negative value when a command of its section failed.
class SectionReader {
 public:
  SectionReader(std::initializer_list<const char*> headers, CommandHandler handler);

  int32_t operator()(const std::string& line, size_t position, size_t& newPosition);
  bool Active() const { return active_; }

 private:
  std::vector<std::string> headers_;
  CommandHandler handler_;
  bool active_ = false;
};

}  // namespace vantrel
