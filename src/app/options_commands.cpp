#include "app/options_commands.h"

#include <array>
#include <string_view>

#include "support/text.h"

namespace vantrel {

OptionsCommands::OptionsCommands(CommandHistory& history) : history_(history) {}

void OptionsCommands::SetStatusBarShown(bool on) {
  statusBar_ = on;
  if (statusBarChanged) statusBarChanged(on);
}

// options := { "//" comment | ";" | CMD [=] text | ETO | ET | EXIT | QUIT | RWO | RW
//              | SDO | SD | SIMPLE | UMW }
int32_t OptionsCommands::ParseOptionsCommand(const std::string& line, size_t position,
                                             size_t& newPosition) {
  enum class Keyword {
    Comment,
    Separator,
    Cmd,
    Eto,
    Et,
    Exit,
    Quit,
    Rwo,
    Rw,
    Sdo,
    Sd,
    Simple,
    Umw
  };
  struct Entry {
    std::string_view word;
    Keyword keyword;
  };
  // Longer words first where one is the prefix of another.
  static constexpr std::array<Entry, 13> kKeywords = {{{"//", Keyword::Comment},
                                                       {";", Keyword::Separator},
                                                       {"CMD", Keyword::Cmd},
                                                       {"ETO", Keyword::Eto},
                                                       {"ET", Keyword::Et},
                                                       {"EXIT", Keyword::Exit},
                                                       {"QUIT", Keyword::Quit},
                                                       {"RWO", Keyword::Rwo},
                                                       {"RW", Keyword::Rw},
                                                       {"SDO", Keyword::Sdo},
                                                       {"SD", Keyword::Sd},
                                                       {"SIMPLE", Keyword::Simple},
                                                       {"UMW", Keyword::Umw}}};
  int32_t result = 0;
  size_t at = SkipSpace(line, position);
  size_t passStart = std::string::npos;
  while (at < line.size() && at != passStart) {
    passStart = at;
    const Entry* match = nullptr;
    for (const Entry& entry : kKeywords) {
      if (StartsWithKeyword(line, at, entry.word)) {
        match = &entry;
        break;
      }
    }
    if (match == nullptr) break;
    at += match->word.size();
    switch (match->keyword) {
      case Keyword::Comment:
        at = line.size();
        break;
      case Keyword::Separator:
        break;
      case Keyword::Cmd: {
        at = SkipSpace(line, at);
        if (at < line.size() && line[at] == '=') at = SkipSpace(line, at + 1);
        const std::string text(TrimRight(std::string_view(line).substr(at)));
        if (!text.empty()) history_.AddToCommandHistory(text, CommandHistory::kCmdCommand);
        at = line.size();
        result = 3;
        break;
      }
      case Keyword::Eto:
      case Keyword::Et:
        etFlag_ = match->keyword == Keyword::Et;
        result = 3;
        break;
      case Keyword::Exit:
      case Keyword::Quit:
        newPosition = at;
        return 1;
      case Keyword::Rwo:
      case Keyword::Rw:
        rwFlag_ = match->keyword == Keyword::Rw;
        result = 3;
        break;
      case Keyword::Sdo:
      case Keyword::Sd:
        SetStatusBarShown(match->keyword == Keyword::Sd);
        result = 3;
        break;
      case Keyword::Simple:
        result = 3;
        break;
      case Keyword::Umw:
        if (repaintDisplay) repaintDisplay();
        result = 3;
        break;
    }
    at = SkipSpace(line, at);
  }
  newPosition = at;
  return result;
}

int32_t OptionsCommands::ParseOptionsSection(const std::string& line, size_t position,
                                             size_t& newPosition) {
  size_t at = SkipSpace(line, position);
  if (at < line.size() && line[at] == '[') {
    sectionActive_ = false;
    if (StartsWithKeyword(line, at, "[OPTIONS]")) {
      sectionActive_ = true;
      at += 9;
    }
    newPosition = SkipSpace(line, at);
    return 0;
  }
  newPosition = at;
  if (!sectionActive_) return 0;
  return ParseOptionsCommand(line, at, newPosition) == 1 ? 1 : 0;
}

void OptionsCommands::WriteOptionsSection(std::ostream& out) const {
  out << "[OPTIONS]\n"
      << (statusBar_ ? "SD\n" : "SDO\n") << (etFlag_ ? "ET\n" : "ETO\n")
      << (rwFlag_ ? "RW\n" : "RWO\n");
  for (const std::string& entry : history_.Entries())
    out << "CMD=" << entry << '\n';
}

}  // namespace vantrel
