/*
 * Carries out the flow commands of a script run and hands back the first line that is not one.
 * Each fetched line is matched at its start against the F or FILE keywords; a match is recorded to
 * the tracking output, executed by stepping or jumping `spec.currentLine` and adjusting
 * `spec.lineCount`, and then the next line is fetched with ReadSpecLine. All run state (current
 * line, remaining count, call depth, return lines, loop counters) lives in the TaggedFileSpec that
 * RunTaggedText's delivery loop also advances. Outside file mode any flow keyword is refused, and
 * a failed tracking write ends the run.
 */
#include "script/flow_commands.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <limits>
#include <string_view>

#include "script/tag_label.h"
#include "script/tagged_file.h"
#include "support/error_record.h"
#include "support/text.h"

namespace vantrel {
namespace {

// FLOOP numbers index `spec.loopCounters`, so only 0 through kLoopCounterCount - 1 are accepted.
constexpr int32_t kHighestLoopNumber = kLoopCounterCount - 1;

enum class Flow { File, Call, Goto, Loop, Return, Stop, Abort };

struct FlowKeyword {
  std::string_view word;
  Flow flow;
  const char* plainModeMessage;
};

// Each keyword carries the message reported when it appears outside file mode, where no file lines
// exist to steer.
constexpr FlowKeyword kKeywords[] = {
    {"_file", Flow::File, "File_File Output File Valid only in <File Mode"},
    {"call", Flow::Call, "FileCall Valid only in <File Mode"},
    {"goto", Flow::Goto, "FileGoto Valid only in <File Mode"},
    {"loop", Flow::Loop, "FileLoop Valid only in <File Mode"},
    {"return", Flow::Return, "FileReturn Valid only in <File Mode"},
    {"stop", Flow::Stop, "FileStop Valid only in <File Mode"},
    {"abort", Flow::Abort, "FileAbort Valid only in <File Mode"},
};

// Checks the character after a keyword, so a longer word such as "fcaller" is not taken for FCALL.
// Only Return, Stop and Abort, which take no operand, may end the text. File needs white space or
// "=", Call and Goto need white space before their reference, and Loop also accepts a digit or "["
// so "floop3 ..." and "floop[3]=..." count. The rest accept ")", ";" or white space.
bool FollowsKeyword(Flow flow, std::string_view text, size_t position) {
  if (position >= text.size())
    return flow == Flow::Return || flow == Flow::Stop || flow == Flow::Abort;
  const char c = text[position];
  switch (flow) {
    case Flow::File:
      return IsSpace(c) || c == '=';
    case Flow::Call:
    case Flow::Goto:
      return IsSpace(c);
    case Flow::Loop:
      return IsSpace(c) || IsDigit(c) || c == '[';
    default:
      return c == ')' || c == ';' || IsSpace(c);
  }
}

// F | FILE, then the keyword and the character it needs after it. Only a command at the
// start of the text counts.
const FlowKeyword* Recognise(std::string_view text, size_t& rest) {
  if (text.empty() || (text[0] != 'F' && text[0] != 'f')) return nullptr;
  size_t position = 1;
  // The "ile" of the long spelling is optional. For example, in "filecall :sub" the keyword "call"
  // is then found at 4 and, being followed by a space, leaves `rest` at 8.
  if (StartsWithKeyword(text, position, "ile")) position += 3;
  for (const FlowKeyword& keyword : kKeywords) {
    if (StartsWithKeyword(text, position, keyword.word) &&
        FollowsKeyword(keyword.flow, text, position + keyword.word.size())) {
      rest = position + keyword.word.size();
      return &keyword;
    }
  }
  return nullptr;
}

// A flow command's own failure: its message, and in file mode where it stands.
void ReportFlowFailure(const TaggedFileSpec& spec, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
// The message is formatted into a buffer of kErrorTextSize, so vsnprintf cuts a longer one short.
// The position uses `lastReadLine`, the line last actually read from the file.
void ReportFlowFailure(const TaggedFileSpec& spec, const char* format, ...) {
  char message[kErrorTextSize];
  va_list args;
  va_start(args, format);
  std::vsnprintf(message, sizeof message, format, args);
  va_end(args);
  ReportError(ErrorCategory::TaggedFile, "%s", message);
  if (spec.FileMode()) {
    ContinueNextReport();
    ReportError(ErrorCategory::TaggedFile, " at line %ld in \"%s\"",
                static_cast<long>(spec.lastReadLine), spec.fileName.c_str());
  }
}

class FlowRun {
 public:
  FlowRun(TaggedFileSpec& spec, TaggedFileContext& context) : spec_(spec), context_(context) {}

  // Each pass handles one line and loops until a non-flow line turns up, which is recorded and
  // returned. `text` is always the line just fetched.
  std::optional<std::string> Run(std::string text) {
    for (;;) {
      size_t restStart = 0;
      const FlowKeyword* keyword = Recognise(text, restStart);
      if (keyword == nullptr) return ReturnText(std::move(text));
      if (!spec_.FileMode()) {
        ReportError(ErrorCategory::TaggedFile, "%s", keyword->plainModeMessage);
        return std::nullopt;
      }
      // Checked for every flow command because a chain of flow-only lines, such as an FGOTO to
      // itself, never returns to the delivery loop's own check.
      if (context_.stopRequested && context_.stopRequested()) {
        ReportError(ErrorCategory::TaggedFile, "FileAbort - Execution Terminated");
        return std::nullopt;
      }
      const std::string_view rest = std::string_view(text).substr(restStart);
      Next next = Next::Fail;
      int32_t target = 0;
      switch (keyword->flow) {
        case Flow::File:
          next = TrackingSwitch(rest);
          break;
        case Flow::Call:
          next = Call(rest, target);
          break;
        case Flow::Goto:
          // The command is recorded before its target is parsed, so a malformed target still shows
          // in the tracking output.
          next = Record("FileGoto" + std::string(rest)) ? Target(rest, target) : Next::Fail;
          break;
        case Flow::Loop:
          next = Loop(rest, target);
          break;
        case Flow::Return:
          next = Return(rest, target);
          break;
        case Flow::Stop:
          if (!Record("FileStop")) return std::nullopt;
          // With the remaining count at 0, the delivery loop stops after dispatching the empty
          // text returned here.
          spec_.lineCount = 0;
          return ReturnText({});
        case Flow::Abort:
          if (Record("FileAbort")) ReportFlowFailure(spec_, "FileAbort - Execution Terminated");
          return std::nullopt;
      }
      if (next == Next::Fail) return std::nullopt;
      if (next == Next::Step) {
        // Stepping past the selection's last line is not done. Instead an empty text line is
        // handed back, and the delivery loop then wraps `currentLine` to `startLine` for any
        // repeat.
        if (spec_.currentLine >= spec_.endLine) return ReturnText({});
        ++spec_.currentLine;
        // A flow line uses up one of the run's passes just as a delivered line would.
        --spec_.lineCount;
      } else {
        // A jump from line C to line T costs C - T passes of the delivery loop, so the run
        // still ends right after the selection's last line.
        spec_.lineCount =
            ClampCount(static_cast<int64_t>(spec_.lineCount) + spec_.currentLine - target);
        spec_.currentLine = target;
      }
      std::optional<std::string> fetched = ReadSpecLine(spec_, context_);
      if (!fetched) return std::nullopt;
      text = std::move(*fetched);
    }
  }

 private:
  enum class Next { Step, Jump, Fail };

  // Keeps line arithmetic done in 64 bits within int32. For example, 3000000000 becomes
  // 2147483647.
  static int32_t ClampCount(int64_t value) {
    return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
  }

  bool Record(const std::string& text) {
    // Any result other than 0 counts as a failure, and the caller then ends the run with nullopt.
    return context_.tracking.WriteRecord(spec_, text, context_.clock, context_.dateTime) == 0;
  }

  std::optional<std::string> ReturnText(std::string text) {
    // Every text handed back is recorded first, the empty one from FSTOP or the selection's end
    // included.
    if (!Record("FileText: " + text)) return std::nullopt;
    return text;
  }

  // F_FILE [=] N|T|F
  Next TrackingSwitch(std::string_view rest) {
    // Accepts "F_FILE N", "F_FILE=t" and "F_FILE = F". The letter is compared upper-cased, and
    // nothing but white space may follow it, so "F_FILE TX" fails at "X".
    size_t position = SkipSpace(rest, 0);
    if (position < rest.size() && rest[position] == '=') position = SkipSpace(rest, position + 1);
    const char state = position < rest.size() ? ToUpper(rest[position]) : '\0';
    if (state != 'N' && state != 'T' && state != 'F') {
      ReportFlowFailure(spec_, "File_File specifier: (N, T, F): \"%s\"",
                        std::string(rest.substr(position)).c_str());
      return Next::Fail;
    }
    if (context_.tracking.Switch(state, spec_, context_.clock, context_.dateTime) != 0)
      return Next::Fail;
    const size_t leftover = SkipSpace(rest, position + 1);
    if (leftover < rest.size()) {
      ReportFlowFailure(spec_, "Invalid File_File Format: \"%s\"",
                        std::string(rest.substr(leftover)).c_str());
      return Next::Fail;
    }
    return Next::Step;
  }

  // FCALL line_reference
  Next Call(std::string_view rest, int32_t& target) {
    // The depth limit is checked first, so a call that fails here stores nothing.
    if (spec_.callDepth >= kMaxCallDepth) {
      ReportFlowFailure(spec_, "FileCall Maximum Nesting Exceeded (%ld Max)",
                        static_cast<long>(kMaxCallDepth));
      return Next::Fail;
    }
    spec_.returnLines[static_cast<size_t>(spec_.callDepth)] = spec_.currentLine + 1;
    ++spec_.callDepth;
    if (!Record("FileCall" + std::string(rest))) return Next::Fail;
    return Target(rest, target);
  }

  // FRETURN
  Next Return(std::string_view rest, int32_t& target) {
    // The record is written before the depth check, so an unmatched FRETURN still appears in the
    // tracking output.
    if (!Record("FileReturn")) return Next::Fail;
    if (spec_.callDepth <= 0) {
      ReportFlowFailure(spec_, "Too many FileReturn commands");
      return Next::Fail;
    }
    --spec_.callDepth;
    // The stored return line must still lie in the selection, which InSelection checks below.
    target = spec_.returnLines[static_cast<size_t>(spec_.callDepth)];
    const size_t leftover = SkipSpace(rest, 0);
    if (leftover < rest.size()) {
      ReportFlowFailure(spec_, "Invalid Reference Line Format at \"%s\"",
                        std::string(rest.substr(leftover)).c_str());
      return Next::Fail;
    }
    return InSelection(target) ? Next::Jump : Next::Fail;
  }

  // FLOOP number count line_reference | FLOOP number = count ... | FLOOP[number]=count ...
  Next Loop(std::string_view rest, int32_t& target) {
    if (!Record("FileLoop" + std::string(rest))) return Next::Fail;
    size_t position = SkipSpace(rest, 0);
    // The "[" is skipped only when a "]" follows somewhere. For example, in "[3]=2 10" the loop
    // number is read as 3, the "]" and "=" are passed, the count is read as 2 and the target text
    // is "10".
    if (position < rest.size() && rest[position] == '[' &&
        rest.find(']', position + 1) != std::string_view::npos)
      position = SkipSpace(rest, position + 1);
    int32_t number = 0;
    ReadInteger(rest, position, number);
    position = SkipSpace(rest, position);
    if (number < 0 || number > kHighestLoopNumber) {
      ReportFlowFailure(spec_, "Invalid FileLoop Number (0 - %ld): %ld",
                        static_cast<long>(kHighestLoopNumber), static_cast<long>(number));
      return Next::Fail;
    }
    if (position < rest.size() && rest[position] == ']') position = SkipSpace(rest, position + 1);
    if (position < rest.size() && rest[position] == '=') position = SkipSpace(rest, position + 1);
    int32_t count = 0;
    ReadInteger(rest, position, count);
    position = SkipSpace(rest, position);
    // A counter loaded with less than 1 would only come back to 0 after 2^32 passes.
    if (count < 1) {
      ReportFlowFailure(spec_, "Invalid FileLoop Count (1 Min): %ld", static_cast<long>(count));
      return Next::Fail;
    }
    int32_t& counter = spec_.loopCounters[static_cast<size_t>(number)];
    // A counter at 0 is idle and is loaded with `count` on the loop's first pass. For example,
    // with count 3 it goes 3→2 (jump), 2→1 (jump), 1→0 (step), so the jump is taken count - 1
    // times and the counter is left at 0 for the next use.
    if (counter == 0) counter = count;
    --counter;
    if (counter == 0) return Next::Step;
    // The target is parsed only when the jump is taken.
    return Target(rest.substr(position), target);
  }

  // . [+-]number | Tag [+- number] | number, inside the run's selection.
  Next Target(std::string_view text, int32_t& target) {
    size_t position = SkipSpace(text, 0);
    int64_t line = 0;
    if (position < text.size() && text[position] == '.') {
      ++position;
      int32_t offset = 0;
      ReadInteger(text, position, offset);
      line = static_cast<int64_t>(spec_.currentLine) + offset;
    } else if (position < text.size() && IsTagNameStart(text[position])) {
      line = EvaluateLineReference(spec_, context_, text.substr(position));
      if (line < 1) return Next::Fail;
      position = text.size();
    } else if (position >= text.size()) {
      ReportFlowFailure(spec_, "Missing Reference Line");
      return Next::Fail;
    } else {
      int32_t absolute = 0;
      ReadInteger(text, position, absolute);
      line = absolute;
    }
    position = SkipSpace(text, position);
    if (position < text.size()) {
      ReportFlowFailure(spec_, "Invalid Reference Line Format at \"%s\"",
                        std::string(text.substr(position)).c_str());
      return Next::Fail;
    }
    target = ClampCount(line);
    return InSelection(target) ? Next::Jump : Next::Fail;
  }

  // Every jump target, returns included, must lie within `startLine`..`endLine` of the run's
  // selection.
  bool InSelection(int32_t line) {
    if (line >= spec_.startLine && line <= spec_.endLine) return true;
    ReportFlowFailure(spec_, "Invalid Reference Line Number (%ld - %ld): %ld",
                      static_cast<long>(spec_.startLine), static_cast<long>(spec_.endLine),
                      static_cast<long>(line));
    return false;
  }

  TaggedFileSpec& spec_;
  TaggedFileContext& context_;
};

}  // namespace

std::optional<std::string> RunFlowCommands(TaggedFileSpec& spec, TaggedFileContext& context,
                                           std::string text) {
  // A fresh FlowRun is built for each call and keeps no state of its own beyond the spec and
  // context references.
  return FlowRun(spec, context).Run(std::move(text));
}

}  // namespace vantrel
