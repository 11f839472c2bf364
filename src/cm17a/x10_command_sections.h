// The [CM17A] and [GROUPS] sections of the settings file: HD= and DB= with any other
// command of the X10 language, and the room groups, one definition per line. Each reader
// keeps its own section flag, set by its header and cleared by any other header.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <unordered_set>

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
  // replacing any of the same name. The settings reader reads the section several times
  // (a group may name one defined further down), each time after "[]": a definition
  // refused in this reading also takes away what an earlier reading stored under its
  // name (then made of items not known yet), unless this reading defined it above.
  int32_t ParseGroupsSection(const std::string& line, size_t position, size_t& newPosition);

  // After the whole file was read: a group that later definitions have spread over two
  // houses ("Upstairs: Hall Bedroom" stored while Hall had no units, then "Hall: C1") would
  // be refused at the next start. It is refused now (reported, removed), so that what is
  // written reads back. 0, or -1 when one was refused.
  int32_t RefuseGroupsOverTwoHouses();

  CommandHandler Cm17aSectionReader();
  CommandHandler GroupsSectionReader();

 private:
  enum class Cm17aSection { kNone, kCm17a, kTimers, kMacros };

  X10CommandLanguage& language_;
  Cm17aSection cm17aSection_ = Cm17aSection::kNone;
  bool inGroups_ = false;
  // Upper-cased names of the groups this reading of the section defined.
  std::unordered_set<std::string> definedThisReading_;
};

}  // namespace vantrel
