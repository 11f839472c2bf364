// The [CM17A] and [GROUPS] sections of the settings file: HD= and DB= with any other
// command of the X10 language, and the room groups, one definition per line. Each reader
// keeps its own section flag, set by its header and cleared by any other header.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include "cm17a/x10_command_language.h"
#include "support/command_handler.h"

namespace vantrel {

class X10CommandSections {
 public:
  explicit X10CommandSections(X10CommandLanguage& language);

  // "[CM17A]", HD=, DB=, an empty line, "[GROUPS]", " %3d. %s" for each group that still
  // parses (as it parses now), an empty line.
  void WriteCM17ASections(std::ostream& out);

  // Section readers: 0, or -1 for a line that failed (reported). "[]" only clears the flag.
  // [CM17A] lines go to the command language; [TIMERS] and [MACROS] lines are skipped.
  int32_t ParseCM17ASection(const std::string& line, size_t position, size_t& newPosition);
  // [GROUPS] lines, with an optional list number ("3. Front Porch: A9"), define groups,
  // replacing any of the same name.
  int32_t ParseGroupsSection(const std::string& line, size_t position, size_t& newPosition);

  CommandHandler Cm17aSectionReader();
  CommandHandler GroupsSectionReader();

 private:
  enum class Cm17aSection { kNone, kCm17a, kTimers, kMacros };

  X10CommandLanguage& language_;
  Cm17aSection cm17aSection_ = Cm17aSection::kNone;
  bool inGroups_ = false;
};

}  // namespace vantrel
