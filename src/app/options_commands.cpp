/*
 * Reads and writes the [OPTIONS] keywords. ParseOptionsCommand matches one keyword at each
 * position through RunCommandLoop. ParseOptionsSection uses section headers to decide whether a
 * line is offered to it at all. WriteOptionsSection writes the flags and the command history back
 * in a form the parser reads again. The status bar, ET and RW flags are atomics behind getters,
 * CMD texts go into the shared CommandHistory, and SD/SDO and UMW reach the window only through
 * callbacks that may stay empty.
 */
#include "app/options_commands.h"

#include <array>
#include <string_view>

#include "support/command_loop.h"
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
  enum class Keyword { Cmd, Eto, Et, Exit, Quit, Rwo, Rw, Sdo, Sd, Simple, Umw };
  struct Entry {
    std::string_view word;
    Keyword keyword;
  };
  // Longer words first where one is the prefix of another.
  static constexpr std::array<Entry, 11> kKeywords = {{{"CMD", Keyword::Cmd},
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
  // The first entry whose word starts at `at` wins, so each word must follow any longer word it
  // prefixes. No match returns kHandlerNotMine, which leaves the position to the other handlers.
  // EXIT and QUIT return kOptionsExit with `at` just past the word.
  return RunCommandLoop(line, position, newPosition, [&](size_t& at) -> int32_t {
    const Entry* match = nullptr;
    for (const Entry& entry : kKeywords) {
      if (StartsWithKeyword(line, at, entry.word)) {
        match = &entry;
        break;
      }
    }
    if (match == nullptr) return kHandlerNotMine;
    at += match->word.size();
    switch (match->keyword) {
      // CMD takes the rest of the line as its text, with trailing space trimmed: "CMD = A1 ON  "
      // records "A1 ON". Moving `at` to the line's end keeps that text from being read as further
      // commands, and an empty text records nothing.
      case Keyword::Cmd: {
        at = SkipSpace(line, at);
        if (at < line.size() && line[at] == '=') at = SkipSpace(line, at + 1);
        const std::string text(TrimRight(std::string_view(line).substr(at)));
        if (!text.empty()) history_.AddToCommandHistory(text, CommandHistory::kCmdCommand);
        at = line.size();
        break;
      }
      case Keyword::Eto:
      case Keyword::Et:
        etFlag_ = match->keyword == Keyword::Et;
        break;
      case Keyword::Exit:
      case Keyword::Quit:
        return kOptionsExit;
      case Keyword::Rwo:
      case Keyword::Rw:
        rwFlag_ = match->keyword == Keyword::Rw;
        break;
      case Keyword::Sdo:
      case Keyword::Sd:
        SetStatusBarShown(match->keyword == Keyword::Sd);
        break;
      case Keyword::Simple:
        break;
      case Keyword::Umw:
        if (repaintDisplay) repaintDisplay();
        break;
    }
    return kHandlerTaken;
  });
}

// A line whose first non-space character is '[' is a header. Any header closes the section, and
// only "[OPTIONS]" (9 bytes) opens it again. Lines outside the section are stepped over with 0.
// Inside it, only kOptionsExit is passed on; every other result, a failure too, becomes 0.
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
  return ParseOptionsCommand(line, at, newPosition) == kOptionsExit ? kOptionsExit : 0;
}

// One line each for SD, ET and RW in their on or off form, then one CMD= line per history entry,
// oldest handling left to Entries(); reading the file back restores all four.
void OptionsCommands::WriteOptionsSection(std::ostream& out) const {
  out << "[OPTIONS]\n"
      << (statusBar_ ? "SD\n" : "SDO\n") << (etFlag_ ? "ET\n" : "ETO\n")
      << (rwFlag_ ? "RW\n" : "RWO\n");
  for (const std::string& entry : history_.Entries())
    out << "CMD=" << entry << '\n';
}

}  // namespace vantrel
